#include "AdapterReach.h"

#include <algorithm>

namespace {

QString adapterList(const QList<NetworkAdapter> &adapters)
{
    QStringList described;
    for (const NetworkAdapter &adapter : adapters)
        described.append(adapter.describe());
    return described.join(QStringLiteral("; "));
}

} // namespace

std::optional<NetworkAdapter> adapterHolding(const QString &ip, const QList<NetworkAdapter> &adapters)
{
    const std::optional<QHostAddress> address = ipv4Literal(ip.trimmed());
    if (!address)
        return std::nullopt;
    const auto holder = std::find_if(adapters.cbegin(), adapters.cend(),
                                     [&address](const NetworkAdapter &a) { return a.holds(*address); });
    if (holder == adapters.cend())
        return std::nullopt;
    return *holder;
}

QString outsideEverySubnetText(const QString &ip, const QList<NetworkAdapter> &adapters, ScanReach reach)
{
    if (reach == ScanReach::DirectedEcho) {
        return QStringLiteral("%1 is in none of this computer's subnets (%2): a directed echo reached it through a "
                              "route beyond them.")
            .arg(ip, adapterList(adapters));
    }
    return QStringLiteral("%1 is in none of this computer's subnets (%2): it answered the broadcast, but "
                          "nothing else reaches it. Give it an address in one of them with \"Change IP...\".")
        .arg(ip, adapterList(adapters));
}

QString cannotReachText(const QString &ip, const QList<NetworkAdapter> &adapters)
{
    return outsideEverySubnetText(ip, adapters) + QStringLiteral(" Nothing was sent.");
}

QString busiestAdapterIP(const QStringList &deviceIPs, const QList<NetworkAdapter> &adapters)
{
    QList<int> counts(adapters.size(), 0);
    for (const QString &ip : deviceIPs) {
        const std::optional<QHostAddress> address = ipv4Literal(ip);
        for (qsizetype i = 0; address && i < adapters.size(); ++i) {
            if (adapters[i].holds(*address)) {
                ++counts[i];
                break;
            }
        }
    }
    const auto most = std::max_element(counts.cbegin(), counts.cend());
    if (most == counts.cend() || *most == 0)
        return {};
    return dottedIPv4(adapters[most - counts.cbegin()].ip);
}

namespace {

// The rule that lets the devices' replies in, in the form of this computer's own firewall.
QString firewallExample()
{
#ifdef Q_OS_WIN
    return QStringLiteral("for example with a rule of Windows Defender Firewall (in an administrator's "
                          "PowerShell):\n    New-NetFirewallRule -DisplayName \"Device server replies\" "
                          "-Direction Inbound -Protocol UDP -RemoteAddress 192.168.1.0/24 -RemotePort 65535 "
                          "-Action Allow");
#else
    return QStringLiteral("for example with ufw:\n    sudo ufw allow proto udp from 192.168.1.0/24 port 65535");
#endif
}

} // namespace

QString emptyScanExplanation(const QList<NetworkAdapter> &adapters)
{
    QStringList tried;
    for (const NetworkAdapter &adapter : adapters) {
        if (adapter.canBroadcast)
            tried.append(QStringLiteral("    ") + adapter.describe());
    }
    const QString where = tried.isEmpty()
                              ? QStringLiteral("No network adapter that can broadcast is up: the broadcast went only "
                                               "where the system routes it. Connect the cable (or Wi-Fi) of the "
                                               "devices' network and scan again.")
                              : QStringLiteral("The broadcast went out through:\n") + tried.join(u'\n') +
                                    QStringLiteral("\nDevices on a cable of another adapter are found only while "
                                                   "that adapter is up and has an IPv4 address.");
    return QStringLiteral("No device answered the scan. The usual reasons:\n\n1. ") + where +
           QStringLiteral("\n\n2. A firewall drops the replies. The devices answer from UDP port 65535; let such "
                          "datagrams in, ") +
           firewallExample() +
           QStringLiteral("\n(with the devices' subnet in place of 192.168.1.0/24).\n\n3. The devices are "
                          "behind a router. A broadcast does not pass a router: put their addresses in the address "
                          "book (Access Mode \"Device Servers from the Address Book\").");
}
