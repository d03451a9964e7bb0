#pragma once
// The JSON files of settings that both faces read and write: a device's backup (all its settings with its MAC, names,
// firmware version and the time; never its password) and a template (any settings to put on many devices). Reading
// checks everything against the catalogue, so that a file that cannot be trusted is refused whole, with a
// message that says where, before anything is sent. A backup (marked by its "format") may carry a value
// outside the catalogue as its device stored it: what varo saved it restores, with a warning.

#include "SettingsCatalogue.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// One setting code with its device value, in catalogue order where a list is built from the catalogue.
struct CodeValue {
    QString code;
    QString value;

    friend bool operator==(const CodeValue &, const CodeValue &) = default;
};

// Every setting code in catalogue order: what a backup holds and a comparison goes through.
QStringList allCodes(const SettingsCatalogue &catalogue);
// The codes of `values`, in their order.
QStringList codesOf(const QList<CodeValue> &values);

struct SettingsFile {
    static constexpr qint64 LargestFileBytes = 1024 * 1024;
    static inline const QString Format = QStringLiteral("varo-settings");
    static constexpr int FormatVersion = 1;

    QString ip;                // where the settings were read; informative only
    QString mac;               // the device's MAC in its own form; empty when the file does not say
    QString macHex;            // "mac_hex" of the file in the device's form (an edit may make it differ)
    QString owner;             // informative
    QString device;            // informative
    QString firmware;          // informative
    QDateTime time;            // when the settings were read (UTC); invalid when the file does not say
    QList<CodeValue> settings; // checked values, in catalogue order

    // The value of a code, or an empty text and false when the file has none.
    bool has(const QString &code) const;
    QString value(const QString &code) const;
};

struct SettingsFileRead {
    SettingsFile file;
    QString error;        // empty when the file was read and every value passed the catalogue
    QStringList warnings; // a backup's values outside the catalogue, taken as the device stored them
    bool ok() const { return error.isEmpty(); }
};

// Reads and checks a backup or template file.
SettingsFileRead readSettingsFile(const QString &path, const SettingsCatalogue &catalogue);
// The same from the file's bytes (`name` is how messages call it).
SettingsFileRead parseSettingsFile(const QByteArray &bytes, const QString &name, const SettingsCatalogue &catalogue);

// The JSON text of a backup.
QByteArray formatSettingsFile(const SettingsFile &file);

// Writes a file whole (through a temporary file); an empty text when it worked, else why not.
QString writeWholeFile(const QString &path, const QByteArray &bytes);
