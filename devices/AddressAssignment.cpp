#include "AddressAssignment.h"

#include "AdapterReach.h"
#include "AddressRules.h"
#include "Ipv4Text.h"
#include "MacText.h"
#include "MultiEchoRequest.h"
#include "PasswordSource.h"
#include "ucVaro.h"

#include <QHash>

#include <algorithm>
#include <bit>

namespace {

using varo::ipv4Text;
using varo::readIPv4;

constexpr int AssumedPrefix = 24; // an address outside every local subnet: the usual subnet is assumed

quint32 maskOf(int prefix)
{
    return prefix <= 0 ? 0 : ~quint32(0) << (32 - prefix);
}

int prefixFor(const QString &ip, const QList<NetworkAdapter> &adapters)
{
    const std::optional<NetworkAdapter> holder = adapterHolding(ip, adapters);
    return holder ? holder->prefixLength : AssumedPrefix;
}

QSet<QString> ownAddresses(const QList<NetworkAdapter> &adapters)
{
    QSet<QString> own;
    for (const NetworkAdapter &adapter : adapters)
        own.insert(dottedIPv4(adapter.ip));
    return own;
}

// Whether the address would strand a device, given the subnet it lies in; the gateway is left as it is.
std::optional<QString> ruleBroken(const QString &ip, const QList<NetworkAdapter> &adapters)
{
    const AddressPlan plan{ip, ipv4Text(maskOf(prefixFor(ip, adapters))), QStringLiteral("0.0.0.0")};
    if (const std::optional<AddressProblem> problem = AddressRules::problemWith(plan))
        return problem->text;
    return std::nullopt;
}

bool outsideEverySubnet(const QString &ip, const QList<NetworkAdapter> &adapters)
{
    // Nothing known of the adapters: no judgement, as the device list makes none.
    return !adapters.isEmpty() && !adapterHolding(ip, adapters);
}

QString outsideText(const QString &ip, const QList<NetworkAdapter> &adapters)
{
    return QStringLiteral("%1 is in none of this computer's subnets (%2): devices there can be reached only "
                          "through a router")
        .arg(ip, AddressAssignment::subnetText(ip, adapters));
}

// The last address a plan from `first` may give: the one before the subnet's broadcast address, or `last`.
std::optional<quint32> lastCandidate(quint32 first, int prefix, const QString &last, QString &refusal)
{
    const quint32 mask = maskOf(prefix);
    quint32 end = ((first & mask) | ~mask) - 1;
    end = std::min<quint64>(end, quint64(first) + AddressAssignment::MaxCandidates - 1);
    if (last.trimmed().isEmpty())
        return end;
    const std::optional<quint32> to = readIPv4(QStringView(last).trimmed());
    if (!to) {
        refusal = QStringLiteral("Last address \"%1\" is not an IPv4 address").arg(last);
        return std::nullopt;
    }
    if (*to < first) {
        refusal = QStringLiteral("The last address %1 comes before the first, %2").arg(ipv4Text(*to), ipv4Text(first));
        return std::nullopt;
    }
    return std::min(end, *to);
}

QString macKey(const QString &mac)
{
    return varo::macDeviceForm(mac).value_or(mac.trimmed());
}

// One address at which a MAC answered a scan, and how many of the scan's replies came with it from there.
struct Sighting {
    QString ip;
    qsizetype replies = 0;
};

// Where each MAC (by its device form) answered, in the order of the addresses' values.
QHash<QString, QList<Sighting>> sightingsByMac(const QList<EchoListEntry> &scan)
{
    QHash<QString, QList<Sighting>> seen;
    for (const EchoListEntry &device : scan) {
        QList<Sighting> &at = seen[macKey(device.MAC)];
        const QString ip = device.SenderIP.trimmed();
        const auto known = std::find_if(at.begin(), at.end(), [&ip](const Sighting &s) { return s.ip == ip; });
        if (known != at.end())
            known->replies += device.Replies;
        else
            at.append({ip, device.Replies});
    }
    for (QList<Sighting> &at : seen) {
        std::sort(at.begin(), at.end(), [](const Sighting &a, const Sighting &b) {
            return readIPv4(a.ip).value_or(0) < readIPv4(b.ip).value_or(0);
        });
    }
    return seen;
}

// A broadcast leaves once through each adapter that can send one, and two adapters on one cable both bring it
// to every device there: so many replies one device gives a scan.
qsizetype repliesPerDevice(const QList<NetworkAdapter> &adapters)
{
    QSet<int> ways;
    for (const NetworkAdapter &adapter : adapters) {
        if (adapter.canBroadcast)
            ways.insert(adapter.index);
    }
    return std::max<qsizetype>(1, ways.size());
}

QString timesText(qsizetype times)
{
    return times == 2 ? QStringLiteral("twice") : QStringLiteral("%1 times").arg(times);
}

// "198.18.0.10", "198.18.0.10 and 198.18.0.50", "198.18.0.10, 198.18.0.11 and 198.18.0.50"
QString listText(const QStringList &items)
{
    if (items.size() < 2)
        return items.join(QString());
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + items.constLast();
}

// "at 198.18.0.10", or "twice at 198.18.0.10" when more replies came from there than one device gives.
QString placeText(const Sighting &sighting, qsizetype perDevice)
{
    const QString at = QStringLiteral("at ") + sighting.ip;
    return sighting.replies > perDevice ? timesText(sighting.replies) + u' ' + at : at;
}

bool inConflict(const QList<Sighting> &at, qsizetype perDevice)
{
    return at.size() > 1 ||
           std::any_of(at.cbegin(), at.cend(), [perDevice](const Sighting &s) { return s.replies > perDevice; });
}

// Where the rescan finds the device of a step, in words; empty when it finds it nowhere.
QString rescanFact(const AssignmentStep &step, const QList<Sighting> &mine, qsizetype othersThere, qsizetype perDevice)
{
    QStringList elsewhere;
    std::optional<Sighting> atNew;
    for (const Sighting &sighting : mine) {
        if (sighting.ip == step.toIp)
            atNew = sighting;
        else
            elsewhere.append(sighting.ip);
    }
    if (!atNew) {
        if (elsewhere == QStringList{step.fromIp})
            return QStringLiteral("still answers at ") + step.fromIp;
        if (!elsewhere.isEmpty())
            return QStringLiteral("answers at %1, not at %2").arg(listText(elsewhere), step.toIp);
        return {};
    }
    QString fact = QStringLiteral("answers ") + placeText(*atNew, perDevice);
    if (othersThere > 0)
        fact += othersThere == 1 ? QStringLiteral(", and so does 1 other device")
                                 : QStringLiteral(", and so do %1 other devices").arg(othersThere);
    if (!elsewhere.isEmpty())
        fact += QStringLiteral(", but its MAC also answers at ") + listText(elsewhere);
    return fact;
}

// What became of a device a change went out for: what the rescan finds, and the reply to the change where the
// rescan contradicts it or cannot settle it.
QString resultText(const AssignmentOutcome &outcome, const QString &fact, bool foundAtNew)
{
    if (outcome.acknowledged) {
        if (fact.isEmpty())
            return QStringLiteral("in doubt: its change was reported done, but it did not answer the rescan");
        return foundAtNew ? fact : fact + QStringLiteral(", though its change was reported done");
    }
    if (fact.isEmpty())
        return outcome.text + QStringLiteral("; in doubt: it did not answer the rescan");
    // Moved: the advice that came with the failure (a password to give) no longer applies, only what was replied.
    return foundAtNew ? fact + QStringLiteral(", though its change was reported failed (%1)").arg(outcome.reply)
                      : outcome.text + QStringLiteral("; ") + fact;
}

} // namespace

