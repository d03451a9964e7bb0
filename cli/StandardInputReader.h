#pragma once
// Standard input as a stream of events for an event loop: bytes as they are typed or piped in, then the end.
// On Linux a socket notifier watches descriptor 0; Windows can watch only sockets that way, so there a
// thread of its own waits in the read and hands each block to the loop.

#include <QByteArray>
#include <QObject>

#include <memory>

class StandardInputReader : public QObject {
    Q_OBJECT
public:
    explicit StandardInputReader(QObject *parent = nullptr);
    ~StandardInputReader() override;

signals:
    void bytesRead(const QByteArray &bytes);
    void ended();

private:
    struct Watch;
    std::unique_ptr<Watch> m_watch;
};
