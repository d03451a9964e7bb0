/*
 * Builds one page per tab, a grid over a help box, and keeps each setting's cells in two places:
 * its section grid and that section's stretch of the All grid. SettingsLayout translates between
 * the two row numberings, and copyRow() moves whole rows. LayOutRows() comes first, as it gives
 * the grids their rows; showValue() then writes one value to both places, while FillAllGrid() and
 * CopyAllToSections() carry the rows one way or the other. The grey of a title row's value cell
 * doubles as the mark that isTitleRow() looks for.
 */
#include "SettingsGrids.h"

#include "Grid.h"
#include "SettingsCatalogue.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

const QColor SettingsGrids::SectionGrey(128, 128, 128);
const QColor SettingsGrids::ValueWhite(255, 255, 255);

namespace {

constexpr int DescriptionLines = 3;

} // namespace

SettingsGrids::SettingsGrids(QWidget *parent) : QTabWidget(parent)
{
    setObjectName(QStringLiteral("SSTab1"));
    setAccessibleName(QStringLiteral("Setting tabs"));
    // Pages are added in index order, so tab i, grd[i] and txtDescription[i] belong together.
    for (int i = 0; i < SettingsLayout::TabCount; ++i)
        addTab(makePage(i), SettingsLayout::TabCaption(i));
    setCurrentIndex(0);
}

QWidget *SettingsGrids::makePage(int index)
{
    auto *page = new QWidget(this);
    auto *grid = new ui::Grid(page);
    grid->setObjectName(QStringLiteral("grd%1").arg(index));
    grid->setColumnCount(ColumnCount);
    grid->setFixedColumns(1);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // the two columns share the width exactly
    // The grid's resize events reach eventFilter() this way, which shares the new width between
    // the columns.
    grid->installEventFilter(this);
    const QString caption = SettingsLayout::TabCaption(index);
    grid->setAccessibleName(caption);
    grid->setAccessibleDescription(
        QStringLiteral("Settings of the %1 tab: setting, value. Enter or F2 edits the value.").arg(caption));
    grd[index] = grid;

    auto *description = new QPlainTextEdit(page);
    description->setObjectName(QStringLiteral("txtDescription%1").arg(index));
    description->setReadOnly(true);
    description->setAccessibleName(QStringLiteral("Help"));
    description->setAccessibleDescription(QStringLiteral("What the current setting does"));
    description->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette look = description->palette();
    // The button colour as background sets the read-only help apart from the editable white cells.
    look.setColor(QPalette::Base, look.color(QPalette::Button));
    description->setPalette(look);
    QFont bold = description->font();
    bold.setBold(true);
    description->setFont(bold);
    // Measured after the bold font is set. With a line spacing of 16 pixels the box is 3 * 16 + 12
    // = 60 pixels high.
    description->setFixedHeight(DescriptionLines * description->fontMetrics().lineSpacing() + 12);
    txtDescription[index] = description;

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(grid, 1);
    layout->addWidget(description);
    return page;
}

// The caption column takes half the grid less a scroll bar, the value column the other half, so that the two
// fill the grid whether or not its vertical scroll bar shows.
void SettingsGrids::applyColumnWidths(ui::Grid &grid)
{
    // For a grid 404 pixels wide with a frame of 2 and a scroll bar of 16, the inner width is 400:
    // the caption gets 200 - 16 = 184 and the value 200, which leaves 16 for the bar.
    const int width = grid.width() - 2 * grid.frameWidth();
    const int scrollBar = grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &grid);
    // At least 1, because a very narrow grid would otherwise give zero or less, and zero is what
    // hides the two columns below.
    grid.setColumnWidthOrHide(CaptionColumn, qMax(1, width / 2 - scrollBar));
    grid.setColumnWidthOrHide(ValueColumn, qMax(1, width / 2));
    grid.setColumnWidthOrHide(DescriptionColumn, 0);
    grid.setColumnWidthOrHide(CodeColumn, 0);
}

bool SettingsGrids::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        // Grids not made yet are null here and match nothing, so events during construction do no
        // harm. The event still goes on to the grid after the widths are set.
        for (ui::Grid *grid : grd) {
            if (watched == grid)
                applyColumnWidths(*grid);
        }
    }
    return QTabWidget::eventFilter(watched, event);
}

