#pragma once
// Before varo works on a device by its address: an address at which several devices answer is refused, as
// the windows refuse a marked row. Each command asks once for all its addresses, before its first login.

#include "Console.h"

#include <QHash>
#include <QString>
#include <QStringList>

enum class DeviceIntent {
    Read,   // read settings or status, or connect to the data side
    Write,  // change the device: asked also by a broadcast on the addresses' adapters
    Signal, // make the device act without changing it (buzz)
};

// The reason, by address, for each of `ips` at which more than one device answers; none for the others.
QHash<QString, QString> sharedAddressReasons(const QStringList &ips, qint32 timeoutMs, DeviceIntent intent);

// "varo COMMAND: " and the reason, and what was not done, for each refused address; true when any was.
bool refuseSharedAddresses(Console &console, const QString &command, const QStringList &ips, qint32 timeoutMs,
                           DeviceIntent intent);

// What a refused address was spared, after its reason: ". Nothing was written.", ". Nothing was read." or
// ". Nothing was done."
QString sharedAddressRefusal(const QString &reason, DeviceIntent intent);
