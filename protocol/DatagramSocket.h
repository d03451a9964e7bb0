#pragma once
// The one seam between the protocol component and the network: send a datagram, hear datagrams arrive,
// look up host names without blocking. The real implementation is UdpDatagramSocket; tests substitute a
// fake that records and replays.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

struct SendResult {
    bool ok = true;
    qint32 errorNumber = 0; // Windows Sockets style number, e.g. 10044 for "socket type not supported"
    QString description;

    static SendResult success() { return {}; }
    static SendResult failure(qint32 number, const QString &text) { return {false, number, text}; }
};

// One IPv4 address of a network adapter of this machine: the adapter's name and system index, its address
// and subnet, and whether a broadcast can leave through it.
struct NetworkAdapter {
    QString name;
    int index = 0;
    QHostAddress ip;
    int prefixLength = 0;
    bool canBroadcast = false;

    // True when `address` lies in this adapter's subnet.
    bool holds(const QHostAddress &address) const;
    // "eth1, 192.168.5.2/24"
    QString describe() const;
};

// Error numbers with a meaning of their own to the component.
namespace SocketError {
constexpr qint32 SocketTypeNotSupported = 10044;
constexpr qint32 NotConnected = 10057;
constexpr qint32 HostNotFound = 11001;
} // namespace SocketError

class DatagramSocket : public QObject {
    Q_OBJECT
public:
    using LookUpDone = std::function<void(const QList<QHostAddress> &ipv4Addresses)>;

    using QObject::QObject;
    ~DatagramSocket() override;

    // Sends one datagram from the current local port (opened on first use) so that replies come back to it.
    virtual SendResult send(const QHostAddress &host, quint16 port, const QByteArray &payload) = 0;

    // Devices answer the port a command came from. Opens a new local port and makes it the one that sends go
    // out from; nothing sent to a port before can reach it, so a late reply or a copy meant for an earlier
    // command cannot be taken for a reply to the next. The ports opened before stay open (what reaches them
    // still arrives, with their number) until closePort(). A port number is not given out again while the
    // socket remembers having used it. Returns the new port, or 0 with `failure` set.
    virtual quint16 openNewPort(SendResult &failure) = 0;
    virtual void closePort(quint16 localPort) = 0;

    // Starts looking up the IPv4 addresses of a host name and returns at once; `done` runs later from the
    // event loop (an empty list when the name is unknown). Returns an id for abortLookUp.
    virtual int lookUpHost(const QString &name, LookUpDone done) = 0;
    // `done` of that look-up will not run.
    virtual void abortLookUp(int id) = 0;

    // True for 255.255.255.255 and for the broadcast address of a local interface's subnet.
    virtual bool isBroadcastAddress(const QHostAddress &address) const = 0;

    // Dotted IPv4 address of this machine.
    virtual QString localIP() const = 0;

    // The IPv4 addresses of the adapters that are up, other than the loopback, in the system's order.
    virtual QList<NetworkAdapter> adapters() const { return {}; }
    // Whether send() can be told the adapter a datagram leaves through (sendThrough).
    virtual bool canChooseAdapter() const { return false; }
    // Sends one datagram out through the adapter of that system index; a broadcast then goes out on that
    // adapter only, from its address.
    virtual SendResult sendThrough(const QHostAddress &host, quint16 port, const QByteArray &payload, int adapterIndex)
    {
        Q_UNUSED(adapterIndex);
        return send(host, port, payload);
    }

    // Datagrams the system discarded at the current port since it was opened because its receive buffer was
    // full (0 where the system does not tell).
    virtual quint64 droppedDatagrams() const { return 0; }

signals:
    // One arriving datagram with its sender's address and port, and the local port it reached.
    void datagramReceived(const QByteArray &payload, const QHostAddress &sender, quint16 senderPort, quint16 localPort);
};

// The address a dotted IPv4 text stands for, without any look-up: four decimal numbers from 0 to 255 (see
// Ipv4Text.h; blanks around are forgiven, "127.0.0.040" is 127.0.0.40); nothing for any other text.
std::optional<QHostAddress> ipv4Literal(const QString &host);

// True for a text that is no address by ipv4Literal and yet is all numbers and dots ("127.1",
// "0x7f.0.0.1", "2130706433", "1.2.3.256"), also in full-width characters. Such a text must not be looked up
// as a host name: the system's resolver would read it as an address, often another one than the user meant.
bool looksLikeNumericAddress(const QString &host);

// Dotted text of an IPv4 address, also when Qt holds it as an IPv4-mapped IPv6 address.
QString dottedIPv4(const QHostAddress &address);

// Equality of two addresses that treats an IPv4-mapped IPv6 address as its IPv4 address.
bool sameIPv4Host(const QHostAddress &a, const QHostAddress &b);
