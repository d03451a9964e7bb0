#include "UdpDatagramSocket.h"

#include <QHostInfo>
#include <QLoggingCategory>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QVariant>

#include <array>

#ifdef Q_OS_LINUX
#include <linux/sock_diag.h>
#include <sys/socket.h>
#endif

Q_LOGGING_CATEGORY(lcUdp, "varo.udp")

UdpDatagramSocket::UdpDatagramSocket(QObject *parent) : DatagramSocket(parent)
{
    connect(&m_socket, &QUdpSocket::readyRead, this, &UdpDatagramSocket::readPendingDatagrams);
}

qint32 UdpDatagramSocket::errorNumber(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::UnsupportedSocketOperationError:
        return SocketError::SocketTypeNotSupported;
    case QAbstractSocket::HostNotFoundError:
        return SocketError::HostNotFound;
    case QAbstractSocket::SocketAccessError:
        return 10013; // permission denied
    case QAbstractSocket::DatagramTooLargeError:
        return 10040; // message too long
    case QAbstractSocket::AddressInUseError:
        return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return 10049;
    case QAbstractSocket::NetworkError:
        return 10051; // network unreachable
    case QAbstractSocket::SocketResourceError:
        return 10055; // no buffer space
    case QAbstractSocket::SocketTimeoutError:
        return 10060;
    case QAbstractSocket::ConnectionRefusedError:
        return 10061;
    case QAbstractSocket::TemporaryError:
        return 10035; // would block
    default:
        return 10022; // invalid argument: anything Qt cannot name more closely
    }
}

bool UdpDatagramSocket::ensureBound(SendResult &failure)
{
    if (m_socket.state() == QAbstractSocket::BoundState)
        return true;
    if (!m_socket.bind(QHostAddress::AnyIPv4, 0)) {
        failure = SendResult::failure(errorNumber(m_socket.error()), m_socket.errorString());
        return false;
    }
    enlargeReceiveBuffer();
    return true;
}

void UdpDatagramSocket::enlargeReceiveBuffer()
{
#ifdef Q_OS_LINUX
    // SO_RCVBUFFORCE may exceed the system's rmem_max, but only with CAP_NET_ADMIN; try it first.
    const int bytes = WantedReceiveBufferBytes;
    if (::setsockopt(int(m_socket.socketDescriptor()), SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) == 0)
        return;
#endif
    m_socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, WantedReceiveBufferBytes);
    if (receiveBufferBytes() < WantedReceiveBufferBytes)
        qCInfo(lcUdp) << "receive buffer limited to" << receiveBufferBytes() << "bytes by the system";
}

int UdpDatagramSocket::receiveBufferBytes() const
{
    return m_socket.socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt();
}

SendResult UdpDatagramSocket::send(const QHostAddress &host, quint16 port, const QByteArray &payload)
{
    SendResult failure;
    if (!ensureBound(failure))
        return failure;
    if (m_socket.writeDatagram(payload, host, port) != payload.size())
        return SendResult::failure(errorNumber(m_socket.error()), m_socket.errorString());
    return SendResult::success();
}

// Qt passes the adapter of a datagram to the system (IP_PKTINFO and its kin) on these systems only.
bool UdpDatagramSocket::canChooseAdapter() const
{
#if defined(Q_OS_LINUX) || defined(Q_OS_WIN) || defined(Q_OS_MACOS) || defined(Q_OS_FREEBSD)
    return true;
#else
    return false;
#endif
}

SendResult UdpDatagramSocket::sendThrough(const QHostAddress &host, quint16 port, const QByteArray &payload,
                                          int adapterIndex)
{
    SendResult failure;
    if (!ensureBound(failure))
        return failure;
    QNetworkDatagram datagram(payload, host, port);
    datagram.setInterfaceIndex(uint(adapterIndex));
    if (m_socket.writeDatagram(datagram) != payload.size())
        return SendResult::failure(errorNumber(m_socket.error()), m_socket.errorString());
    return SendResult::success();
}

QList<NetworkAdapter> UdpDatagramSocket::adapters() const
{
    QList<NetworkAdapter> found;
    for (const QNetworkInterface &nic : QNetworkInterface::allInterfaces()) {
        const auto flags = nic.flags();
        if (!(flags & QNetworkInterface::IsUp) || (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : nic.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            found.append({nic.humanReadableName(), nic.index(), entry.ip(), entry.prefixLength(),
                          bool(flags & QNetworkInterface::CanBroadcast)});
        }
    }
    return found;
}

int UdpDatagramSocket::lookUpHost(const QString &name, LookUpDone done)
{
    return QHostInfo::lookupHost(name, this, [done = std::move(done)](const QHostInfo &info) {
        QList<QHostAddress> v4;
        for (const QHostAddress &a : info.addresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol)
                v4.append(a);
        }
        done(v4);
    });
}

void UdpDatagramSocket::abortLookUp(int id)
{
    QHostInfo::abortHostLookup(id);
}

bool UdpDatagramSocket::isBroadcastAddress(const QHostAddress &address) const
{
    if (sameIPv4Host(address, QHostAddress::Broadcast))
        return true;
    for (const QNetworkInterface &nic : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry &entry : nic.addressEntries()) {
            if (!entry.broadcast().isNull() && sameIPv4Host(entry.broadcast(), address))
                return true;
        }
    }
    return false;
}

QString UdpDatagramSocket::localIP() const
{
    for (const QNetworkInterface &nic : QNetworkInterface::allInterfaces()) {
        const auto flags = nic.flags();
        if (!(flags & QNetworkInterface::IsUp) || (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : nic.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                return entry.ip().toString();
        }
    }
    return QStringLiteral("127.0.0.1");
}

quint64 UdpDatagramSocket::droppedDatagrams() const
{
#if defined(Q_OS_LINUX) && defined(SO_MEMINFO)
    if (m_socket.socketDescriptor() < 0)
        return 0;
    std::array<quint32, SK_MEMINFO_VARS> meminfo{};
    socklen_t length = sizeof meminfo;
    if (::getsockopt(int(m_socket.socketDescriptor()), SOL_SOCKET, SO_MEMINFO, meminfo.data(), &length) == 0 &&
        length > SK_MEMINFO_DROPS * sizeof(quint32))
        return meminfo[SK_MEMINFO_DROPS];
#endif
    return 0;
}

void UdpDatagramSocket::readPendingDatagrams()
{
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket.receiveDatagram();
        if (datagram.isValid())
            emit datagramReceived(datagram.data(), datagram.senderAddress(), quint16(datagram.senderPort()));
    }
}
