#include "DeviceList.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QRegularExpression>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

namespace {

bool isDottedNumber(const QString &text)
{
    static const QRegularExpression dotted(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9})*$"));
    return dotted.match(text).hasMatch();
}

int compareDottedNumbers(const QString &a, const QString &b)
{
    const QStringList left = a.split(u'.');
    const QStringList right = b.split(u'.');
    const qsizetype common = std::min(left.size(), right.size());
    for (qsizetype i = 0; i < common; ++i) {
        const int l = left[i].toInt();
        const int r = right[i].toInt();
        if (l != r)
            return l < r ? -1 : 1;
    }
    return int(left.size() - right.size());
}

// Empty first, then dotted numbers in numeric order, then texts alphabetically.
int compareCells(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return int(!a.isEmpty()) - int(!b.isEmpty());
    const bool aNumber = isDottedNumber(a);
    const bool bNumber = isDottedNumber(b);
    if (aNumber && bNumber)
        return compareDottedNumbers(a, b);
    if (aNumber != bNumber)
        return aNumber ? -1 : 1;
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    return folded != 0 ? folded : QString::compare(a, b, Qt::CaseSensitive);
}

} // namespace

DeviceList::DeviceList(QWidget *parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAlternatingRowColors(true);

    QHeaderView *columns = header();
    columns->setSectionsMovable(false);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    // The last column takes what is left, so that a scroll bar coming or going never adds a horizontal one.
    columns->setStretchLastSection(true);
    columns->setSortIndicator(-1, Qt::AscendingOrder); // reply order until the user clicks a header
    setSortingEnabled(true);

    // The last column follows the list's width by itself; a change of any other is the user's.
    connect(columns, &QHeaderView::sectionResized, this, [this](int column) {
        if (!m_sizingColumns && column < columnCount() - 1)
            m_columnsSizedByUser = true;
    });
    connect(columns, &QHeaderView::sectionCountChanged, this, &DeviceList::shareWidthEqually);
}

void DeviceList::resizeEvent(QResizeEvent *event)
{
    QTreeWidget::resizeEvent(event);
    shareWidthEqually();
}

void DeviceList::shareWidthEqually()
{
    if (m_columnsSizedByUser || columnCount() == 0)
        return;
    m_sizingColumns = true;
    const int width = viewport()->width() / columnCount();
    for (int column = 0; column < columnCount() - 1; ++column)
        setColumnWidth(column, width);
    m_sizingColumns = false;
}

bool DeviceList::isCut(const QModelIndex &index) const
{
    // The item delegate keeps this margin on either side of a cell's text.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int room = visualRect(index).width() - 2 * margin;
    return fontMetrics().horizontalAdvance(index.data().toString()) > room;
}

bool DeviceList::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QTreeWidget::viewportEvent(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString tip = tipFor(index);
    if (!tip.isEmpty()) {
        QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(index));
    } else {
        QToolTip::hideText();
        event->ignore();
    }
    return true;
}

// The whole text of a cut cell, followed by the row's own tooltip where it has one.
QString DeviceList::tipFor(const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    QStringList parts;
    if (isCut(index))
        parts.append(index.data().toString());
    const QString own = index.data(Qt::ToolTipRole).toString();
    if (!own.isEmpty())
        parts.append(own);
    return parts.join(u'\n');
}

DeviceRow::DeviceRow(QTreeWidget *list, const QStringList &texts) : QTreeWidgetItem(list, texts) {}

bool DeviceRow::operator<(const QTreeWidgetItem &other) const
{
    const QTreeWidget *list = treeWidget();
    const int column = list ? list->sortColumn() : 0;
    return compareCells(text(column), other.text(column)) < 0;
}
