#include "DataChannel.h"

#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <utility>

namespace {

// Each ends at once, but is deleted only once control is back in the event loop: close() runs from the sockets'
// own signals too (the device ended the connection, a block's handler closed the window), and an object deleted
// under its own signal takes the program down with it.
void retire(QObject *owner, QAbstractSocket *socket)
{
    socket->disconnect(owner);
    socket->abort();
    socket->deleteLater();
}

void retire(QObject *owner, QTcpServer *server)
{
    server->disconnect(owner);
    server->close();
    server->deleteLater();
}

} // namespace

NetworkDataChannel::~NetworkDataChannel()
{
    close();
}

void NetworkDataChannel::open(const DataRoute &route)
{
    close();
    m_route = route;
    m_device = QHostAddress(route.device);
    if (route.kind == DataRouteKind::None) {
        emit closed(route.why);
        return;
    }
    if (!route.tcp)
        openUdp();
    else if (route.kind == DataRouteKind::Connect)
        connectTcp();
    else
        listenTcp();
}

void NetworkDataChannel::close()
{
    if (m_tcp)
        retire(this, std::exchange(m_tcp, nullptr));
    if (m_server)
        retire(this, std::exchange(m_server, nullptr));
    if (m_udp)
        retire(this, std::exchange(m_udp, nullptr));
    m_udpPeerPort = 0;
    m_tcpOpen = false;
}

bool NetworkDataChannel::send(const QByteArray &bytes)
{
    if (m_tcp && m_tcpOpen)
        return m_tcp->write(bytes) == bytes.size();
    const quint16 port = udpPeerPort();
    return m_udp && port != 0 && m_udp->writeDatagram(bytes, m_device, port) == bytes.size();
}

bool NetworkDataChannel::canSend() const
{
    return (m_tcp && m_tcpOpen) || (m_udp && udpPeerPort() != 0);
}

qint64 NetworkDataChannel::bytesToWrite() const
{
    return m_tcp && m_tcpOpen ? m_tcp->bytesToWrite() : 0;
}

quint16 NetworkDataChannel::udpPeerPort() const
{
    return m_route.kind == DataRouteKind::Connect ? m_route.port : m_udpPeerPort;
}

// --- TCP -----------------------------------------------------------------------------------------------

void NetworkDataChannel::connectTcp()
{
    m_tcp = new QTcpSocket(this);
    connect(m_tcp, &QTcpSocket::connected, this, [this] { adoptTcp(m_tcp); });
    connect(m_tcp, &QTcpSocket::errorOccurred, this, &NetworkDataChannel::tcpError);
    m_tcp->connectToHost(m_device, m_route.port);
}

QString NetworkDataChannel::refusedText() const
{
    return QStringLiteral("The device at %1 refused the TCP connection to its data port %2: it takes one data "
                          "connection at a time and another host may hold it, or its settings changed since "
                          "they were read.")
        .arg(m_route.device)
        .arg(m_route.port);
}

void NetworkDataChannel::tcpError()
{
    readTcp(); // what came before the end is still shown
    if (!m_tcp)
        return;
    const QAbstractSocket::SocketError error = m_tcp->error();
    QString why;
    if (error == QAbstractSocket::ConnectionRefusedError)
        why = refusedText();
    else if (error == QAbstractSocket::RemoteHostClosedError)
        why = QStringLiteral("The device closed the data connection.");
    else
        why = QStringLiteral("The data connection failed: %1").arg(m_tcp->errorString());
    close();
    emit closed(why);
}

void NetworkDataChannel::listenTcp()
{
    m_server = new QTcpServer(this);
    if (!m_server->listen(QHostAddress(m_route.address), m_route.port)) {
        const QString why = QStringLiteral("Cannot listen on %1:%2: %3")
                                .arg(m_route.address)
                                .arg(m_route.port)
                                .arg(m_server->errorString());
        close();
        emit closed(why);
        return;
    }
    connect(m_server, &QTcpServer::newConnection, this, &NetworkDataChannel::acceptTcp);
    emit opened(QStringLiteral("Listening on %1:%2 for the device").arg(m_route.address).arg(m_route.port), true);
}

void NetworkDataChannel::acceptTcp()
{
    // Each step may close the channel: a handler of `opened` may end it.
    while (QTcpSocket *socket = m_server ? m_server->nextPendingConnection() : nullptr) {
        // Only the device itself is heard; any other host that finds the port is turned away.
        if (socket->peerAddress().toIPv4Address() != m_device.toIPv4Address() || m_tcp) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The connection outlives the listener it came from: closing either must not delete the other.
        socket->setParent(this);
        m_tcp = socket;
        connect(m_tcp, &QTcpSocket::errorOccurred, this, &NetworkDataChannel::tcpError);
        adoptTcp(socket);
    }
}

void NetworkDataChannel::adoptTcp(QTcpSocket *socket)
{
    m_tcpOpen = true;
    socket->setReadBufferSize(ReadAhead);
    connect(socket, &QTcpSocket::readyRead, this, &NetworkDataChannel::readTcp);
    connect(socket, &QTcpSocket::bytesWritten, this, &NetworkDataChannel::bytesWritten);
    emit opened(
        QStringLiteral("Connected (TCP) with %1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort()),
        false);
}

void NetworkDataChannel::readTcp()
{
    // A handler may close the channel while it takes a block: then the rest is not read.
    while (m_tcp && m_tcp->bytesAvailable() > 0)
        emit received(m_tcp->read(LargestBlock));
}

// --- UDP -----------------------------------------------------------------------------------------------

void NetworkDataChannel::openUdp()
{
    m_udp = new QUdpSocket(this);
    const bool listening = m_route.kind == DataRouteKind::Listen;
    const QHostAddress local = listening ? QHostAddress(m_route.address) : QHostAddress(QHostAddress::AnyIPv4);
    if (!m_udp->bind(local, listening ? m_route.port : 0)) {
        const QString why = QStringLiteral("Cannot open a UDP port: %1").arg(m_udp->errorString());
        close();
        emit closed(why);
        return;
    }
    connect(m_udp, &QUdpSocket::readyRead, this, &NetworkDataChannel::readUdp);
    emit opened(listening
                    ? QStringLiteral("Listening (UDP) on %1:%2 for the device").arg(m_route.address).arg(m_route.port)
                    : QStringLiteral("UDP with %1:%2: the device sends to this computer once it has had a "
                                     "datagram from it")
                          .arg(m_route.device)
                          .arg(m_route.port),
                true);
}

void NetworkDataChannel::readUdp()
{
    while (m_udp && m_udp->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_udp->receiveDatagram();
        if (datagram.senderAddress().toIPv4Address() != m_device.toIPv4Address())
            continue;
        if (m_route.kind == DataRouteKind::Connect && datagram.senderPort() != m_route.port)
            continue;
        m_udpPeerPort = quint16(datagram.senderPort());
        emit received(datagram.data());
    }
}
