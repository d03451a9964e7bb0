#include "ValueCheck.h"

#include "Ipv4Text.h"
#include "MacText.h"
#include "SettingsCatalogue.h"

#include <QRegularExpression>
#include <QStringList>

#include <optional>

namespace {

// What a choice given by a person names: one choice, or several that a number alone could mean (their whole
// texts), or nothing.
struct ChoiceMatch {
    std::optional<int> index;
    QStringList ambiguous;
};

// The rows edited through a side dialog (notification bitmask, character codes) hold one byte.
constexpr int DialogMaximum = 255;
// A number has at most this many digits before it is compared with its limits (no overflow).
constexpr int LongestNumber = 9;

std::optional<qint64> plainNumber(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,%1}$").arg(LongestNumber));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    return text.toLongLong();
}

CheckedValue refused(const SettingInfo &setting, const QString &given, const QString &expected)
{
    return {{},
            QStringLiteral("%1 (%2) does not take \"%3\": %4")
                .arg(setting.Code, plainCaption(setting), printable(given), expected)};
}

// The label of a choice: "115200bps" of "7 - 115200bps".
QString choiceLabel(const QString &choice)
{
    const qsizetype dash = choice.indexOf(QStringLiteral(" - "));
    return dash < 0 ? choice : choice.mid(dash + 3);
}

// The number a choice's label names, the one a person thinks of it by: 115200 of "7 - 115200bps", 8 of
// "1 - 8 bits", 65535 of "1 - Port 65535"; none when the label holds no number or more than one.
std::optional<qint64> choiceNumber(const QString &choice)
{
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    const QString label = choiceLabel(choice);
    QRegularExpressionMatchIterator found = digits.globalMatch(label);
    if (!found.hasNext())
        return std::nullopt;
    const QString number = found.next().captured();
    if (found.hasNext())
        return std::nullopt;
    return plainNumber(number);
}

// A number alone is a choice's index ("7") or the number its label names ("115200"). A number that is one
// choice's index and another's number could mean either: it is refused with both named, never guessed.
ChoiceMatch choiceByNumber(const QStringList &choices, qint64 n)
{
    QList<int> meant;
    if (n < choices.size())
        meant.append(int(n));
    for (int i = 0; i < choices.size(); ++i) {
        if (choiceNumber(choices[i]) == n && !meant.contains(i))
            meant.append(i);
    }
    if (meant.isEmpty())
        return {};
    if (meant.size() == 1)
        return {meant.first(), {}};
    QStringList named;
    for (const int i : std::as_const(meant))
        named.append(QStringLiteral("\"%1\"").arg(choices[i]));
    return {std::nullopt, named};
}

ChoiceMatch choiceMatch(const SettingInfo &setting, const QString &given)
{
    const QStringList choices = setting.choices();
    if (const auto n = plainNumber(given))
        return choiceByNumber(choices, *n);
    for (int i = 0; i < choices.size(); ++i) {
        if (given.compare(choices[i], Qt::CaseInsensitive) == 0 ||
            given.compare(choiceLabel(choices[i]), Qt::CaseInsensitive) == 0)
            return {i, {}};
    }
    return {};
}

QString choiceList(const SettingInfo &setting)
{
    return QStringLiteral("one of ") + setting.choices().join(QStringLiteral(", "));
}

CheckedValue checkChoice(const SettingInfo &setting, const QString &given)
{
    const ChoiceMatch match = choiceMatch(setting, given);
    if (match.index)
        return {QString::number(*match.index), {}};
    if (!match.ambiguous.isEmpty())
        return refused(setting, given,
                       QStringLiteral("the number alone could mean %1; give the whole choice text")
                           .arg(match.ambiguous.join(QStringLiteral(" or "))));
    return refused(setting, given, choiceList(setting));
}

CheckedValue checkNumber(const SettingInfo &setting, const QString &given, qint64 minimum, qint64 maximum)
{
    const auto n = plainNumber(given);
    if (!n || *n < minimum || *n > maximum)
        return refused(setting, given, QStringLiteral("a whole number from %1 to %2").arg(minimum).arg(maximum));
    return {QString::number(*n), {}};
}

CheckedValue checkNumberOrChoice(const SettingInfo &setting, const QString &given)
{
    const QStringList choices = setting.choices();
    for (int i = 0; i < choices.size(); ++i) {
        if (given.compare(choices[i], Qt::CaseInsensitive) == 0 ||
            given.compare(choiceLabel(choices[i]), Qt::CaseInsensitive) == 0)
            return {QString::number(i), {}};
    }
    return checkNumber(setting, given, setting.MinValue.toLongLong(), setting.MaxValue.toLongLong());
}

std::optional<QStringList> addressParts(const QString &text, int partCount)
{
    const std::optional<QList<int>> numbers = varo::readDottedNumbers(text, partCount);
    if (!numbers)
        return std::nullopt;
    QStringList normalised;
    for (const int n : *numbers)
        normalised.append(QString::number(n));
    return normalised;
}

// A MAC is taken as the label on the device shows it, too, and sent in the device's own form.
CheckedValue checkMac(const SettingInfo &setting, const QString &given)
{
    if (const std::optional<QString> mac = varo::macDeviceForm(given))
        return {*mac, {}};
    return refused(setting, given, MacFormsText);
}

