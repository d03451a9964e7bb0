#include "WaitGuard.h"

#include <QTimer>

namespace ui {

WaitGuard::Scope::Scope(WaitGuard *guard, OnClose onClose) : m_guard(guard), m_previous(guard->m_onClose)
{
    ++m_guard->m_depth;
    // An inner scope may only make the sequence more patient, never turn a waiting one into a stoppable one.
    if (m_guard->m_depth == 1 || onClose == OnClose::Wait)
        m_guard->m_onClose = onClose;
}

WaitGuard::Scope::Scope(Scope &&other) noexcept : m_guard(other.m_guard), m_previous(other.m_previous)
{
    other.m_guard = nullptr;
}

WaitGuard::Scope::~Scope()
{
    if (m_guard)
        m_guard->release(m_previous);
}

WaitGuard::WaitGuard(QObject *parent, BusyCheck componentBusy)
    : QObject(parent), m_componentBusy(std::move(componentBusy))
{
}

bool WaitGuard::isWaiting() const
{
    return m_depth > 0 || (m_componentBusy && m_componentBusy());
}

WaitGuard::Scope WaitGuard::hold(OnClose onClose)
{
    if (m_depth == 0) {
        m_stopRequested = false;
        m_closePending = false;
    }
    return Scope(this, onClose);
}

bool WaitGuard::run(const std::function<void()> &operation)
{
    if (isWaiting())
        return false;
    operation();
    return true;
}

bool WaitGuard::mayClose()
{
    if (!isWaiting())
        return true;
    if (m_depth > 0 && m_onClose == OnClose::Stop) {
        m_stopRequested = true;
        m_closePending = true;
    }
    return false;
}

void WaitGuard::release(OnClose previous)
{
    --m_depth;
    m_onClose = previous;
    if (m_depth > 0)
        return;
    emit waitEnded();
    if (m_closePending)
        runDeferredClose();
}

// The close runs from the event loop, after the operation that held the sequence has returned, so that the
// window is never closed (or deleted) inside its own call stack.
void WaitGuard::runDeferredClose()
{
    m_closePending = false;
    QTimer::singleShot(0, this, [this] {
        if (m_closeAction && !isWaiting())
            m_closeAction();
    });
}

} // namespace ui
