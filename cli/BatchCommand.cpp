// batch: a template's settings on many devices at once, with progress on standard error and a report per
// device at the end.

#include "AddressBookFile.h"
#include "AddressBookLocation.h"
#include "CommandLine.h"
#include "ConfigureDevices.h"
#include "DeviceSession.h"
#include "Interruption.h"
#include "SharedAddressCheck.h"
#include "ValueCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>

namespace {

// The device manager's book, where the manager itself keeps it.
QString managerBookPath()
{
    return AddressBookLocation::managerBookPath();
}

// The addresses to work on, each once and in the order given. The run and both reports refer to a
// device by its index in ips, so the list stays as it is once the run has begun.
struct Targets {
    QStringList ips;
    QStringList refused; // book entries that name no single device, with the reason
};

// Gives nullopt, with error filled, only when the book itself is missing or cannot be read. A bad
// entry does not fail the book: its reason goes into refused and the rest are still used, whereas
// deviceAddresses() gives up at the first bad address typed on the command line.
std::optional<Targets> bookTargets(const QString &path, QString &error)
{
    const AddressBookFile::ReadResult read = AddressBookFile(path).read();
    if (!read.exists || read.failed) {
        error = read.exists ? read.error : QStringLiteral("there is no address book at %1").arg(path);
        return std::nullopt;
    }
    Targets targets;
    for (const BookEntry &entry : read.entries) {
        QString why;
        // The address comes back rewritten from its number, so comparing texts is enough to find
        // an entry that repeats an earlier device.
        const std::optional<QString> ip = deviceAddress(entry.IP, why);
        if (!ip)
            targets.refused.append(why);
        else if (!targets.ips.contains(*ip))
            targets.ips.append(*ip);
    }
    return targets;
}

// Pairs ips[i] with outcomes[i], so both lists must have the same order and outcomes must not be
// the shorter one. printReport() relies on the same pairing.
void printJsonReport(Console &console, const QStringList &ips, const QList<DeviceOutcome> &outcomes,
                     const ConfigureTally &tally, bool interrupted)
{
    QJsonArray devices;
    for (qsizetype i = 0; i < ips.size(); ++i) {
        const ApplyReport &r = outcomes[i].report;
        devices.append(QJsonObject{{"ip", ips[i]},
                                   {"outcome", outcomes[i].outcome()},
                                   {"written", QJsonArray::fromStringList(codesOf(r.written))},
                                   {"unchanged", QJsonArray::fromStringList(r.unchanged)},
                                   {"failures", QJsonArray::fromStringList(r.failures)},
                                   {"rebooted", r.rebooted}});
    }
    QJsonObject root{
        {"devices", devices}, {"written", tally.written}, {"unchanged", tally.unchanged}, {"failed", tally.failed}};
    // These keys exist only after an interruption. A reader of the JSON has to take their absence
    // as a run that went to its end.
    if (interrupted) {
        root.insert("interrupted", true);
        root.insert("stopped", tally.stopped);
        root.insert("notStarted", tally.notStarted);
        root.insert("writtenNotRebooted", QJsonArray::fromStringList(writtenNotRebooted(ips, outcomes)));
    }
    console.out(jsonText(root));
}

void printReport(Console &console, const QStringList &ips, const QList<DeviceOutcome> &outcomes,
                 const ConfigureTally &tally, bool json, bool interrupted)
{
    if (json) {
        printJsonReport(console, ips, outcomes, tally, interrupted);
        return;
    }
    QList<QStringList> rows;
    for (qsizetype i = 0; i < ips.size(); ++i)
        rows.append({ips[i], outcomes[i].outcome(), outcomes[i].detail()});
    // textTable() ends its last row with a line break, so the tally starts on a line of its own.
    QString text = textTable(rows) + tally.text() + u'.';
    if (interrupted) {
        const QStringList pending = writtenNotRebooted(ips, outcomes);
        text += QStringLiteral("\nInterrupted by Ctrl-C.");
        if (!pending.isEmpty())
            text += QStringLiteral(" Written but not rebooted (the new values take effect at the next reboot): %1.")
                        .arg(pending.join(QStringLiteral(", ")));
    }
    console.out(text);
}

} // namespace

