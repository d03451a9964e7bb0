#pragma once
// Which devices of a scan cannot be told apart by their address: several devices (different MACs) answering
// at one IP address, as a box of new devices all at their factory address do, or a device at an address of
// this computer itself. A command sent to such an address reaches the wrong device, or none, so only the
// change of address by MAC may go to them. Both faces mark these devices the same way.

#include "DatagramSocket.h"
#include "EchoStatusReplies.h"

#include <QHash>
#include <QList>
#include <QString>

namespace AddressConflicts {

// Which face tells the user: each names its own way of giving a device another address.
enum class Face {
    Windows,     // Assign addresses... or Change IP
    CommandLine, // varo assign
};

// The reason, by IP address, for every conflicted address among `devices`; addresses without a conflict
// are not in it. Only the adapters' own addresses count as this computer's.
QHash<QString, QString> find(const QList<EchoListEntry> &devices, const QList<NetworkAdapter> &adapters,
                             Face face = Face::Windows);

// "3 devices answer at 192.168.127.254: give each its own address with Assign addresses... or Change IP"
QString sharedText(qsizetype devices, const QString &ip, Face face = Face::Windows);
// "192.168.1.5 is this computer's own address: give the device its own address with Change IP"
QString ownAddressText(const QString &ip, Face face = Face::Windows);
// The refusal of an operation that goes to a device by its IP address.
QString refusalText(const QString &reason);

} // namespace AddressConflicts
