/*
 * Turns MAC address text into six bytes and back. readMac chooses a reader by the separator it
 * finds, and macDeviceForm and macHexForm pass its bytes to one of the two writers, so either
 * notation ends in one spelling. A refusal travels as an empty optional until macHexForm turns it
 * into an empty text.
 */
#include "MacText.h"

#include "Ipv4Text.h"

#include <QList>

namespace varo {

namespace {

constexpr int MacBytesCount = 6;

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Exactly two hex digits per byte: "2:0:0:12:0:a" is refused, as a short pair is more often a typing slip
// than a shorthand.
std::optional<MacBytes> readHexMac(QStringView text, QChar separator)
{
    const QList<QStringView> parts = text.split(separator);
    if (parts.size() != MacBytesCount)
        return std::nullopt;
    MacBytes mac{};
    for (int i = 0; i < MacBytesCount; ++i) {
        if (parts[i].size() != 2)
            return std::nullopt;
        const int high = hexDigit(parts[i][0]);
        const int low = hexDigit(parts[i][1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // The first digit is the high half: "1f" gives 1 * 16 + 15 = 31.
        mac[i] = quint8(high * 16 + low);
    }
    return mac;
}

std::optional<MacBytes> readDecimalMac(QStringView text)
{
    const std::optional<QList<int>> numbers = readDottedNumbers(text, MacBytesCount);
    if (!numbers)
        return std::nullopt;
    MacBytes mac{};
    for (int i = 0; i < MacBytesCount; ++i)
        mac[i] = quint8(numbers->at(i));
    return mac;
}

} // namespace

std::optional<MacBytes> readMac(QStringView text)
{
    if (text.contains(u'.'))
        return readDecimalMac(text);
    if (text.contains(u':'))
        return readHexMac(text, u':');
    // Text with no separator at all also lands here; it splits into one part and is refused by the
    // count.
    return readHexMac(text, u'-');
}

QString macDeviceText(const MacBytes &mac)
{
    QString text;
    for (const quint8 byte : mac)
        text += (text.isEmpty() ? QString() : QStringLiteral(".")) + QString::number(byte);
    return text;
}

QString macHexText(const MacBytes &mac)
{
    QString text;
    // Padding to two digits writes 10 as "0a", so readHexMac accepts what this produces.
    for (const quint8 byte : mac)
        text += (text.isEmpty() ? QString() : QStringLiteral(":")) + QStringLiteral("%1").arg(byte, 2, 16, QChar(u'0'));
    return text;
}

std::optional<QString> macDeviceForm(QStringView text)
{
    if (const std::optional<MacBytes> mac = readMac(text))
        return macDeviceText(*mac);
    return std::nullopt;
}

QString macHexForm(QStringView text)
{
    if (const std::optional<MacBytes> mac = readMac(text))
        return macHexText(*mac);
    return {};
}

} // namespace varo
