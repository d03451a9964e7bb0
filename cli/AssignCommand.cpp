// The command that hands many devices their own addresses in one step: the plan and the change of IP by MAC
// come from devices/, as in the window.

#include "AddressAssignment.h"
#include "CommandLine.h"
#include "CommandLinePasswords.h"
#include "DeviceScan.h"
#include "Ipv4Text.h"
#include "MacText.h"
#include "MultiEchoRequest.h"
#include "Printable.h"
#include "ucVaro.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {

const QString FromName = QStringLiteral("from");
const QString ToName = QStringLiteral("to");
const QString AllAtName = QStringLiteral("all-at");
const QString DryRunName = QStringLiteral("dry-run");
const QString OutsideName = QStringLiteral("outside-subnets");

void addAssignOptions(CommandParser &parser)
{
    parser.addJson();
    parser.addPasswordFile();
    parser.addOption({FromName, QStringLiteral("The first address to give (required)."), QStringLiteral("IP")});
    parser.addOption({ToName,
                      QStringLiteral("The last address that may be given (default: the end of the first "
                                     "address's subnet)."),
                      QStringLiteral("IP")});
    parser.addOption({AllAtName, QStringLiteral("Every device that answers at this address, in place of MACs."),
                      QStringLiteral("IP")});
    parser.addOption({DryRunName, QStringLiteral("Print the plan and send no change.")});
    parser.addOption({OutsideName, QStringLiteral("Allow addresses in none of this computer's subnets (devices "
                                                  "there are reached only through a router).")});
    parser.addArgument(QStringLiteral("MAC"), QStringLiteral("A device's MAC: 2.0.0.18.0.10 or 02:00:00:12:00:0a."),
                       QStringLiteral("[MAC...]"));
}

// The devices of the scan the command names: those at --all-at, or those with the MACs given.
std::optional<QList<AssignmentDevice>> chosenDevices(const CommandParser &parser, const QList<EchoListEntry> &found,
                                                     QString &error)
{
    QList<AssignmentDevice> devices;
    if (parser.isSet(AllAtName)) {
        const QString at = varo::normalIPv4Text(QStringView(parser.value(AllAtName)).trimmed()).value_or(QString());
        for (const EchoListEntry &device : found) {
            if (device.SenderIP.trimmed() == at)
                devices.append({device.MAC, device.SenderIP});
        }
        if (devices.isEmpty())
            error = QStringLiteral("no device answered at %1").arg(at);
        return devices.isEmpty() ? std::nullopt : std::optional(devices);
    }
    for (const QString &typed : parser.positional()) {
        const QString mac = *varo::macDeviceForm(typed);
        const auto it = std::find_if(found.cbegin(), found.cend(),
                                     [&mac](const EchoListEntry &d) { return d.MAC.trimmed() == mac; });
        if (it == found.cend()) {
            error = QStringLiteral("%1 did not answer the scan").arg(typed);
            return std::nullopt;
        }
        devices.append({it->MAC, it->SenderIP});
    }
    return devices;
}

std::optional<QString> usageProblem(const CommandParser &parser)
{
    if (!parser.isSet(FromName))
        return QStringLiteral("assign needs --from, the first address to give");
    if (parser.isSet(AllAtName) == !parser.positional().isEmpty())
        return QStringLiteral("assign takes either MACs or --all-at IP");
    if (parser.isSet(AllAtName) && !varo::readIPv4(QStringView(parser.value(AllAtName)).trimmed()))
        return QStringLiteral("--all-at: \"%1\" is not an IPv4 address").arg(printable(parser.value(AllAtName)));
    for (const QString &typed : parser.positional()) {
        if (!varo::macDeviceForm(typed))
            return QStringLiteral("\"%1\" is not a MAC address").arg(printable(typed));
    }
    return std::nullopt;
}

QString planText(const QList<AssignmentStep> &steps)
{
    QList<QStringList> rows{{"MAC", "MAC-HEX", "FROM", "TO"}};
    for (const AssignmentStep &step : steps)
        rows.append({step.mac, varo::macHexForm(step.mac), step.fromIp, step.toIp});
    return textTable(rows);
}

QJsonObject stepJson(const AssignmentStep &step)
{
    return {{"mac", step.mac}, {"mac_hex", varo::macHexForm(step.mac)}, {"from", step.fromIp}, {"to", step.toIp}};
}

// The plan says why it passed over an address in the window's words ("198.18.0.254 answers a directed echo");
// here the address leads, as in every other message about one.
QString skippedText(const QString &skipped)
{
    static const QString answers = QStringLiteral(" answers a directed echo");
    if (skipped.endsWith(answers))
        return skipped.chopped(answers.size()) + QStringLiteral(": a device answers there");
    return skipped;
}

