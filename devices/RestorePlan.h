#pragma once
// What restoring a settings file onto a device will do: which settings differ, which of them a clone keeps
// as the device's own, and so what is written. Both faces show this plan before anything is sent.

#include "SettingsCatalogue.h"
#include "SettingsFile.h"

#include <QList>
#include <QString>
#include <QStringList>

// What decides where a device is reached and which device it is, its name among them (two devices of one
// name cannot be told apart in a scan): kept when a backup is put on another device, unless an exact copy
// is asked for.
const QStringList &identityCodes();

// Whether the file is the device's own backup or makes a clone. The file is the device's own only when every
// MAC it carries (its "mac", its "mac_hex" and its FE) is the device's; a file without any MAC is a clone.
struct RestoreTarget {
    QString deviceMac; // the device's FE
    QString fileMac;   // a MAC of the file that is not the device's; empty when none differs
    bool clone = false;
};
RestoreTarget restoreTarget(const SettingsCatalogue &catalogue, const SettingsFile &file,
                            const QList<CodeValue> &device);

// One setting that differs between the device and the file.
struct RestoreRow {
    QString code;
    QString caption;
    QString device;    // the device's value, as the device holds it
    QString file;      // the file's value, as the device will hold it
    bool kept = false; // the device keeps its own (an identity setting of a clone)
};

struct RestorePlan {
    QList<RestoreRow> rows;   // every setting that differs, in the file's order
    QList<CodeValue> toWrite; // the rows that are not kept
};

// The plan for putting `file` on a device that holds `device`; `keepIdentity` keeps identityCodes().
RestorePlan planRestore(const SettingsCatalogue &catalogue, const SettingsFile &file, const QList<CodeValue> &device,
                        bool keepIdentity);
