#pragma once
// Turning what a user typed into a number, the forgiving way the windows need it: the longest leading
// number of the text counts and the rest is ignored.

#include <QString>
#include <QtGlobal>

#include <optional>

namespace varo {

// Blanks, tabs and line feeds anywhere in the text are ignored. Then the longest leading number is taken:
// an optional sign, digits, a decimal part and an exponent (E or D), or a hexadecimal (&H) or octal (&O)
// number. Gives 0 when the text does not start with a number, and an infinity when the number is too
// large for a double (so that it is out of every range).
double readLeadingNumber(const QString &text);

// Nearest whole number; a half goes to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
double roundHalfEven(double value);

// The leading number of the text as a 16-bit integer (halves to even), or nothing when it lies outside
// -32768 to 32767.
std::optional<qint16> readLeadingInt16(const QString &text);

} // namespace varo
