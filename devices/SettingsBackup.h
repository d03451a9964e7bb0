#pragma once
// A device's backup: all its settings read whole, with its running identity, firmware version and the time,
// saved as one file per device named IP_MAC.json. Both faces write the same files and read each other's.

#include "ApplySettings.h"
#include "DeviceSession.h"
#include "SettingsCatalogue.h"
#include "SettingsFile.h"

#include <QString>

#include <optional>

// Everything a backup holds, read from one device; none, with `error` set, when anything could not be read.
// `silentAdvice` ends the text of a device that never answered, in the face's words.
std::optional<SettingsFile> backupOf(DeviceSession &session, const SettingsCatalogue &catalogue, QString &error,
                                     const QString &silentAdvice = ApplyOptions().silentAdvice);

// "198.18.0.10_2.0.0.18.0.10.json": the address and the MAC, with anything but letters, digits and dots
// made "_", so that a device's name for itself can never choose a path.
QString backupFileName(const QString &ip, const QString &mac);

struct BackupOutcome {
    QString path;  // the file written
    QString mac;   // the device's MAC, as in the file
    QString error; // why no file was written; empty when one was
    bool ok() const { return error.isEmpty(); }
};

// Reads the device whole and writes its backup into `folder` (through a temporary file, so that an older
// complete backup is never replaced by a partial one); logs out.
BackupOutcome backUpDevice(DeviceSession &session, const SettingsCatalogue &catalogue, const QString &folder,
                           const QString &silentAdvice = ApplyOptions().silentAdvice);
