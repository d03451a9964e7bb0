#include "UdpDatagramSocket.h"

#include <QHostInfo>
#include <QLoggingCategory>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QVariant>

#include <array>
#include <list>
#include <utility>

#ifdef Q_OS_LINUX
#include <linux/sock_diag.h>
#include <sys/socket.h>
#endif
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

Q_LOGGING_CATEGORY(lcUdp, "varo.udp")

namespace {

// A port the system gives out that was used moments ago is set aside and another is asked for, this often.
constexpr int FreshPortTries = 16;

// Each component keeps the ports of its recent commands open, and the command line works on up to a few
// hundred devices at once, each through a component of its own: more sockets than the usual soft limit of
// open files allows. The hard limit is the system's word; the soft one is raised to it, once.
void allowManySockets()
{
#ifdef Q_OS_UNIX
    static const bool raised = [] {
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
            return false;
        limit.rlim_cur = limit.rlim_max;
        return setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }();
    Q_UNUSED(raised);
#endif
}

} // namespace

UdpDatagramSocket::UdpDatagramSocket(QObject *parent) : DatagramSocket(parent)
{
    allowManySockets();
}

UdpDatagramSocket::~UdpDatagramSocket() = default;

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
    return m_current || openNewPort(failure) != 0;
}

// The system picks the port; one this socket used in its remembered past is not taken again, so that a
// datagram still on its way to it cannot reach a later exchange.
std::unique_ptr<QUdpSocket> UdpDatagramSocket::bindFreshPort(SendResult &failure)
{
    std::list<std::unique_ptr<QUdpSocket>> setAside; // held while trying, so that the system offers others
    for (int attempt = 0; attempt < FreshPortTries; ++attempt) {
        auto socket = std::make_unique<QUdpSocket>();
        // Devices are reached directly on the local network. Without this, every bind asks the system's proxy
        // settings, through one thread for the whole process: a run over a hundred devices queued on it.
        socket->setProxy(QNetworkProxy::NoProxy);
        if (!socket->bind(QHostAddress::AnyIPv4, 0)) {
            failure = SendResult::failure(errorNumber(socket->error()), socket->errorString());
            return nullptr;
        }
        if (!m_used.contains(socket->localPort()))
            return socket;
        setAside.push_back(std::move(socket));
    }
    failure = SendResult::failure(10048, QStringLiteral("No free local port that was not used moments ago"));
    return nullptr;
}

quint16 UdpDatagramSocket::openNewPort(SendResult &failure)
{
    std::unique_ptr<QUdpSocket> socket = bindFreshPort(failure);
    if (!socket)
        return 0;
    enlargeReceiveBuffer(*socket);
    QUdpSocket *raw = socket.get();
    connect(raw, &QUdpSocket::readyRead, this, [this, raw] { readPendingDatagrams(raw); });
    const quint16 port = raw->localPort();
    rememberPort(port);
    m_ports[port] = std::move(socket);
    m_current = raw;
    return port;
}

void UdpDatagramSocket::closePort(quint16 localPort)
{
    const auto it = m_ports.find(localPort);
    if (it == m_ports.end())
        return;
    if (it->second.get() == m_current)
        m_current = nullptr;
    m_ports.erase(it);
}

void UdpDatagramSocket::rememberPort(quint16 port)
{
    m_usedOrder.append(port);
    m_used.insert(port);
    if (m_usedOrder.size() > RememberedPorts)
        m_used.remove(m_usedOrder.takeFirst());
}

void UdpDatagramSocket::enlargeReceiveBuffer(QUdpSocket &socket)
{
#ifdef Q_OS_LINUX
    // SO_RCVBUFFORCE may exceed the system's rmem_max, but only with CAP_NET_ADMIN; try it first.
    const int bytes = WantedReceiveBufferBytes;
    if (::setsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) == 0)
        return;
#endif
    socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, WantedReceiveBufferBytes);
    const int granted = socket.socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt();
    static bool told = false; // the system's limit is the same for every port
    if (granted < WantedReceiveBufferBytes && !std::exchange(told, true))
        qCInfo(lcUdp) << "receive buffer limited to" << granted << "bytes by the system";
}

int UdpDatagramSocket::receiveBufferBytes() const
{
    return m_current ? m_current->socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt() : 0;
}

SendResult UdpDatagramSocket::send(const QHostAddress &host, quint16 port, const QByteArray &payload)
{
    SendResult failure;
    if (!ensureBound(failure))
        return failure;
    if (m_current->writeDatagram(payload, host, port) != payload.size())
        return SendResult::failure(errorNumber(m_current->error()), m_current->errorString());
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
    if (m_current->writeDatagram(datagram) != payload.size())
        return SendResult::failure(errorNumber(m_current->error()), m_current->errorString());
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
    if (!m_current || m_current->socketDescriptor() < 0)
        return 0;
    std::array<quint32, SK_MEMINFO_VARS> meminfo{};
    socklen_t length = sizeof meminfo;
    if (::getsockopt(int(m_current->socketDescriptor()), SOL_SOCKET, SO_MEMINFO, meminfo.data(), &length) == 0 &&
        length > SK_MEMINFO_DROPS * sizeof(quint32))
        return meminfo[SK_MEMINFO_DROPS];
#endif
    return 0;
}

void UdpDatagramSocket::readPendingDatagrams(QUdpSocket *socket)
{
    const quint16 localPort = socket->localPort();
    // A receiver may close ports; this one is read only while it is still open.
    while (m_ports.count(localPort) != 0 && m_ports.at(localPort).get() == socket && socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        if (datagram.isValid())
            emit datagramReceived(datagram.data(), datagram.senderAddress(), quint16(datagram.senderPort()), localPort);
    }
}
