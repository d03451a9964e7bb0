/*
 * Ties the dialog's lifetime to its background work through m_busy: runWork() raises it, the
 * completion callback lowers it, and reject(), closeEvent() and stopWorkAndWait() consult it
 * before letting the dialog go. The callback then takes one of three endings: nothing during
 * destruction, a close that was put off, or the caller's `then`.
 */
#include "DeviceWorkDialog.h"

#include "BackgroundWork.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>

DeviceWorkDialog::DeviceWorkDialog(WhileBusy whileBusy, QWidget *parent) : QDialog(parent), m_whileBusy(whileBusy) {}

DeviceWorkDialog::~DeviceWorkDialog()
{
    Q_ASSERT_X(!m_busy, "~DeviceWorkDialog", "the subclass's destructor must call stopWorkAndWait()");
}

void DeviceWorkDialog::Cancel()
{
    if (m_busy)
        cancelWork();
}

void DeviceWorkDialog::reject()
{
    if (!m_busy) {
        QDialog::reject();
        return;
    }
    if (m_whileBusy == WhileBusy::CloseWhenEnded)
        m_closeWhenEnded = true;
    cancelWork();
}

void DeviceWorkDialog::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    busyChanged(busy);
}

void DeviceWorkDialog::runWork(std::function<void()> work, std::function<void()> then)
{
    setBusy(true);
    BackgroundWork::run(this, std::move(work), [this, then = std::move(then)] {
        // Lowered ahead of the early returns, because stopWorkAndWait() loops until m_busy is
        // false.
        setBusy(false);
        if (m_destroying)
            return;
        if (m_closeWhenEnded) {
            m_closeWhenEnded = false;
            QDialog::reject();
            return;
        }
        then();
    });
}

void DeviceWorkDialog::stopAfterCurrentCommand()
{
    while (!m_stop.stopNow())
        m_stop.press();
}

void DeviceWorkDialog::stopWorkAndWait()
{
    if (!m_busy)
        return;
    m_destroying = true;
    stopAfterCurrentCommand();
    // Sleeps until an event arrives; the completion callback, run from this loop, is what ends it.
    while (m_busy)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void DeviceWorkDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    firstShown();
}

void DeviceWorkDialog::closeEvent(QCloseEvent *event)
{
    if (m_busy) {
        reject();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void DeviceWorkDialog::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter) {
        QDialog::keyPressEvent(event);
        return;
    }
    // Enter stops here instead of reaching QDialog, which would click the default button.
    if (m_enterButton && focusWidget() == m_enterButton)
        m_enterButton->click();
}