namespace AddressAssignment {

std::optional<QString> macConflict(const QList<AssignmentDevice> &devices, const QList<EchoListEntry> &heard,
                                   const QList<NetworkAdapter> &adapters)
{
    const QHash<QString, QList<Sighting>> seen = sightingsByMac(heard);
    const qsizetype perDevice = repliesPerDevice(adapters);
    for (const AssignmentDevice &device : devices) {
        const QString mac = macKey(device.mac);
        const QList<Sighting> at = seen.value(mac);
        if (!inConflict(at, perDevice))
            continue;
        QStringList places;
        for (const Sighting &sighting : at)
            places.append(placeText(sighting, perDevice));
        return QStringLiteral("%1 answers %2: a change by its MAC cannot tell which device it moves")
            .arg(mac, listText(places));
    }
    return std::nullopt;
}

EchoProbe probeWith(MultiEchoRequest &request)
{
    return [&request](const QStringList &hosts) {
        request.start(hosts);
        request.waitForFinished();
        QSet<QString> answered;
        for (const MultiEchoRequest::Result &result : request.results()) {
            if (result.answered())
                answered.insert(result.host);
        }
        return answered;
    };
}

QString subnetText(const QString &ip, const QList<NetworkAdapter> &adapters)
{
    const std::optional<NetworkAdapter> holder = adapterHolding(ip, adapters);
    if (!holder) {
        QStringList all;
        for (const NetworkAdapter &adapter : adapters)
            all.append(adapter.describe());
        return QStringLiteral("in none of: ") + all.join(QStringLiteral("; "));
    }
    const quint32 network = holder->ip.toIPv4Address() & maskOf(holder->prefixLength);
    return QStringLiteral("%1/%2 (%3)").arg(ipv4Text(network)).arg(holder->prefixLength).arg(holder->describe());
}

QList<AssignmentDevice> inMacOrder(QList<AssignmentDevice> devices)
{
    for (AssignmentDevice &device : devices)
        device.mac = varo::macDeviceForm(device.mac).value_or(device.mac.trimmed());
    std::stable_sort(devices.begin(), devices.end(), [](const AssignmentDevice &a, const AssignmentDevice &b) {
        const std::optional<varo::MacBytes> left = varo::readMac(a.mac);
        const std::optional<varo::MacBytes> right = varo::readMac(b.mac);
        if (left && right)
            return *left < *right;
        return left.has_value() && !right.has_value();
    });
    return devices;
}

AssignmentPlan plan(const AssignmentRequest &request, const QList<NetworkAdapter> &adapters, const EchoProbe &probe)
{
    AssignmentPlan result;
    // Before anything else is asked: no address the plan could find would make such a change safe.
    if (const std::optional<QString> conflict = macConflict(request.devices, request.heard, adapters)) {
        result.refusal = *conflict;
        return result;
    }
    const std::optional<quint32> first = readIPv4(QStringView(request.first).trimmed());
    if (!first) {
        result.refusal = QStringLiteral("First address \"%1\" is not an IPv4 address").arg(request.first);
        return result;
    }
    const QString firstText = ipv4Text(*first);
    result.subnet = subnetText(firstText, adapters);
    if (const std::optional<QString> broken = ruleBroken(firstText, adapters)) {
        result.refusal = *broken;
        return result;
    }
    if (outsideEverySubnet(firstText, adapters) && !request.outsideConfirmed) {
        result.refusal = outsideText(firstText, adapters);
        result.needsConfirmation = true;
        return result;
    }
    const std::optional<quint32> last =
        lastCandidate(*first, prefixFor(firstText, adapters), request.last, result.refusal);
    if (!last)
        return result;

    const QList<AssignmentDevice> devices = inMacOrder(request.devices);
    const QSet<QString> own = ownAddresses(adapters);
    quint64 next = *first;
    while (result.steps.size() < devices.size() && next <= *last) {
        QStringList batch;
        while (batch.size() < devices.size() - result.steps.size() && next <= *last) {
            const QString candidate = ipv4Text(quint32(next++));
            if (own.contains(candidate))
                result.skipped.append(candidate + QStringLiteral(" is this computer's own address"));
            else
                batch.append(candidate);
        }
        const QSet<QString> answering = batch.isEmpty() ? QSet<QString>() : probe(batch);
        for (const QString &candidate : std::as_const(batch)) {
            if (answering.contains(candidate)) {
                result.skipped.append(candidate + QStringLiteral(" answers a directed echo"));
                continue;
            }
            const AssignmentDevice &device = devices[result.steps.size()];
            result.steps.append({device.mac, device.ip, candidate});
        }
    }
    if (result.steps.size() < devices.size()) {
        result.refusal = QStringLiteral("Only %1 free addresses from %2 to %3 for %4 devices")
                             .arg(result.steps.size())
                             .arg(firstText, ipv4Text(*last))
                             .arg(devices.size());
        result.steps.clear();
    }
    return result;
}

std::optional<QString> problemWith(const QList<AssignmentStep> &steps, const QList<NetworkAdapter> &adapters,
                                   bool outsideConfirmed)
{
    const QSet<QString> own = ownAddresses(adapters);
    QHash<QString, QString> givenTo;
    for (const AssignmentStep &step : steps) {
        const std::optional<QString> ip = varo::normalIPv4Text(QStringView(step.toIp).trimmed());
        if (!ip)
            return QStringLiteral("%1: \"%2\" is not an IPv4 address").arg(step.mac, step.toIp);
        if (const std::optional<QString> broken = ruleBroken(*ip, adapters))
            return step.mac + QStringLiteral(": ") + *broken;
        if (own.contains(*ip))
            return QStringLiteral("%1: %2 is this computer's own address").arg(step.mac, *ip);
        if (!outsideConfirmed && outsideEverySubnet(*ip, adapters))
            return step.mac + QStringLiteral(": ") + outsideText(*ip, adapters);
        if (givenTo.contains(*ip))
            return QStringLiteral("%1 is given to both %2 and %3").arg(*ip, givenTo.value(*ip), step.mac);
        givenTo.insert(*ip, step.mac);
    }
    return std::nullopt;
}

QString passwordProblem(const QString &password)
{
    // The change carries the password between "/" separators (MAC/password/address): a "/" in it would end
    // it early and make the rest of it the new address.
    if (password.contains(u'/'))
        return QStringLiteral("A password with \"/\" cannot be sent with a change of IP-address: the device would "
                              "read what follows it as the new address.");
    if (!ucVaro::whyNotSendable(password).isEmpty())
        return QStringLiteral("The password cannot be sent as typed: the device takes Western European (Latin-1) "
                              "characters only, and no TAB or line end.");
    return {};
}

namespace {

// A change of IP by MAC is a broadcast that a lost datagram leaves unanswered; the same change sent again
// does no harm.
void sendAssignment(ucVaro &varo, const AssignmentStep &step, const QString &password, int tries)
{
    for (int attempt = 1;; ++attempt) {
        varo.C_AssignIP_Address(step.mac, step.toIp, password);
        varo.GetData(); // no reply data of its own
        if (varo.ErrCode() != ucVaro::ErrTimeout || attempt >= tries)
            return;
    }
}

} // namespace

AssignmentOutcome change(ucVaro &varo, const AssignmentStep &step, PasswordSource &passwords,
                         std::optional<QString> &accepted, int tries)
{
    AssignmentOutcome outcome{step, false, false, false, false, {}, {}};
    if (const std::optional<QString> broken = problemWith({step}, varo.Adapters(), true)) {
        outcome.text = *broken + QStringLiteral(". Nothing was sent.");
        return outcome;
    }
    QString password = accepted.value_or(passwords.firstPassword());
    for (int denials = 0;;) {
        if (const QString problem = passwordProblem(password); !problem.isEmpty()) {
            outcome.text = problem;
            return outcome;
        }
        sendAssignment(varo, step, password, tries);
        outcome.sent = true;
        outcome.reply = varo.ErrorMessage();
        if (varo.ErrCode() != ucVaro::ErrAccessDenied)
            break;
        const std::optional<QString> next = passwords.passwordAfterDenial(++denials);
        if (!next) {
            outcome.noPassword = true;
            outcome.text = passwords.whyNoPassword(denials);
            return outcome;
        }
        password = *next;
    }
    outcome.acknowledged = varo.ErrCode() == ucVaro::ErrSuccess;
    if (outcome.acknowledged) {
        accepted = password;
        outcome.text = QStringLiteral("its change was reported done"); // the rescan tells whether it was
    } else {
        outcome.text = varo.ErrorMessage();
    }
    return outcome;
}

QList<AssignmentOutcome> run(ucVaro &varo, const QList<AssignmentStep> &steps, PasswordSource &passwords,
                             const std::function<void(int done, int total)> &progress)
{
    QList<AssignmentOutcome> outcomes;
    std::optional<QString> accepted;
    for (const AssignmentStep &step : steps) {
        // Once the password source gave up (the user cancelled), the rest are left as they are, and say so.
        const bool stopped = !outcomes.isEmpty() && outcomes.constLast().noPassword;
        if (stopped || (!outcomes.isEmpty() && outcomes.constLast().text.startsWith(QStringLiteral("not sent")))) {
            outcomes.append(
                {step, false, false, false, false, {}, QStringLiteral("not sent: no password for an earlier device")});
            continue;
        }
        outcomes.append(change(varo, step, passwords, accepted));
        if (progress)
            progress(int(outcomes.size()), int(steps.size()));
    }
    return outcomes;
}

void confirm(QList<AssignmentOutcome> &outcomes, const QList<EchoListEntry> &rescan,
             const QList<NetworkAdapter> &adapters)
{
    const QHash<QString, QList<Sighting>> seen = sightingsByMac(rescan);
    const qsizetype perDevice = repliesPerDevice(adapters);
    QHash<QString, QSet<QString>> macsAt;
    for (const EchoListEntry &device : rescan)
        macsAt[device.SenderIP.trimmed()].insert(macKey(device.MAC));
    for (AssignmentOutcome &outcome : outcomes) {
        if (!outcome.sent)
            continue; // nothing went out: it is where it was, for the reason its text gives
        const QString mac = macKey(outcome.step.mac);
        const QList<Sighting> mine = seen.value(mac);
        const QSet<QString> there = macsAt.value(outcome.step.toIp);
        const qsizetype othersThere = there.size() - (there.contains(mac) ? 1 : 0);
        const bool foundAtNew = there.contains(mac);
        outcome.confirmed = foundAtNew && othersThere == 0 && !inConflict(mine, perDevice);
        outcome.text = resultText(outcome, rescanFact(outcome.step, mine, othersThere, perDevice), foundAtNew);
    }
}

} // namespace AddressAssignment
