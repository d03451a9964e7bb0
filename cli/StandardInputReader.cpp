#include "StandardInputReader.h"

#include <QMetaObject>
#include <QPointer>

#ifdef Q_OS_WIN
#include <io.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#else
#include <QSocketNotifier>

#include <unistd.h>
#endif

#ifdef Q_OS_WIN

// Shared with the reading thread, which may outlive the reader: a read that waits for a key cannot be cut short.
struct StandardInputReader::Watch {
    std::mutex mutex;
    std::condition_variable wake;
    bool paused = false;
    bool handedOver = false; // a block is on its way to the loop: the next read waits until it has been taken
    bool gone = false;

    // The thread waits here between two reads.
    bool waitForTurn()
    {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return gone || (!paused && !handedOver); });
        handedOver = !gone;
        return !gone;
    }
    void update(const std::function<void(Watch &)> &change)
    {
        {
            const std::lock_guard lock(mutex);
            change(*this);
        }
        wake.notify_one();
    }
};

StandardInputReader::StandardInputReader(QObject *parent) : QObject(parent), m_watch(std::make_shared<Watch>())
{
    // Each block reaches the loop through a queued call, and none once this object is gone.
    QPointer<StandardInputReader> self(this);
    std::thread([self, watch = m_watch] {
        char buffer[BlockBytes];
        while (watch->waitForTurn()) {
            const int count = _read(0, buffer, int(sizeof buffer));
            if (count <= 0) {
                QMetaObject::invokeMethod(
                    self,
                    [self] {
                        if (self)
                            emit self->ended();
                    },
                    Qt::QueuedConnection);
                return;
            }
            const QByteArray bytes(buffer, count);
            QMetaObject::invokeMethod(
                self,
                [self, watch, bytes] {
                    watch->update([](Watch &w) { w.handedOver = false; });
                    if (self)
                        emit self->bytesRead(bytes);
                },
                Qt::QueuedConnection);
        }
    }).detach();
}

StandardInputReader::~StandardInputReader()
{
    m_watch->update([](Watch &w) { w.gone = true; });
}

void StandardInputReader::setPaused(bool paused)
{
    m_watch->update([paused](Watch &w) { w.paused = paused; });
}

#else

struct StandardInputReader::Watch {
    QSocketNotifier notifier{STDIN_FILENO, QSocketNotifier::Read};
    bool paused = false;
    bool ended = false;
};

StandardInputReader::StandardInputReader(QObject *parent) : QObject(parent), m_watch(std::make_shared<Watch>())
{
    connect(&m_watch->notifier, &QSocketNotifier::activated, this, [this] {
        char buffer[BlockBytes];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            m_watch->ended = true;
            m_watch->notifier.setEnabled(false);
            emit ended();
            return;
        }
        emit bytesRead(QByteArray(buffer, qsizetype(count)));
    });
}

StandardInputReader::~StandardInputReader() = default;

void StandardInputReader::setPaused(bool paused)
{
    m_watch->paused = paused;
    m_watch->notifier.setEnabled(!paused && !m_watch->ended);
}

#endif
