#pragma once
// The settings catalogue: the 37 device settings in their three sections, with captions, help texts,
// choices and editor kinds, and the conversions between the value text a device stores and the text a grid
// shows. Plain data and text, no widgets, so that the settings window and the command line share it.

#include "SettingInfo.h"

#include <QString>

#include <array>
#include <optional>
#include <span>

// The three tables of one settings window (or one command line run).
class SettingsCatalogue {
public:
    static constexpr int NetworkCount = 19;
    static constexpr int SerialCount = 10;
    static constexpr int OutboundCount = 8;

    std::array<SettingInfo, NetworkCount> NetworkSettings;
    std::array<SettingInfo, SerialCount> SerialSettings;
    std::array<SettingInfo, OutboundCount> OutboundSettings;

    // Fills every field of every row but Value (which stays empty, as do Items beyond the choices).
    void InitSettingTables();

    // A copy of the first row with exactly this code (network, then serial, then outbound); none for an
    // empty code or a code no row has.
    std::optional<SettingInfo> FindSetting(const QString &code) const;

    // Section 0 network, 1 serial, 2 outbound; an empty span for any other number.
    std::span<SettingInfo> section(int index);
    std::span<const SettingInfo> section(int index) const;
};

// What a read of one setting gave: the device's value text, or the error text that stands in its place.
struct SettingReading {
    QString text;
    bool failed = false;
};

// The text for a grid's value column, or an error when the device's number is no index of a choice list.
struct EntryTextResult {
    QString text;
    QString error; // empty when text is valid

    bool ok() const { return error.isEmpty(); }
};

// The text to show for a value the device sent. A choice number outside 0 to 100 (however large) is an
// out-of-range error; within it but beyond the listed choices it shows as an empty text.
EntryTextResult ValueToEntryText(const SettingInfo &R, const QString &T);

// As above; a failed read shows its error text itself, whatever the row's type, so that a list row never
// passes an unread setting off as its first choice.
EntryTextResult ValueToEntryText(const SettingInfo &R, const SettingReading &reading);

// The text without the blanks (U+0020 only) before and after it, as a value is sent to the device.
QString trimBlanks(const QString &text);

// The value text to send to the device for what the grid shows.
QString EntryTextToValue(const SettingInfo &R, const QString &S);

// The value to send for a row whose grid shows S, or none when S is still the text shown at load (which
// keeps the error text of a failed read from ever being written back).
std::optional<QString> ValueToWrite(const SettingInfo &R, const QString &S);
