// The commands that keep and bring back a device's settings: backup and restore.

#include "ApplySettings.h"
#include "CommandLine.h"
#include "DeviceJobs.h"
#include "DeviceSession.h"
#include "Interruption.h"
#include "RestorePlan.h"
#include "SettingsBackup.h"
#include "SharedAddressCheck.h"
#include "ValueCheck.h"
#include "ucVaro.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace {

// The rows of the restore table: code, caption, device, file, what happens.
QList<QStringList> planRows(const SettingsCatalogue &catalogue, const RestorePlan &plan)
{
    QList<QStringList> rows;
    for (const RestoreRow &row : plan.rows) {
        const SettingInfo setting = *catalogue.FindSetting(row.code);
        rows.append({row.code, row.caption, printable(displayText(setting, row.device)),
                     printable(displayText(setting, row.file)),
                     row.kept ? QStringLiteral("kept (the device's own)") : QStringLiteral("to write")});
    }
    return rows;
}

} // namespace

int runBackup(CommandContext &context, const QStringList &arguments)
{
    CommandParser parser(QStringLiteral("backup"), QStringLiteral("IP..."),
                         QStringLiteral("Saves all 37 settings of each device, with its MAC, names, firmware version "
                                        "and the time, to one JSON file per device named IP_MAC.json (never its "
                                        "password). The devices are read at the same time. A device that cannot be "
                                        "read whole gets no file, so an older complete one is never replaced by a "
                                        "partial one."));
    parser.addPasswordFile();
    parser.addJobs();
    parser.addOption({{QStringLiteral("o"), QStringLiteral("output")},
                      QStringLiteral("Write the files into DIR (made when missing; default: the current folder)."),
                      QStringLiteral("DIR"),
                      QStringLiteral(".")});
    parser.addArgument(QStringLiteral("IP"), QStringLiteral("Addresses of the devices."), QStringLiteral("IP..."));
    if (const auto end = parser.parse(arguments, context.console))
        return *end;
    QString error;
    const std::optional<QStringList> ips = deviceAddresses(parser.positional(), error);
    if (!ips)
        return parser.usageError(context.console, error);
    if (ips->isEmpty())
        return parser.usageError(context.console, QStringLiteral("backup needs at least one IP address"));
    const QString folder = parser.value(QStringLiteral("output"));
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        return parser.usageError(context.console, QStringLiteral("cannot make the folder %1").arg(folder));
    CommandLinePasswords passwords(context.console);
    if (const auto end = loadPasswordFile(parser, context.console, passwords))
        return *end;

    QList<BackupOutcome> outcomes(ips->size());
    const QHash<QString, QString> shared = sharedAddressReasons(*ips, parser.timeoutMs(), DeviceIntent::Read);
    QAtomicInt done = 0;
    DeviceJobs::run(
        int(ips->size()), parser.jobs(), parser.timeoutMs(),
        [&](ucVaro &varo, int i) {
            if (shared.contains(ips->at(i))) {
                outcomes[i].error = sharedAddressRefusal(shared.value(ips->at(i)), DeviceIntent::Read);
                return;
            }
            DevicePasswords devicePasswords(passwords, ips->at(i));
            DeviceSession session(varo, ips->at(i), devicePasswords);
            outcomes[i] = backUpDevice(session, context.catalogue, folder);
        },
        [&](int) {
            context.console.progress(QStringLiteral("backup: %1 of %2 devices done").arg(++done).arg(ips->size()));
        });
    context.console.endProgress();

    QList<QStringList> rows;
    bool failed = false;
    for (qsizetype i = 0; i < ips->size(); ++i) {
        const BackupOutcome &o = outcomes[i];
        failed = failed || !o.error.isEmpty();
        rows.append(o.error.isEmpty() ? QStringList{ips->at(i), QStringLiteral("saved"), o.path}
                                      : QStringList{ips->at(i), QStringLiteral("failed"), o.error});
    }
    context.console.out(textTable(rows));
    return failed ? ExitDeviceFailed : ExitSuccess;
}

