#pragma once
// Whether several devices answer at one address, asked before a device is worked on by its address alone. A
// command sent there reaches all of them, or one of them unseen (a real network hands a directed datagram to
// whichever device answered the address resolution), so nothing may be read from or written to such an
// address: the change of address by MAC is the way out. The windows know it from the marks of their scan;
// the command line asks here.

#include "AddressConflicts.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class MultiEchoRequest;
class ucVaro;

namespace SharedAddresses {

// How long each address is still heard after its first reply to the directed echo (at least; longer for a
// device slow to answer), so that the replies of other devices at that address arrive too.
constexpr qint32 ListenAfterReplyMs = 50;

// The devices (MACs) heard at each address. `request` asks every address at once with the directed echo and
// listens past each first reply. With `broadcaster`, the echo is also broadcast (unless the directed echo has
// already shown each address shared), through the adapters whose subnets hold any of the addresses only, and
// every device that answers from one of them counts: on a real
// network this is how a second device at an address shows, so it is asked before anything is written. An
// address in no adapter's subnet is not broadcast for: a broadcast would not reach it.
QHash<QString, QSet<QString>> devicesAt(MultiEchoRequest &request, ucVaro *broadcaster, const QStringList &ips);

// The reason, by address, for each of `ips` at which more than one device answers ("3 devices answer at
// 192.168.127.254: give each its own address with varo assign"); addresses with one device or none are not in it.
QHash<QString, QString> find(MultiEchoRequest &request, ucVaro *broadcaster, const QStringList &ips,
                             AddressConflicts::Face face);

} // namespace SharedAddresses
