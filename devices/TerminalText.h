#pragma once
// How a data terminal shows bytes and reads what the user types: hex pairs, line ends made visible, time
// stamps, hex input and the line ending appended to a sent line. Both faces show the same forms.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

enum class LineEnding { None, CR, LF, CRLF };

// The names the faces offer, in LineEnding order: "None", "CR", "LF", "CR LF".
QStringList lineEndingNames();
QByteArray lineEndingBytes(LineEnding ending);

// "53 54 0D 0A": two upper-case hex digits per byte, one blank between.
QString hexText(const QByteArray &bytes);

// The bytes as Latin-1 text; other control characters as "<XX>" in hex. With `showLineEnds`, CR and LF
// show as "<CR>" and "<LF>" (LF still breaks the line after its mark); without it they stay as they are.
QString visibleText(const QByteArray &bytes, bool showLineEnds);

// Hex typed by the user: pairs of hex digits; blanks are passed over ("53 54", "5354", "0d0a").
// None for anything else (an odd digit count, a non-hex character, nothing at all).
std::optional<QByteArray> bytesFromHex(const QString &text);

// "18:02:03.250": the time stamp of a received block.
QString timeStamp(const QTime &time);
