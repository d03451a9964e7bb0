/*
 * Checks three things about the UDP socket code: the number given for a Qt error, the reading of
 * IPv4 text, and the address answers of a socket object. Qt Test calls each slot by itself; where
 * a slot has a twin ending in _data, the twin runs first to fill a table and the slot then runs
 * once per row. Table and test meet only through column names and types, so both must change
 * together. The error and text tests need no socket object, and no state passes from one test to
 * another.
 */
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
    void readsAddressesStrictly_data();
    void readsAddressesStrictly();
    void limitedBroadcastIsBroadcast();
    void localIPIsADottedAddress();
};

void TestUdpSocket::errorNumbers_data()
{
    // The enum travels as a plain int, so it needs no metatype registration; errorNumbers() casts
    // it back.
    QTest::addColumn<int>("error");
    QTest::addColumn<qint32>("number");
    QTest::newRow("unsupported operation: socket type not supported")
        << int(QAbstractSocket::UnsupportedSocketOperationError) << 10044;
    QTest::newRow("host not found") << int(QAbstractSocket::HostNotFoundError) << 11001;
    QTest::newRow("access (broadcast not permitted)") << int(QAbstractSocket::SocketAccessError) << 10013;
    QTest::newRow("network unreachable") << int(QAbstractSocket::NetworkError) << 10051;
    QTest::newRow("datagram too large") << int(QAbstractSocket::DatagramTooLargeError) << 10040;
    // Even an error without a known cause must give a definite number.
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
    // Valid as an address, but IPv6, so it must be refused here.
    QCOMPARE(ipv4Literal(QStringLiteral("::1")), std::nullopt);
}

// An address is four decimal numbers from 0 to 255. What the system's readers would also take as one
// (shorthand, hex, octal) is no literal, and is known as numeric so that it is never looked up either.
void TestUdpSocket::readsAddressesStrictly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("literal"); // empty: none
    // False has two meanings, "already a literal" and "may be a name", so it decides nothing
    // without ipv4Literal().
    QTest::addColumn<bool>("numeric");    // refused without a look-up

    QTest::newRow("dotted") << "127.0.0.10"
                            << "127.0.0.10" << false;
    // Read as octal, 040 would be 32; the expected 40 pins the decimal reading.
    QTest::newRow("leading zero is decimal") << "127.0.0.040"
                                             << "127.0.0.40" << false;
    QTest::newRow("leading zeros in two parts") << "192.168.001.010"
                                                << "192.168.1.10" << false;
    QTest::newRow("all zeros") << "000.000.000.000"
                               << "0.0.0.0" << false;
    QTest::newRow("blanks around forgiven") << " 1.2.3.4\t"
                                            << "1.2.3.4" << false;
    QTest::newRow("two parts") << "127.1"
                               << "" << true;
    QTest::newRow("three parts") << "1.2.3"
                                 << "" << true;
    QTest::newRow("five parts") << "1.2.3.4.5"
                                << "" << true;
    QTest::newRow("hex part") << "0x7f.0.0.1"
                              << "" << true;
    QTest::newRow("hex part, capital X") << "0X7F.0.0.1"
                                         << "" << true;
    QTest::newRow("one number") << "2130706433"
                                << "" << true;
    QTest::newRow("one octal number") << "017700000001"
                                      << "" << true;
    QTest::newRow("part above 255") << "1.2.3.256"
                                    << "" << true;
    // The value 40 is in range; the fourth digit alone causes the refusal.
    QTest::newRow("part of four digits") << "127.0.0.0040"
                                         << "" << true;
    QTest::newRow("empty part") << "1..3.4"
                                << "" << true;
    QTest::newRow("full-width digits") << QString::fromUtf8("\xef\xbc\x91\xef\xbc\x92\xef\xbc\x97.0.0.1") << "" << true;
    // The text is split because a hex escape takes every hex digit after it: \x82 directly
    // followed by 0 would become \x820.
    QTest::newRow("ideographic full stops") << QString::fromUtf8("127\xe3\x80\x82"
                                                                 "0\xe3\x80\x82"
                                                                 "0\xe3\x80\x82"
                                                                 "1")
                                            << "" << true;
    QTest::newRow("host name") << "press-line.local"
                               << "" << false;
    // Hex digits count as numeric only with the 0x prefix, so this stays a name to look up.
    QTest::newRow("host name of hex letters") << "cafe"
                                              << "" << false;
    QTest::newRow("IPv6") << "::1"
                          << "" << false;
    QTest::newRow("empty") << ""
                           << "" << false;
}

void TestUdpSocket::readsAddressesStrictly()
{
    QFETCH(QString, text);
    QFETCH(QString, literal);
    QFETCH(bool, numeric);
    const std::optional<QHostAddress> read = ipv4Literal(text);
    if (literal.isEmpty())
        QCOMPARE(read, std::nullopt);
    else
        QCOMPARE(read, QHostAddress(literal));
    // Reached only if the literal matched, since a failing QCOMPARE leaves the function.
    QCOMPARE(looksLikeNumericAddress(text), numeric);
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
    // The address depends on the machine, so only its form is tested. setAddress() also accepts
    // IPv6, hence the protocol check after it.
    QVERIFY(local.setAddress(socket.localIP()));
    QCOMPARE(local.protocol(), QAbstractSocket::IPv4Protocol);
    QVERIFY(!local.isNull());
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestUdpSocket)
#include "tst_udpsocket.moc"
