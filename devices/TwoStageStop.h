#pragma once
// The stop of a run that writes to devices, asked in two stages so that no device is left half done
// without a word: the first request starts no new device and lets those in progress finish their whole
// sequence; the second stops each after its current command (then it is logged out). Ctrl-C asks it on the
// command line, Cancel in a window. The count is a lock-free atomic, so a signal handler may press it and
// worker threads may poll it.

#include <atomic>
#include <functional>

class TwoStageStop {
public:
    void press() { m_presses.fetch_add(1, std::memory_order_relaxed); }
    void reset() { m_presses.store(0, std::memory_order_relaxed); }

    // The number of requests so far.
    int presses() const { return m_presses.load(std::memory_order_relaxed); }
    // Whether a stop was asked at all: then no new device is started.
    bool interrupted() const { return presses() >= 1; }
    // Whether it was asked twice: then every device stops after its current command.
    bool stopNow() const { return presses() >= 2; }
    // The test a device session asks after each command (SessionOptions::stopRequested). The stop must
    // outlive the sessions that ask it.
    std::function<bool()> stopRequest() const
    {
        return [this] { return stopNow(); };
    }

private:
    std::atomic<int> m_presses{0};
    static_assert(std::atomic<int>::is_always_lock_free);
};
