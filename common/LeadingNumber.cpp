#include "LeadingNumber.h"

#include <cmath>
#include <limits>

namespace varo {
namespace {

QString withoutBlanks(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c != u' ' && c != u'\t' && c != u'\n')
            out.append(c);
    }
    return out;
}

int digitValue(QChar c, int base)
{
    int v = -1;
    if (c >= u'0' && c <= u'9')
        v = c.unicode() - u'0';
    else if (c >= u'a' && c <= u'f')
        v = c.unicode() - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
        v = c.unicode() - u'A' + 10;
    return v >= 0 && v < base ? v : -1;
}

// "&H1F" / "&O17": digits of the base up to the first character that is not one.
double readPrefixedInteger(const QString &s, int base)
{
    double value = 0;
    for (qsizetype i = 2; i < s.size(); ++i) {
        const int d = digitValue(s[i], base);
        if (d < 0)
            break;
        value = value * base + d;
    }
    return value;
}

bool isDigit(const QString &s, qsizetype i)
{
    return i < s.size() && s[i] >= u'0' && s[i] <= u'9';
}

qsizetype skipDigits(const QString &s, qsizetype i)
{
    while (isDigit(s, i))
        ++i;
    return i;
}

// Length of the longest prefix of s that reads as a decimal number, 0 when there is none.
qsizetype decimalPrefixLength(const QString &s)
{
    qsizetype i = 0;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    const qsizetype intStart = i;
    i = skipDigits(s, i);
    bool anyDigit = i > intStart;
    if (i < s.size() && s[i] == u'.') {
        const qsizetype fracStart = i + 1;
        const qsizetype fracEnd = skipDigits(s, fracStart);
        if (anyDigit || fracEnd > fracStart) {
            anyDigit = true;
            i = fracEnd;
        }
    }
    if (!anyDigit)
        return 0;
    if (i < s.size() && QStringLiteral("eEdD").contains(s[i])) {
        qsizetype j = i + 1;
        if (j < s.size() && (s[j] == u'+' || s[j] == u'-'))
            ++j;
        if (isDigit(s, j))
            i = skipDigits(s, j);
    }
    return i;
}

// a + b, held at the ends of 64 bits where the sum lies beyond them. A magnitude only has to tell on which
// side of a double's range a number lies, and an exponent a user may type reaches both ends.
qint64 saturatingSum(qint64 a, qint64 b)
{
    constexpr qint64 Most = std::numeric_limits<qint64>::max();
    constexpr qint64 Least = std::numeric_limits<qint64>::min();
    if (b > 0 && a > Most - b)
        return Most;
    if (b < 0 && a < Least - b)
        return Least;
    return a + b;
}

// The exponent written after the E: its value, or the end of 64 bits on its side when it has too many digits to
// hold (far beyond any double either way).
qint64 exponentValue(const QString &exponent)
{
    bool ok = false;
    const qint64 value = exponent.toLongLong(&ok);
    if (ok)
        return value;
    return exponent.startsWith(u'-') ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
}

// Power of ten of the leading digit of a well-formed decimal number: 2 for "123.4", -3 for "0.00123",
// 400 for "1e400". Saturates instead of overflowing on absurd exponents.
qint64 decimalMagnitude(const QString &number)
{
    qsizetype i = (number.startsWith(u'+') || number.startsWith(u'-')) ? 1 : 0;
    qint64 magnitude = 0;
    bool significant = false;
    qint64 integerDigits = 0;
    for (; i < number.size() && number[i].isDigit(); ++i) {
        significant = significant || number[i] != u'0';
        if (significant)
            ++integerDigits;
    }
    if (significant) {
        magnitude = integerDigits - 1;
    } else if (i < number.size() && number[i] == u'.') {
        qint64 zeros = 0;
        for (++i; i < number.size() && number[i] == u'0'; ++i)
            ++zeros;
        magnitude = -zeros - 1;
    }
    const qsizetype e = number.indexOf(u'e', 0, Qt::CaseInsensitive);
    if (e >= 0)
        magnitude = saturatingSum(magnitude, exponentValue(number.mid(e + 1)));
    return magnitude;
}

double readDecimal(const QString &s)
{
    const qsizetype n = decimalPrefixLength(s);
    if (n == 0)
        return 0;
    QString number = s.left(n);
    for (qsizetype i = 0; i < number.size(); ++i) {
        if (number[i] == u'd' || number[i] == u'D')
            number[i] = u'e';
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (ok)
        return value;
    // The text is a number, so it failed for its size: too large to hold reads as infinite (out of every
    // range, never 0), too small as 0.
    if (decimalMagnitude(number) < 0)
        return 0;
    return number.startsWith(u'-') ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
}

} // namespace

double readLeadingNumber(const QString &text)
{
    const QString s = withoutBlanks(text);
    if (s.size() >= 2 && s[0] == u'&') {
        const QChar kind = s[1].toUpper();
        if (kind == u'H')
            return readPrefixedInteger(s, 16);
        if (kind == u'O')
            return readPrefixedInteger(s, 8);
        return 0;
    }
    return readDecimal(s);
}

double roundHalfEven(double value)
{
    // std::nearbyint follows the default rounding mode, which is round-to-nearest-even.
    return std::nearbyint(value);
}

std::optional<qint16> readLeadingInt16(const QString &text)
{
    const double rounded = roundHalfEven(readLeadingNumber(text));
    if (!(rounded >= std::numeric_limits<qint16>::min() && rounded <= std::numeric_limits<qint16>::max()))
        return std::nullopt;
    return static_cast<qint16>(rounded);
}

} // namespace varo
