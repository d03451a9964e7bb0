#include "TickClock.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <utility>

TickClock::~TickClock() = default;

qint32 SystemTickClock::ticks()
{
    QElapsedTimer timer;
    timer.start();
    // Truncating to 32 bits and reading it signed gives the wrap-around of a 32-bit tick counter.
    return static_cast<qint32>(static_cast<quint32>(timer.msecsSinceReference()));
}

void SystemTickClock::idle(qint32 maxMs)
{
    if (maxMs <= 0)
        return;
    QEventLoop loop;
    QTimer alarm;
    alarm.setSingleShot(true);
    alarm.setTimerType(Qt::PreciseTimer);
    QObject::connect(&alarm, &QTimer::timeout, &loop, &QEventLoop::quit);
    alarm.start(maxMs);
    QEventLoop *const outer = std::exchange(m_idleLoop, &loop);
    loop.exec();
    m_idleLoop = outer;
}

void SystemTickClock::wake()
{
    if (m_idleLoop)
        m_idleLoop->quit();
}
