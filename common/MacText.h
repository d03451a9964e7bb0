#pragma once
// The one reader and writer of MAC address texts. A device reports and stores its MAC as six decimal
// numbers joined by "." ("2.0.0.18.0.10"); the label on a device and every other network tool write it as
// six two-digit hex numbers joined by ":" or "-" ("02:00:00:12:00:0a"). Both are read; the device's form is
// what is kept and sent, the hex form is what is shown beside it.

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace varo {

using MacBytes = std::array<quint8, 6>;

// The six bytes of a MAC given as six decimal numbers from 0 to 255 joined by "." (one to three digits
// each), or as six pairs of hex digits (any case) joined all by ":" or all by "-"; nothing for any other
// text (blanks, short hex pairs and mixed separators included).
std::optional<MacBytes> readMac(QStringView text);

// "2.0.0.18.0.10": the device's own form.
QString macDeviceText(const MacBytes &mac);

// "02:00:00:12:00:0a": the form on labels and in other tools.
QString macHexText(const MacBytes &mac);

// The device's form of a MAC given in either form; nothing when it is no MAC.
std::optional<QString> macDeviceForm(QStringView text);

// The hex form of a MAC given in either form; an empty text when it is no MAC.
QString macHexForm(QStringView text);

} // namespace varo
