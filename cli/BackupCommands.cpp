// The commands that keep and bring back a device's settings: backup and restore.

#include "ApplySettings.h"
#include "CommandLine.h"
#include "DeviceJobs.h"
#include "DeviceSession.h"
#include "Interruption.h"
#include "SharedAddressCheck.h"
#include "ValueCheck.h"
#include "ucVaro.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace {

// What decides where a device is reached and which device it is, its name among them (two devices of one
// name cannot be told apart in a scan): kept when a backup is put on another device, unless --all.
const QStringList IdentityCodes{QStringLiteral("FE"), QStringLiteral("IP"), QStringLiteral("DH"),
                                QStringLiteral("NM"), QStringLiteral("GI"), QStringLiteral("DN")};

struct BackupOutcome {
    QString path;
    QString mac;
    QString error;
};

// Everything a backup holds, read from one device; none with `error` set when anything could not be read.
std::optional<SettingsFile> backupOf(DeviceSession &session, const SettingsCatalogue &catalogue, QString &error)
{
    const SettingsReading reading = readSettings(session, allCodes(catalogue));
    if (!reading.ok()) {
        error = reading.failures.join(QStringLiteral("; "));
        return std::nullopt;
    }
    SettingsFile file;
    file.time = QDateTime::currentDateTimeUtc();
    file.ip = session.ip();
    file.settings = reading.values;
    // The running identity from the echo; the stored one when the echo cannot be read.
    if (const std::optional<EchoReply> echo = session.echo()) {
        file.mac = echo->MAC;
        file.owner = echo->OwnerName;
        file.device = echo->DeviceName;
    } else {
        file.mac = file.value(QStringLiteral("FE"));
        file.owner = file.value(QStringLiteral("ON"));
        file.device = file.value(QStringLiteral("DN"));
    }
    file.firmware = session.firmwareVersion();
    return file;
}

QString backupFileName(const QString &ip, const QString &mac)
{
    QString safeMac = mac;
    for (QChar &c : safeMac) {
        if (!c.isLetterOrNumber() && c != u'.')
            c = u'_';
    }
    return QStringLiteral("%1_%2.json").arg(ip, safeMac);
}

// --- restore ---

struct RestorePlan {
    QList<CodeValue> toWrite;
    QList<QStringList> rows; // code, caption, device, file, what happens
};

RestorePlan planRestore(const SettingsCatalogue &catalogue, const SettingsFile &file, const QList<CodeValue> &device,
                        bool keepIdentity)
{
    RestorePlan plan;
    for (const CodeValue &wanted : file.settings) {
        const SettingInfo setting = *catalogue.FindSetting(wanted.code);
        QString current;
        for (const CodeValue &cv : device) {
            if (cv.code == wanted.code)
                current = cv.value;
        }
        if (sameDeviceValue(setting, current, wanted.value))
            continue;
        const bool kept = keepIdentity && IdentityCodes.contains(wanted.code);
        plan.rows.append({wanted.code, plainCaption(setting), printable(displayText(setting, current)),
                          printable(displayText(setting, wanted.value)),
                          kept ? QStringLiteral("kept (the device's own)") : QStringLiteral("to write")});
        if (!kept)
            plan.toWrite.append(wanted);
    }
    return plan;
}

// The MACs a file carries: in its header (in both forms) and among its settings (any may be missing, or
// edited).
QStringList macsOf(const SettingsFile &file)
{
    QStringList macs;
    if (!file.mac.isEmpty())
        macs.append(file.mac);
    if (!file.macHex.isEmpty())
        macs.append(file.macHex);
    if (!file.value(QStringLiteral("FE")).isEmpty())
        macs.append(file.value(QStringLiteral("FE")));
    return macs;
}

bool carriesMac(const SettingsFile &file)
{
    return !macsOf(file).isEmpty();
}

// A MAC of the file that is not the device's, or an empty text: a file is the device's own only when every
// MAC it carries is the device's.
QString otherMac(const SettingInfo &macSetting, const SettingsFile &file, const QString &deviceMac)
{
    for (const QString &mac : macsOf(file)) {
        if (!sameDeviceValue(macSetting, mac, deviceMac))
            return mac;
    }
    return {};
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
            QString why;
            const std::optional<SettingsFile> file = backupOf(session, context.catalogue, why);
            session.logout();
            if (!file) {
                outcomes[i].error = why;
                return;
            }
            const QString path = QDir(folder).filePath(backupFileName(ips->at(i), file->mac));
            why = writeWholeFile(path, formatSettingsFile(*file));
            if (why.isEmpty())
                outcomes[i] = {path, file->mac, {}};
            else
                outcomes[i].error = QStringLiteral("cannot write %1: %2").arg(path, why);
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
    QString deviceMac;
    for (const CodeValue &cv : device.values) {
        if (cv.code == QStringLiteral("FE"))
            deviceMac = cv.value;
    }
    const QString fileMac = otherMac(macSetting, read.file, deviceMac);
    const bool clone = !fileMac.isEmpty() || !carriesMac(read.file);
    const bool keepIdentity = clone && !parser.isSet(QStringLiteral("all"));
    if (clone) {
        context.console.out(
            QStringLiteral("%1 is of %2, %3 is %4: %5")
                .arg(positional[0],
                     fileMac.isEmpty() ? QStringLiteral("an unknown device") : displayText(macSetting, fileMac), *ip,
                     displayText(macSetting, deviceMac),
                     keepIdentity ? QStringLiteral("cloning, the device keeps its identity")
                                  : QStringLiteral("cloning with its identity (--all)")));
    }
    const RestorePlan plan = planRestore(context.catalogue, read.file, device.values, keepIdentity);
    if (plan.rows.isEmpty()) {
        context.console.out(QStringLiteral("No setting differs: nothing to write."));
        return ExitSuccess;
    }
    context.console.out(textTable(QList<QStringList>{{"CODE", "SETTING", "DEVICE", "FILE", ""}} + plan.rows));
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
