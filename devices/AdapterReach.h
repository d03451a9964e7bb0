#pragma once
// Where the devices of a scan lie from this computer's side: which network adapter's subnet holds each
// device's address, what to tell the user about a device that lies in none of them, and why a scan may find
// nothing at all.

#include "DatagramSocket.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The adapter whose subnet holds the dotted address `ip`; nothing for an address in none of them (or for
// text that is not a dotted IPv4 address).
std::optional<NetworkAdapter> adapterHolding(const QString &ip, const QList<NetworkAdapter> &adapters);

// How a scan reached its devices, which is what it can say of a device outside every subnet of this computer.
enum class ScanReach {
    Broadcast,    // the broadcast echo reaches a device on the cable whatever its address
    DirectedEcho, // an echo to each address of a range: one that answered has a route from here
};

// Tooltip of a device row whose address lies in no adapter's subnet (and the `outside` mark of a scan), in
// the words of how the scan reached it; and the warning of an operation that cannot reach a device that only
// answered the broadcast.
QString outsideEverySubnetText(const QString &ip, const QList<NetworkAdapter> &adapters,
                               ScanReach reach = ScanReach::Broadcast);
QString cannotReachText(const QString &ip, const QList<NetworkAdapter> &adapters);

// The address of the adapter that holds the most of these device addresses (the first such adapter on a
// tie); empty when none of them lies in any adapter's subnet.
QString busiestAdapterIP(const QStringList &deviceIPs, const QList<NetworkAdapter> &adapters);

// The reasons users meet most when a scan finds nothing: the adapters the broadcast went out through, the
// firewall, devices behind a router.
QString emptyScanExplanation(const QList<NetworkAdapter> &adapters);
