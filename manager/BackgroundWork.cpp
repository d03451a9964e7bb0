#include "BackgroundWork.h"

#include <QMetaObject>
#include <QThread>

namespace BackgroundWork {

void run(QObject *owner, std::function<void()> work, std::function<void()> then)
{
    QThread *thread = QThread::create(std::move(work));
    QObject::connect(thread, &QThread::finished, owner, [thread, then = std::move(then)] {
        thread->deleteLater();
        then();
    });
    thread->start();
}

void post(QObject *owner, std::function<void()> call)
{
    QMetaObject::invokeMethod(owner, std::move(call), Qt::QueuedConnection);
}

} // namespace BackgroundWork
