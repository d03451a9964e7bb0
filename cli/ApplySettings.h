#pragma once
// Puts settings on one device: reads the current values, writes only those that differ, reboots the
// device (unless asked not to), waits for it, and reads the written values back to confirm them. Used by
// set, restore and batch alike.

#include "DeviceSession.h"
#include "SettingsCatalogue.h"
#include "SettingsFile.h"

#include <QList>
#include <QString>
#include <QStringList>

// What reading settings one after another gave.
struct SettingsReading {
    QList<CodeValue> values; // the codes that could be read, in the order asked
    QStringList failures;    // one text for each code that could not be, or for the login
    bool ok() const { return failures.isEmpty(); }
};

// Logs in and reads the codes (a read that times out is asked again, up to four times).
SettingsReading readSettings(DeviceSession &session, const QStringList &codes);

struct ApplyReport {
    QList<CodeValue> before;  // what the device held for each wanted code it could read
    QList<CodeValue> written; // written and taken by the device
    QStringList unchanged;    // codes that already held the wanted value
    QStringList failures;     // why something did not work, one text each
    bool rebooted = false;
    bool readBack = false; // every written value read back as written

    bool ok() const { return failures.isEmpty(); }
    // "written", "unchanged" or "failed", as the batch report says it.
    QString outcome() const;
};

ApplyReport applySettings(DeviceSession &session, const SettingsCatalogue &catalogue, const QList<CodeValue> &wanted,
                          bool reboot);
