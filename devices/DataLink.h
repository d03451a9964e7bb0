#pragma once
// A data terminal's connection to one device's serial line: opens its DataChannel the way the route says,
// sends the data login (the password the device took) first when the device asks for one, and tells its
// state in words. Everything else it sends is what the user gave it.

#include "DataChannel.h"
#include "DataRoute.h"

#include <QObject>
#include <QString>

class DataLink : public QObject {
    Q_OBJECT
public:
    enum class State { Closed, Waiting, Open };

    // channel: the sockets (the real ones, or a test's); the link does not own it.
    explicit DataLink(DataChannel &channel, QObject *parent = nullptr);

    void open(const DataRoute &route, const QString &password);
    bool send(const QByteArray &bytes);
    void close();

    State state() const { return m_state; }
    QString stateText() const { return m_stateText; }
    const DataRoute &route() const { return m_route; }

signals:
    void received(const QByteArray &bytes);
    void stateChanged();

private:
    void channelOpened(const QString &text, bool waiting);
    void channelReceived(const QByteArray &bytes);
    void channelClosed(const QString &why);
    void setState(State state, const QString &text);

    DataChannel &m_channel;
    DataRoute m_route;
    QString m_password;
    State m_state = State::Closed;
    bool m_heard = false; // bytes came since the link was opened
    QString m_stateText = QStringLiteral("Closed");
};
