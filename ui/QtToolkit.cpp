#include "QtToolkit.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QMessageBox>

namespace ui {

namespace {

QMessageBox::Icon boxIcon(Icon icon)
{
    switch (icon) {
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons boxButtons(Buttons buttons)
{
    return buttons == Buttons::YesNo ? QMessageBox::Yes | QMessageBox::No
                                     : QMessageBox::StandardButtons(QMessageBox::Ok);
}

QString boxTitle(const QString &title)
{
    // applicationDisplayName() falls back to applicationName() when no display name is set.
    return title.isEmpty() ? QApplication::applicationDisplayName() : title;
}

Answer answerFor(int pressed, Buttons buttons)
{
    if (buttons == Buttons::Ok)
        return Answer::Ok;
    // Esc and the close box count as No: there is no other way to leave a Yes/No question.
    return pressed == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

// A window that waits for the user must not show the hourglass over itself; the busy pointer of the
// operation that is running comes back when the window closes.
class NormalPointerWhileWaiting {
public:
    NormalPointerWhileWaiting() : m_busy(QApplication::overrideCursor() != nullptr)
    {
        if (m_busy)
            QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~NormalPointerWhileWaiting()
    {
        if (m_busy)
            QApplication::restoreOverrideCursor();
    }
    NormalPointerWhileWaiting(const NormalPointerWhileWaiting &) = delete;
    NormalPointerWhileWaiting &operator=(const NormalPointerWhileWaiting &) = delete;

private:
    bool m_busy;
};

} // namespace

Answer QtToolkit::message(const MessageRequest &request)
{
    QMessageBox box(boxIcon(request.icon), boxTitle(request.title), request.text, boxButtons(request.buttons),
                    QApplication::activeWindow());
    const NormalPointerWhileWaiting normalPointer;
    return answerFor(box.exec(), request.buttons);
}

int QtToolkit::showModal(QDialog &dialog)
{
    const NormalPointerWhileWaiting normalPointer;
    return dialog.exec();
}

void QtToolkit::pushBusyPointer()
{
    // Qt keeps a stack of override cursors, so nested busy scopes balance by themselves.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtToolkit::popBusyPointer()
{
    QApplication::restoreOverrideCursor();
}

} // namespace ui
