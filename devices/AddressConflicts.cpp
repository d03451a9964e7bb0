/*
 * Groups the devices of a scan by the address they answered from and turns conflicted addresses
 * into ready sentences for the user. The work is in find, which collects the MACs per address and
 * picks one text builder; the face only changes which remedy the sentence names. Nothing is kept
 * between calls.
 */
#include "AddressConflicts.h"

#include "DatagramSocket.h"

#include <QSet>

namespace AddressConflicts {

namespace {

// The ways of giving devices their own addresses, which go to a device by its MAC.
QString manyDevicesRemedy(Face face)
{
    return face == Face::CommandLine ? QStringLiteral("varo assign")
                                     : QStringLiteral("Assign addresses... or Change IP");
}

QString oneDeviceRemedy(Face face)
{
    return face == Face::CommandLine ? QStringLiteral("varo assign") : QStringLiteral("Change IP");
}

} // namespace

QString sharedText(qsizetype devices, const QString &ip, Face face)
{
    return QStringLiteral("%1 devices answer at %2: give each its own address with %3")
        .arg(devices)
        .arg(ip, manyDevicesRemedy(face));
}

QString ownAddressText(const QString &ip, Face face)
{
    return QStringLiteral("%1 is this computer's own address: give the device its own address with %2")
        .arg(ip, oneDeviceRemedy(face));
}

QString refusalText(const QString &reason)
{
    return reason + QStringLiteral(". Nothing was sent.");
}

QHash<QString, QString> find(const QList<EchoListEntry> &devices, const QList<NetworkAdapter> &adapters, Face face)
{
    // Sets of MACs, so a device listed twice at one address counts once and makes no conflict with
    // itself.
    QHash<QString, QSet<QString>> macsAt;
    for (const EchoListEntry &device : devices)
        macsAt[device.SenderIP.trimmed()].insert(device.MAC.trimmed());
    QSet<QString> ownAddresses;
    for (const NetworkAdapter &adapter : adapters)
        ownAddresses.insert(dottedIPv4(adapter.ip));

    QHash<QString, QString> reasons;
    for (auto at = macsAt.cbegin(); at != macsAt.cend(); ++at) {
        // Sharing is tested first: two MACs at this computer's own address give "2 devices answer
        // at", not the own-address text.
        if (at.value().size() > 1)
            reasons.insert(at.key(), sharedText(at.value().size(), at.key(), face));
        else if (ownAddresses.contains(at.key()))
            reasons.insert(at.key(), ownAddressText(at.key(), face));
    }
    return reasons;
}

} // namespace AddressConflicts
