// The data terminal's core: which way the data settings allow from here, the forms in which bytes are shown
// and typed, a link that sends nothing but the data login and what it is given, and the real sockets over
// 127.0.0.x when the device ends the connection in each route, or the terminal closes while it handles a block.

#include "DataLink.h"
#include "DataRoute.h"
#include "FakeDataChannel.h"
#include "TerminalText.h"

#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

Q_DECLARE_METATYPE(DataRouteKind)

namespace {

enum class Ending {
    DeviceCloses,          // TCP: a FIN; UDP: its data port goes away
    DeviceResets,          // TCP: closed with bytes it never read, which the system answers with a reset
    TerminalClosesOnBlock, // the link is closed by a handler of the block it is delivering
};

} // namespace

Q_DECLARE_METATYPE(Ending)

namespace {

const QString Device = QStringLiteral("192.168.1.40");
const QList<QHostAddress> OurAddresses{QHostAddress(QStringLiteral("127.0.0.1")),
                                       QHostAddress(QStringLiteral("192.168.1.2"))};

DataSettings settings(int routingMode, bool tcp, const QString &destination = QStringLiteral("0.0.0.0"),
                      quint16 port = 1001, bool dataLogin = false)
{
    DataSettings s;
    s.port = port;
    s.tcp = tcp;
    s.routingMode = routingMode;
    s.destinationIP = destination;
    s.destinationPort = 4001;
    s.dataLogin = dataLogin;
    return s;
}

DataRoute connectRoute(bool dataLogin)
{
    DataRoute route;
    route.kind = DataRouteKind::Connect;
    route.address = route.device = Device;
    route.port = 1001;
    route.dataLogin = dataLogin;
    return route;
}

// The device's end of a route over the loopback network, played by the test: the device is 127.0.0.31, and
// this computer listens on 127.0.0.1.
const QHostAddress PeerAddress(QStringLiteral("127.0.0.31"));
const QHostAddress OurLoopback(QStringLiteral("127.0.0.1"));

// A port of this computer's loopback address that nothing holds now, for the terminal to listen on.
quint16 freeLoopbackPort(bool tcp)
{
    if (tcp) {
        QTcpServer probe;
        return probe.listen(OurLoopback, 0) ? probe.serverPort() : 0;
    }
    QUdpSocket probe;
    return probe.bind(OurLoopback, 0) ? probe.localPort() : 0;
}

class PeerDevice {
public:
    PeerDevice(DataRouteKind kind, bool tcp)
    {
        m_route.kind = kind;
        m_route.tcp = tcp;
        m_route.device = PeerAddress.toString();
        m_route.address = kind == DataRouteKind::Connect ? m_route.device : OurLoopback.toString();
    }

    // The device's side before the terminal opens: its data port (a free one), or for a device that reaches out,
    // a free port of this computer's where the terminal is to listen.
    bool start()
    {
        if (m_route.kind != DataRouteKind::Connect) {
            m_route.port = freeLoopbackPort(m_route.tcp);
            return m_route.port != 0 && (m_route.tcp || m_udp.bind(PeerAddress, 0));
        }
        if (!m_route.tcp) {
            const bool bound = m_udp.bind(PeerAddress, 0);
            m_route.port = m_udp.localPort();
            return bound;
        }
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { m_tcp = m_server.nextPendingConnection(); });
        const bool listening = m_server.listen(PeerAddress, 0);
        m_route.port = m_server.serverPort();
        return listening;
    }

    // The way to this device.
    const DataRoute &route() const { return m_route; }

    // Client mode: the device connects (TCP) or sends (UDP) to this computer.
    void reachOut()
    {
        if (m_route.tcp) {
            m_tcp = new QTcpSocket(&m_server);
            m_tcp->bind(PeerAddress, 0);
            m_tcp->connectToHost(OurLoopback, m_route.port);
        } else {
            send("hello");
        }
    }

    bool connected() const { return m_tcp && m_tcp->state() == QAbstractSocket::ConnectedState; }

    void send(const QByteArray &bytes)
    {
        if (m_tcp) {
            m_tcp->write(bytes);
            return;
        }
        const bool connecting = m_route.kind == DataRouteKind::Connect;
        m_udp.writeDatagram(bytes, connecting ? m_terminal : OurLoopback, connecting ? m_terminalPort : m_route.port);
    }

