#include "DeviceAddress.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QRegularExpression>

namespace {

// Only four dotted decimal numbers count: QHostAddress would also take "10.1" or "0x0a000001".
bool readDottedIPv4(const QString &text, quint32 &address)
{
    static const QRegularExpression dotted(QStringLiteral("^\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
    if (!dotted.match(text).hasMatch())
        return false;
    address = 0;
    for (const QString &part : text.split(u'.')) {
        const uint number = part.toUInt();
        if (number > 255)
            return false;
        address = (address << 8) | number;
    }
    return true;
}

quint32 maskOf(int prefixLength)
{
    return prefixLength <= 0 ? 0 : ~quint32(0) << (32 - prefixLength);
}

} // namespace

bool isBroadcastOrNetworkAddress(const QString &ip, const QList<QNetworkAddressEntry> &localSubnets)
{
    quint32 address = 0;
    if (!readDottedIPv4(ip.trimmed(), address))
        return false;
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
