/*
 * Opens and closes the data link of one simulated device and carries bytes between it and the
 * simulated serial equipment. start() picks TCP or UDP from the running settings, and socket and
 * timer signals drive everything after that, so an event loop must be running. Network bytes go
 * through takeFromNetwork(), where a pending login takes them first. Serial bytes gather in m_s2e
 * until flushToNetwork() finds that canSend() holds. Adopting a TCP connection, accepting a login
 * and binding UDP with a known destination each flush what has waited.
 */
#include "DataSide.h"

#include "DatagramLog.h"
#include "SimOptions.h"

#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <utility>

namespace sim {

namespace {

constexpr qsizetype LongestPassword = 64; // a login line longer than this is no password: the device gives up

QByteArray dotted(const QHostAddress &address)
{
    return address.toString().toLatin1();
}

} // namespace

DataSide::DataSide(const SerialEnd &serial, Note note, QObject *parent)
    : QObject(parent), m_serial(serial), m_note(std::move(note))
{
    // m_sender stays null without an interval, which is why start() and stop() test it before use.
    if (m_serial.everyMs > 0) {
        // The equipment talks whether or not anyone listens: unheard lines wait in the serial-to-Ethernet
        // buffer, as they would in the device.
        m_sender = new QTimer(this);
        m_sender->setInterval(m_serial.everyMs);
        connect(m_sender, &QTimer::timeout, this, [this] { serialHears(m_serial.text); });
    }
    // Single shot: tcpClosed() arms it, and each firing makes one attempt in connectOut(). A
    // failed attempt ends in tcpClosed() again, so the next try follows 1000 ms later.
    m_reconnect = new QTimer(this);
    m_reconnect->setSingleShot(true);
    m_reconnect->setInterval(ReconnectMs);
    connect(m_reconnect, &QTimer::timeout, this, &DataSide::connectOut);
}

DataSide::~DataSide() = default;

// Leaves m_s2e alone, so serial bytes not yet sent survive a restart and go out on the next link.
void DataSide::stop()
{
    m_reconnect->stop();
    if (m_sender)
        m_sender->stop();
    if (m_tcp) {
        // The handlers come off before abort(), which could otherwise emit a signal that lets
        // tcpClosed() listen again or arm the reconnect timer.
        m_tcp->disconnect(this);
        m_tcp->abort();
        std::exchange(m_tcp, nullptr)->deleteLater();
    }
    delete std::exchange(m_server, nullptr);
    delete std::exchange(m_udp, nullptr);
    m_peer.clear();
    m_peerPort = 0;
    m_awaitingLogin = false;
    m_state = '*';
}

void DataSide::start(const QHostAddress &address, const DeviceSettings &running)
{
    stop();
    m_address = address;
    m_settings = running;
    if (m_sender)
        m_sender->start();
    if (!usesTcp()) {
        bindUdp();
        return;
    }
    // RM decides the TCP roles: 0 only listens, 2 only connects out, and 1 does both.
    if (acceptsConnections())
        listenTcp();
    if (connectsOut())
        connectOut();
}

QString DataSide::where(const QHostAddress &address, quint16 port) const
{
    return QStringLiteral("%1:%2").arg(address.toString()).arg(port);
}

DataLinkState DataSide::link() const
{
    DataLinkState link;
    link.state = m_state;
    // m_peer keeps its value after a TCP connection closes, so the state is tested too. Without a
    // link the configured destination is reported instead.
    const bool known = m_state != '*' && !m_peer.isNull();
    link.remoteIP = known ? dotted(m_peer) : m_settings.value("DI");
    link.remotePort = known ? QByteArray::number(m_peerPort) : m_settings.value("DP");
    link.s2eBytes = m_s2e.size();
    return link;
}

// --- TCP -----------------------------------------------------------------------------------------------

void DataSide::listenTcp()
{
    // tcpClosed() calls this as well, so a server that is already listening is kept.
    if (m_server || m_tcp)
        return;
    m_server = new QTcpServer(this);
    if (!m_server->listen(m_address, dataPort())) {
        m_note(QStringLiteral("data %1: cannot listen on TCP port %2: %3")
                   .arg(m_address.toString())
                   .arg(dataPort())
                   .arg(m_server->errorString()));
        delete std::exchange(m_server, nullptr);
        return;
    }
    connect(m_server, &QTcpServer::newConnection, this, &DataSide::acceptTcp);
}

void DataSide::acceptTcp()
{
    QTcpSocket *socket = m_server->nextPendingConnection();
    if (!socket)
        return;
    // One data connection at a time: while it lasts the port is closed, so a second host is refused. The
    // socket outlives the server it came from.
    socket->setParent(this);
    m_server->deleteLater();
    m_server = nullptr;
    if (!isTestAddress(socket->peerAddress())) {
        m_note(QStringLiteral("data %1: refused %2, outside the test ranges")
                   .arg(m_address.toString(), socket->peerAddress().toString()));
        socket->abort();
        socket->deleteLater();
        listenTcp();
        return;
    }
    m_reconnect->stop();
    adoptTcp(socket, dataLogin());
}

void DataSide::connectOut()
{
    if (m_tcp)
        return;
    const auto destination = parseDotted(m_settings.value("DI"), 4);
    const QHostAddress host(QString::fromLatin1(m_settings.value("DI")));
    const quint16 port = quint16(m_settings.number("DP"));
    // DI must be four decimal parts, whatever other forms QHostAddress would take. This return
    // does not arm m_reconnect, so a refused destination is not retried from here.
    if (!destination || port == 0 || !isTestAddress(host)) {
        m_note(QStringLiteral("data %1: does not connect out to %2, outside the test ranges")
                   .arg(m_address.toString(), where(host, port)));
        return;
    }
    auto *socket = new QTcpSocket(this);
    // The connection comes from the device's own address; port 0 lets the system choose the local
    // port.
    socket->bind(m_address, 0);
    // Set before the attempt starts, so that link() can report 'O' with the destination and the
    // error handler can tell whether this socket is still the current one.
    m_tcp = socket;
    m_peer = host;
    m_peerPort = port;
    m_state = 'O';
    m_note(QStringLiteral("data %1: connecting to %2").arg(m_address.toString(), where(host, port)));
    connect(socket, &QTcpSocket::connected, this, [this, socket] {
        // Drops both handlers of the connecting phase. From here on adoptTcp() relies on
        // disconnected to learn of the end.
        socket->disconnect(this);
        adoptTcp(socket, false);
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
        if (m_tcp == socket)
            tcpClosed();
    });
    socket->connectToHost(host, port);
}

// Incoming and outgoing connections meet here, but only an accepted one can need a login, since
// connectOut() passes false.
void DataSide::adoptTcp(QTcpSocket *socket, bool needsLogin)
{
    m_tcp = socket;
    m_peer = socket->peerAddress();
    m_peerPort = socket->peerPort();
    m_state = 'C';
    m_awaitingLogin = needsLogin;
    // Bytes left from an earlier, unfinished login must not become the start of this one.
    m_loginBytes.clear();
    m_note(QStringLiteral("data %1: TCP connection with %2%3")
               .arg(m_address.toString(), where(m_peer, m_peerPort),
                    needsLogin ? QStringLiteral(", waiting for the data login") : QString()));
    connect(socket, &QTcpSocket::readyRead, this, &DataSide::readTcp);
    connect(socket, &QTcpSocket::disconnected, this, &DataSide::tcpClosed);
    // While a login is pending canSend() is false and this does nothing; checkLogin() flushes
    // later.
    flushToNetwork();
}

void DataSide::readTcp()
{
    if (m_tcp)
        takeFromNetwork(m_tcp->readAll());
}

// One closing can arrive here twice: abort() in checkLogin() may emit disconnected, and
// checkLogin() then calls this itself. The null test makes the second call harmless.
void DataSide::tcpClosed()
{
    if (!m_tcp)
        return;
    m_note(QStringLiteral("data %1: connection with %2 closed").arg(m_address.toString(), where(m_peer, m_peerPort)));
    m_tcp->disconnect(this);
    // This may be running inside one of the socket's own signals, so the socket cannot be deleted
    // on the spot.
    std::exchange(m_tcp, nullptr)->deleteLater();
    m_state = '*';
    m_awaitingLogin = false;
    if (acceptsConnections())
        listenTcp();
    if (connectsOut())
        m_reconnect->start();
}

// Gathers bytes up to a carriage return, because TCP may split the login over several reads.
// Returns true only on acceptance, with `bytes` then holding what followed the line. With the
// password "abc", a first read of "ab" waits; "c\r\nhi" then completes it and leaves "hi" as data.
bool DataSide::checkLogin(QByteArray &bytes)
{
    m_loginBytes += bytes;
    bytes.clear();
    const qsizetype end = m_loginBytes.indexOf('\r');
    // 64 bytes without a carriage return still wait; a 65th ends the attempt.
    if (end < 0 && m_loginBytes.size() <= LongestPassword)
        return false;
    const QByteArray own = m_settings.value("PW");
    const QByteArray given = m_loginBytes.left(end);
    // With an empty PW any completed line is accepted; otherwise the match must be exact.
    if (end < 0 || (!own.isEmpty() && given != own)) {
        m_note(QStringLiteral("data %1: data login of %2 refused").arg(m_address.toString(), m_peer.toString()));
        m_tcp->abort();
        tcpClosed();
        return false;
    }
    m_awaitingLogin = false;
    bytes = m_loginBytes.mid(end + 1);
    if (bytes.startsWith('\n'))
        bytes.remove(0, 1);
    m_loginBytes.clear();
    m_note(QStringLiteral("data %1: data login of %2 accepted").arg(m_address.toString(), m_peer.toString()));
    // Runs before the caller handles the leftover data, so serial bytes that waited go out ahead
    // of any echo of it.
    flushToNetwork();
    return true;
}

// --- UDP -----------------------------------------------------------------------------------------------

void DataSide::bindUdp()
{
    m_udp = new QUdpSocket(this);
    if (!m_udp->bind(m_address, dataPort(), QAbstractSocket::DontShareAddress)) {
        m_note(QStringLiteral("data %1: cannot bind UDP port %2: %3")
                   .arg(m_address.toString())
                   .arg(dataPort())
                   .arg(m_udp->errorString()));
        delete std::exchange(m_udp, nullptr);
        return;
    }
    connect(m_udp, &QUdpSocket::readyRead, this, &DataSide::readUdp);
    const QHostAddress destination(QString::fromLatin1(m_settings.value("DI")));
    const quint16 port = quint16(m_settings.number("DP"));
    // In client mode the device sends to its destination from the start; in server mode to whoever sent last.
    if (connectsOut() && port != 0 && isTestAddress(destination)) {
        m_peer = destination;
        m_peerPort = port;
        m_state = 'U';
        flushToNetwork();
    }
}

void DataSide::readUdp()
{
    // One readyRead may stand for several datagrams, so the queue is drained here.
    while (m_udp && m_udp->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_udp->receiveDatagram();
        if (!isTestAddress(datagram.senderAddress()))
            continue;
        // With RM at 2 the peer stays the configured destination, whoever sends.
        if (acceptsConnections()) {
            m_peer = datagram.senderAddress();
            m_peerPort = quint16(datagram.senderPort());
            m_state = 'U';
        }
        takeFromNetwork(datagram.data());
    }
}

// --- Data both ways ------------------------------------------------------------------------------------

void DataSide::takeFromNetwork(QByteArray bytes)
{
    // `bytes` is a copy because checkLogin() cuts the login line out of it.
    if (m_awaitingLogin && !checkLogin(bytes))
        return;
    if (bytes.isEmpty())
        return;
    m_note(QStringLiteral("data %1 <- %2 %3")
               .arg(m_address.toString(), where(m_peer, m_peerPort), DatagramLog::quoted(bytes)));
    // The serial line takes the bytes at once; an echoing equipment sends them straight back.
    if (m_serial.echo)
        serialHears(bytes);
}

void DataSide::serialHears(const QByteArray &bytes)
{
    // What does not fit is dropped from the end: with 16380 bytes held, ten new ones add only
    // their first four. The buffer never exceeds S2ECapacity, so the count cannot turn negative.
    m_s2e += bytes.left(S2ECapacity - m_s2e.size());
    flushToNetwork();
}

bool DataSide::canSend() const
{
    // UDP has no connection to wait for; a known address and port are enough.
    if (m_udp)
        return !m_peer.isNull() && m_peerPort != 0;
    // In state 'O' there is already a socket, but it is not connected yet.
    return m_tcp && m_state == 'C' && !m_awaitingLogin;
}

void DataSide::flushToNetwork()
{
    if (m_s2e.isEmpty() || !canSend())
        return;
    // The whole buffer leaves as one datagram, so texts that gathered without a peer arrive joined
    // together.
    if (m_udp)
        m_udp->writeDatagram(m_s2e, m_peer, m_peerPort);
    else
        m_tcp->write(m_s2e);
    m_s2e.clear();
}

} // namespace sim
