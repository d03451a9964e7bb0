#include "FakeDatagramSocket.h"

#include <QMetaObject>

FakeDatagramSocket::FakeDatagramSocket(QObject *parent) : DatagramSocket(parent) {}

SendResult FakeDatagramSocket::send(const QHostAddress &host, quint16 port, const QByteArray &payload)
{
    return sendThrough(host, port, payload, -1);
}

SendResult FakeDatagramSocket::sendThrough(const QHostAddress &host, quint16 port, const QByteArray &payload,
                                           int adapterIndex)
{
    ++sendAttempts;
    if (m_refusals > 0) {
        --m_refusals;
        return m_refusal;
    }
    const SentDatagram datagram{host, port, payload, adapterIndex};
    sent.append(datagram);
    if (onSend)
        onSend(datagram);
    return SendResult::success();
}

int FakeDatagramSocket::lookUpHost(const QString &name, LookUpDone done)
{
    const int id = ++m_lastLookUp;
    if (unansweredHostNames.contains(name))
        return id;
    QList<QHostAddress> found;
    if (hostNames.contains(name))
        found.append(hostNames.value(name));
    QMetaObject::invokeMethod(
        this,
        [this, id, found, done = std::move(done)] {
            if (!abortedLookUps.contains(id))
                done(found);
        },
        Qt::QueuedConnection);
    return id;
}

void FakeDatagramSocket::abortLookUp(int id)
{
    abortedLookUps.append(id);
}

bool FakeDatagramSocket::isBroadcastAddress(const QHostAddress &address) const
{
    if (sameIPv4Host(address, QHostAddress::Broadcast))
        return true;
    for (const QString &b : subnetBroadcasts) {
        if (sameIPv4Host(address, QHostAddress(b)))
            return true;
    }
    return false;
}

void FakeDatagramSocket::queueReply(const QByteArray &payload, const QString &sender, quint16 senderPort)
{
    QMetaObject::invokeMethod(
        this, [this, payload, sender, senderPort] { deliver(payload, sender, senderPort); }, Qt::QueuedConnection);
}

void FakeDatagramSocket::deliver(const QByteArray &payload, const QString &sender, quint16 senderPort)
{
    emit datagramReceived(payload, QHostAddress(sender), senderPort);
}

void FakeDatagramSocket::refuseSends(int count, qint32 errorNumber, const QString &description)
{
    m_refusals = count;
    m_refusal = SendResult::failure(errorNumber, description);
}
