#include "ApplySettings.h"

#include "ValueCheck.h"

namespace {

void readCurrent(DeviceSession &session, const QList<CodeValue> &wanted, ApplyReport &report)
{
    for (const CodeValue &cv : wanted) {
        if (const std::optional<QString> value = session.read(cv.code))
            report.before.append({cv.code, *value});
        else
            report.failures.append(QStringLiteral("cannot read ") + session.error());
    }
}

void writeDiffering(DeviceSession &session, const SettingsCatalogue &catalogue, const QList<CodeValue> &wanted,
                    ApplyReport &report)
{
    for (const CodeValue &current : report.before) {
        const SettingInfo setting = *catalogue.FindSetting(current.code);
        QString value;
        for (const CodeValue &cv : wanted) {
            if (cv.code == current.code)
                value = cv.value;
        }
        if (sameDeviceValue(setting, current.value, value)) {
            report.unchanged.append(current.code);
            continue;
        }
        if (session.write(current.code, value))
            report.written.append({current.code, value});
        else
            report.failures.append(session.error());
    }
}

// The address the device answers on after its reboot: a written IP address moves it.
QString addressAfterReboot(const ApplyReport &report)
{
    for (const CodeValue &cv : report.written) {
        if (cv.code == QStringLiteral("IP"))
            return cv.value;
    }
    return {};
}

void readBack(DeviceSession &session, const SettingsCatalogue &catalogue, ApplyReport &report)
{
    bool allSame = true;
    for (const CodeValue &cv : report.written) {
        const std::optional<QString> value = session.read(cv.code);
        if (!value) {
            report.failures.append(QStringLiteral("cannot read back ") + session.error());
            allSame = false;
        } else if (!sameDeviceValue(*catalogue.FindSetting(cv.code), *value, cv.value)) {
            report.failures.append(
                QStringLiteral("%1 reads back \"%2\", not \"%3\"").arg(cv.code, printable(*value), cv.value));
            allSame = false;
        }
    }
    report.readBack = allSame;
}

} // namespace

SettingsReading readSettings(DeviceSession &session, const QStringList &codes)
{
    SettingsReading reading;
    if (!session.login()) {
        reading.failures.append(session.error());
        return reading;
    }
    for (const QString &code : codes) {
        if (const std::optional<QString> value = session.read(code))
            reading.values.append({code, *value});
        else
            reading.failures.append(session.error());
    }
    return reading;
}

QString ApplyReport::outcome() const
{
    if (!ok())
        return QStringLiteral("failed");
    return written.isEmpty() ? QStringLiteral("unchanged") : QStringLiteral("written");
}

ApplyReport applySettings(DeviceSession &session, const SettingsCatalogue &catalogue, const QList<CodeValue> &wanted,
                          bool reboot)
{
    ApplyReport report;
    if (!session.login()) {
        report.failures.append(session.error());
        return report;
    }
    readCurrent(session, wanted, report);
    writeDiffering(session, catalogue, wanted, report);
    if (report.written.isEmpty())
        return report;
    if (reboot) {
        if (!session.rebootAndReconnect(addressAfterReboot(report))) {
            report.failures.append(session.error());
            return report;
        }
        report.rebooted = true;
    }
    readBack(session, catalogue, report);
    return report;
}
