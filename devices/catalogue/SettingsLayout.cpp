#include "SettingsLayout.h"

#include <array>

namespace SettingsLayout {
namespace {

constexpr std::array<int, SectionCount> RowCounts = {19, 10, 8};
constexpr std::array<int, SectionCount> TitleRows = {0, 20, 31};

bool isSection(int section)
{
    return section >= 0 && section < SectionCount;
}

} // namespace

QString TabCaption(int tab)
{
    static const char *const Captions[TabCount] = {"Network Settings", "Serial Settings", "Outbound Packets", "All"};
    return tab >= 0 && tab < TabCount ? QString::fromLatin1(Captions[tab]) : QString();
}

QString SectionTitle(int section)
{
    static const char *const Titles[SectionCount] = {"Network Settings", "Serial Settings",
                                                     "Outbound Packets Settings"};
    return isSection(section) ? QString::fromLatin1(Titles[section]) : QString();
}

int SectionRowCount(int section)
{
    return isSection(section) ? RowCounts[section] : 0;
}

std::optional<int> SectionTitleRow(int section)
{
    if (!isSection(section))
        return std::nullopt;
    return TitleRows[section];
}

std::optional<SectionRow> SectionRowOfAllRow(int allRow)
{
    for (int s = 0; s < SectionCount; ++s) {
        const int row = allRow - TitleRows[s] - 1;
        if (row >= 0 && row < RowCounts[s])
            return SectionRow{s, row};
    }
    return std::nullopt;
}

std::optional<int> AllRowOf(SectionRow row)
{
    if (!isSection(row.section) || row.row < 0 || row.row >= RowCounts[row.section])
        return std::nullopt;
    return TitleRows[row.section] + 1 + row.row;
}

} // namespace SettingsLayout
