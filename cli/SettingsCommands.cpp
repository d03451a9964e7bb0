// The commands on the settings of one device: get, set and diff.

#include "ApplySettings.h"
#include "CommandLine.h"
#include "DeviceJobs.h"
#include "DeviceSession.h"
#include "Interruption.h"
#include "MacText.h"
#include "SettingsComparison.h"
#include "SharedAddressCheck.h"
#include "ValueCheck.h"
#include "ucVaro.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// The codes a person listed, checked against the catalogue; all of them when none was listed.
std::optional<QStringList> listedCodes(const QStringList &typed, const SettingsCatalogue &catalogue, QString &error)
{
    if (typed.isEmpty())
        return allCodes(catalogue);
    QStringList codes;
    for (const QString &text : typed) {
        const QString code = normalisedCode(text);
        if (!catalogue.FindSetting(code)) {
            error = unknownCodeError(text, catalogue, QStringLiteral("get"));
            return std::nullopt;
        }
        if (!codes.contains(code))
            codes.append(code);
    }
    return codes;
}

// CODE=VALUE arguments, each checked against the catalogue.
std::optional<QList<CodeValue>> assignments(const QStringList &typed, const SettingsCatalogue &catalogue,
                                            QString &error)
{
    QList<CodeValue> wanted;
    for (const QString &text : typed) {
        const qsizetype equals = text.indexOf(u'=');
        if (equals < 0) {
            error = QStringLiteral("\"%1\" is not of the form CODE=VALUE").arg(printable(text));
            return std::nullopt;
        }
        const QString code = normalisedCode(text.left(equals));
        const std::optional<SettingInfo> setting = catalogue.FindSetting(code);
        if (!setting) {
            error = unknownCodeError(text.left(equals), catalogue, QStringLiteral("set"));
            return std::nullopt;
        }
        const CheckedValue checked = checkValue(*setting, text.mid(equals + 1));
        if (!checked.ok()) {
            error = checked.error;
            return std::nullopt;
        }
        for (const CodeValue &earlier : wanted) {
            if (earlier.code == code) {
                error = QStringLiteral("%1 is given twice").arg(code);
                return std::nullopt;
            }
        }
        wanted.append({code, checked.value});
    }
    return wanted;
}

QString valueOf(const QList<CodeValue> &values, const QString &code, bool *found = nullptr)
{
    for (const CodeValue &cv : values) {
        if (cv.code == code) {
            if (found)
                *found = true;
            return cv.value;
        }
    }
    if (found)
        *found = false;
    return {};
}

// A number shown with its unit beside it, where the caption does not tell it ("5 (minutes)"); a choice text
// or an odd value stays as it is.
QString withUnit(const SettingInfo &setting, const QString &shown)
{
    static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    const QString unit = unitOf(setting);
    if (unit.isEmpty() || !number.match(shown).hasMatch())
        return shown;
    return QStringLiteral("%1 (%2)").arg(shown, unit);
}

void printReading(Console &console, const SettingsCatalogue &catalogue, const QString &ip, const QStringList &codes,
                  const SettingsReading &reading, bool json)
{
    QJsonArray list;
    QList<QStringList> rows;
    for (const QString &code : codes) {
        const SettingInfo setting = *catalogue.FindSetting(code);
        bool found = false;
        const QString value = valueOf(reading.values, code, &found);
        if (found) {
            QJsonObject row{{"code", code},
                            {"caption", plainCaption(setting)},
                            {"value", value},
                            {"text", displayText(setting, value)}};
            if (isMacSetting(setting))
                row.insert(QStringLiteral("mac_hex"), varo::macHexForm(value));
            list.append(row);
            rows.append({code, plainCaption(setting), withUnit(setting, printable(displayText(setting, value), 200))});
        } else {
            // A code not asked because the device had gone silent before it is "not read" for that reason.
            const QString why = reading.failureOf.value(code, reading.deviceGone ? reading.failures.last() : QString());
            list.append(QJsonObject{{"code", code}, {"caption", plainCaption(setting)}, {"error", why}});
            rows.append({code, plainCaption(setting), QStringLiteral("(not read: %1)").arg(why)});
        }
    }
    if (json)
        console.out(jsonText(QJsonObject{{"ip", ip}, {"settings", list}}));
    else if (!rows.isEmpty())
        console.out(textTable(rows));
}

