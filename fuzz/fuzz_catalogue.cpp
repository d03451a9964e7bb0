// The catalogue's value conversions for every row: a device value shows as a choice only when it is that
// choice's number (never a huge number that wraps onto one), and a shown text sent and shown again stays
// what it was.

#include "FuzzSupport.h"
#include "SettingsCatalogue.h"

#include <QRegularExpression>

#include <optional>

namespace {

const SettingsCatalogue &catalogue()
{
    static const SettingsCatalogue c = [] {
        SettingsCatalogue made;
        made.InitSettingTables();
        return made;
    }();
    return c;
}

// The choice number a whole-number text names, by its digits; none when it names no number 0 to 100.
std::optional<int> choiceNumber(const QString &text)
{
    static const QRegularExpression whole(QStringLiteral("^ *([+-]?)0*([0-9]+) *$"));
    const QRegularExpressionMatch m = whole.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QString digits = m.captured(2);
    if (digits.size() > 3)
        return std::nullopt;
    const int value = digits.toInt();
    if (m.captured(1) == QStringLiteral("-") && value != 0)
        return std::nullopt;
    return value <= 100 ? std::optional<int>(value) : std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput in(data, size);
    const int section = int(in.below(3));
    const std::span<const SettingInfo> rows = catalogue().section(section);
    const SettingInfo &row = rows[in.below(unsigned(rows.size()))];
    const QString value = QString::fromLatin1(in.rest());

    const EntryTextResult shown = ValueToEntryText(row, value);
    if (row.EntryType == ENTRY_ITEM) {
        if (const std::optional<int> n = choiceNumber(value)) {
            FUZZ_CHECK(shown.ok(), "a choice number 0 to 100 is shown");
            FUZZ_CHECK(shown.text == row.Items[std::size_t(*n)], "it is shown as its own choice");
        } else if (QRegularExpression(QStringLiteral("^ *[+-]?[0-9]+ *$")).match(value).hasMatch()) {
            FUZZ_CHECK(!shown.ok(), "any other whole number is out of range, never a choice");
        }
        if (shown.ok() && !shown.text.isEmpty()) {
            const QString sent = EntryTextToValue(row, shown.text);
            FUZZ_CHECK(ValueToEntryText(row, sent).text == shown.text, "a choice sent shows as itself again");
        }
    } else {
        FUZZ_CHECK(shown.ok(), "other rows show every value");
        const bool zeroChoice = row.EntryType == ENTRY_NUMBER_ITEM && shown.text == row.Items[0];
        FUZZ_CHECK(zeroChoice || shown.text == value, "other rows show the value unchanged");
    }
    // What the device's reading failed with is shown as it is and never sent back.
    SettingInfo loaded = row;
    loaded.Value = ValueToEntryText(row, SettingReading{value, true}).text;
    FUZZ_CHECK(loaded.Value == value, "an error text is shown as it is");
    FUZZ_CHECK(!ValueToWrite(loaded, value).has_value(), "what was shown at load is not written");
    return 0;
}
