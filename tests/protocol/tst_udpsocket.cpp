#include "UdpDatagramSocket.h"

#include <QTest>

// The real socket's own rules: how Qt's errors become the numbers the component reports, and how host
// texts resolve. Nothing is sent.
class TestUdpSocket : public QObject {
    Q_OBJECT
private slots:
    void errorNumbers_data();
    void errorNumbers();
    void resolvesDottedAddressesWithoutLookup();
    void limitedBroadcastIsBroadcast();
    void localIPIsADottedAddress();
};

void TestUdpSocket::errorNumbers_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<qint32>("number");
    QTest::newRow("unsupported operation: socket type not supported")
        << int(QAbstractSocket::UnsupportedSocketOperationError) << 10044;
    QTest::newRow("host not found") << int(QAbstractSocket::HostNotFoundError) << 11001;
    QTest::newRow("access (broadcast not permitted)") << int(QAbstractSocket::SocketAccessError) << 10013;
    QTest::newRow("network unreachable") << int(QAbstractSocket::NetworkError) << 10051;
    QTest::newRow("datagram too large") << int(QAbstractSocket::DatagramTooLargeError) << 10040;
    QTest::newRow("unknown") << int(QAbstractSocket::UnknownSocketError) << 10022;
}

void TestUdpSocket::errorNumbers()
{
    QFETCH(int, error);
    QFETCH(qint32, number);
    QCOMPARE(UdpDatagramSocket::errorNumber(QAbstractSocket::SocketError(error)), number);
}

void TestUdpSocket::resolvesDottedAddressesWithoutLookup()
{
    QCOMPARE(ipv4Literal(QStringLiteral("127.0.0.10")), QHostAddress(QStringLiteral("127.0.0.10")));
    QCOMPARE(ipv4Literal(QStringLiteral("255.255.255.255")), QHostAddress(QHostAddress::Broadcast));
    QCOMPARE(ipv4Literal(QStringLiteral("press-line.local")), std::nullopt);
    QCOMPARE(ipv4Literal(QStringLiteral("::1")), std::nullopt);
}

void TestUdpSocket::limitedBroadcastIsBroadcast()
{
    UdpDatagramSocket socket;
    QVERIFY(socket.isBroadcastAddress(QHostAddress::Broadcast));
    QVERIFY(!socket.isBroadcastAddress(QHostAddress(QStringLiteral("127.0.0.10"))));
}

void TestUdpSocket::localIPIsADottedAddress()
{
    UdpDatagramSocket socket;
    QHostAddress local;
    QVERIFY(local.setAddress(socket.localIP()));
    QCOMPARE(local.protocol(), QAbstractSocket::IPv4Protocol);
    QVERIFY(!local.isNull());
}

QTEST_GUILESS_MAIN(TestUdpSocket)
#include "tst_udpsocket.moc"
