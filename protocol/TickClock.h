#pragma once
// Millisecond tick counter and idle wait used by the component's waits. A seam so that tests can run
// waits in virtual time (and make the counter wrap) while the real clock sleeps in the event loop.

#include <QtGlobal>

class TickClock {
public:
    virtual ~TickClock();

    // Milliseconds since some fixed moment, as a 32-bit signed count that wraps from its largest value
    // to its smallest.
    virtual qint32 ticks() = 0;

    // Lets events through for up to maxMs milliseconds, sleeping while none are pending; returns early
    // is allowed. Never spins.
    virtual void idle(qint32 maxMs) = 0;

    // Called from an event handled during idle() when what the wait is for has happened: idle() may
    // return now instead of sleeping out its time.
    virtual void wake() = 0;
};

// Monotonic milliseconds since boot; sleeps in a nested event loop with a precise timer.
class QEventLoop;

class SystemTickClock final : public TickClock {
public:
    qint32 ticks() override;
    void idle(qint32 maxMs) override;
    void wake() override;

private:
    QEventLoop *m_idleLoop = nullptr; // the innermost idle() running
};
