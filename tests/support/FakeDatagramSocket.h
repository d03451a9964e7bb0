#pragma once
// A DatagramSocket for tests: records every datagram sent (and the adapter it was sent through), plays any
// set of network adapters, can refuse sends, delivers replies either as
// queued events (arriving at the next event pass, like a real socket) or at once, answers host-name
// look-ups from a table (or never), and reports a chosen count of datagrams the system dropped.

#include "DatagramSocket.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>

struct SentDatagram {
    QHostAddress host;
    quint16 port = 0;
    QByteArray payload;
    int adapterIndex = -1; // the adapter it was sent through; -1: the system's choice
};

class FakeDatagramSocket final : public DatagramSocket {
    Q_OBJECT
public:
    explicit FakeDatagramSocket(QObject *parent = nullptr);

    SendResult send(const QHostAddress &host, quint16 port, const QByteArray &payload) override;
    int lookUpHost(const QString &name, LookUpDone done) override;
    void abortLookUp(int id) override;
    bool isBroadcastAddress(const QHostAddress &address) const override;
    QString localIP() const override { return m_localIP; }
    quint64 droppedDatagrams() const override { return dropped; }
    QList<NetworkAdapter> adapters() const override { return networkAdapters; }
    bool canChooseAdapter() const override { return adapterCanBeChosen; }
    SendResult sendThrough(const QHostAddress &host, quint16 port, const QByteArray &payload,
                           int adapterIndex) override;

    // Arrives at the next event pass, from the given sender (a device answers from port 65535).
    void queueReply(const QByteArray &payload, const QString &sender, quint16 senderPort = 65535);
    // Arrives now.
    void deliver(const QByteArray &payload, const QString &sender, quint16 senderPort = 65535);

    // The next `count` sends fail with this error.
    void refuseSends(int count, qint32 errorNumber, const QString &description);

    QList<SentDatagram> sent;
    int sendAttempts = 0;
    std::function<void(const SentDatagram &)> onSend; // called for every datagram that was sent
    QHash<QString, QHostAddress> hostNames;           // names a look-up finds (answered at the next event pass)
    QSet<QString> unansweredHostNames;                // names whose look-up never answers
    QList<int> abortedLookUps;
    quint64 dropped = 0;
    QStringList subnetBroadcasts{QStringLiteral("192.168.1.255")};
    QString m_localIP = QStringLiteral("192.168.1.50");
    QList<NetworkAdapter> networkAdapters; // none by default: the component then sends as the system routes
    bool adapterCanBeChosen = true;

private:
    int m_refusals = 0;
    int m_lastLookUp = 0;
    SendResult m_refusal;
};
