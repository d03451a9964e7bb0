#pragma once
// A data terminal's connection to one device's serial line: opens its DataChannel the way the route says,
// sends the data login (the password the device took) first when the device asks for one, and tells its
// state in words. Everything else it sends is what the user gave it. A writer with much to send (a pipe) asks
// takesMore() before each block, so that what the device does not take yet never piles up here.

#include "DataChannel.h"
#include "DataRoute.h"

#include <QObject>
#include <QString>

class DataLink : public QObject {
    Q_OBJECT
public:
    enum class State { Closed, Waiting, Open };

    // Bytes sent but not yet taken by the network, beyond which takesMore() says no.
    static constexpr qint64 WriteAhead = 256 * 1024;

    // channel: the sockets (the real ones, or a test's); the link does not own it.
    explicit DataLink(DataChannel &channel, QObject *parent = nullptr);

    void open(const DataRoute &route, const QString &password);
    bool send(const QByteArray &bytes);
    void close();
    // The device can be sent to now (connected, or over UDP once its port is known) and has taken all but
    // WriteAhead bytes of what it was sent.
    bool takesMore() const;
    // Sent, but not yet taken by the network.
    qint64 bytesToWrite() const { return m_channel.bytesToWrite(); }

    State state() const { return m_state; }
    QString stateText() const { return m_stateText; }
    const DataRoute &route() const { return m_route; }

signals:
    void received(const QByteArray &bytes);
    void stateChanged();
    // The network took some of what was sent: takesMore() may hold again.
    void bytesWritten();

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
