#pragma once
// The scan: which devices answer. One broadcast echo through every adapter, or a directed echo to every
// address of a range at once; both read what came back the same way: each datagram is one record, a
// record that reads as a device is listed once per address and MAC, and copies, unreadable records and
// replies lost in a full receive buffer are counted, never listed. Both faces show this list and these
// counts, each in its own way.

#include "AdapterReach.h"
#include "EchoStatusReplies.h"

#include <QString>
#include <QStringList>

class MultiEchoRequest;
class ucVaro;

struct DeviceScan {
    EchoScan found;         // the devices in the order they answered, and what was left out
    qint32 lostReplies = 0; // in a full receive buffer (known for the broadcast only)
    bool sent = true;       // false: the broadcast could not be sent at all
    ScanReach reach = ScanReach::Broadcast;
};

// Broadcasts the echo through every adapter with the component's time-out and reads every reply.
DeviceScan scanByBroadcast(ucVaro &varo);

// Asks every host at once with a directed echo (each has the request's time-out) and reads each first
// reply as the broadcast's are read, with the host that sent it as its address.
DeviceScan scanHosts(MultiEchoRequest &request, const QStringList &hosts);

// What a scan left out, e.g. "2 duplicate replies left out, 1 reply could not be read"; empty when
// nothing was.
QString scanLeftOut(const EchoScan &found, qint32 lostReplies);

// "Scan completed!" or "No available devices found!", followed by what was left out in brackets.
QString scanSummary(const EchoScan &found, qint32 lostReplies);
