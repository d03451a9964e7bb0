#include "DeviceJobs.h"

#include "ucVaro.h"

#include <QThreadPool>

void DeviceJobs::run(int deviceCount, int limit, qint32 timeoutMs, const std::function<void(ucVaro &, int)> &job,
                     const std::function<void(int)> &done)
{
    const VaroFactory makeVaro = [timeoutMs] {
        auto varo = std::make_unique<ucVaro>();
        varo->setTimeout(timeoutMs);
        return varo;
    };
    run(deviceCount, limit, makeVaro, job, done);
}

void DeviceJobs::run(int deviceCount, int limit, const VaroFactory &makeVaro,
                     const std::function<void(ucVaro &, int)> &job, const std::function<void(int)> &done)
{
    QThreadPool pool;
    pool.setMaxThreadCount(qBound(1, limit, LargestLimit));
    for (int index = 0; index < deviceCount; ++index) {
        pool.start([&job, &done, &makeVaro, index] {
            // Made on the worker thread, so that its socket is served by this thread's events.
            const std::unique_ptr<ucVaro> varo = makeVaro();
            job(*varo, index);
            done(index);
        });
    }
    pool.waitForDone();
}
