#pragma once
// A data terminal's sockets for tests: records the route it was opened with and every block sent, and
// lets the test open it, deliver bytes and close it at chosen moments.

#include "DataChannel.h"

#include <QList>

class FakeDataChannel final : public DataChannel {
public:
    void open(const DataRoute &route) override
    {
        opens.append(route);
        isOpen = route.kind != DataRouteKind::None;
        if (!isOpen)
            emit closed(route.why);
    }
    bool send(const QByteArray &bytes) override
    {
        if (!isOpen)
            return false;
        sent.append(bytes);
        return true;
    }
    void close() override { isOpen = false; }
    bool canSend() const override { return isOpen; }
    qint64 bytesToWrite() const override { return 0; }

    // What the real channel reports once its socket is ready (waiting: nothing heard yet).
    void becomeOpen(bool waiting = false) { emit opened(QStringLiteral("Connected (fake)"), waiting); }
    void deliver(const QByteArray &bytes) { emit received(bytes); }
    void dropConnection(const QString &why)
    {
        isOpen = false;
        emit closed(why);
    }

    QList<DataRoute> opens;
    QList<QByteArray> sent;
    bool isOpen = false;
};
