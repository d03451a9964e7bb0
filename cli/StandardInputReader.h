#pragma once
// Standard input as a stream of events for an event loop: bytes as they are typed or piped in, then the end.
// On Linux a socket notifier watches descriptor 0; Windows can watch only sockets that way, so there a
// thread of its own waits in the read and hands each block to the loop. While paused nothing more is read,
// so a writer that pipes in faster than the other side takes waits in its own pipe, not in this program.

#include <QByteArray>
#include <QObject>

#include <memory>

class StandardInputReader : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype BlockBytes = 4096; // the most one bytesRead carries

    explicit StandardInputReader(QObject *parent = nullptr);
    ~StandardInputReader() override;

    void setPaused(bool paused);

signals:
    void bytesRead(const QByteArray &bytes);
    void ended();

private:
    struct Watch;
    std::shared_ptr<Watch> m_watch;
};
