/*
 * Holds the table of device settings and the checks that values must pass. Each rule gives a code,
 * a kind, a lowest and highest value and a factory value; for text the maximum is a length in
 * bytes, and for dotted addresses the limits are not used. normalisedValue() applies a rule
 * through parseDecimal(), parseDotted() and joinDotted(), and factory() fills a complete set of
 * settings from the same table.
 */
#include "DeviceSettings.h"

#include <algorithm>

namespace sim {

namespace {

// Choice settings give the highest choice number in `maximum`.
const QList<SettingRule> Rules = {
    // Network
    {"ON", ValueKind::Text, 0, 8, ""},
    {"DN", ValueKind::Text, 0, 8, ""},
    {"FE", ValueKind::MAC, 0, 0, ""},
    {"DH", ValueKind::Choice, 0, 1, "0"},
    {"IP", ValueKind::IPv4, 0, 0, ""},
    {"PN", ValueKind::Number, 0, 65535, "1001"},
    {"TP", ValueKind::Choice, 0, 1, "1"},
    {"BU", ValueKind::Choice, 0, 1, "0"},
    {"IB", ValueKind::Choice, 0, 1, "0"},
    {"DL", ValueKind::Choice, 0, 1, "0"},
    {"CT", ValueKind::Number, 0, 255, "5"},
    {"RM", ValueKind::Choice, 0, 2, "0"},
    {"CM", ValueKind::Choice, 0, 3, "0"},
    {"TL", ValueKind::Choice, 0, 1, "0"},
    {"DI", ValueKind::IPv4, 0, 0, "0.0.0.0"},
    {"DP", ValueKind::Number, 0, 65535, "1001"},
    {"GI", ValueKind::IPv4, 0, 0, "0.0.0.0"},
    {"NM", ValueKind::IPv4, 0, 0, "255.255.255.0"},
    {"ND", ValueKind::Choice, 0, 1, "0"},
    // Serial
    {"SI", ValueKind::Choice, 0, 2, "0"},
    {"FC", ValueKind::Choice, 0, 1, "0"},
    {"DT", ValueKind::Choice, 0, 1, "0"},
    {"BR", ValueKind::Choice, 0, 11, "3"},
    {"PR", ValueKind::Choice, 0, 4, "0"},
    {"BB", ValueKind::Choice, 0, 1, "1"},
    {"SE", ValueKind::Choice, 0, 2, "0"},
    {"RC", ValueKind::Choice, 0, 1, "0"},
    {"OP", ValueKind::Choice, 0, 1, "0"},
    {"NB", ValueKind::Number, 0, 255, "0"},
    // Outbound packets
    {"ML", ValueKind::Number, 0, 255, "255"},
    {"MD", ValueKind::Number, 0, 255, "1"},
    {"SA", ValueKind::Choice, 0, 1, "1"},
    {"F1", ValueKind::Choice, 0, 1, "0"},
    {"S1", ValueKind::Number, 0, 255, "0"},
    {"U1", ValueKind::Choice, 0, 1, "0"},
    {"E1", ValueKind::Number, 0, 255, "0"},
    {"P1", ValueKind::Number, 0, 15, "0"},
    // Login password: not in the manager's catalogue, written by its own button.
    {"PW", ValueKind::Text, 0, 6, ""},
};

} // namespace

const QList<SettingRule> &settingRules()
{
    return Rules;
}

// The match is exact, and an unknown code gives null. The pointer refers into the constant table,
// so callers must not delete it.
const SettingRule *findSettingRule(const QByteArray &code)
{
    const auto it =
        std::find_if(Rules.cbegin(), Rules.cend(), [&code](const SettingRule &r) { return code == r.code; });
    return it == Rules.cend() ? nullptr : &*it;
}

// Accepts plain digits only: no sign, space or empty text. Leading zeros are allowed, so "007"
// gives 7.
std::optional<int> parseDecimal(const QByteArray &text, int maximum)
{
    // Nine digits make at most 999999999, which fits an int, so toInt() below cannot overflow.
    if (text.isEmpty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int value = text.toInt();
    if (value > maximum)
        return std::nullopt;
    return value;
}

// Needs exactly `parts` pieces, each from 0 to 255. "10.0.0" fails for four parts, and "10..0.1"
// fails because its empty piece is no number.
std::optional<QList<int>> parseDotted(const QByteArray &text, int parts)
{
    const QList<QByteArray> pieces = text.split('.');
    if (pieces.size() != parts)
        return std::nullopt;
    QList<int> numbers;
    for (const QByteArray &piece : pieces) {
        const auto n = parseDecimal(piece, 255);
        if (!n)
            return std::nullopt;
        numbers.append(*n);
    }
    return numbers;
}

QByteArray joinDotted(const QList<int> &parts)
{
    QByteArray text;
    for (int part : parts) {
        // A number is never empty text, so the text is empty only before the first part and no dot
        // leads.
        if (!text.isEmpty())
            text += '.';
        text += QByteArray::number(part);
    }
    return text;
}

// Returns the one spelling in which a valid value is kept, or nothing if the rule refuses it. For
// PN, "0080" becomes "80" and "70000" is refused, being above 65535.
std::optional<QByteArray> normalisedValue(const SettingRule &rule, const QByteArray &value)
{
    switch (rule.kind) {
    case ValueKind::Choice:
    case ValueKind::Number: {
        const auto n = parseDecimal(value, rule.maximum);
        if (!n || *n < rule.minimum)
            return std::nullopt;
        return QByteArray::number(*n);
    }
    case ValueKind::IPv4:
    case ValueKind::MAC: {
        const auto parts = parseDotted(value, rule.kind == ValueKind::IPv4 ? 4 : 6);
        if (!parts)
            return std::nullopt;
        return joinDotted(*parts);
    }
    case ValueKind::Text:
        // Text is kept unchanged; only its length is checked, and empty text passes.
        if (value.size() > rule.maximum)
            return std::nullopt;
        return value;
    }
    // Each case above returns, so this is reached only by a kind that has no case.
    return std::nullopt;
}

DeviceSettings DeviceSettings::factory(const QByteArray &ip, const QByteArray &mac)
{
    DeviceSettings settings;
    for (const SettingRule &rule : Rules)
        settings.setValue(rule.code, rule.factory);
    // These two differ from device to device and are empty in the table. They must be set after
    // the loop, which would otherwise overwrite them.
    settings.setValue("IP", ip);
    settings.setValue("FE", mac);
    return settings;
}

} // namespace sim
