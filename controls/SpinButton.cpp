/*
 * Steps a number that lives in another widget's text box. Arrow clicks and the Up and Down keys,
 * which eventFilter catches from the attached box, end in stepBy, which reads the text afresh,
 * moves the number and writes it back. No copy of the number is kept here, so a new range or step
 * shows only at the next step.
 */
#include "SpinButton.h"

#include "LeadingNumber.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QToolButton *makeArrow(Qt::ArrowType arrow, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::NoFocus); // the box keeps the focus; its Up and Down keys step
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    button->setFixedWidth(18);
    return button;
}

} // namespace

SpinButton::SpinButton(QWidget *parent) : QWidget(parent)
{
    m_up = makeArrow(Qt::UpArrow, this);
    m_down = makeArrow(Qt::DownArrow, this);
    connect(m_up, &QToolButton::clicked, this, &SpinButton::stepUp);
    connect(m_down, &QToolButton::clicked, this, &SpinButton::stepDown);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_up);
    layout->addWidget(m_down);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

void SpinButton::attach(QLineEdit *box)
{
    if (m_box)
        m_box->removeEventFilter(this);
    m_box = box;
    if (m_box)
        m_box->installEventFilter(this);
}

void SpinButton::setRange(qint32 minimum, qint32 maximum)
{
    m_minimum = minimum;
    // std::clamp needs ordered limits, so setRange(5, 2) becomes 5 to 5.
    m_maximum = std::max(minimum, maximum);
}

void SpinButton::stepUp()
{
    stepBy(m_step);
}

void SpinButton::stepDown()
{
    // Widened before negating, since the lowest qint32 has no positive counterpart in 32 bits.
    stepBy(-qint64(m_step));
}

void SpinButton::stepBy(qint64 delta)
{
    if (!m_box)
        return;
    const double number = varo::roundHalfEven(varo::readLeadingNumber(m_box->text()));
    // Clamping as a double first keeps a huge number in the box from overflowing the integer.
    const auto start = qint64(std::clamp(number, double(m_minimum), double(m_maximum)));
    // Within 0 to 100, a box holding "250" starts from 100: a step of 1 down gives 99, up stays at
    // 100.
    const qint64 next = std::clamp(start + delta, qint64(m_minimum), qint64(m_maximum));
    m_box->setText(QString::number(next));
}

bool SpinButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box && event->type() == QEvent::KeyPress && !isHidden() && isEnabled()) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            key == Qt::Key_Up ? stepUp() : stepDown();
            // Consumes the key, so the box does not act on it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
