/*
 * Drives one DeviceSession through login, reading, address check, writing, reboot and reading
 * back, with an ApplyReport that the steps fill in turn. Each step works on what the one before
 * left there: writing goes through report.before, reading back through report.written. readCodes
 * serves both readings and the address check, and it tells a device that refuses a code from one
 * that has gone silent. Stop requests are looked at between commands, and finished puts the stop
 * into words.
 */
#include "ApplySettings.h"

#include "AddressRules.h"
#include "ValueCheck.h"

namespace {

// "no answer from 127.0.0.30 since setting BR (4 tries of 2 s)"
QString goneText(const DeviceSession &session, const QString &code)
{
    // The timeout is divided as a double, so 2500 ms is told as 2.5 s and not cut to 2.
    return QStringLiteral("no answer from %1 since setting %2 (%3 tries of %4 s)")
        .arg(session.ip(), code)
        .arg(session.options().tries.read)
        .arg(double(session.timeoutMs()) / 1000.0);
}

// Why the login failed; a device that never answered is told as such, with its tries.
QString loginFailure(const DeviceSession &session, const QString &silentAdvice)
{
    if (session.timedOut())
        return silentDeviceText(session.options().tries.login, session.timeoutMs(), silentAdvice);
    return session.error();
}

bool stopRequested(const DeviceSession &session)
{
    const std::function<bool()> &stop = session.options().stopRequested;
    // An empty function means that nobody can stop the session; calling it without this test would
    // throw.
    return stop && stop();
}

// Reads one code into the reading; false when its tries all timed out: the device is gone.
bool readInto(DeviceSession &session, const QString &code, SettingsReading &reading)
{
    // Forgets what an earlier reading of this code gave, so that asking again replaces the result
    // and a code has either one value or one failure.
    reading.failureOf.remove(code);
    reading.values.removeIf([&code](const CodeValue &cv) { return cv.code == code; });
    if (const std::optional<QString> value = session.read(code)) {
        reading.values.append({code, *value});
        return true;
    }
    // Silence and refusal part here: a timeout ends the caller's loop, while an error answer is
    // noted for this code and the next code is still asked.
    if (session.timedOut())
        return false;
    reading.failureOf.insert(code, session.error());
    return true;
}

// Reads the codes one after another, then again those whose answers the device has put in doubt since; values
// and failures end in the order asked, the stop of a device that went silent last.
SettingsReading readCodes(DeviceSession &session, const QStringList &codes)
{
    SettingsReading reading;
    // The code at which the device fell silent; empty as long as it answers.
    QString silentSince;
    for (const QString &code : codes) {
        if (stopRequested(session)) {
            reading.stopped = true;
            break;
        }
        if (!readInto(session, code, reading)) {
            silentSince = code;
            break;
        }
    }
    // A device that has gone silent cannot be asked again: what it put in doubt is dropped, never shown.
    for (const QString &code : session.readsInDoubt()) {
        // A stop forbids further commands, so a doubtful value cannot be asked again. It is
        // dropped without a failure text, since the stopped flag tells why it is missing.
        if (reading.stopped) {
            reading.values.removeIf([&code](const CodeValue &cv) { return cv.code == code; });
            continue;
        }
        // The test for silence comes first, so once a device is silent no further code costs a
        // full round of tries.
        if (silentSince.isEmpty() && readInto(session, code, reading))
            continue;
        // Reached with an empty silentSince only when the repeated reading itself timed out, so
        // this code is where the silence began.
        if (silentSince.isEmpty())
            silentSince = code;
        reading.values.removeIf([&code](const CodeValue &cv) { return cv.code == code; });
        reading.failureOf.insert(code, code + QStringLiteral(": its answer came while the device sent more than it "
                                                             "was asked for, and it could not be asked again "
                                                             "(VARO_ERR_REPLY_IN_DOUBT)"));
    }
    // Repeated readings are appended at the end: asked for IP, NM and GI with IP read twice,
    // values holds NM, GI, IP. This puts them back in the order asked and gives the failures the
    // same order.
    QList<CodeValue> ordered;
    for (const QString &code : codes) {
        for (const CodeValue &cv : std::as_const(reading.values)) {
            if (cv.code == code)
                ordered.append(cv);
        }
        if (reading.failureOf.contains(code))
            reading.failures.append(reading.failureOf.value(code));
    }
    reading.values = ordered;
    if (!silentSince.isEmpty()) {
        reading.deviceGone = true;
        // Must stay the last failure: readCurrent and readBack recognise the stop text by its
        // position.
        reading.failures.append(goneText(session, silentSince));
    }
    return reading;
}

void readCurrent(DeviceSession &session, const QList<CodeValue> &wanted, ApplyReport &report)
{
    QStringList codes;
    for (const CodeValue &cv : wanted)
        codes.append(cv.code);
    // A code that cannot be read gets no entry in report.before and is therefore not written later
    // either.
    const SettingsReading reading = readCodes(session, codes);
    report.before = reading.values;
    for (qsizetype i = 0; i < reading.failures.size(); ++i) {
        // The last text of a gone device is a sentence of its own about the silence, so it gets no
        // "cannot read" in front.
        const bool stop = reading.deviceGone && i == reading.failures.size() - 1;
        report.failures.append(stop ? reading.failures[i] : QStringLiteral("cannot read ") + reading.failures[i]);
    }
    report.deviceGone = reading.deviceGone;
    report.stopped = reading.stopped;
}

void writeDiffering(DeviceSession &session, const SettingsCatalogue &catalogue, const QList<CodeValue> &wanted,
                    ApplyReport &report)
{
    // Kept apart from report.failures until the end, because a second write of a doubtful code may
    // still succeed and must then leave no failure behind.
    QHash<QString, QString> refused; // code -> why
    const auto write = [&](const QString &code, const QString &value) {
        // Clears the result of the first write, so a repeated one leaves the code either in
        // written or in refused, not in both or twice.
        report.written.removeIf([&code](const CodeValue &cv) { return cv.code == code; });
        refused.remove(code);
        if (session.write(code, value))
            report.written.append({code, value});
        else
            refused.insert(code, session.error());
    };
    for (const CodeValue &current : report.before) {
        // Every wanted code must be in the catalogue, as the result is dereferenced without a
        // test.
        const SettingInfo setting = *catalogue.FindSetting(current.code);
        QString value;
        for (const CodeValue &cv : wanted) {
            if (cv.code == current.code)
                value = cv.value;
        }
        // Compared by the rules of the setting and not as plain text. Values that agree cost no
        // write, and if none differ applySettings also skips the reboot.
        if (sameDeviceValue(setting, current.value, value)) {
            report.unchanged.append(current.code);
            continue;
        }
        // Asked only when a write is due, so a stop that comes when just unchanged values remain
        // does not mark the report as stopped.
        if (stopRequested(session)) {
            report.stopped = true;
            break;
        }
        write(current.code, value);
    }
    // An answer in doubt is no answer: the same value is written again, now checked answer by answer. After a
    // stop it is not, and counts as not taken.
    for (const auto &[code, value] : session.writesInDoubt()) {
        // The loop variable is copied under a new name for the lambda, as capturing a structured
        // binding directly is not accepted by all compilers.
        if (report.stopped)
            report.written.removeIf([inDoubt = code](const CodeValue &cv) { return cv.code == inDoubt; });
        else
            write(code, value);
    }
    // Going through report.before gives the failures the order of the settings instead of the
    // hash's arbitrary order.
    for (const CodeValue &current : report.before) {
        if (refused.contains(current.code))
            report.failures.append(refused.value(current.code));
    }
}

// The address the device answers on after its reboot: a written IP address moves it.
QString addressAfterReboot(const ApplyReport &report)
{
    for (const CodeValue &cv : report.written) {
        if (cv.code == QStringLiteral("IP"))
            return cv.value;
    }
    // Empty when no IP address was written, that is, the device has not been moved.
    return {};
}

void readBack(DeviceSession &session, const SettingsCatalogue &catalogue, ApplyReport &report)
{
    QStringList codes;
    for (const CodeValue &cv : report.written)
        codes.append(cv.code);
    // Only codes the device took are asked again; refused and unchanged ones are left out.
    const SettingsReading reading = readCodes(session, codes);
    bool allSame = reading.ok();
    for (qsizetype i = 0; i < reading.failures.size(); ++i) {
        const bool stop = reading.deviceGone && i == reading.failures.size() - 1;
        report.failures.append(stop ? reading.failures[i] : QStringLiteral("cannot read back ") + reading.failures[i]);
    }
    for (const CodeValue &cv : report.written) {
        bool found = false;
        QString value;
        for (const CodeValue &read : reading.values) {
            if (read.code == cv.code) {
                found = true;
                value = read.value;
            }
        }
        // A code that was not found is no mismatch: its failure text, or the stop, already keeps
        // readBack from becoming true.
        if (found && !sameDeviceValue(*catalogue.FindSetting(cv.code), value, cv.value)) {
            report.readBackOther.append({cv.code, value});
            report.failures.append(
                QStringLiteral("%1 reads back \"%2\", not \"%3\"").arg(cv.code, printable(value), cv.value));
            allSame = false;
        }
    }
    // A stopped reading can end without any failure, so allSame alone would confirm values that
    // were not asked for.
    report.readBack = allSame && !reading.stopped;
    // Keeps a stop noted earlier instead of overwriting it with this reading's flag.
    report.stopped = report.stopped || reading.stopped;
}

QString codesText(const QList<CodeValue> &values)
{
    QStringList codes;
    for (const CodeValue &cv : values)
        codes.append(cv.code);
    return codes.join(QStringLiteral(", "));
}

// The end of every way out of applySettings: a stop is told as such, with what it left undone.
ApplyReport finished(ApplyReport report, const ApplyOptions &options)
{
    if (!report.stopped)
        return report;
    QString text = QStringLiteral("stopped by %1 after its current command").arg(options.stopCause);
    // The two cases exclude each other through rebootSent. A stop before the first write matches
    // neither and leaves the bare sentence.
    if (report.writtenNotRebooted())
        text += QStringLiteral("; written but not rebooted: %1").arg(codesText(report.written));
    else if (report.rebootSent && !report.readBack)
        text += QStringLiteral("; written and rebooted, not read back: %1").arg(codesText(report.written));
    // Makes ok() false for a stopped run, even if no command failed.
    report.failures.append(text);
    return report;
}

// The value that `code` will have: the wanted one, else the device's.
QString valueInForce(const QString &code, const QList<CodeValue> &wanted, const QList<CodeValue> &current)
{
    for (const CodeValue &cv : wanted) {
        if (cv.code == code)
            return cv.value;
    }
    for (const CodeValue &cv : current) {
        if (cv.code == code)
            return cv.value;
    }
    // Empty stands for unknown; checkAddresses uses that to find the settings it still has to
    // read.
    return {};
}

// Whether a wanted address setting differs from what the device holds (only then are the rules asked).
bool changesAddresses(const SettingsCatalogue &catalogue, const QList<CodeValue> &wanted,
                      const QList<CodeValue> &current)
{
    for (const CodeValue &cv : wanted) {
        // The empty wanted list makes valueInForce return what the device holds, which is then
        // compared with the wanted value.
        if (AddressRules::codes().contains(cv.code) &&
            !sameDeviceValue(*catalogue.FindSetting(cv.code), valueInForce(cv.code, {}, current), cv.value))
            return true;
    }
    return false;
}

QString refusal(const QString &why)
{
    return QStringLiteral("refused: %1; nothing was written").arg(why);
}

// The address settings as they will be in force must leave the device reachable, and a new IP-address must
// be free; otherwise nothing is written. Reads the address settings that are not wanted from the device.
// False when the writing must not go on.
bool checkAddresses(DeviceSession &session, const SettingsCatalogue &catalogue, const QList<CodeValue> &wanted,
                    const ApplyOptions &options, ApplyReport &report)
{
    // Without a change of address nothing is checked, so a device whose present addresses break a
    // rule can still be given other settings.
    if (!changesAddresses(catalogue, wanted, report.before))
        return true;
    QStringList missing;
    for (const QString &code : AddressRules::codes()) {
        // If only IP is wanted, NM and GI are listed here and read next, because the rules judge
        // the three together.
        if (valueInForce(code, wanted, report.before).isEmpty())
            missing.append(code);
    }
    const SettingsReading reading = readCodes(session, missing);
    // Rules cannot be judged on a partial plan, so an address setting that cannot be read refuses
    // the whole write, other settings included.
    if (!reading.ok()) {
        report.deviceGone = reading.deviceGone;
        report.failures.append(refusal(QStringLiteral("the address settings could not be read to check them: ") +
                                       reading.failures.join(QStringLiteral("; "))));
        return false;
    }
    // Joins both readings, so the plan takes wanted values first and fills the rest from the
    // device.
    const QList<CodeValue> current = report.before + reading.values;
    const AddressPlan plan{valueInForce(QStringLiteral("IP"), wanted, current),
                           valueInForce(QStringLiteral("NM"), wanted, current),
                           valueInForce(QStringLiteral("GI"), wanted, current)};
    if (const std::optional<AddressProblem> problem = AddressRules::problemWith(plan)) {
        report.failures.append(refusal(problem->text));
        return false;
    }
    const QString ipNow = valueInForce(QStringLiteral("IP"), {}, current);
    // An IP address that stays the same is not asked for an echo: the device itself would answer
    // there and be taken for another one.
    if (options.allowTakenAddress || sameDeviceValue(*catalogue.FindSetting(QStringLiteral("IP")), ipNow, plan.ip))
        return true;
    // No answer within the tries counts as a free address.
    const std::optional<QString> other = session.whoAnswersAt(plan.ip, ApplyOptions::TakenAddressTries);
    if (!other)
        return true;
    report.failures.append(refusal(
        QStringLiteral("another device already answers at %1: %2 (--force writes it anyway)").arg(plan.ip, *other)));
    return false;
}

} // namespace

