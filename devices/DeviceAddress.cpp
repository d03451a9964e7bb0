#include "DeviceAddress.h"

#include "Ipv4Text.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace {

quint32 maskOf(int prefixLength)
{
    return prefixLength <= 0 ? 0 : ~quint32(0) << (32 - prefixLength);
}

} // namespace

bool isBroadcastOrNetworkAddress(const QString &ip, const QList<QNetworkAddressEntry> &localSubnets)
{
    const std::optional<quint32> read = varo::readIPv4(QStringView(ip).trimmed());
    if (!read)
        return false;
    const quint32 address = *read;
    if (address == 0xFFFFFFFFu || address == 0)
        return true;
    for (const QNetworkAddressEntry &entry : localSubnets) {
        const int prefix = entry.prefixLength();
        // /31 and /32 subnets have no network or broadcast address of their own.
        if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol || prefix < 1 || prefix > 30)
            continue;
        const quint32 mask = maskOf(prefix);
        const quint32 network = entry.ip().toIPv4Address() & mask;
        if ((address & mask) != network)
            continue;
        return address == network || address == (network | ~mask);
    }
    const quint32 last = address & 0xFFu;
    return last == 0 || last == 255;
}

bool isBroadcastOrNetworkAddress(const QString &ip)
{
    QList<QNetworkAddressEntry> subnets;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &i : interfaces)
        subnets += i.addressEntries();
    return isBroadcastOrNetworkAddress(ip, subnets);
}

QString notOneDeviceMessage(const QString &ip)
{
    return QStringLiteral("%1 is a broadcast or network address, not the address of one device. "
                          "Nothing was sent.")
        .arg(ip);
}
