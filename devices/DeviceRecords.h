#pragma once
// One listed device as a record of named fields: what `varo scan --json` prints and what the window's export
// writes, so that a script reads both the same way. Besides what the device told, a record carries the marks
// of the scan: the adapter whose subnet holds the device, a conflict of addresses, an address outside every
// subnet of this computer.

#include "AdapterReach.h"
#include "AddressConflicts.h"
#include "DatagramSocket.h"
#include "EchoStatusReplies.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

struct DeviceMarks {
    QString adapter;  // "eth0, 192.168.1.5/24"; empty when none holds it or nothing is known of the adapters
    QString conflict; // why the device cannot be told apart by its address; empty when it can
    QString outside;  // that no adapter's subnet holds it, and how the scan reached it; empty when one does
};

namespace DeviceRecords {

// The field names in the order of a CSV file's columns.
const QStringList &fields();

// The marks of every device of a scan, in the same order; `reach` is how the scan reached them.
QList<DeviceMarks> marksOf(const QList<EchoListEntry> &devices, const QList<NetworkAdapter> &adapters,
                           AddressConflicts::Face face = AddressConflicts::Face::Windows,
                           ScanReach reach = ScanReach::Broadcast);

// The record of one device; "adapter", "conflict" and "outside" only where they have a value.
QJsonObject record(const EchoListEntry &device, const DeviceMarks &marks);

// The records as CSV: a header line of fields(), then one line per record (RFC 4180 quoting, CRLF), each cell
// shown as text by a spreadsheet (varo::csvCell). The JSON form keeps every text as it came.
QByteArray csv(const QList<QJsonObject> &records);

} // namespace DeviceRecords
