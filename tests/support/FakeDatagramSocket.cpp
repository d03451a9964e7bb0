#include "FakeDatagramSocket.h"

#include <QMetaObject>

FakeDatagramSocket::FakeDatagramSocket(QObject *parent) : DatagramSocket(parent) {}

SendResult FakeDatagramSocket::send(const QHostAddress &host, quint16 port, const QByteArray &payload)
{
    ++sendAttempts;
    if (m_refusals > 0) {
        --m_refusals;
        return m_refusal;
    }
    const SentDatagram datagram{host, port, payload};
    sent.append(datagram);
    if (onSend)
        onSend(datagram);
    return SendResult::success();
}

QList<QHostAddress> FakeDatagramSocket::resolve(const QString &host)
{
    QHostAddress literal;
    if (literal.setAddress(host) && literal.protocol() == QAbstractSocket::IPv4Protocol)
        return {literal};
    if (hostNames.contains(host))
        return {hostNames.value(host)};
    return {};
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
