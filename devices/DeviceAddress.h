#pragma once
// Whether an address names one device or many: operations that change or reboot a device must never go to
// a broadcast or network address, which an address book row or a typed address can hold.

#include <QList>
#include <QNetworkAddressEntry>
#include <QString>

// True for 255.255.255.255, 0.0.0.0, and the network or broadcast address of the address's subnet. The
// subnet is the one of a local interface that holds the address; for an address outside every local
// subnet the usual /24 is assumed, so a last number of 0 or 255 counts. Text that is not a dotted IPv4
// address (a host name) is left to the component, which resolves it.
bool isBroadcastOrNetworkAddress(const QString &ip, const QList<QNetworkAddressEntry> &localSubnets);

// The same against this machine's interfaces.
bool isBroadcastOrNetworkAddress(const QString &ip);

// The warning shown when an operation refuses such an address.
QString notOneDeviceMessage(const QString &ip);
