#pragma once
// Two sets of settings side by side (a file and a device, or two devices), as the device means its values:
// "010" is "10". Settings that one side does not hold (a template holds only some) are not compared.

#include "SettingsCatalogue.h"
#include "SettingsFile.h"

#include <QList>
#include <QString>

struct SettingComparison {
    QString code;
    QString caption;
    QString left; // as that side holds it
    QString right;
    bool differs = false;
};

// In catalogue order: the settings that differ, or with `all` every setting both sides hold.
QList<SettingComparison> compareSettings(const SettingsCatalogue &catalogue, const QList<CodeValue> &left,
                                         const QList<CodeValue> &right, bool all = false);