    // UDP: what came so far, noting where from (the device answers there).
    QByteArray datagramsHeard()
    {
        while (m_udp.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = m_udp.receiveDatagram();
            m_terminal = datagram.senderAddress();
            m_terminalPort = quint16(datagram.senderPort());
            m_heard += datagram.data();
        }
        return m_heard;
    }

    // A device that does not read leaves what comes in the system's buffers, which then close TCP's window.
    void setReading(bool reading)
    {
        if (m_tcp)
            m_tcp->setReadBufferSize(reading ? 0 : 1);
    }

    void close()
    {
        if (m_tcp)
            m_tcp->close();
        else
            m_udp.close();
    }

    // UDP: the device's data port again, as after a restart.
    bool reopen() { return m_udp.bind(PeerAddress, m_route.kind == DataRouteKind::Connect ? m_route.port : 0); }

private:
    DataRoute m_route;
    QTcpServer m_server;
    QTcpSocket *m_tcp = nullptr;
    QUdpSocket m_udp;
    QHostAddress m_terminal;
    quint16 m_terminalPort = 0;
    QByteArray m_heard;
};

} // namespace

class TestDataTerminal : public QObject {
    Q_OBJECT
private slots:
    void route_data();
    void route();
    void shownBytes_data();
    void shownBytes();
    void typedHex_data();
    void typedHex();
    void linkSendsDataLoginFirstOnlyWhenAsked_data();
    void linkSendsDataLoginFirstOnlyWhenAsked();
    void closedLinkSendsNothing();
    void refusedDataLoginIsNamed_data();
    void refusedDataLoginIsNamed();
    void endInEveryRoute_data();
    void endInEveryRoute();
    void floodArrivesInBlocks();
    void deviceThatDoesNotReadHoldsTheWriterBack();
};

void TestDataTerminal::route_data()
{
    QTest::addColumn<DataSettings>("given");
    QTest::addColumn<DataRouteKind>("kind");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("dataLogin");
    QTest::addColumn<QString>("why");
    QTest::newRow("server, TCP: to the device's data port")
        << settings(0, true) << DataRouteKind::Connect << Device << 1001 << false << QString();
    QTest::newRow("server, UDP") << settings(0, false) << DataRouteKind::Connect << Device << 1001 << false
                                 << QString();
    QTest::newRow("server/client connects to the device, not to its destination")
        << settings(1, true, "192.168.1.2") << DataRouteKind::Connect << Device << 1001 << false << QString();
    QTest::newRow("data login over TCP") << settings(0, true, "0.0.0.0", 1001, true) << DataRouteKind::Connect << Device
                                         << 1001 << true << QString();
    QTest::newRow("no data login over UDP")
        << settings(0, false, "0.0.0.0", 1001, true) << DataRouteKind::Connect << Device << 1001 << false << QString();
    QTest::newRow("client only, to this computer: listen there")
        << settings(2, true, "192.168.1.2") << DataRouteKind::Listen << "192.168.1.2" << 4001 << false << QString();
    QTest::newRow("client only, leading zero") << settings(2, false, "192.168.001.002") << DataRouteKind::Listen
                                               << "192.168.1.2" << 4001 << false << QString();
    QTest::newRow("client only, to another host")
        << settings(2, true, "192.168.1.77") << DataRouteKind::None << QString() << 0 << false
        << "to 192.168.1.77:4001, which is not this computer";
    QTest::newRow("client only, to 0.0.0.0") << settings(2, true) << DataRouteKind::None << QString() << 0 << false
                                             << "to 0.0.0.0:4001, which is not this computer";
    QTest::newRow("client only, to no address")
        << settings(2, true, "garbage") << DataRouteKind::None << QString() << 0 << false << "to garbage:4001";
    QTest::newRow("server on port 0") << settings(0, true, "0.0.0.0", 0) << DataRouteKind::None << QString() << 0
                                      << false << "Port Number, which is 0";
}

