/*
 * Reads every catalogue setting from one device over its session and saves the result as a JSON
 * file in a given folder. backUpDevice drives the steps: backupOf reads the device and fills a
 * SettingsFile, the session is logged out, backupFileName derives the name from the address and
 * the MAC, and writeWholeFile stores the formatted text. A stopped or failed read ends before any
 * file is touched.
 */
#include "SettingsBackup.h"

#include "ApplySettings.h"

#include <QDateTime>
#include <QDir>

std::optional<SettingsFile> backupOf(DeviceSession &session, const SettingsCatalogue &catalogue, QString &error,
                                     const QString &silentAdvice)
{
    const SettingsReading reading = readSettings(session, allCodes(catalogue), silentAdvice);
    // A reading ended by a stop holds only the codes read before it: no backup is made of part of a device.
    if (reading.stopped) {
        error = QStringLiteral("stopped after its current command; not read whole, no file written");
        return std::nullopt;
    }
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
        // value() searches file.settings, so the settings must be filled in before this fallback
        // runs.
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

BackupOutcome backUpDevice(DeviceSession &session, const SettingsCatalogue &catalogue, const QString &folder,
                           const QString &silentAdvice)
{
    BackupOutcome outcome;
    QString why;
    const std::optional<SettingsFile> file = backupOf(session, catalogue, why, silentAdvice);
    // Logging out comes before the result is looked at, so that a failed read ends the session
    // too.
    session.logout();
    if (!file) {
        outcome.error = why;
        return outcome;
    }
    const QString path = QDir(folder).filePath(backupFileName(session.ip(), file->mac));
    why = writeWholeFile(path, formatSettingsFile(*file));
    if (why.isEmpty())
        return {path, file->mac, {}};
    outcome.error = QStringLiteral("cannot write %1: %2").arg(path, why);
    return outcome;
}
