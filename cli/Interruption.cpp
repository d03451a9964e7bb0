#include "Interruption.h"

#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>

namespace {

// A signal handler can reach nothing but a lock-free atomic: the stop's count is the one process-wide state
// here.
TwoStageStop ctrlC;

constexpr std::chrono::milliseconds PollInterval{50};

#ifdef Q_OS_UNIX
struct sigaction previousAction {};

void countPress(int)
{
    ctrlC.press();
}

void installHandler()
{
    struct sigaction action {};
    action.sa_handler = countPress;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a password prompt waiting for a line ends at Ctrl-C instead of holding the run.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, &previousAction);
}

void restoreHandler()
{
    sigaction(SIGINT, &previousAction, nullptr);
}
#else
using Handler = void (*)(int);
Handler previousHandler = SIG_DFL;

void countPress(int)
{
    ctrlC.press();
    // Where signal() resets the handler on delivery, it is set again for the next press.
    std::signal(SIGINT, countPress);
}

void installHandler()
{
    previousHandler = std::signal(SIGINT, countPress);
}

void restoreHandler()
{
    std::signal(SIGINT, previousHandler);
}
#endif

} // namespace

Interruption::Interruption(Console &console) : m_console(console)
{
    ctrlC.reset();
    installHandler();
    m_watcher = std::jthread([this](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        while (!stop.stop_requested()) {
            wake.wait_for(lock, stop, PollInterval, [] { return false; });
            announceNewPresses();
        }
    });
}

Interruption::~Interruption()
{
    m_watcher.request_stop();
    m_watcher.join();
    announceNewPresses();
    restoreHandler();
}

TwoStageStop &Interruption::stop()
{
    return ctrlC;
}

void Interruption::announceNewPresses()
{
    const int now = presses();
    for (int press = m_announced + 1; press <= now; ++press) {
        if (press == 1)
            m_console.err(QStringLiteral("varo: Ctrl-C: finishing the devices in progress; Ctrl-C again to stop "
                                         "after the current command"));
        else if (press == 2)
            m_console.err(QStringLiteral("varo: Ctrl-C again: stopping after the current command and logging out"));
        else
            m_console.err(QStringLiteral("varo: Ctrl-C again: already stopping after the current command"));
    }
    m_announced = now;
}