void TestDataTerminal::route()
{
    QFETCH(DataSettings, given);
    QFETCH(DataRouteKind, kind);
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(bool, dataLogin);
    QFETCH(QString, why);
    const DataRoute route = chooseDataRoute(given, Device, OurAddresses);
    QCOMPARE(route.kind, kind);
    QCOMPARE(route.device, Device);
    QVERIFY2(route.why.contains(why), qPrintable(route.why));
    if (kind == DataRouteKind::None)
        return;
    QCOMPARE(route.address, address);
    QCOMPARE(int(route.port), port);
    QCOMPARE(route.tcp, given.tcp);
    QCOMPARE(route.dataLogin, dataLogin);
}

void TestDataTerminal::shownBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("withLineEnds");
    QTest::newRow("scale line") << QByteArray("ST,GS,+001.25kg\r\n")
                                << "53 54 2C 47 53 2C 2B 30 30 31 2E 32 35 6B 67 0D 0A"
                                << "ST,GS,+001.25kg\r\n"
                                << "ST,GS,+001.25kg<CR><LF>\n";
    QTest::newRow("CR alone") << QByteArray("a\rb") << "61 0D 62"
                              << "a\rb"
                              << "a<CR>b";
    QTest::newRow("control bytes cannot steer the view") << QByteArray("\x1b[2J\x00\x7f", 6) << "1B 5B 32 4A 00 7F"
                                                         << "<1B>[2J<00><7F>"
                                                         << "<1B>[2J<00><7F>";
    QTest::newRow("Latin-1") << QByteArray("\xe9\xff") << "E9 FF" << QString::fromUtf8("\u00e9\u00ff")
                             << QString::fromUtf8("\u00e9\u00ff");
    QTest::newRow("nothing") << QByteArray() << ""
                             << ""
                             << "";
}

void TestDataTerminal::shownBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, hex);
    QFETCH(QString, plain);
    QFETCH(QString, withLineEnds);
    QCOMPARE(hexText(bytes), hex);
    QCOMPARE(visibleText(bytes, false), plain);
    QCOMPARE(visibleText(bytes, true), withLineEnds);
}

void TestDataTerminal::typedHex_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("pairs with blanks") << "53 54 0d" << true << QByteArray("ST\r");
    QTest::newRow("run together, upper case") << "0D0A" << true << QByteArray("\r\n");
    QTest::newRow("a zero byte") << "00" << true << QByteArray(1, '\0');
    QTest::newRow("odd digit count") << "5" << false << QByteArray();
    QTest::newRow("not hex") << "5G" << false << QByteArray();
    QTest::newRow("a prefix is no hex digit") << "0x53" << false << QByteArray();
    QTest::newRow("full-width digits") << QString::fromUtf8("\uff15\uff13") << false << QByteArray();
    QTest::newRow("nothing") << "" << false << QByteArray();
}

void TestDataTerminal::typedHex()
{
    QFETCH(QString, typed);
    QFETCH(bool, valid);
    QFETCH(QByteArray, bytes);
    const std::optional<QByteArray> read = bytesFromHex(typed);
    QCOMPARE(read.has_value(), valid);
    if (valid)
        QCOMPARE(*read, bytes);
}

void TestDataTerminal::linkSendsDataLoginFirstOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("dataLogin");
    QTest::addColumn<bool>("waiting");
    QTest::addColumn<QList<QByteArray>>("sent");
    QTest::newRow("data login: the password and CR, then the typed text")
        << true << false << QList<QByteArray>{"Sesam\r", "W\r"};
    QTest::newRow("no data login: only the typed text") << false << false << QList<QByteArray>{"W\r"};
    // A listener has no connection yet: the login belongs to a connection made to the device.
    QTest::newRow("waiting for the device: no login") << true << true << QList<QByteArray>{"W\r"};
}

void TestDataTerminal::linkSendsDataLoginFirstOnlyWhenAsked()
{
    QFETCH(bool, dataLogin);
    QFETCH(bool, waiting);
    QFETCH(QList<QByteArray>, sent);
    FakeDataChannel channel;
    DataLink link(channel);
    link.open(connectRoute(dataLogin), QStringLiteral("Sesam"));
    QVERIFY(channel.sent.isEmpty());
    channel.becomeOpen(waiting);
    QCOMPARE(link.state(), waiting ? DataLink::State::Waiting : DataLink::State::Open);
    QVERIFY(link.send("W\r"));
    QCOMPARE(channel.sent, sent);
}

