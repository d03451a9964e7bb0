#include "AddressConflicts.h"

#include "DatagramSocket.h"

#include <QSet>

namespace AddressConflicts {

QString sharedText(qsizetype devices, const QString &ip)
{
    return QStringLiteral("%1 devices answer at %2: give each its own address with Change IP").arg(devices).arg(ip);
}

QString ownAddressText(const QString &ip)
{
    return QStringLiteral("%1 is this computer's own address: give the device its own address with Change IP").arg(ip);
}

QString refusalText(const QString &reason)
{
    return reason + QStringLiteral(". Nothing was sent.");
}

QHash<QString, QString> find(const QList<EchoListEntry> &devices, const QList<NetworkAdapter> &adapters)
{
    QHash<QString, QSet<QString>> macsAt;
    for (const EchoListEntry &device : devices)
        macsAt[device.SenderIP.trimmed()].insert(device.MAC.trimmed());
    QSet<QString> ownAddresses;
    for (const NetworkAdapter &adapter : adapters)
        ownAddresses.insert(dottedIPv4(adapter.ip));

    QHash<QString, QString> reasons;
    for (auto at = macsAt.cbegin(); at != macsAt.cend(); ++at) {
        if (at.value().size() > 1)
            reasons.insert(at.key(), sharedText(at.value().size(), at.key()));
        else if (ownAddresses.contains(at.key()))
            reasons.insert(at.key(), ownAddressText(at.key()));
    }
    return reasons;
}

} // namespace AddressConflicts
