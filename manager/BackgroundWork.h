#pragma once
// Work on devices that a window runs away from its own thread, so that it stays responsive for as long as
// the devices take (a run over many devices, each on a worker thread of DeviceJobs, takes minutes). The window
// hears of progress through post() and of the end through `then`, both on its own thread. A window that runs
// background work must not close before `then` has run: the work holds references into it.

#include <QObject>

#include <functional>

namespace BackgroundWork {

// Runs `work` on a thread of its own; `then` follows on `owner`'s thread once it has ended.
void run(QObject *owner, std::function<void()> work, std::function<void()> then);

// Runs `call` on `owner`'s thread at its next event pass; safe from any thread.
void post(QObject *owner, std::function<void()> call);

} // namespace BackgroundWork