// A refusal of the plan is a sentence in the window; inside varo's message its first word is in lower case, as
// every message's is (a name such as "IP-address" stays as it is written).
QString inMessage(const QString &sentence)
{
    const QString firstWord = sentence.section(u' ', 0, 0);
    if (firstWord.size() < 2 || !firstWord.front().isUpper() ||
        firstWord != firstWord.front() + firstWord.mid(1).toLower())
        return sentence;
    return sentence.front().toLower() + sentence.mid(1);
}

void printPlan(Console &console, const AssignmentPlan &plan, bool json)
{
    if (json) {
        QJsonArray steps;
        for (const AssignmentStep &step : plan.steps)
            steps.append(stepJson(step));
        console.out(jsonText(QJsonObject{
            {"subnet", plan.subnet}, {"skipped", QJsonArray::fromStringList(plan.skipped)}, {"plan", steps}}));
        return;
    }
    console.out(planText(plan.steps));
    for (const QString &skipped : plan.skipped)
        console.err(QStringLiteral("varo assign: skipped ") + skippedText(skipped));
}

void printOutcomes(Console &console, const QList<AssignmentOutcome> &outcomes, bool json)
{
    if (json) {
        QJsonArray list;
        for (const AssignmentOutcome &outcome : outcomes) {
            QJsonObject row = stepJson(outcome.step);
            row.insert("confirmed", outcome.confirmed);
            row.insert("result", outcome.text);
            list.append(row);
        }
        console.out(jsonText(list));
        return;
    }
    QList<QStringList> rows{{"MAC", "FROM", "TO", "RESULT"}};
    for (const AssignmentOutcome &outcome : outcomes)
        rows.append({outcome.step.mac, outcome.step.fromIp, outcome.step.toIp, outcome.text});
    console.out(textTable(rows));
}

} // namespace

int runAssign(CommandContext &context, const QStringList &arguments)
{
    CommandParser parser(QStringLiteral("assign"), QStringLiteral("--from IP [--to IP] (MAC... | --all-at IP)"),
                         QStringLiteral("Gives many devices their own addresses in one step, as new devices that "
                                        "all answer at their factory address need: one address per device in MAC "
                                        "order from --from on, passing over addresses that answer a directed echo "
                                        "or belong to this computer and refusing those that would cut a device "
                                        "off, and refusing MACs that answer at more than one address or more than "
                                        "once at one; then changes each device's address by its MAC (a "
                                        "broadcast), scans again and reports per device what the scan finds. Exit "
                                        "status 1 when a device did not end up alone at its new address; 2 when "
                                        "the plan was refused (nothing sent)."));
    addAssignOptions(parser);
    if (const auto end = parser.parse(arguments, context.console))
        return *end;
    if (const std::optional<QString> problem = usageProblem(parser))
        return parser.usageError(context.console, *problem);
    CommandLinePasswords passwords(context.console);
    if (const auto end = loadPasswordFile(parser, context.console, passwords))
        return *end;

    ucVaro varo;
    varo.setTimeout(parser.timeoutMs());
    const DeviceScan scan = scanByBroadcast(varo);
    if (!scan.sent) {
        context.console.err(QStringLiteral("varo assign: the broadcast could not be sent"));
        return ExitDeviceFailed;
    }
    QString error;
    const std::optional<QList<AssignmentDevice>> devices = chosenDevices(parser, scan.found.devices, error);
    if (!devices)
        return parser.usageError(context.console, error);

    MultiEchoRequest probe;
    probe.setTimeout(parser.timeoutMs());
    const AssignmentRequest request{parser.value(FromName), parser.value(ToName), *devices, parser.isSet(OutsideName),
                                    scan.found.devices};
    const AssignmentPlan plan = AddressAssignment::plan(request, varo.Adapters(), AddressAssignment::probeWith(probe));
    if (!plan.ok()) {
        const QString hint = plan.needsConfirmation ? QStringLiteral(" (--outside-subnets allows it)") : QString();
        return parser.usageError(context.console, inMessage(plan.refusal) + hint);
    }
    if (parser.isSet(DryRunName)) {
        printPlan(context.console, plan, parser.json());
        return ExitSuccess;
    }
    QList<AssignmentOutcome> outcomes = AddressAssignment::run(varo, plan.steps, passwords, [&](int done, int total) {
        context.console.progress(QStringLiteral("assigned %1 of %2").arg(done).arg(total));
    });
    AddressAssignment::confirm(outcomes, scanByBroadcast(varo).found.devices, varo.Adapters());
    printOutcomes(context.console, outcomes, parser.json());
    const bool allConfirmed =
        std::all_of(outcomes.cbegin(), outcomes.cend(), [](const AssignmentOutcome &o) { return o.confirmed; });
    return allConfirmed ? ExitSuccess : ExitDeviceFailed;
}
