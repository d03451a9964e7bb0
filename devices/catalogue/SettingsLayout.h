#pragma once
// Where the catalogue's rows stand in the settings window: the four tabs, and the "All" grid, which holds a
// title row per section followed by that section's rows. Pure arithmetic, shared by the grid copies.

#include <QString>

#include <optional>

namespace SettingsLayout {

inline constexpr int SectionCount = 3; // network, serial, outbound; their grids are 0 to 2
inline constexpr int TabCount = 4;
inline constexpr int AllGridIndex = 3;
inline constexpr int AllGridRowCount = 40;

// A row of one section grid.
struct SectionRow {
    int section = 0;
    int row = 0;

    friend bool operator==(const SectionRow &, const SectionRow &) = default;
};

// "Network Settings", "Serial Settings", "Outbound Packets", "All"; empty for any other index.
QString TabCaption(int tab);

// Title of a section row of the All grid: "Network Settings", "Serial Settings",
// "Outbound Packets Settings"; empty for any other index.
QString SectionTitle(int section);

// Rows of a section grid (19, 10, 8); 0 for any other index.
int SectionRowCount(int section);

// All-grid row of a section's title (0, 20, 31), or none for any other index.
std::optional<int> SectionTitleRow(int section);

// The section row that an All-grid row shows; none for a title row or a row outside 0 to 39.
std::optional<SectionRow> SectionRowOfAllRow(int allRow);

// The All-grid row that shows a section row; none for a row that the section does not have.
std::optional<int> AllRowOf(SectionRow row);

} // namespace SettingsLayout
