#include "DeviceJobs.h"

#include "ucVaro.h"

#include <QThreadPool>

void DeviceJobs::run(int deviceCount, int limit, qint32 timeoutMs, const std::function<void(ucVaro &, int)> &job,
                     const std::function<void(int)> &done)
{
    QThreadPool pool;
    pool.setMaxThreadCount(qBound(1, limit, LargestLimit));
    for (int index = 0; index < deviceCount; ++index) {
        pool.start([&job, &done, timeoutMs, index] {
            // Made on the worker thread, so that its socket is served by this thread's events.
            ucVaro varo;
            varo.setTimeout(timeoutMs);
            job(varo, index);
            done(index);
        });
    }
    pool.waitForDone();
}
