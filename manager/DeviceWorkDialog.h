#pragma once
// A dialog whose work on devices runs away from the window's thread (BackgroundWork). The work holds
// references into the dialog, so the dialog never goes while it runs: Esc and the close box act as the
// dialog's Cancel, and the dialog either stays until the work has ended or closes once it has (whichever the
// dialog chose). Enter starts nothing and closes nothing: only the button named for it takes Enter, and only
// when it has the focus. A dialog destroyed some other way (its owner going) stops the work after each
// device's current command and waits for it, still handling events: a worker may be waiting on the window's
// thread for "Password Required".

#include "TwoStageStop.h"

#include <QDialog>

#include <functional>

class QCloseEvent;
class QKeyEvent;
class QPushButton;
class QShowEvent;

class DeviceWorkDialog : public QDialog {
    Q_OBJECT
public:
    // What Esc and the close box do while the work runs, besides Cancel.
    enum class WhileBusy { StayOpen, CloseWhenEnded };

    bool isBusy() const { return m_busy; }
    // The dialog's Cancel while the work runs (cancelWork()); nothing otherwise.
    void Cancel();

    void reject() override;

protected:
    explicit DeviceWorkDialog(WhileBusy whileBusy, QWidget *parent = nullptr);
    // A subclass's destructor calls stopWorkAndWait() first: the work refers to the subclass's members.
    ~DeviceWorkDialog() override;

    // Runs `work` on a thread of its own, busy until it has ended; then `then` on the dialog's thread, unless
    // the dialog closes (Esc while busy with CloseWhenEnded) or is being destroyed.
    void runWork(std::function<void()> work, std::function<void()> then);
    void setBusy(bool busy);
    // Presses the stop until each device stops after its current command.
    void stopAfterCurrentCommand();
    // stopAfterCurrentCommand(), then waits for the work's end.
    void stopWorkAndWait();
    // The stop the work asks (SessionOptions::stopRequested = stop().stopRequest()).
    TwoStageStop &stop() { return m_stop; }
    // The one button Enter presses, when it has the focus; none: Enter presses nothing.
    void setEnterButton(QPushButton *button) { m_enterButton = button; }

    // What Cancel does while busy.
    virtual void cancelWork() = 0;
    // Called once, as the dialog is first shown.
    virtual void firstShown() {}
    // The controls that follow the busy state.
    virtual void busyChanged(bool /*busy*/) {}

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    const WhileBusy m_whileBusy;
    TwoStageStop m_stop;
    QPushButton *m_enterButton = nullptr;
    bool m_busy = false;
    bool m_shown = false;
    bool m_closeWhenEnded = false;
    bool m_destroying = false;
};