void SettingsGrids::LayOutRows(const SettingsCatalogue &catalogue, int rowHeight)
{
    for (int g = 0; g < SettingsLayout::TabCount; ++g) {
        ui::Grid &grid = *grd[g];
        // The All grid has its own count, since it holds title rows besides the settings of the
        // sections.
        const int rows =
            g == SettingsLayout::AllGridIndex ? SettingsLayout::AllGridRowCount : SettingsLayout::SectionRowCount(g);
        grid.resetCells(rows, ColumnCount);
        grid.setFixedColumns(1);
        applyColumnWidths(grid);
        for (int r = 0; r < rows; ++r) {
            grid.setRowHeight(r, rowHeight);
            grid.setAlignment(r, ValueColumn, Qt::AlignLeft | Qt::AlignVCenter);
            grid.setBackColor(r, ValueColumn, ValueWhite);
        }
    }
    // A section's number is also the index of its grid. The texts go into the section grids alone
    // here.
    for (int s = 0; s < SettingsLayout::SectionCount; ++s) {
        const auto rows = catalogue.section(s);
        for (int r = 0; r < int(rows.size()); ++r) {
            const SettingInfo &setting = rows[std::size_t(r)];
            grd[s]->setText(r, CaptionColumn, setting.Caption);
            grd[s]->setText(r, DescriptionColumn, setting.Description);
            grd[s]->setText(r, CodeColumn, setting.Code);
        }
    }
    // Must come after the loop above, because it copies the captions, descriptions and codes just
    // written.
    FillAllGrid();
}

void SettingsGrids::showValue(SettingsLayout::SectionRow row, const QString &text)
{
    // A row that belongs to no section is ignored rather than used as an index into grd.
    if (row.section < 0 || row.section >= SettingsLayout::SectionCount)
        return;
    grd[row.section]->setText(row.row, ValueColumn, text);
    if (const std::optional<int> allRow = SettingsLayout::AllRowOf(row))
        grd[SettingsLayout::AllGridIndex]->setText(*allRow, ValueColumn, text);
}

void SettingsGrids::markTitleRow(int row, const QString &title)
{
    ui::Grid &all = *grd[SettingsLayout::AllGridIndex];
    // Before LayOutRows() the All grid may have no such row, and the title is then skipped.
    if (row >= all.rowCount())
        return;
    all.setText(row, CaptionColumn, title);
    all.setBackColor(row, CaptionColumn, SectionGrey);
    all.setForeColor(row, CaptionColumn, Qt::white);
    all.setBold(row, CaptionColumn, true);
    // Value, description and code are blanked so that no earlier setting's text stays behind the
    // title.
    all.setText(row, ValueColumn, QString());
    all.setBackColor(row, ValueColumn, SectionGrey);
    all.setText(row, DescriptionColumn, QString());
    all.setText(row, CodeColumn, QString());
}

// Whole rows, captions and hidden columns included; a row that either grid lacks is left alone, so a grid
// that is not laid out yet is never read as empty text nor written past its end.
void SettingsGrids::copyRow(const ui::Grid &from, int fromRow, ui::Grid &to, int toRow)
{
    if (fromRow < 0 || toRow < 0 || fromRow >= from.rowCount() || toRow >= to.rowCount())
        return;
    for (int c = 0; c < ColumnCount; ++c)
        to.setText(toRow, c, from.text(fromRow, c));
}

void SettingsGrids::FillAllGrid()
{
    ui::Grid &all = *grd[SettingsLayout::AllGridIndex];
    for (int s = 0; s < SettingsLayout::SectionCount; ++s) {
        // The optionals are read without a check, here and for AllRowOf() below, so SettingsLayout
        // must give a row for each section and each setting row within its count.
        markTitleRow(*SettingsLayout::SectionTitleRow(s), SettingsLayout::SectionTitle(s));
        for (int r = 0; r < SettingsLayout::SectionRowCount(s); ++r)
            copyRow(*grd[s], r, all, *SettingsLayout::AllRowOf({s, r}));
    }
}

void SettingsGrids::CopyAllToSections()
{
    const ui::Grid &all = *grd[SettingsLayout::AllGridIndex];
    for (int allRow = 0; allRow < all.rowCount(); ++allRow) {
        // A title row maps to no section row, so the optional is empty and the row is passed over.
        if (const std::optional<SettingsLayout::SectionRow> row = SettingsLayout::SectionRowOfAllRow(allRow))
            copyRow(all, allRow, *grd[row->section], row->row);
    }
}

void SettingsGrids::ShowDescription(const QString &text)
{
    for (QPlainTextEdit *box : txtDescription)
        box->setPlainText(text);
}

bool SettingsGrids::isTitleRow(int grid, int row) const
{
    if (grid < 0 || grid >= SettingsLayout::TabCount || row < 0 || row >= grd[grid]->rowCount())
        return false;
    // Works because LayOutRows() paints value cells white and markTitleRow() paints them grey;
    // painting an ordinary value cell in SectionGrey would make its setting count as a title.
    return grd[grid]->backColor(row, ValueColumn) == SectionGrey;
}
