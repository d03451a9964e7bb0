#pragma once
// One row of the settings catalogue: a device setting as the settings editor shows and edits it, and the
// kinds of in-place editor a row can have.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>

// Which in-place editor a row uses (the numbers are part of the row's data).
inline constexpr qint32 ENTRY_ITEM = 10;        // choose-only list of Items; device number n is choice n
inline constexpr qint32 ENTRY_NUMBER_ITEM = 11; // editable list with a spin button; "0" is shown as choice 0
inline constexpr qint32 ENTRY_NUMBER = 12;      // text box with a spin button
inline constexpr qint32 ENTRY_IP_ADDRESS = 13;  // dotted address field; MaxValue is the number of parts
inline constexpr qint32 ENTRY_STRING = 14;      // text box; MaxValue is the longest text (empty: no limit)
inline constexpr qint32 ENTRY_DIALOG = 15;      // text box with a "..." button that opens a side dialog

struct SettingInfo {
    static constexpr int ItemCount = 101; // Items index 0 to 100

    QString Code;                         // two-letter setting code, upper case
    QString Caption;                      // grid caption, leading blanks included
    QString Description;                  // help text under the grid
    std::array<QString, ItemCount> Items; // choices; the list ends at the first empty text
    QString Value;                        // text shown right after the read; empty until then
    qint32 EntryType = 0;                 // one of the ENTRY_ constants
    QString MaxValue;                     // spin maximum, longest text, or number of address parts
    QString MinValue;                     // spin minimum
    QString Increment;                    // spin step
    bool ReadFailed = false;              // Value is the error text that stands in place of a value

    // The listed choices: Items up to, not including, the first empty one.
    QStringList choices() const;
};