// --- set ---

void printApplied(Console &console, const SettingsCatalogue &catalogue, const QList<CodeValue> &wanted,
                  const ApplyReport &report, bool reboot)
{
    QList<QStringList> rows;
    for (const CodeValue &cv : wanted) {
        const SettingInfo setting = *catalogue.FindSetting(cv.code);
        bool read = false;
        const QString before = valueOf(report.before, cv.code, &read);
        bool written = false;
        valueOf(report.written, cv.code, &written);
        bool readBackOther = false;
        const QString readBack = valueOf(report.readBackOther, cv.code, &readBackOther);
        // A value the device took but does not read back is not reported written.
        const QString state = readBackOther
                                  ? QStringLiteral("reads back %1").arg(printable(displayText(setting, readBack)))
                              : written                            ? QStringLiteral("written")
                              : report.unchanged.contains(cv.code) ? QStringLiteral("unchanged")
                                                                   : QStringLiteral("not written");
        rows.append({cv.code, plainCaption(setting),
                     (read ? printable(displayText(setting, before)) : QStringLiteral("?")) + QStringLiteral(" -> ") +
                         displayText(setting, cv.value),
                     state});
    }
    console.out(textTable(rows));
    if (!report.written.isEmpty()) {
        if (!reboot && report.readBack)
            console.out(QStringLiteral("Not rebooted (--no-reboot): the written values take effect at the device's "
                                       "next reboot; they read back as written."));
        else if (!reboot)
            console.out(QStringLiteral("Not rebooted (--no-reboot): the written values take effect at the device's "
                                       "next reboot."));
        else if (report.rebooted)
            console.out(report.readBack ? QStringLiteral("Rebooted; every written value reads back as written.")
                                        : QStringLiteral("Rebooted."));
    }
}

// --- diff ---

struct SettingsSource {
    QString name; // file path or IP address
    QList<CodeValue> values;
};

// Prints what differs; true when anything does.
bool printDifferences(CommandContext &context, const SettingsSource &left, const SettingsSource &right, bool json)
{
    QJsonArray list;
    QList<QStringList> rows{{"CODE", "SETTING", left.name, right.name}};
    for (const SettingComparison &row : compareSettings(context.catalogue, left.values, right.values)) {
        const SettingInfo setting = *context.catalogue.FindSetting(row.code);
        list.append(QJsonObject{{"code", row.code},
                                {"caption", row.caption},
                                {"left", row.left},
                                {"right", row.right},
                                {"leftText", displayText(setting, row.left)},
                                {"rightText", displayText(setting, row.right)}});
        rows.append({row.code, row.caption, printable(displayText(setting, row.left)),
                     printable(displayText(setting, row.right))});
    }
    if (json)
        context.console.out(jsonText(QJsonObject{{"left", left.name}, {"right", right.name}, {"differences", list}}));
    else if (list.isEmpty())
        context.console.out(QStringLiteral("No setting differs."));
    else
        context.console.out(textTable(rows));
    return !list.isEmpty();
}

} // namespace

int runGet(CommandContext &context, const QStringList &arguments)
{
    CommandParser parser(QStringLiteral("get"), QStringLiteral("IP [CODE...]"),
                         QStringLiteral("Reads settings of one device (all 37 when no code is given) and shows "
                                        "each with its caption and display text."));
    parser.addJson();
    parser.addPasswordFile();
    parser.addArgument(QStringLiteral("IP"), QStringLiteral("The device's IPv4 address."));
    parser.addArgument(QStringLiteral("CODE"), QStringLiteral("Setting codes to read, e.g. BR PR."),
                       QStringLiteral("[CODE...]"));
    parser.setEpilogue(settingCodesHelp(context.catalogue));
    if (const auto end = parser.parse(arguments, context.console))
        return *end;
    const QStringList positional = parser.positional();
    if (positional.isEmpty())
        return parser.usageError(context.console, QStringLiteral("get needs the device's IP address"));
    QString error;
    const std::optional<QString> ip = deviceAddress(positional.first(), error);
    if (!ip)
        return parser.usageError(context.console, error);
    const std::optional<QStringList> codes = listedCodes(positional.mid(1), context.catalogue, error);
    if (!codes)
        return parser.usageError(context.console, error);
    CommandLinePasswords passwords(context.console);
    if (const auto end = loadPasswordFile(parser, context.console, passwords))
        return *end;
    if (refuseSharedAddresses(context.console, QStringLiteral("get"), {*ip}, parser.timeoutMs(), DeviceIntent::Read))
        return ExitDeviceFailed;

    ucVaro varo;
    varo.setTimeout(parser.timeoutMs());
    DevicePasswords devicePasswords(passwords, *ip);
    DeviceSession session(varo, *ip, devicePasswords);
    const SettingsReading reading = readSettings(session, *codes);
    if (reading.values.isEmpty() && !reading.ok()) {
        context.console.err(QStringLiteral("varo get: ") +
                            aboutDevice(*ip, reading.failures.join(QStringLiteral("; "))));
        return ExitDeviceFailed;
    }
    printReading(context.console, context.catalogue, *ip, *codes, reading, parser.json());
    if (reading.deviceGone)
        context.console.err(QStringLiteral("varo get: ") + reading.failures.last());
    return reading.ok() ? ExitSuccess : ExitDeviceFailed;
}

