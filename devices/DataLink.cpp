#include "DataLink.h"

DataLink::DataLink(DataChannel &channel, QObject *parent) : QObject(parent), m_channel(channel)
{
    connect(&m_channel, &DataChannel::opened, this, &DataLink::channelOpened);
    connect(&m_channel, &DataChannel::received, this, &DataLink::channelReceived);
    connect(&m_channel, &DataChannel::closed, this, &DataLink::channelClosed);
    connect(&m_channel, &DataChannel::bytesWritten, this, &DataLink::bytesWritten);
}

void DataLink::open(const DataRoute &route, const QString &password)
{
    m_route = route;
    m_password = password;
    m_heard = false;
    setState(State::Waiting, QStringLiteral("Opening: %1").arg(route.description()));
    m_channel.open(route);
}

bool DataLink::send(const QByteArray &bytes)
{
    return m_state != State::Closed && m_channel.send(bytes);
}

bool DataLink::takesMore() const
{
    return m_state != State::Closed && m_channel.canSend() && m_channel.bytesToWrite() < WriteAhead;
}

void DataLink::close()
{
    m_channel.close();
    setState(State::Closed, QStringLiteral("Closed"));
}

void DataLink::channelOpened(const QString &text, bool waiting)
{
    QString shown = text;
    // The device takes no data on this connection until its password has come, followed by CR.
    if (!waiting && m_route.dataLogin) {
        m_channel.send(m_password.toLatin1() + '\r');
        shown += QStringLiteral(", data login sent");
    }
    setState(waiting ? State::Waiting : State::Open, shown);
}

void DataLink::channelReceived(const QByteArray &bytes)
{
    m_heard = true;
    if (m_state == State::Waiting)
        setState(State::Open, QStringLiteral("Receiving from %1").arg(m_route.device));
    emit received(bytes);
}

void DataLink::channelClosed(const QString &why)
{
    QString text = why;
    // A device that refuses the data login says nothing: it closes the connection before any data came.
    if (m_route.dataLogin && m_state == State::Open && !m_heard)
        text += QStringLiteral(" (it closes a connection whose data login it refused: is the password right?)");
    setState(State::Closed, text);
}

void DataLink::setState(State state, const QString &text)
{
    m_state = state;
    m_stateText = text;
    emit stateChanged();
}
