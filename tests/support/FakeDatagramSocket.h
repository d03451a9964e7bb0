#pragma once
// A DatagramSocket for tests: records every datagram sent (with the local port it left from and the adapter it
// was sent through), plays any set of network adapters, can refuse sends, delivers replies either as queued
// events (arriving at the next event pass, like a real socket) or at once, to the port a device answers (the
// one the last datagram to it, or the last broadcast, left from) or to a chosen one, answers host-name look-ups
// from a table (or never), and reports a chosen count of datagrams the system dropped.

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
    quint16 localPort = 0; // the port it left from, which the device answers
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
    quint16 openNewPort(SendResult &failure) override;
    void closePort(quint16 localPort) override;

    // Arrives at the next event pass, from the given sender (a device answers from port 65535), at
    // `localPort`, or when that is 0 at the port the sender answers when it arrives (answerPort).
    void queueReply(const QByteArray &payload, const QString &sender, quint16 senderPort = 65535,
                    quint16 localPort = 0);
    // Arrives now. A datagram for a port that is closed is lost, as on a real network.
    void deliver(const QByteArray &payload, const QString &sender, quint16 senderPort = 65535, quint16 localPort = 0);

    // The port a device at `sender` answers now: the one the last datagram sent to it, or the last broadcast,
    // left from; the current port when there was none.
    quint16 answerPort(const QString &sender) const;
    quint16 currentPort() const { return m_currentPort; }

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
    QSet<quint16> openPorts;
    int lostAtClosedPorts = 0;

private:
    quint16 m_currentPort = 0;
    quint16 m_nextPort = 40000;
    int m_refusals = 0;
    int m_lastLookUp = 0;
    SendResult m_refusal;
};
