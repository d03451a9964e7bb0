#include "TickClock.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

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
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    QObject::connect(&wake, &QTimer::timeout, &loop, &QEventLoop::quit);
    wake.start(maxMs);
    loop.exec();
}
