#pragma once
// Keeps a window honest while it waits on a device: a button press that arrives during a wait does nothing,
// and the window does not close under a running wait. A window holds one guard, marks its own command
// sequences with hold(), runs its button handlers through run(), and asks mayClose() from its close paths
// (QDialog::reject covers both Esc and the close box; a plain QWidget asks from closeEvent).

#include <QObject>

#include <functional>

namespace ui {

class WaitGuard : public QObject {
    Q_OBJECT
public:
    using BusyCheck = std::function<bool()>;

    // How a held sequence reacts to a close request.
    enum class OnClose {
        Wait, // the close is refused until the sequence has ended
        Stop, // the sequence is asked to stop after its current command; the window closes once it has
    };

    // While a Scope lives the window counts as waiting. Scopes nest; the outermost one ending runs a
    // close that was deferred during it.
    class Scope {
    public:
        Scope(Scope &&other) noexcept;
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
        Scope &operator=(Scope &&) = delete;

    private:
        friend class WaitGuard;
        Scope(WaitGuard *guard, OnClose onClose);
        WaitGuard *m_guard;
        OnClose m_previous;
    };

    // componentBusy: the component's own "a command is waiting" (for example ucVaro::isBusy), so that a
    // wait that the window did not mark itself is seen too.
    explicit WaitGuard(QObject *parent = nullptr, BusyCheck componentBusy = {});

    void setComponentBusyCheck(BusyCheck componentBusy) { m_componentBusy = std::move(componentBusy); }
    // What a deferred close finally does (usually the window's own close or reject).
    void setCloseAction(std::function<void()> closeAction) { m_closeAction = std::move(closeAction); }

    // True while a held sequence runs or the component waits.
    bool isWaiting() const;

    // Marks the window as waiting until the returned scope ends.
    [[nodiscard]] Scope hold(OnClose onClose = OnClose::Wait);

    // Runs a button's operation unless something waits; returns whether it ran.
    bool run(const std::function<void()> &operation);

    // Asked by the window's close paths. True: close now. False: a wait runs; the close is refused, or, for
    // a stoppable sequence, the sequence is asked to stop and the close action runs once it has ended.
    bool mayClose();

    // A stoppable sequence checks this between its commands.
    bool stopRequested() const { return m_stopRequested; }
    // True once a close was refused and will run when the sequence ends.
    bool closePending() const { return m_closePending; }

signals:
    // The outermost held sequence has ended.
    void waitEnded();

private:
    void release(OnClose previous);
    void runDeferredClose();

    BusyCheck m_componentBusy;
    std::function<void()> m_closeAction;
    int m_depth = 0;
    OnClose m_onClose = OnClose::Wait;
    bool m_stopRequested = false;
    bool m_closePending = false;
};

} // namespace ui
