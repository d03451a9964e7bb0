#pragma once
// The stored settings of one simulated device server: the 37 setting codes and the login password "PW",
// what values each can take, and their factory values. Written from the device's point of view, apart
// from the manager's own catalogue, so that the simulator can catch the manager's mistakes.

#include <QByteArray>
#include <QList>
#include <QMap>

#include <optional>

namespace sim {

// What kind of value a setting code takes.
enum class ValueKind {
    Choice, // a choice number 0..count-1
    Number, // a decimal number within limits
    IPv4,   // four decimal numbers 0-255 joined by "."
    MAC,    // six decimal numbers 0-255 joined by "."
    Text,   // any bytes, up to a maximum length
};

struct SettingRule {
    const char *code;
    ValueKind kind;
    int minimum;         // Number: smallest value; Text: unused
    int maximum;         // Choice: number of choices - 1; Number: largest value; Text: maximum length
    const char *factory; // factory value (IP and MAC: per device, see DeviceSettings)
};

// Every code the device knows, "PW" last.
const QList<SettingRule> &settingRules();
const SettingRule *findSettingRule(const QByteArray &code);

// The value as the device stores it (numbers and addresses normalised, e.g. "010" -> "10"), or nothing
// when the device cannot take it.
std::optional<QByteArray> normalisedValue(const SettingRule &rule, const QByteArray &value);

// Plain decimal digits only, no sign or blanks (the device's parser is strict), at most `maximum`.
std::optional<int> parseDecimal(const QByteArray &text, int maximum);

// Parses "a.b.c.d" (4 parts) or "a.b.c.d.e.f" (6 parts) of decimal numbers 0..255.
std::optional<QList<int>> parseDotted(const QByteArray &text, int parts);
QByteArray joinDotted(const QList<int> &parts);

// A full set of values by code.
class DeviceSettings {
public:
    // Factory values, with the device's own IP address and MAC.
    static DeviceSettings factory(const QByteArray &ip, const QByteArray &mac);

    QByteArray value(const QByteArray &code) const { return m_values.value(code); }
    void setValue(const QByteArray &code, const QByteArray &value) { m_values.insert(code, value); }
    int number(const QByteArray &code) const { return m_values.value(code).toInt(); }

private:
    QMap<QByteArray, QByteArray> m_values;
};

} // namespace sim
