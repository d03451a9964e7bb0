#include "WheelNeedsFocus.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

namespace ui {

namespace {

class UnfocusedWheelFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        const auto *field = qobject_cast<QWidget *>(watched);
        if (!field || field->hasFocus())
            return false;
        // Kept from the field but left unaccepted, so that the application hands it on to the parents: the
        // scroll area around the field scrolls as if the pointer were over its background.
        event->ignore();
        return true;
    }
};

void guard(QWidget *field, QObject *filter)
{
    // The wheel must not give the focus either, or the second notch would change the value after all.
    if (field->focusPolicy() == Qt::WheelFocus)
        field->setFocusPolicy(Qt::StrongFocus);
    field->installEventFilter(filter); // installing it again replaces the first installation
}

} // namespace

void wheelChangesOnlyFocusedFields(QWidget &window)
{
    static const QString filterName = QStringLiteral("unfocusedWheelFilter");
    QObject *filter = window.findChild<QObject *>(filterName, Qt::FindDirectChildrenOnly);
    if (!filter) {
        filter = new UnfocusedWheelFilter(&window);
        filter->setObjectName(filterName);
    }
    for (QComboBox *list : window.findChildren<QComboBox *>())
        guard(list, filter);
    for (QAbstractSpinBox *spin : window.findChildren<QAbstractSpinBox *>())
        guard(spin, filter);
}

} // namespace ui