int runSet(CommandContext &context, const QStringList &arguments)
{
    CommandParser parser(
        QStringLiteral("set"), QStringLiteral("IP CODE=VALUE..."),
        QStringLiteral(
            "Writes settings to one device. Each value is checked against the settings catalogue before "
            "anything is sent; it may be given as the device stores it (BR=7) or as a choice text "
            "(BR=115200bps, BR=\"7 - 115200bps\"). Only values that differ from the device's are written; "
            "then the device is rebooted, waited for, and the values are read back to confirm them. A "
            "written IP-address (IP) moves the device: it is waited for at its new address. Address settings "
            "(IP, NM, GI) that would cut the device off the network are refused before anything is written: "
            "a broadcast, multicast, loopback or reserved IP-address, the network or broadcast address of "
            "its subnet, a subnet mask with holes, a gateway outside the subnet; so is a new IP-address at "
            "which another device already answers, unless --force. Ctrl-C lets the "
            "device finish (reboot and read-back included); a second Ctrl-C stops after the current command "
            "and logs out. Exit status: 0 done, 1 the device failed, 2 a usage error, 130 interrupted by "
            "Ctrl-C."));
    parser.addPasswordFile();
    parser.addRebootWait();
    parser.addOption({QStringLiteral("no-reboot"),
                      QStringLiteral("Write and read back, but do not reboot (the values take effect at the next "
                                     "reboot).")});
    parser.addOption({QStringLiteral("force"),
                      QStringLiteral("Write a new IP-address even when another device already answers there.")});
    parser.addArgument(QStringLiteral("IP"), QStringLiteral("The device's IPv4 address."));
    parser.addArgument(QStringLiteral("CODE=VALUE"), QStringLiteral("A setting and its new value."),
                       QStringLiteral("CODE=VALUE..."));
    parser.setEpilogue(settingCodesHelp(context.catalogue));
    if (const auto end = parser.parse(arguments, context.console))
        return *end;
    const QStringList positional = parser.positional();
    if (positional.size() < 2)
        return parser.usageError(context.console, QStringLiteral("set needs the device's IP address and CODE=VALUE"));
    QString error;
    const std::optional<QString> ip = deviceAddress(positional.first(), error);
    if (!ip)
        return parser.usageError(context.console, error);
    const std::optional<QList<CodeValue>> wanted = assignments(positional.mid(1), context.catalogue, error);
    if (!wanted)
        return parser.usageError(context.console, error);
    CommandLinePasswords passwords(context.console);
    if (const auto end = loadPasswordFile(parser, context.console, passwords))
        return *end;
    if (refuseSharedAddresses(context.console, QStringLiteral("set"), {*ip}, parser.timeoutMs(), DeviceIntent::Write))
        return ExitDeviceFailed;

    const Interruption interruption(context.console);
    ucVaro varo;
    varo.setTimeout(parser.timeoutMs());
    SessionOptions options = parser.sessionOptions();
    options.stopRequested = Interruption::stopRequest();
    const bool reboot = !parser.isSet(QStringLiteral("no-reboot"));
    ApplyReport report;
    {
        // Ended (logged out) before the report, so that a stop's report comes after everything sent.
        DevicePasswords devicePasswords(passwords, *ip);
        DeviceSession session(varo, *ip, devicePasswords, options);
        report = applySettings(session, context.catalogue, *wanted,
                               {.reboot = reboot, .allowTakenAddress = parser.isSet(QStringLiteral("force"))});
    }
    if (!report.before.isEmpty())
        printApplied(context.console, context.catalogue, *wanted, report, reboot);
    for (const QString &failure : report.failures)
        context.console.err(QStringLiteral("varo set: ") + aboutDevice(*ip, failure));
    if (Interruption::interrupted())
        return ExitInterrupted;
    return report.ok() ? ExitSuccess : ExitDeviceFailed;
}