QString silentDeviceText(int tries, qint32 timeoutMs, const QString &advice)
{
    return QStringLiteral("did not answer (%1 tries, %2 s each); %3")
        .arg(tries)
        .arg(double(timeoutMs) / 1000.0)
        .arg(advice);
}

SettingsReading readSettings(DeviceSession &session, const QStringList &codes, const QString &silentAdvice)
{
    if (!session.login()) {
        SettingsReading reading;
        reading.failures.append(loginFailure(session, silentAdvice));
        return reading;
    }
    return readCodes(session, codes);
}

QString ApplyReport::outcome() const
{
    // Comes before the test of ok(), because finished adds a failure text to a stopped report and
    // it would otherwise be called failed.
    if (stopped)
        return QStringLiteral("stopped");
    if (!ok())
        return QStringLiteral("failed");
    return written.isEmpty() ? QStringLiteral("unchanged") : QStringLiteral("written");
}

ApplyReport applySettings(DeviceSession &session, const SettingsCatalogue &catalogue, const QList<CodeValue> &wanted,
                          const ApplyOptions &options)
{
    ApplyReport report;
    if (!session.login()) {
        report.failures.append(loginFailure(session, options.silentAdvice));
        return report;
    }
    readCurrent(session, wanted, report);
    // Ends before the first write, so a device that fell silent or a stop during the reading
    // leaves the settings as they were.
    if (report.deviceGone || report.stopped)
        return finished(report, options);
    if (!checkAddresses(session, catalogue, wanted, options, report))
        return finished(report, options);
    writeDiffering(session, catalogue, wanted, report);
    // With nothing written there is nothing for a reboot to put into force, so the device is not
    // interrupted.
    if (report.written.isEmpty() || report.stopped)
        return finished(report, options);
    if (options.reboot) {
        // The last chance to stop before the reboot. rebootSent is still false here, so finished
        // lists the values as written but not rebooted.
        if (stopRequested(session)) {
            report.stopped = true;
            return finished(report, options);
        }
        // Set before the call, because a failure to reconnect does not mean that the device did
        // not reboot; a stop during the wait is then told as "written and rebooted, not read
        // back".
        report.rebootSent = true;
        if (!session.rebootAndReconnect(addressAfterReboot(report))) {
            // When a stop was requested the failed reconnect is told as the stop, and the
            // session's error is left out.
            report.stopped = stopRequested(session);
            if (!report.stopped)
                report.failures.append(session.error());
            return finished(report, options);
        }
        report.rebooted = true;
    }
    readBack(session, catalogue, report);
    return finished(report, options);
}