int runRestore(CommandContext &context, const QStringList &arguments)
{
    CommandParser parser(
        QStringLiteral("restore"), QStringLiteral("FILE IP"),
        QStringLiteral("Shows the settings of FILE that differ from the device's, then writes only those, reboots the "
                       "device and reads them back. A backup of another device (another MAC) makes a clone: the "
                       "device keeps its own identity (MAC-address FE, IP-address IP, DHCP DH, subnet mask NM and "
                       "gateway GI, which decide where it is reached, and its Device Name DN), shown as kept, unless "
                       "--all is given. The file is the device's own only when every MAC it holds (its \"mac\" and "
                       "its FE) is the device's. A backup's value outside the settings catalogue is written as the "
                       "device stored it, with a warning. Ctrl-C lets the device finish; a second Ctrl-C stops after "
                       "the current command and logs out. Exit status: 0 done, 1 the device failed, 2 a usage error, "
                       "130 interrupted by Ctrl-C."));
    parser.addPasswordFile();
    parser.addRebootWait();
    parser.addOption({QStringLiteral("dry-run"), QStringLiteral("Only show what would be written.")});
    parser.addOption({QStringLiteral("all"),
                      QStringLiteral("Also write the identity settings when the file is of another device.")});
    parser.addOption({QStringLiteral("no-reboot"), QStringLiteral("Write and read back, but do not reboot.")});
    parser.addOption({QStringLiteral("force"),
                      QStringLiteral("Write a new IP-address even when another device already answers there.")});
    parser.addArgument(QStringLiteral("FILE"), QStringLiteral("A backup (or template) file."));
    parser.addArgument(QStringLiteral("IP"), QStringLiteral("The device's IPv4 address."));
    if (const auto end = parser.parse(arguments, context.console))
        return *end;
    const QStringList positional = parser.positional();
    if (positional.size() != 2)
        return parser.usageError(context.console, QStringLiteral("restore takes a file and an IP address"));
    QString error;
    const std::optional<QString> ip = deviceAddress(positional[1], error);
    if (!ip)
        return parser.usageError(context.console, error);
    const SettingsFileRead read = readSettingsFile(positional[0], context.catalogue);
    if (!read.ok())
        return parser.usageError(context.console, read.error);
    for (const QString &warning : read.warnings)
        context.console.err(QStringLiteral("varo restore: ") + warning);
    CommandLinePasswords passwords(context.console);
    if (const auto end = loadPasswordFile(parser, context.console, passwords))
        return *end;
    if (refuseSharedAddresses(context.console, QStringLiteral("restore"), {*ip}, parser.timeoutMs(),
                              DeviceIntent::Write))
        return ExitDeviceFailed;

    const Interruption interruption(context.console);
    ucVaro varo;
    varo.setTimeout(parser.timeoutMs());
    SessionOptions options = parser.sessionOptions();
    options.stopRequested = Interruption::stopRequest();
    DevicePasswords devicePasswords(passwords, *ip);
    DeviceSession session(varo, *ip, devicePasswords, options);
    const SettingsReading device = readSettings(session, allCodes(context.catalogue));
    if (device.stopped) {
        session.logout();
        context.console.err(QStringLiteral("varo restore: %1: stopped by Ctrl-C while reading the device; nothing "
                                           "was written")
                                .arg(*ip));
        return ExitInterrupted;
    }
    if (!device.ok()) {
        context.console.err(QStringLiteral("varo restore: ") +
                            aboutDevice(*ip, device.failures.join(QStringLiteral("; "))));
        return ExitDeviceFailed;
    }
    const SettingInfo macSetting = *context.catalogue.FindSetting(QStringLiteral("FE"));
    const RestoreTarget target = restoreTarget(context.catalogue, read.file, device.values);
    const bool keepIdentity = target.clone && !parser.isSet(QStringLiteral("all"));
    if (target.clone) {
        context.console.out(QStringLiteral("%1 is of %2, %3 is %4: %5")
                                .arg(positional[0],
                                     target.fileMac.isEmpty() ? QStringLiteral("an unknown device")
                                                              : displayText(macSetting, target.fileMac),
                                     *ip, displayText(macSetting, target.deviceMac),
                                     keepIdentity ? QStringLiteral("cloning, the device keeps its identity")
                                                  : QStringLiteral("cloning with its identity (--all)")));
    }
    const RestorePlan plan = planRestore(context.catalogue, read.file, device.values, keepIdentity);
    if (plan.rows.isEmpty()) {
        context.console.out(QStringLiteral("No setting differs: nothing to write."));
        return ExitSuccess;
    }
    context.console.out(
        textTable(QList<QStringList>{{"CODE", "SETTING", "DEVICE", "FILE", ""}} + planRows(context.catalogue, plan)));
    if (parser.isSet(QStringLiteral("dry-run"))) {
        context.console.out(
            QStringLiteral("Dry run: %1 setting(s) would be written; nothing was written.").arg(plan.toWrite.size()));
        return ExitSuccess;
    }
    if (plan.toWrite.isEmpty())
        return ExitSuccess;
    const bool reboot = !parser.isSet(QStringLiteral("no-reboot"));
    const ApplyReport report =
        applySettings(session, context.catalogue, plan.toWrite,
                      {.reboot = reboot, .allowTakenAddress = parser.isSet(QStringLiteral("force"))});
    session.logout();
    for (const QString &failure : report.failures)
        context.console.err(QStringLiteral("varo restore: ") + aboutDevice(session.ip(), failure));
    if (report.ok()) {
        context.console.out(QStringLiteral("%1 setting(s) written%2.")
                                .arg(report.written.size())
                                .arg(report.rebooted ? QStringLiteral("; rebooted; every one reads back as written")
                                                     : QStringLiteral(" and read back; not rebooted")));
    }
    if (Interruption::interrupted())
        return ExitInterrupted;
    return report.ok() ? ExitSuccess : ExitDeviceFailed;
}