int runDiff(CommandContext &context, const QStringList &arguments)
{
    CommandParser parser(QStringLiteral("diff"), QStringLiteral("(FILE | IP) IP"),
                         QStringLiteral("Shows the settings that differ, side by side: between a backup or template "
                                        "file and a device, or between two devices (read at the same time). "
                                        "Settings that a file does not hold are not compared. Exit status, as "
                                        "diff(1) and cmp give it: 0 no setting differs, 1 some differ, 2 trouble "
                                        "(a usage error, a file or a device that could not be read)."));
    parser.addJson();
    parser.addPasswordFile();
    parser.addArgument(QStringLiteral("FILE|IP"), QStringLiteral("A backup or template file, or a device's address."));
    parser.addArgument(QStringLiteral("IP"), QStringLiteral("The device to compare with."));
    if (const auto end = parser.parse(arguments, context.console))
        return *end;
    const QStringList positional = parser.positional();
    if (positional.size() != 2)
        return parser.usageError(context.console,
                                 QStringLiteral("diff takes a file or an IP address, and an IP address"));
    QString error;
    const std::optional<QString> rightIp = deviceAddress(positional[1], error);
    if (!rightIp)
        return parser.usageError(context.console, error);
    QString leftError;
    const std::optional<QString> leftIp = deviceAddress(positional[0], leftError);
    if (leftIp && *leftIp == *rightIp)
        return parser.usageError(context.console, QStringLiteral("the two addresses are the same device"));
    std::optional<SettingsSource> left;
    if (!leftIp) {
        const SettingsFileRead file = readSettingsFile(positional[0], context.catalogue);
        if (!file.ok()) {
            context.console.err(QStringLiteral("varo diff: ") + file.error);
            return ExitDiffTrouble;
        }
        for (const QString &warning : file.warnings)
            context.console.err(QStringLiteral("varo diff: ") + warning);
        left = SettingsSource{positional[0], file.file.settings};
    }
    CommandLinePasswords passwords(context.console);
    if (const auto end = loadPasswordFile(parser, context.console, passwords))
        return *end;

    // Both devices at once, each on a thread of its own.
    const QStringList ips = leftIp ? QStringList{*leftIp, *rightIp} : QStringList{*rightIp};
    if (refuseSharedAddresses(context.console, QStringLiteral("diff"), ips, parser.timeoutMs(), DeviceIntent::Read))
        return ExitDiffTrouble;
    QList<std::optional<SettingsSource>> sources(ips.size());
    QStringList errors(ips.size());
    DeviceJobs::run(
        int(ips.size()), 2, parser.timeoutMs(),
        [&](ucVaro &varo, int i) {
            DevicePasswords devicePasswords(passwords, ips[i]);
            DeviceSession session(varo, ips[i], devicePasswords);
            const SettingsReading reading = readSettings(session, allCodes(context.catalogue));
            if (reading.ok())
                sources[i] = SettingsSource{ips[i], reading.values};
            else
                errors[i] = aboutDevice(ips[i], reading.failures.join(QStringLiteral("; ")));
        },
        [](int) {});
    bool failed = false;
    for (qsizetype i = 0; i < ips.size(); ++i) {
        if (!sources[i]) {
            context.console.err(QStringLiteral("varo diff: ") + errors[i]);
            failed = true;
        }
    }
    if (failed)
        return ExitDiffTrouble;
    const bool differ = leftIp ? printDifferences(context, *sources[0], *sources[1], parser.json())
                               : printDifferences(context, *left, *sources[0], parser.json());
    return differ ? ExitDiffers : ExitSuccess;
}
