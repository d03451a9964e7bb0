#pragma once
// Puts settings on one device: reads the current values, writes only those that differ, reboots the
// device (unless asked not to), waits for it, and reads the written values back to confirm them. Used by
// varo's set, restore and batch and by the device manager's restore and configure alike. The session's
// stopRequested (a second Ctrl-C, or a second Cancel) ends the sequence after its current command.

#include "DeviceSession.h"
#include "SettingsCatalogue.h"
#include "SettingsFile.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// How applySettings goes about it.
struct ApplyOptions {
    bool reboot = true; // false: write and read back, the device takes the values at its next start
    // Write an IP address at which another device already answers (--force). Without it a new IP address is
    // first asked for an echo, up to TakenAddressTries times.
    bool allowTakenAddress = false;
    static constexpr int TakenAddressTries = 2;
    // How the face's reports name what stopped a sequence and what to do about a device that never answered.
    QString stopCause = QStringLiteral("Ctrl-C");
    QString silentAdvice = QStringLiteral("check the address or raise --timeout");
};

// "did not answer (4 tries, 2 s each); ADVICE"
QString silentDeviceText(int tries, qint32 timeoutMs, const QString &advice);

// What reading settings one after another gave.
struct SettingsReading {
    QList<CodeValue> values;           // the codes that could be read, in the order asked
    QHash<QString, QString> failureOf; // why a code could not be read
    QStringList failures;              // one text for each code that could not be, for the login, or for the stop
    bool deviceGone = false;           // a code used up its tries unanswered: the rest were not asked
    bool stopped = false;              // the session's stop request ended the reading: the rest were not asked
    bool ok() const { return failures.isEmpty(); }
};

// Logs in and reads the codes (a read that times out is asked again, up to four times; a code whose tries all
// time out ends the reading: the device is taken as gone). Answers that the device put in doubt by sending more
// than it was asked for are read again before the reading ends, so every value is the device's.
SettingsReading readSettings(DeviceSession &session, const QStringList &codes,
                             const QString &silentAdvice = ApplyOptions().silentAdvice);

struct ApplyReport {
    QList<CodeValue> before;        // what the device held for each wanted code it could read
    QList<CodeValue> written;       // written and taken by the device
    QList<CodeValue> readBackOther; // written, yet the device reads back this other value
    QStringList unchanged;          // codes that already held the wanted value
    QStringList failures;           // why something did not work, one text each
    bool rebooted = false;
    bool readBack = false;   // every written value read back as written
    bool deviceGone = false; // a read used up its tries unanswered: nothing more was sent
    bool rebootSent = false;
    bool stopped = false; // the session's stop request (a second Ctrl-C) ended it after its current command

    bool ok() const { return failures.isEmpty(); }
    // "written", "unchanged", "stopped" or "failed", as the batch report says it.
    QString outcome() const;
    // Values that were written when a stop came before the reboot that would have put them to work.
    bool writtenNotRebooted() const { return stopped && !written.isEmpty() && !rebootSent; }
};

ApplyReport applySettings(DeviceSession &session, const SettingsCatalogue &catalogue, const QList<CodeValue> &wanted,
                          const ApplyOptions &options);
