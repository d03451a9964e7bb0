#include "Ipv4Text.h"

namespace varo {

std::optional<QList<int>> readDottedNumbers(QStringView text, int count)
{
    const QList<QStringView> parts = text.split(u'.');
    if (parts.size() != count)
        return std::nullopt;
    QList<int> numbers;
    for (const QStringView part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        int number = 0;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            number = number * 10 + (c.unicode() - u'0'); // decimal whatever the first digit
        }
        if (number > 255)
            return std::nullopt;
        numbers.append(number);
    }
    return numbers;
}

std::optional<quint32> readIPv4(QStringView text)
{
    const std::optional<QList<int>> numbers = readDottedNumbers(text, 4);
    if (!numbers)
        return std::nullopt;
    quint32 address = 0;
    for (const int number : *numbers)
        address = (address << 8) | quint32(number);
    return address;
}

std::optional<QString> normalIPv4Text(QStringView text)
{
    if (const std::optional<quint32> address = readIPv4(text))
        return ipv4Text(*address);
    return std::nullopt;
}

QString ipv4Text(quint32 address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

} // namespace varo
