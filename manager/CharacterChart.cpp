#include "CharacterChart.h"

#include "CodePage850.h"

#include <QFontDatabase>
#include <QPainter>

namespace {

constexpr int Margin = 6;
constexpr int ColumnGap = 14;

} // namespace

CharacterChart::CharacterChart(QWidget *parent) : QWidget(parent)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(qMax(font.pointSizeF(), 10.0)); // small symbols must stay readable
    setFont(font);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QString CharacterChart::entryText(int code)
{
    return QStringLiteral("%1 ").arg(code, 3) + CodePage850::character(quint8(code));
}

int CharacterChart::columnWidth() const
{
    // Every character of the code page gets the width of the widest one, in case the font has no true
    // fixed pitch for the symbols.
    const QFontMetrics metrics(font());
    int widest = metrics.horizontalAdvance(u'W');
    for (int code = 0; code < 256; ++code)
        widest = qMax(widest, metrics.horizontalAdvance(CodePage850::character(quint8(code))));
    return metrics.horizontalAdvance(QStringLiteral("255 ")) + widest + ColumnGap;
}

int CharacterChart::rowHeight() const
{
    return QFontMetrics(font()).height() + 2;
}

QSize CharacterChart::sizeHint() const
{
    return {2 * Margin + Columns * columnWidth() - ColumnGap, 2 * Margin + Rows * rowHeight()};
}

void CharacterChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QFontMetrics metrics(font());
    const int width = columnWidth();
    const int height = rowHeight();
    const int numberWidth = metrics.horizontalAdvance(QStringLiteral("255 "));

    for (int column = 0; column < Columns; ++column) {
        const int left = Margin + column * width;
        if (column > 0) {
            painter.setPen(QColor(210, 210, 210));
            const int x = left - ColumnGap / 2;
            painter.drawLine(x, Margin, x, Margin + Rows * height);
        }
        for (int row = 0; row < Rows; ++row) {
            const int code = codeAt(column, row);
            const int top = Margin + row * height;
            painter.setPen(QColor(96, 96, 96));
            painter.drawText(QRect(left, top, numberWidth, height), Qt::AlignRight | Qt::AlignVCenter,
                             QStringLiteral("%1 ").arg(code));
            painter.setPen(Qt::black);
            painter.drawText(QRect(left + numberWidth, top, width - numberWidth - ColumnGap, height),
                             Qt::AlignLeft | Qt::AlignVCenter, QString(CodePage850::character(quint8(code))));
        }
    }
}
