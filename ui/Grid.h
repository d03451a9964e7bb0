#pragma once
// A table of text cells for the windows that lay out a device's values row by row: per-cell text, back and
// fore colour, bold and alignment, hidden columns, row heights, fixed (caption) columns, the current cell
// with its rectangle, and the events the windows react to (cell left, cell entered, click, double click,
// scroll). The user moves through it but never types into it; windows place their own editors over a cell.

#include <QColor>
#include <QRect>
#include <QTableWidget>

namespace ui {

class Grid : public QTableWidget {
    Q_OBJECT
public:
    struct Cell {
        int row = -1;
        int column = -1;
        bool isValid() const { return row >= 0 && column >= 0; }
        friend bool operator==(const Cell &, const Cell &) = default;
    };

    explicit Grid(QWidget *parent = nullptr);

    // Texts keep their line ends as given ("\r\n" included); a cell shows each line on its own.
    QString text(int row, int column) const;
    void setText(int row, int column, const QString &text);

    // A cell without a colour of its own reads as white on black.
    QColor backColor(int row, int column) const;
    void setBackColor(int row, int column, const QColor &color);
    QColor foreColor(int row, int column) const;
    void setForeColor(int row, int column, const QColor &color);
    bool isBold(int row, int column) const;
    void setBold(int row, int column, bool bold);
    Qt::Alignment alignment(int row, int column) const;
    void setAlignment(int row, int column, Qt::Alignment alignment);

    // A width of 0 hides the column (its cells keep their texts); any other width shows it again.
    void setColumnWidthOrHide(int column, int width);

    // Rows take this height unless setRowHeight gives one of their own.
    int normalRowHeight() const;

    // The first `count` columns hold captions: they look like a header and never become the current cell.
    int fixedColumns() const { return m_fixedColumns; }
    void setFixedColumns(int count);

    // The current cell as the window sees it: during cellLeft it is still the cell being left.
    Cell current() const { return m_current; }
    // The rectangle of a cell in this widget's coordinates, inside its grid lines, so that an editor placed
    // there covers the cell exactly (empty for a hidden or unknown cell).
    QRect cellRect(int row, int column) const;
    QRect currentCellRect() const { return cellRect(m_current.row, m_current.column); }

    // Empties every cell (texts, colours, fonts) and sets the size; the current cell becomes none.
    void resetCells(int rows, int columns);

signals:
    // The current cell is about to change away from (row, column); current() still reads it.
    void cellLeft(int row, int column);
    // (row, column) has become the current cell, by the user or by the program.
    void cellEnteredCurrent(int row, int column);
    // Double click on a cell, or Enter / F2 on the current cell: the keyboard's way to the same action.
    void cellActivated(int row, int column);
    // The visible part moved (either scroll bar).
    void scrolled();

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QTableWidgetItem *cell(int row, int column);
    void applyFixedLook(int row, int column);

    Cell m_current;
    int m_fixedColumns = 0;
};

} // namespace ui
