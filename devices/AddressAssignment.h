#pragma once
// Handing many devices their own addresses in one step, as when a box of new devices all answer at their
// factory address: a plan that gives each device (in MAC order) the next free address from a first one, and
// the change of IP by MAC that carries each step out. A free address is one that no host answers a directed
// echo at, that is no address of this computer, and that would not strand the device. The window, the
// command line and the benchmark all run this code; a change of one device's address is a plan of one.

#include "DatagramSocket.h"
#include "EchoStatusReplies.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class MultiEchoRequest;
class PasswordSource;
class ucVaro;

struct AssignmentDevice {
    QString mac; // the device's own form or the hex form
    QString ip;  // where it answers now
};

struct AssignmentStep {
    QString mac; // the device's own form
    QString fromIp;
    QString toIp;
};

struct AssignmentRequest {
    QString first;
    QString last; // empty: up to the end of the first address's subnet
    QList<AssignmentDevice> devices;
    bool outsideConfirmed = false; // the user agreed to addresses outside every subnet of this computer
    QList<EchoListEntry> heard;    // the scan the devices were chosen from: where each MAC answered, how often
};

struct AssignmentPlan {
    QList<AssignmentStep> steps;    // in MAC order
    QStringList skipped;            // the addresses passed over, each with why
    QString subnet;                 // the subnet the first address lies in, with its adapter
    QString refusal;                // not empty: no plan, and why
    bool needsConfirmation = false; // refused only because the first address lies outside every local subnet
    bool ok() const { return refusal.isEmpty(); }
};

struct AssignmentOutcome {
    AssignmentStep step;
    bool sent = false; // a change went out for it
    // The change was answered as done. The first reply to a broadcast may be any device's, so only the rescan
    // tells whether this device moved.
    bool acknowledged = false;
    bool confirmed = false;  // the rescan found its MAC at the new address, alone, and nowhere else
    bool noPassword = false; // the change was denied and the password source gave up (the user cancelled)
    QString reply;           // the component's word for the last reply to the change, e.g. "ACCESS_DENIED"
    QString text;            // what became of it, for the user
};

// Which of `hosts` answer a directed echo. The planner asks it once per batch of candidates.
using EchoProbe = std::function<QSet<QString>(const QStringList &hosts)>;

namespace AddressAssignment {

// The largest number of addresses one plan looks at (a /20).
inline constexpr int MaxCandidates = 4096;

// A probe that asks every host of a batch at once through `request`.
EchoProbe probeWith(MultiEchoRequest &request);

// "192.168.1.0/24 (eth0, 192.168.1.5/24)", or that the address lies in none of them.
QString subnetText(const QString &ip, const QList<NetworkAdapter> &adapters);

// The devices' MACs in the device's own form, in numeric order; unreadable MACs keep their text, last.
QList<AssignmentDevice> inMacOrder(QList<AssignmentDevice> devices);

// Why a change by MAC cannot go to these devices: the scan `heard` shows one of their MACs at more than one
// address, or more often at one than a device answers a broadcast (once through each adapter it leaves by).
// A change by that MAC would move whichever of those devices takes it. None when it can go.
std::optional<QString> macConflict(const QList<AssignmentDevice> &devices, const QList<EchoListEntry> &heard,
                                   const QList<NetworkAdapter> &adapters);

// One address per device from `request.first` on; refused first when their MACs are in conflict (macConflict).
AssignmentPlan plan(const AssignmentRequest &request, const QList<NetworkAdapter> &adapters, const EchoProbe &probe);

// The first reason a plan (as the user edited it) must not run: an address that breaks a rule, belongs to
// this computer, or is given twice; none when it may run. Addresses outside every local subnet pass only
// with `outsideConfirmed`.
std::optional<QString> problemWith(const QList<AssignmentStep> &steps, const QList<NetworkAdapter> &adapters,
                                   bool outsideConfirmed);

// Why a password cannot go with a change of IP by MAC; empty when it can.
QString passwordProblem(const QString &password);

// How often a change of IP by MAC goes out while it times out.
inline constexpr int AssignTries = 3;

// One change of IP by MAC: with the password that worked last (`accepted`, else the source's first), then
// while the device denies access, with the next password the source gives; `accepted` keeps the one the
// device took. An address that would strand the device is refused before anything is sent.
AssignmentOutcome change(ucVaro &varo, const AssignmentStep &step, PasswordSource &passwords,
                         std::optional<QString> &accepted, int tries = AssignTries);

// Carries the steps out with the change of IP by MAC, one device after the other. A password that a device
// took is tried first on the next ones. Once the source gives up on a device, nothing more is sent and the
// rest say so. `progress` is told after each device.
QList<AssignmentOutcome> run(ucVaro &varo, const QList<AssignmentStep> &steps, PasswordSource &passwords,
                             const std::function<void(int done, int total)> &progress = {});

// Says what became of each device that a change went out for by what a scan made after them finds, whatever
// the reply to its change said: it counts as confirmed when its MAC answers at its new address, alone, and
// nowhere else. A reply that the rescan contradicts is named beside it; a device the rescan does not find is
// in doubt.
void confirm(QList<AssignmentOutcome> &outcomes, const QList<EchoListEntry> &rescan,
             const QList<NetworkAdapter> &adapters);

} // namespace AddressAssignment
