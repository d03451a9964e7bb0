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
    if (m_currentPort == 0) {
        SendResult failure;
        openNewPort(failure);
    }
    const SentDatagram datagram{host, port, payload, adapterIndex, m_currentPort};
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

quint16 FakeDatagramSocket::openNewPort(SendResult &)
{
    m_currentPort = m_nextPort++;
    openPorts.insert(m_currentPort);
    return m_currentPort;
}

void FakeDatagramSocket::closePort(quint16 localPort)
{
    openPorts.remove(localPort);
    if (localPort == m_currentPort)
        m_currentPort = 0;
}

quint16 FakeDatagramSocket::answerPort(const QString &sender) const
{
    const QHostAddress from(sender);
    for (auto d = sent.crbegin(); d != sent.crend(); ++d) {
        if (sameIPv4Host(d->host, from) || isBroadcastAddress(d->host))
            return d->localPort;
    }
    return m_currentPort;
}

void FakeDatagramSocket::queueReply(const QByteArray &payload, const QString &sender, quint16 senderPort,
                                    quint16 localPort)
{
    QMetaObject::invokeMethod(
        this, [this, payload, sender, senderPort, localPort] { deliver(payload, sender, senderPort, localPort); },
        Qt::QueuedConnection);
}

void FakeDatagramSocket::deliver(const QByteArray &payload, const QString &sender, quint16 senderPort,
                                 quint16 localPort)
{
    const quint16 to = localPort != 0 ? localPort : answerPort(sender);
    if (!openPorts.contains(to)) {
        ++lostAtClosedPorts;
        return;
    }
    emit datagramReceived(payload, QHostAddress(sender), senderPort, to);
}

void FakeDatagramSocket::refuseSends(int count, qint32 errorNumber, const QString &description)
{
    m_refusals = count;
    m_refusal = SendResult::failure(errorNumber, description);
}
