// Reading the leading number of typed text: a whole number that does not fit 16 bits is never read as one
// that does (however many digits it has), whatever the text, a 16-bit reading is the text's own number
// rounded, and an exponent at either end of 64 bits (or beyond) gives the number's side of a double's range.

#include "FuzzSupport.h"
#include "LeadingNumber.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The value of sign + digits when it fits -32768 to 32767, by the digits themselves (no conversion that
// could wrap).
std::optional<int> wholeNumberInt16(bool negative, const QString &digits)
{
    qsizetype first = 0;
    while (first < digits.size() && digits[first] == u'0')
        ++first;
    const QString significant = digits.mid(first);
    if (significant.size() > 5)
        return std::nullopt;
    const int magnitude = significant.isEmpty() ? 0 : significant.toInt();
    const int value = negative ? -magnitude : magnitude;
    if (value < -32768 || value > 32767)
        return std::nullopt;
    return value;
}

// The digits with a decimal point where `shape` puts it (or none), and the exponent letter it chooses.
QString mantissaOf(const QString &digits, std::uint8_t shape)
{
    QString mantissa = digits;
    if (shape & 1)
        mantissa.insert((shape >> 3) % (digits.size() + 1), u'.');
    return mantissa + QStringLiteral("eEdD")[(shape >> 1) & 3];
}

// The same digits with an exponent at the ends of 64 bits or beyond them (`choice` picks one of each side):
// a number that is not zero is out of every range above (infinite, with its sign) and 0 below, however many
// digits it has; zero stays zero.
void checkHugeExponents(bool negative, const QString &digits, std::uint8_t shape, std::uint8_t choice)
{
    static const char *const Upwards[] = {"9223372036854775807", "+9223372036854775806", "9223372036854775808",
                                          "99999999999999999999999"};
    static const char *const Downwards[] = {"-9223372036854775808", "-9223372036854775807", "-9223372036854775809",
                                            "-99999999999999999999999"};
    const bool zero = std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c == u'0'; });
    const QString number = (negative ? QStringLiteral("-") : QString()) + mantissaOf(digits, shape);

    const double above = varo::readLeadingNumber(number + QLatin1String(Upwards[choice & 3]));
    if (zero)
        FUZZ_CHECK(above == 0, "zero times any power of ten reads as 0");
    else
        FUZZ_CHECK(std::isinf(above) && std::signbit(above) == negative,
                   "an exponent at the top of 64 bits reads as infinite, with the number's sign");
    const double below = varo::readLeadingNumber(number + QLatin1String(Downwards[(choice >> 2) & 3]));
    FUZZ_CHECK(below == 0, "an exponent at the bottom of 64 bits reads as 0");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The bytes as typed text (any Unicode), and as a plain whole number made of the same bytes.
    const QString typed = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const double number = varo::readLeadingNumber(typed);
    FUZZ_CHECK(!std::isnan(number), "never not-a-number");
    if (const std::optional<qint16> small = varo::readLeadingInt16(typed))
        FUZZ_CHECK(std::fabs(number - *small) <= 0.5, "a 16-bit reading is the text's number rounded");

    if (size == 0)
        return 0;
    const bool negative = data[0] & 1;
    QString digits;
    for (std::size_t i = 1; i < size; ++i)
        digits.append(QChar(u'0' + data[i] % 10));
    if (digits.isEmpty())
        return 0;
    const QString whole = (negative ? QStringLiteral("-") : QString()) + digits;
    const std::optional<int> expected = wholeNumberInt16(negative, digits);
    const std::optional<qint16> read = varo::readLeadingInt16(whole);
    FUZZ_CHECK(read.has_value() == expected.has_value(), "a whole number fits exactly when its digits say so");
    if (read)
        FUZZ_CHECK(*read == *expected, "a whole number that fits is read as itself");
    // Text after the number does not change it.
    FUZZ_CHECK(varo::readLeadingInt16(whole + QStringLiteral("x9")) == read, "trailing text is ignored");
    checkHugeExponents(negative, digits, data[0] >> 1, data[size - 1]);
    return 0;
}