void TestDataTerminal::closedLinkSendsNothing()
{
    FakeDataChannel channel;
    DataLink link(channel);
    QSignalSpy changes(&link, &DataLink::stateChanged);
    DataRoute none;
    none.why = QStringLiteral("no way");
    link.open(none, QString());
    QCOMPARE(link.state(), DataLink::State::Closed);
    QCOMPARE(link.stateText(), QStringLiteral("no way"));
    QVERIFY(!link.send("W"));
    link.open(connectRoute(false), QString());
    channel.becomeOpen();
    channel.dropConnection(QStringLiteral("The device closed the data connection."));
    QCOMPARE(link.stateText(), QStringLiteral("The device closed the data connection."));
    QVERIFY(!link.send("W"));
    QVERIFY(channel.sent.isEmpty());
}

void TestDataTerminal::refusedDataLoginIsNamed_data()
{
    QTest::addColumn<bool>("dataLogin");
    QTest::addColumn<QByteArray>("heard");
    QTest::addColumn<bool>("named");
    QTest::newRow("closed at once after the login") << true << QByteArray() << true;
    QTest::newRow("closed after data came") << true << QByteArray("ST\r\n") << false;
    QTest::newRow("no data login") << false << QByteArray() << false;
}

void TestDataTerminal::refusedDataLoginIsNamed()
{
    QFETCH(bool, dataLogin);
    QFETCH(QByteArray, heard);
    QFETCH(bool, named);
    FakeDataChannel channel;
    DataLink link(channel);
    link.open(connectRoute(dataLogin), QStringLiteral("Sesam"));
    channel.becomeOpen();
    if (!heard.isEmpty())
        channel.deliver(heard);
    channel.dropConnection(QStringLiteral("The device closed the data connection."));
    QCOMPARE(link.stateText().contains(QStringLiteral("is the password right?")), named);
    QVERIFY(link.stateText().startsWith(QStringLiteral("The device closed the data connection.")));
}

// The device ends the connection in every route there is, or the terminal closes the link from a handler of the
// block it is delivering (a window closed by that block): nothing is deleted under the socket that is signalling,
// a TCP end is told in words, UDP (which has no connection) goes on, and a link closed so opens again at once.
void TestDataTerminal::endInEveryRoute_data()
{
    QTest::addColumn<DataRouteKind>("kind");
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<Ending>("ending");
    const struct {
        const char *name;
        DataRouteKind kind;
        bool tcp;
    } routes[] = {{"TCP, connecting", DataRouteKind::Connect, true},
                  {"TCP, listening", DataRouteKind::Listen, true},
                  {"UDP, to its port", DataRouteKind::Connect, false},
                  {"UDP, listening", DataRouteKind::Listen, false}};
    for (const auto &route : routes) {
        QTest::addRow("%s: the device closes", route.name) << route.kind << route.tcp << Ending::DeviceCloses;
        if (route.tcp)
            QTest::addRow("%s: the device resets", route.name) << route.kind << route.tcp << Ending::DeviceResets;
        QTest::addRow("%s: closed while a block is delivered", route.name)
            << route.kind << route.tcp << Ending::TerminalClosesOnBlock;
    }
}

