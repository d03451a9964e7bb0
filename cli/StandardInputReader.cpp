#include "StandardInputReader.h"

#include <QMetaObject>
#include <QPointer>

#ifdef Q_OS_WIN
#include <io.h>

#include <thread>
#else
#include <QSocketNotifier>

#include <unistd.h>
#endif

#ifdef Q_OS_WIN

struct StandardInputReader::Watch {};

StandardInputReader::StandardInputReader(QObject *parent) : QObject(parent), m_watch(std::make_unique<Watch>())
{
    // Detached: a read that waits for a key cannot be cut short, and the program may end while it waits.
    // Each block reaches the loop through a queued call, and none once this object is gone.
    QPointer<StandardInputReader> self(this);
    std::thread([self] {
        char buffer[4096];
        for (;;) {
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
                [self, bytes] {
                    if (self)
                        emit self->bytesRead(bytes);
                },
                Qt::QueuedConnection);
        }
    }).detach();
}

#else

struct StandardInputReader::Watch {
    QSocketNotifier notifier{STDIN_FILENO, QSocketNotifier::Read};
};

StandardInputReader::StandardInputReader(QObject *parent) : QObject(parent), m_watch(std::make_unique<Watch>())
{
    connect(&m_watch->notifier, &QSocketNotifier::activated, this, [this] {
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            m_watch->notifier.setEnabled(false);
            emit ended();
            return;
        }
        emit bytesRead(QByteArray(buffer, qsizetype(count)));
    });
}

#endif

StandardInputReader::~StandardInputReader() = default;
