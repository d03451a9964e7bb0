#pragma once
// The settings window's four tabs: "Network Settings", "Serial Settings", "Outbound Packets" and "All", each a
// grid (caption, value, and the hidden description and code) over a description box. The All grid holds every
// section under a grey title row; FillAllGrid and CopyAllToSections keep it and the section grids in step.

#include "SettingsLayout.h"

#include <QColor>
#include <QTabWidget>

#include <array>

class QPlainTextEdit;
class SettingsCatalogue;

namespace ui {
class Grid;
}

class SettingsGrids : public QTabWidget {
    Q_OBJECT
public:
    enum Column { CaptionColumn = 0, ValueColumn = 1, DescriptionColumn = 2, CodeColumn = 3, ColumnCount = 4 };

    static const QColor SectionGrey;
    static const QColor ValueWhite;

    explicit SettingsGrids(QWidget *parent = nullptr);

    // Gives every grid all its rows before anything is read: captions, descriptions and codes of the
    // catalogue, empty values on white, the All grid's title rows, each row `rowHeight` tall.
    void LayOutRows(const SettingsCatalogue &catalogue, int rowHeight);

    // Shows a value in a section grid's row and in the All grid's row of it.
    void showValue(SettingsLayout::SectionRow row, const QString &text);

    // Rebuilds the All grid from the three section grids.
    void FillAllGrid();
    // Copies the All grid's setting rows back into the section grids (title rows are not copied).
    void CopyAllToSections();

    // Puts the text into all four description boxes.
    void ShowDescription(const QString &text);

    // A grey value cell: a title row of the All grid, which has no setting behind it.
    bool isTitleRow(int grid, int row) const;

    // --- Controls: index i sits on tab i -------------------------------------------------------------
    std::array<ui::Grid *, SettingsLayout::TabCount> grd{};
    std::array<QPlainTextEdit *, SettingsLayout::TabCount> txtDescription{};

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makePage(int index);
    void applyColumnWidths(ui::Grid &grid);
    void markTitleRow(int row, const QString &title);
    static void copyRow(const ui::Grid &from, int fromRow, ui::Grid &to, int toRow);
};