void TestDataTerminal::endInEveryRoute()
{
    QFETCH(DataRouteKind, kind);
    QFETCH(bool, tcp);
    QFETCH(Ending, ending);
    PeerDevice device(kind, tcp);
    QVERIFY(device.start());
    const DataRoute route = device.route();
    NetworkDataChannel channel;
    DataLink link(channel);
    QByteArray heard;
    connect(&link, &DataLink::received, &link, [&](const QByteArray &bytes) {
        heard += bytes;
        if (ending == Ending::TerminalClosesOnBlock)
            link.close();
    });
    link.open(route, QString());
    QVERIFY2(link.state() != DataLink::State::Closed, qPrintable(link.stateText()));
    // The way up: the device reaches out, or is reached (over UDP it learns the terminal's port from a datagram).
    if (kind == DataRouteKind::Listen)
        device.reachOut();
    if (tcp) {
        QTRY_VERIFY(device.connected());
        QTRY_COMPARE(link.state(), DataLink::State::Open);
    } else if (kind == DataRouteKind::Connect) {
        QVERIFY(link.send("hi"));
        QTRY_COMPARE(device.datagramsHeard(), QByteArray("hi"));
    }
    if (ending == Ending::TerminalClosesOnBlock) {
        device.send("bye");
        QTRY_COMPARE(heard, kind == DataRouteKind::Listen && !tcp ? QByteArray("hello") : QByteArray("bye"));
        QTest::qWait(50); // the deferred deletions and any late signal of the closed sockets
        QCOMPARE(link.state(), DataLink::State::Closed);
        QCOMPARE(link.stateText(), QStringLiteral("Closed"));
        // Its ports were given back at once: the same route opens again.
        link.open(route, QString());
        QVERIFY2(link.state() != DataLink::State::Closed, qPrintable(link.stateText()));
        return;
    }
    if (ending == Ending::DeviceResets) {
        device.setReading(false);
        QVERIFY(link.send(QByteArray(200000, 'x')));
        QTest::qWait(100); // the bytes reach the device's system buffers
    }
    device.close();
    if (tcp) {
        QTRY_COMPARE(link.state(), DataLink::State::Closed);
        QTest::qWait(50);
        QVERIFY2(link.stateText().startsWith(QStringLiteral("The device closed the data connection.")),
                 qPrintable(link.stateText()));
        QVERIFY(!link.send("x"));
        return;
    }
    // UDP has no connection to end: the terminal waits on, and hears the device once it sends again.
    QTest::qWait(100);
    QVERIFY(link.state() != DataLink::State::Closed);
    QVERIFY(device.reopen());
    heard.clear();
    device.send("again");
    QTRY_VERIFY(heard.endsWith("again"));
}

// A device that sends a lot at once: the terminal gets it in blocks of a bounded size, all of it, in order.
void TestDataTerminal::floodArrivesInBlocks()
{
    PeerDevice device(DataRouteKind::Connect, true);
    QVERIFY(device.start());
    const DataRoute route = device.route();
    NetworkDataChannel channel;
    DataLink link(channel);
    QByteArray heard;
    qsizetype largest = 0;
    connect(&link, &DataLink::received, &link, [&](const QByteArray &bytes) {
        heard += bytes;
        largest = qMax(largest, bytes.size());
    });
    link.open(route, QString());
    QTRY_VERIFY(device.connected());
    QByteArray flood(3 << 20, '\0');
    for (qsizetype i = 0; i < flood.size(); ++i)
        flood[i] = char(i * 7 / 5);
    device.send(flood);
    QTRY_COMPARE(heard.size(), flood.size());
    QVERIFY(heard == flood);
    QVERIFY2(largest <= DataChannel::LargestBlock, qPrintable(QString::number(largest)));
}

// What the device does not take waits in a bounded amount: the link says when a writer should hold back, and
// says again when the device has taken it.
void TestDataTerminal::deviceThatDoesNotReadHoldsTheWriterBack()
{
    PeerDevice device(DataRouteKind::Connect, true);
    QVERIFY(device.start());
    const DataRoute route = device.route();
    NetworkDataChannel channel;
    DataLink link(channel);
    QSignalSpy written(&link, &DataLink::bytesWritten);
    QVERIFY(!link.takesMore()); // nothing open yet
    link.open(route, QString());
    QTRY_VERIFY(device.connected());
    QTRY_VERIFY(link.takesMore());
    device.setReading(false);
    // A writer that sends while the link takes more stops once the system's buffers are full.
    const QByteArray block(DataChannel::LargestBlock, 'x');
    qint64 sent = 0;
    QDeadlineTimer deadline(10000);
    while (link.takesMore() && !deadline.hasExpired()) {
        QVERIFY(link.send(block));
        sent += block.size();
        QCoreApplication::processEvents();
    }
    QVERIFY2(!link.takesMore(), qPrintable(QString::number(sent)));
    QVERIFY(link.bytesToWrite() >= DataLink::WriteAhead);
    written.clear();
    device.setReading(true);
    QTRY_VERIFY(link.takesMore());
    QVERIFY(!written.isEmpty());
}

QTEST_GUILESS_MAIN(TestDataTerminal)
#include "tst_data_terminal.moc"
