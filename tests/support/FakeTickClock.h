#pragma once
// A TickClock in virtual time: idle() jumps the clock forward instead of sleeping, so a 2-second wait
// takes no real time and its length can be read exactly. Actions can be scheduled at virtual moments; one
// that wakes the clock ends the idle at its moment.

#include "TickClock.h"

#include <QtGlobal>

#include <functional>
#include <map>

class FakeTickClock final : public TickClock {
public:
    explicit FakeTickClock(qint64 start = 1000) : m_now(start), m_start(start) {}

    qint32 ticks() override { return static_cast<qint32>(static_cast<quint32>(m_now)); }

    void idle(qint32 maxMs) override
    {
        ++idleCalls;
        m_woken = false;
        const qint64 until = m_now + qMax(maxMs, 0);
        while (!m_actions.empty() && m_actions.begin()->first <= until) {
            auto action = m_actions.extract(m_actions.begin());
            m_now = qMax(m_now, action.key());
            action.mapped()();
            // Woken: what else arrives at this same moment is handled too, then the idle ends there.
            if (m_woken && (m_actions.empty() || m_actions.begin()->first > m_now))
                return;
        }
        m_now = until;
    }

    void wake() override { m_woken = true; }

    // Runs `action` once the clock has passed `afterMs` from now (during an idle, like an arrival).
    void schedule(qint64 afterMs, std::function<void()> action)
    {
        m_actions.emplace(m_now + afterMs, std::move(action));
    }

    // Virtual milliseconds since construction (or since the last resetElapsed).
    qint64 elapsed() const { return m_now - m_start; }
    void resetElapsed() { m_start = m_now; }

    int idleCalls = 0;

private:
    qint64 m_now;
    qint64 m_start;
    bool m_woken = false;
    std::multimap<qint64, std::function<void()>> m_actions;
};
