#pragma once
// What either face lets through to a device: a value given on the command line, in a window or in a file is
// checked against the settings catalogue and turned into the text the device stores, before anything is
// sent. Also compares two device values of one setting as the device means them ("010" is "10").

#include "Printable.h"
#include "SettingInfo.h"

#include <QString>

// A checked value: the text to send, or why the given text is refused.
struct CheckedValue {
    QString value;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// The value text to send for `given`, which may be the device's own form ("7", "192.168.1.5") or, for a
// list setting, a choice text of the catalogue ("7 - 115200bps" or "115200bps", in any letter case) or the
// number its label names ("115200", refused when it is also another choice's index), or for
// a MAC the hex form of its label ("02:00:00:12:00:0a", "02-00-00-12-00-0A"), sent as the device's
// "2.0.0.18.0.10".
CheckedValue checkValue(const SettingInfo &setting, const QString &given);

// A value read from a device and kept in its backup: as checkValue() gives it when the catalogue takes it; else
// the device's own text, with `outsideCatalogue` set, when it is one a device could have sent (one-byte
// characters without control characters, at most LongestStoredValue of them, no "/" in a name). So what varo
// saved, varo can restore and compare.
constexpr qsizetype LongestStoredValue = 64;
CheckedValue checkStoredValue(const SettingInfo &setting, const QString &stored, bool &outsideCatalogue);

// True when two value texts that a device reports or takes for this setting mean the same.
bool sameDeviceValue(const SettingInfo &setting, const QString &a, const QString &b);

// The forms a MAC is taken in, for messages.
inline const QString MacFormsText = QStringLiteral(
    "a MAC address, six numbers from 0 to 255 joined by \".\" or six hex pairs joined by \":\" or \"-\"");

// True for a setting that holds a MAC address (six numbers, not an IPv4 address).
bool isMacSetting(const SettingInfo &setting);

// The text a person reads for a device value: the choice text of a list setting, a MAC with its hex form
// beside it ("2.0.0.18.0.10 (02:00:00:12:00:0a)"), else the value itself.
QString displayText(const SettingInfo &setting, const QString &deviceValue);

// The unit of a setting's number as its help text in the catalogue gives it, where the caption does not make
// it plain ("minutes" for CT, "x 10 ms" for MD); empty for the others.
QString unitOf(const SettingInfo &setting);

// The caption without the blanks that indent it in the settings window.
QString plainCaption(const SettingInfo &setting);

// The setting code a person typed, upper case, for looking up in the catalogue.
QString normalisedCode(const QString &typed);
