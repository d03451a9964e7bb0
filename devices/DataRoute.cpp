#include "DataRoute.h"

#include "DeviceSession.h"
#include "Ipv4Text.h"

namespace {

// The first number of a setting's value: the catalogue's choices read "1 - TCP", the device sends "1".
std::optional<int> numberOf(const QString &value, int maximum)
{
    bool ok = false;
    const int number = value.trimmed().toInt(&ok);
    if (!ok || number < 0 || number > maximum)
        return std::nullopt;
    return number;
}

QString portText(const QString &address, quint16 port)
{
    return QStringLiteral("%1:%2").arg(address).arg(port);
}

DataRoute noRoute(const QString &why)
{
    DataRoute route;
    route.why = why;
    return route;
}

DataRoute connectRoute(const DataSettings &s, const QString &deviceIP)
{
    if (s.port == 0)
        return noRoute(QStringLiteral("The device accepts data connections on its Port Number, which is 0: no "
                                      "connection can reach it. Give it a port number in its settings."));
    DataRoute route;
    route.kind = DataRouteKind::Connect;
    route.tcp = s.tcp;
    route.address = deviceIP;
    route.port = s.port;
    route.dataLogin = s.tcp && s.dataLogin;
    return route;
}

DataRoute listenRoute(const DataSettings &s, const QList<QHostAddress> &localAddresses)
{
    const QString destination = portText(s.destinationIP, s.destinationPort);
    const std::optional<quint32> address = varo::readIPv4(s.destinationIP);
    const bool ours = address && *address != 0 && localAddresses.contains(QHostAddress(*address));
    if (!ours || s.destinationPort == 0)
        return noRoute(QStringLiteral("The device only connects out (Routing Mode \"2 - Client Only\"), to %1, "
                                      "which is not this computer: make its Destination IP-address one of this "
                                      "computer's addresses, or let it accept connections (Routing Mode 0 or 1).")
                           .arg(destination));
    DataRoute route;
    route.kind = DataRouteKind::Listen;
    route.tcp = s.tcp;
    route.address = varo::ipv4Text(*address);
    route.port = s.destinationPort;
    return route;
}

} // namespace

QString DataRoute::description() const
{
    switch (kind) {
    case DataRouteKind::Connect:
        return tcp ? QStringLiteral("TCP connection to %1").arg(portText(address, port))
                   : QStringLiteral("UDP datagrams to and from %1").arg(portText(address, port));
    case DataRouteKind::Listen:
        return QStringLiteral("%1 on this computer's %2, where the device connects to")
            .arg(tcp ? QStringLiteral("TCP listening") : QStringLiteral("UDP datagrams"), portText(address, port));
    case DataRouteKind::None:
        break;
    }
    return why;
}

std::optional<DataSettings> readDataSettings(DeviceSession &session, QString &error)
{
    struct Wanted {
        const char *code;
        int maximum;
    };
    static const Wanted Numbers[] = {{"PN", 65535}, {"TP", 1}, {"RM", 2}, {"DP", 65535}, {"DL", 1}};
    int values[std::size(Numbers)] = {};
    const auto &stopRequested = session.options().stopRequested;
    for (size_t i = 0; i < std::size(Numbers); ++i) {
        if (stopRequested && stopRequested()) { // a window closing under the reading
            error = QStringLiteral("stopped");
            return std::nullopt;
        }
        const QString code = QString::fromLatin1(Numbers[i].code);
        const std::optional<QString> text = session.read(code);
        const std::optional<int> number = text ? numberOf(*text, Numbers[i].maximum) : std::nullopt;
        if (!number) {
            error = text ? QStringLiteral("%1 reads \"%2\", which is no value of it").arg(code, *text)
                         : QStringLiteral("%1 could not be read: %2").arg(code, session.error());
            return std::nullopt;
        }
        values[i] = *number;
    }
    const std::optional<QString> destination = session.read(QStringLiteral("DI"));
    if (!destination) {
        error = QStringLiteral("DI could not be read: %1").arg(session.error());
        return std::nullopt;
    }
    DataSettings s;
    s.port = quint16(values[0]);
    s.tcp = values[1] == 1;
    s.routingMode = values[2];
    s.destinationPort = quint16(values[3]);
    s.dataLogin = values[4] == 1;
    s.destinationIP = destination->trimmed();
    return s;
}

DataRoute chooseDataRoute(const DataSettings &settings, const QString &deviceIP,
                          const QList<QHostAddress> &localAddresses)
{
    // A device that accepts connections is reached at its own address: that is the only host the terminal
    // ever connects to. Only a device that never accepts one makes this computer listen.
    DataRoute route =
        settings.routingMode != 2 ? connectRoute(settings, deviceIP) : listenRoute(settings, localAddresses);
    route.device = deviceIP;
    return route;
}
