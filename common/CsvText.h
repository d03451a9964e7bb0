#pragma once
// Cells of a CSV file that a spreadsheet shows exactly as text. Every CSV the program writes goes through
// here, so that no outside text (a device's names, its reply) can become a formula in the user's spreadsheet.

#include <QString>
#include <QStringList>

namespace varo {

// One cell: quoted (quotes doubled) when it holds a comma, a quote or a line end, as RFC 4180 has it. A text
// that a spreadsheet would start a formula with (=, +, -, @ first, or after leading blanks and line ends; a
// TAB or CR first) is written as a quoted field that begins with a quote mark, which a spreadsheet reads as
// "show as text": =1+1 becomes "'=1+1".
QString csvCell(const QString &text);

// The cells of one line joined by commas, without its line end.
QString csvLine(const QStringList &cells);

} // namespace varo