CheckedValue checkAddress(const SettingInfo &setting, const QString &given)
{
    if (isMacSetting(setting))
        return checkMac(setting, given);
    const int partCount = setting.MaxValue.toInt();
    if (const auto parts = addressParts(given, partCount))
        return {parts->join(u'.'), {}};
    return refused(setting, given, QStringLiteral("%1 numbers from 0 to 255 joined by \".\"").arg(partCount));
}

// A name travels as one byte per character, and the device's echo reply separates its fields with "/":
// a name holding one would make the device unreadable to every scan.
CheckedValue checkText(const SettingInfo &setting, const QString &given)
{
    const int longest = setting.MaxValue.isEmpty() ? -1 : setting.MaxValue.toInt();
    if (longest >= 0 && given.size() > longest)
        return refused(setting, given, QStringLiteral("at most %1 characters").arg(longest));
    for (const QChar c : given) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.unicode() > 0xff || c == u'/')
            return refused(setting, given,
                           QStringLiteral("letters, digits and signs of one byte each, without \"/\" or control "
                                          "characters"));
    }
    return {given, {}};
}

} // namespace

CheckedValue checkValue(const SettingInfo &setting, const QString &given)
{
    const QString text = trimBlanks(given);
    switch (setting.EntryType) {
    case ENTRY_ITEM:
        return checkChoice(setting, text);
    case ENTRY_NUMBER_ITEM:
        return checkNumberOrChoice(setting, text);
    case ENTRY_NUMBER:
        return checkNumber(setting, text, setting.MinValue.toLongLong(), setting.MaxValue.toLongLong());
    case ENTRY_DIALOG:
        return checkNumber(setting, text, 0, DialogMaximum);
    case ENTRY_IP_ADDRESS:
        return checkAddress(setting, text);
    case ENTRY_STRING:
        return checkText(setting, text);
    default:
        return refused(setting, given, QStringLiteral("nothing: the catalogue has no editor for it"));
    }
}

CheckedValue checkStoredValue(const SettingInfo &setting, const QString &stored, bool &outsideCatalogue)
{
    outsideCatalogue = false;
    CheckedValue checked = checkValue(setting, stored);
    if (checked.ok())
        return checked;
    if (stored.isEmpty() || stored.size() > LongestStoredValue)
        return checked;
    for (const QChar c : stored) {
        const char16_t u = c.unicode();
        // A "/" stays refused in a name even so: it would make any device that takes it unreadable to scans.
        if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u > 0xff || (setting.EntryType == ENTRY_STRING && c == u'/'))
            return checked;
    }
    outsideCatalogue = true;
    return {stored, {}};
}

bool sameDeviceValue(const SettingInfo &setting, const QString &a, const QString &b)
{
    if (a == b)
        return true;
    if (setting.EntryType == ENTRY_STRING)
        return false;
    if (isMacSetting(setting)) {
        const std::optional<QString> left = varo::macDeviceForm(a.trimmed());
        return left && left == varo::macDeviceForm(b.trimmed());
    }
    if (setting.EntryType == ENTRY_IP_ADDRESS) {
        const int partCount = setting.MaxValue.toInt();
        const auto left = addressParts(a.trimmed(), partCount);
        const auto right = addressParts(b.trimmed(), partCount);
        return left && right && *left == *right;
    }
    const auto left = plainNumber(a.trimmed());
    const auto right = plainNumber(b.trimmed());
    return left && right && *left == *right;
}

QString displayText(const SettingInfo &setting, const QString &deviceValue)
{
    if (isMacSetting(setting)) {
        const QString hex = varo::macHexForm(deviceValue.trimmed());
        return hex.isEmpty() ? deviceValue : QStringLiteral("%1 (%2)").arg(deviceValue, hex);
    }
    const bool isList = setting.EntryType == ENTRY_ITEM || setting.EntryType == ENTRY_NUMBER_ITEM;
    if (!isList)
        return deviceValue;
    // A list row shows any text that is no number as its first choice; here the odd value stays visible.
    const EntryTextResult shown = ValueToEntryText(setting, deviceValue);
    if (!plainNumber(deviceValue) || !shown.ok() || shown.text.isEmpty())
        return deviceValue + QStringLiteral(" (no choice of the list)");
    return shown.text;
}

QString unitOf(const SettingInfo &setting)
{
    // Only where the help text names the unit: the device stores bare numbers whose scale the caption hides.
    if (setting.Code == QStringLiteral("CT"))
        return QStringLiteral("minutes");
    if (setting.Code == QStringLiteral("MD"))
        return QStringLiteral("x 10 ms");
    if (setting.Code == QStringLiteral("ML"))
        return QStringLiteral("bytes");
    return {};
}

bool isMacSetting(const SettingInfo &setting)
{
    return setting.EntryType == ENTRY_IP_ADDRESS && setting.MaxValue == QStringLiteral("6");
}

QString plainCaption(const SettingInfo &setting)
{
    return setting.Caption.trimmed();
}

QString normalisedCode(const QString &typed)
{
    return typed.trimmed().toUpper();
}