int runBatch(CommandContext &context, const QStringList &arguments)
{
    CommandParser parser(
        QStringLiteral("batch"), QStringLiteral("TEMPLATE (IP... | --book | --book-file FILE)"),
        QStringLiteral(
            "Puts the settings of a template (a JSON file like a backup, holding any of the 37 settings "
            "under \"settings\") on many devices at once: on each, the values that differ are written, the "
            "device is rebooted, waited for and read back. A progress line goes to standard error on a terminal and a "
            "report per device (written, unchanged, or failed with the reason) to standard output. The "
            "IP-address (IP) and MAC-address (FE) are never taken from a template. Ctrl-C starts no new "
            "device and lets those in progress finish (reboot and read-back included), then reports; a "
            "second Ctrl-C stops each after its current command, logs out and names the devices written "
            "but not rebooted. Exit status: 0 all written or unchanged, 1 a device failed, 2 a usage error, "
            "130 interrupted by Ctrl-C."));
    parser.addJson();
    parser.addPasswordFile();
    parser.addJobs();
    parser.addRebootWait();
    parser.addOption({QStringLiteral("book"), QStringLiteral("Every device of the device manager's address book.")});
    parser.addOption({QStringLiteral("book-file"), QStringLiteral("Every device of the address book FILE."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("no-reboot"), QStringLiteral("Write and read back, but do not reboot.")});
    parser.addArgument(QStringLiteral("TEMPLATE"), QStringLiteral("The settings to put on every device."));
    parser.addArgument(QStringLiteral("IP"), QStringLiteral("Addresses of the devices."), QStringLiteral("[IP...]"));
    parser.setEpilogue(
        QStringLiteral("Template example:\n  {\"settings\": {\"BR\": \"7\", \"PR\": \"None\", \"CT\": 10}}\n"));
    // A value here is the exit status to end with: after --help, after a usage error, or when only
    // the command's shape was asked for. In that last case runBatch() is called with no arguments,
    // so everything above this line may only describe the command, and every option must be added
    // before it.
    if (const auto end = parser.parse(arguments, context.console))
        return *end;
    const QStringList positional = parser.positional();
    if (positional.isEmpty())
        return parser.usageError(context.console, QStringLiteral("batch needs a template"));
    const bool fromBook = parser.isSet(QStringLiteral("book")) || parser.isSet(QStringLiteral("book-file"));
    if (fromBook == (positional.size() > 1))
        return parser.usageError(context.console,
                                 QStringLiteral("give the devices either as IP addresses or with --book"));

    SettingsFileRead read = readSettingsFile(positional[0], context.catalogue);
    if (!read.ok())
        return parser.usageError(context.console, read.error);
    for (const QString &warning : read.warnings)
        context.console.err(QStringLiteral("varo batch: ") + warning);
    QList<CodeValue> wanted;
    // Codes that belong to one device are dropped with a warning and do not stop the run. Only a
    // template with nothing else in it is refused, just below.
    for (const CodeValue &cv : read.file.settings) {
        if (perDeviceCodes().contains(cv.code))
            context.console.err(
                QStringLiteral("varo batch: %1 of the template is left out: a device keeps its own.").arg(cv.code));
        else
            wanted.append(cv);
    }
    if (wanted.isEmpty())
        return parser.usageError(context.console, QStringLiteral("the template holds no setting to put on a device"));

    QString error;
    Targets targets;
    if (fromBook) {
        // With both options given, --book-file wins over the manager's own book.
        const QString book =
            parser.isSet(QStringLiteral("book-file")) ? parser.value(QStringLiteral("book-file")) : managerBookPath();
        const std::optional<Targets> fromFile = bookTargets(book, error);
        if (!fromFile)
            return parser.usageError(context.console, error);
        targets = *fromFile;
    } else if (const auto ips = deviceAddresses(positional.mid(1), error)) {
        targets.ips = *ips;
    } else {
        return parser.usageError(context.console, error);
    }
    // Entries left out are only warned about on standard error. They appear in neither the report
    // nor the tally, so they do not change the exit status.
    for (const QString &why : targets.refused)
        context.console.err(QStringLiteral("varo batch: address book entry left out: ") + why);
    // Reached with a book that is empty or whose entries were all refused.
    if (targets.ips.isEmpty())
        return parser.usageError(context.console, QStringLiteral("no device to work on"));
    CommandLinePasswords passwords(context.console);
    if (const auto end = loadPasswordFile(parser, context.console, passwords))
        return *end;
    // An address several devices share refuses the whole run: the list needs mending before anything is
    // written, and a run that left one device out would be read as done.
    if (refuseSharedAddresses(context.console, QStringLiteral("batch"), targets.ips, parser.timeoutMs(),
                              DeviceIntent::Write))
        return ExitDeviceFailed;

    // From here on the devices are worked on. The two callbacks below hold references to locals of
    // this function, which is sound because configureDevices() is called and its result taken
    // before they go out of scope.
    ConfigureRun run;
    run.ips = targets.ips;
    run.wanted = wanted;
    run.apply.reboot = !parser.isSet(QStringLiteral("no-reboot"));
    run.session = parser.sessionOptions();
    run.limit = parser.jobs();
    run.timeoutMs = parser.timeoutMs();
    // Each call makes a new object for one address on top of the one shared passwords object,
    // which therefore has to outlive the run.
    run.passwordsFor = [&passwords](const QString &ip) { return std::make_unique<DevicePasswords>(passwords, ip); };
    // i is the index into run.ips, which is a copy of targets.ips, so it names the same device in
    // both. A device that was never started gets no progress line.
    run.done = [&](int i, const ConfigureTally &tally, const DeviceOutcome &outcome) {
        if (!outcome.started)
            return;
        context.console.progress(QStringLiteral("batch: %1 of %2 devices done (%3); last %4 %5")
                                     .arg(tally.done)
                                     .arg(targets.ips.size())
                                     .arg(tally.text(), targets.ips[i], outcome.outcome()));
    };
    // A named local, so that it exists before the first device is started and lasts until the
    // report is printed.
    const Interruption interruption(context.console);
    const QList<DeviceOutcome> outcomes = configureDevices(run, context.catalogue, Interruption::stop());
    // The tally handed to the callback is not kept, so the final one is counted afresh from the
    // complete list of outcomes.
    ConfigureTally tally;
    for (const DeviceOutcome &outcome : outcomes)
        tally.count(outcome);
    // The progress line is closed before the report, or the two would run together on a terminal.
    context.console.endProgress();
    // Read once, so that the report and the exit status agree even if Ctrl-C arrives between them.
    const bool interrupted = Interruption::interrupted();
    printReport(context.console, targets.ips, outcomes, tally, parser.json(), interrupted);
    // An interruption takes precedence over failures: a run that was stopped and also had a failed
    // device ends with ExitInterrupted.
    if (interrupted)
        return ExitInterrupted;
    return tally.failed == 0 ? ExitSuccess : ExitDeviceFailed;
}
