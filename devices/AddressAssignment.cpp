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

} // namespace

namespace AddressAssignment {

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
    AssignmentOutcome outcome{step, false, false, false, {}};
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
    outcome.changed = varo.ErrCode() == ucVaro::ErrSuccess;
    if (outcome.changed) {
        accepted = password;
        outcome.text = QStringLiteral("took %1").arg(step.toIp);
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
            outcomes.append({step, false, false, false, QStringLiteral("not sent: no password for an earlier device")});
            continue;
        }
        outcomes.append(change(varo, step, passwords, accepted));
        if (progress)
            progress(int(outcomes.size()), int(steps.size()));
    }
    return outcomes;
}

void confirm(QList<AssignmentOutcome> &outcomes, const QList<EchoListEntry> &rescan)
{
    QHash<QString, QSet<QString>> macsAt;
    for (const EchoListEntry &device : rescan)
        macsAt[device.SenderIP.trimmed()].insert(device.MAC.trimmed());
    for (AssignmentOutcome &outcome : outcomes) {
        if (!outcome.changed)
            continue;
        const QSet<QString> there = macsAt.value(outcome.step.toIp);
        outcome.confirmed = there == QSet<QString>{outcome.step.mac};
        if (outcome.confirmed)
            outcome.text = QStringLiteral("answers at %1").arg(outcome.step.toIp);
        else if (!there.contains(outcome.step.mac))
            outcome.text = QStringLiteral("took %1 but did not answer there in the rescan").arg(outcome.step.toIp);
        else
            outcome.text = QStringLiteral("answers at %1, and so do %2 other devices")
                               .arg(outcome.step.toIp)
                               .arg(there.size() - 1);
    }
}

} // namespace AddressAssignment
