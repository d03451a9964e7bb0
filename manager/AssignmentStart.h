#pragma once
// Where "Assign addresses" starts: the first address it proposes for the devices the user chose. New devices
// usually share one factory address, so the proposal is never that address but the first one after it that
// the plan can give: one that no device of the last scan answers at, that is not this computer's, and from
// which the subnet still holds an address for every chosen device.

#include "AddressAssignment.h"
#include "DatagramSocket.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace AssignmentStart {

// The first address after the highest of the devices' addresses, in its subnet (the adapter's that holds
// it; a /24 when none does), that is usable: neither the subnet's network or broadcast address, nor one of
// `taken` (the addresses of the last scan), nor this computer's, nor one that ends in .0 or .255 (ordinary
// addresses in a subnet wider than a /24, but many devices and people take them for a network's or a
// broadcast address). When the rest of the subnet holds fewer
// usable addresses than there are devices, the start moves back below the devices' address just far enough
// that it holds them all. Empty when no device has an address or the subnet has no room.
QString propose(const QList<AssignmentDevice> &devices, const QStringList &taken,
                const QList<NetworkAdapter> &adapters);

} // namespace AssignmentStart
