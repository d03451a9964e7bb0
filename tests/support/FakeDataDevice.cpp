#include "FakeDataDevice.h"

#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

namespace {

constexpr quint16 ProtocolPort = 65535;
constexpr qint64 FloodAhead = 1 << 20; // bytes written ahead of the network during a flood
constexpr qint64 FloodPiece = 64 * 1024;

} // namespace

FakeDataDevice::FakeDataDevice(const QHostAddress &address, const Values &values, QObject *parent)
    : QObject(parent), m_address(address), m_values(values)
{
}

FakeDataDevice::~FakeDataDevice() = default;

bool FakeDataDevice::start()
{
    m_protocol = new QUdpSocket(this);
    if (!m_protocol->bind(m_address, ProtocolPort)) {
        m_error = m_protocol->errorString();
        return false;
    }
    connect(m_protocol, &QUdpSocket::readyRead, this, &FakeDataDevice::answer);
    const quint16 port = quint16(m_values.value("PN").toUInt());
    if (m_values.value("TP") == "0") {
        m_udp = new QUdpSocket(this);
        if (!m_udp->bind(m_address, port)) {
            m_error = m_udp->errorString();
            return false;
        }
        connect(m_udp, &QUdpSocket::readyRead, this, &FakeDataDevice::readUdpData);
        return true;
    }
    if (m_values.value("RM") == "2")
        return true;
    m_server = new QTcpServer(this);
    if (!m_server->listen(m_address, port)) {
        m_error = m_server->errorString();
        return false;
    }
    connect(m_server, &QTcpServer::newConnection, this, &FakeDataDevice::acceptTcp);
    return true;
}

// --- The protocol ---------------------------------------------------------------------------------------

QByteArray FakeDataDevice::reply(const QByteArray &payload) const
{
    if (payload == "X")
        return "A2.0.0.0.0." + QByteArray::number(m_address.toIPv4Address() & 0xff) + '/' + m_values.value("PN") +
               "/N****/0/FAKE/DATA";
    if (payload.startsWith('G')) {
        const QByteArray code = payload.mid(1);
        return m_values.contains(code) ? "A" + m_values.value(code) : QByteArray("C");
    }
    return payload.startsWith('L') || payload == "O" ? QByteArray("A") : QByteArray("C");
}

void FakeDataDevice::answer()
{
    while (m_protocol->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_protocol->receiveDatagram();
        m_protocol->writeDatagram(reply(datagram.data()), datagram.senderAddress(), quint16(datagram.senderPort()));
    }
}

// --- The data side -------------------------------------------------------------------------------------

void FakeDataDevice::acceptTcp()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        if (m_tcp) { // one connection at a time, as the devices do
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setParent(this);
        adopt(socket);
    }
}

void FakeDataDevice::adopt(QTcpSocket *socket)
{
    m_tcp = socket;
    if (!m_reading)
        m_tcp->setReadBufferSize(1);
    connect(socket, &QTcpSocket::readyRead, this, &FakeDataDevice::readTcp);
    connect(socket, &QTcpSocket::bytesWritten, this, &FakeDataDevice::feedFlood);
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        if (m_tcp == socket)
            m_tcp = nullptr;
        socket->deleteLater();
    });
    emit connected();
    feedFlood();
}

void FakeDataDevice::closeConnection()
{
    if (m_tcp)
        m_tcp->disconnectFromHost();
}

void FakeDataDevice::setReading(bool reading)
{
    m_reading = reading;
    if (!m_tcp)
        return;
    // A full read buffer of one byte leaves the rest in the system's buffers, which then close TCP's window.
    m_tcp->setReadBufferSize(reading ? 0 : 1);
    if (reading)
        readTcp();
}

void FakeDataDevice::readTcp()
{
    if (m_tcp && m_reading)
        take(m_tcp->readAll());
}

void FakeDataDevice::readUdpData()
{
    while (m_udp && m_udp->hasPendingDatagrams()) {
        take(m_udp->receiveDatagram().data());
    }
}

void FakeDataDevice::take(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    m_receivedCount += bytes.size();
    if (m_received.size() < KeptBytes)
        m_received += bytes.left(KeptBytes - m_received.size());
    emit receivedMore();
}

void FakeDataDevice::flood(qint64 total, const QByteArray &pattern)
{
    m_floodPattern.clear();
    while (m_floodPattern.size() < FloodPiece)
        m_floodPattern += pattern;
    m_floodLeft = total;
    feedFlood();
}

void FakeDataDevice::feedFlood()
{
    if (!m_tcp || m_floodLeft <= 0)
        return;
    while (m_floodLeft > 0 && m_tcp->bytesToWrite() < FloodAhead) {
        const qint64 piece = qMin(m_floodLeft, qint64(m_floodPattern.size()));
        m_tcp->write(m_floodPattern.constData(), piece);
        m_floodLeft -= piece;
    }
    if (m_floodLeft == 0)
        emit floodDone();
}
