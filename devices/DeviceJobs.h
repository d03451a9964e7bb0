#pragma once
// Runs one job per device at the same time: each job on a worker thread of its own with its own
// component, and so its own socket and event loop, because a component runs one command at a time (its
// waits are nested event loops). At most `limit` devices are worked on at once; the others queue.

#include "ucVaro.h"

#include <QString>
#include <QStringList>

#include <functional>

class DeviceJobs {
public:
    static constexpr int DefaultLimit = 100;
    static constexpr int LargestLimit = 256;

    // job(varo, index) works on device `index` of the list through `varo`, made for it with `timeoutMs`;
    // done(index) follows on the same thread. Returns when every job has ended.
    static void run(int deviceCount, int limit, qint32 timeoutMs, const std::function<void(ucVaro &, int)> &job,
                    const std::function<void(int)> &done);
    // The same with components made by `makeVaro` (on the worker thread), as a window makes them.
    static void run(int deviceCount, int limit, const VaroFactory &makeVaro,
                    const std::function<void(ucVaro &, int)> &job, const std::function<void(int)> &done);
};
