/*
 * Builds a read-only table on QTableWidget, with caption columns on the left and its own record of
 * the current cell. Writes go through cell(), which makes a missing item and gives it the flags of
 * its column; reads leave missing items missing and answer with a default. Moves of the current
 * cell arrive in currentChanged, which updates m_current between its two signals, and the
 * activation keys report m_current too.
 */
#include "Grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace ui {

namespace {

// Paints cells as the grid means them: texts written with CR LF break where the device's captions break,
// and caption cells look like a header although they are not enabled (so they never become current).
class GridCellDelegate final : public QStyledItemDelegate {
public:
    explicit GridCellDelegate(const Grid *grid) : QStyledItemDelegate(const_cast<Grid *>(grid)), m_grid(grid) {}

    QString displayText(const QVariant &value, const QLocale &locale) const override
    {
        QString text = QStyledItemDelegate::displayText(value, locale);
        // CR LF has to go first: "A CR LF B" becomes one line break, while replacing single CRs
        // first would make two. Only the painted text changes; the item keeps its line ends.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
        return text;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem look(option);
        // Caption items have no flags, so the view hands them over as disabled and their text
        // would be greyed out. The button colour goes down before the base class draws the text; a
        // caption with its own background keeps that.
        if (index.column() < m_grid->fixedColumns()) {
            look.state |= QStyle::State_Enabled;
            if (!index.data(Qt::BackgroundRole).isValid())
                painter->fillRect(option.rect, option.palette.button());
        }
        QStyledItemDelegate::paint(painter, look, index);
    }

private:
    const Grid *m_grid;
};

} // namespace

Grid::Grid(QWidget *parent) : QTableWidget(parent)
{
    // A view does not own its delegate, so the grid deletes it as its parent.
    setItemDelegate(new GridCellDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // No selection colour: the windows colour the current cell themselves, and a focus frame marks it.
    setSelectionMode(QAbstractItemView::NoSelection);
    setTabKeyNavigation(false); // Tab leaves the grid, as in every other control
    setWordWrap(true);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &Grid::scrolled);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &Grid::scrolled);
    connect(this, &QTableWidget::cellDoubleClicked, this, &Grid::cellActivated);
}

// Returns null outside the table, which makes the setters do nothing there. The table owns the new
// item, and its flags are set at once because setFixedColumns only reaches items that already
// exist.
QTableWidgetItem *Grid::cell(int row, int column)
{
    QTableWidgetItem *existing = item(row, column);
    if (existing || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return existing;
    auto *made = new QTableWidgetItem;
    setItem(row, column, made);
    applyFixedLook(row, column);
    return made;
}

void Grid::applyFixedLook(int row, int column)
{
    QTableWidgetItem *existing = item(row, column);
    if (!existing)
        return;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (column < m_fixedColumns)
        flags = Qt::NoItemFlags;
    existing->setFlags(flags);
}

QString Grid::text(int row, int column) const
{
    const QTableWidgetItem *c = item(row, column);
    return c ? c->text() : QString();
}

void Grid::setText(int row, int column, const QString &text)
{
    if (QTableWidgetItem *c = cell(row, column))
        c->setText(text);
}

QColor Grid::backColor(int row, int column) const
{
    const QTableWidgetItem *c = item(row, column);
    const QBrush brush = c ? c->background() : QBrush();
    // An unset background comes back as a brush without a style whose colour reads as black, so
    // the style is tested, not the colour.
    return brush.style() == Qt::NoBrush ? QColor(Qt::white) : brush.color();
}

void Grid::setBackColor(int row, int column, const QColor &color)
{
    if (QTableWidgetItem *c = cell(row, column))
        c->setBackground(color);
}

QColor Grid::foreColor(int row, int column) const
{
    const QTableWidgetItem *c = item(row, column);
    const QBrush brush = c ? c->foreground() : QBrush();
    return brush.style() == Qt::NoBrush ? QColor(Qt::black) : brush.color();
}

void Grid::setForeColor(int row, int column, const QColor &color)
{
    if (QTableWidgetItem *c = cell(row, column))
        c->setForeground(color);
}

bool Grid::isBold(int row, int column) const
{
    const QTableWidgetItem *c = item(row, column);
    return c && c->font().bold();
}

void Grid::setBold(int row, int column, bool bold)
{
    if (QTableWidgetItem *c = cell(row, column)) {
        QFont font = c->font();
        font.setBold(bold);
        c->setFont(font);
    }
}

Qt::Alignment Grid::alignment(int row, int column) const
{
    const QTableWidgetItem *c = item(row, column);
    return c ? Qt::Alignment(c->textAlignment()) : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void Grid::setAlignment(int row, int column, Qt::Alignment alignment)
{
    if (QTableWidgetItem *c = cell(row, column))
        c->setTextAlignment(alignment);
}

void Grid::setColumnWidthOrHide(int column, int width)
{
    setColumnHidden(column, width <= 0);
    if (width > 0)
        setColumnWidth(column, width);
}

int Grid::normalRowHeight() const
{
    return verticalHeader()->defaultSectionSize();
}

void Grid::setFixedColumns(int count)
{
    // A negative count becomes 0. Existing items are all gone over because the limit can move
    // either way: from 2 down to 1, column 1 becomes enabled again.
    m_fixedColumns = qMax(0, count);
    for (int r = 0; r < rowCount(); ++r) {
        for (int c = 0; c < columnCount(); ++c)
            applyFixedLook(r, c);
    }
}

QRect Grid::cellRect(int row, int column) const
{
    const QModelIndex index = model()->index(row, column);
    if (!index.isValid() || isColumnHidden(column) || isRowHidden(row))
        return {};
    // visualRect counts from the viewport, which can start inside a frame: with the viewport at
    // (1, 1), a cell at (0, 0) in it lies at (1, 1) in the grid.
    return visualRect(index).translated(viewport()->pos());
}

void Grid::resetCells(int rows, int columns)
{
    setCurrentCell(-1, -1); // the window's cell-left handling runs while the old cells are still there
    clearContents();
    setRowCount(rows);
    setColumnCount(columns);
    // Rows that survive the change of size would otherwise keep a height given by setRowHeight.
    for (int r = 0; r < rows; ++r)
        setRowHeight(r, normalRowHeight());
}

// Going from (2, 1) to (3, 1) emits cellLeft(2, 1), stores (3, 1) and emits cellEnteredCurrent(3,
// 1). When there was no current cell before, or is none after, the matching signal is left out.
void Grid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    Q_UNUSED(previous);
    const Cell entered{current.isValid() ? current.row() : -1, current.isValid() ? current.column() : -1};
    if (entered == m_current) {
        QTableWidget::currentChanged(current, previous);
        return;
    }
    // The window reacts to leaving a cell while that cell still counts as current.
    if (m_current.isValid())
        emit cellLeft(m_current.row, m_current.column);
    m_current = entered;
    // The base class can scroll the new cell into view, so it runs before the signal: a handler
    // that asks for currentCellRect gets the position after scrolling.
    QTableWidget::currentChanged(current, previous);
    if (m_current.isValid())
        emit cellEnteredCurrent(m_current.row, m_current.column);
}

void Grid::keyPressEvent(QKeyEvent *event)
{
    const bool activates =
        event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_F2;
    // Only a window that acts on activation takes Enter from its dialog's default button.
    if (activates && m_current.isValid() && event->modifiers() == Qt::NoModifier &&
        isSignalConnected(QMetaMethod::fromSignal(&Grid::cellActivated))) {
        emit cellActivated(m_current.row, m_current.column);
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

} // namespace ui
