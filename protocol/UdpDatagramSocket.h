#pragma once
// DatagramSocket over QUdpSockets, one per local port: broadcast allowed, a receive buffer large enough for a
// burst of echo replies from a thousand devices, the system's count of datagrams it still had to drop, host
// names looked up on Qt's resolver threads, and Qt's socket errors as Windows Sockets numbers.

#include "DatagramSocket.h"

#include <QAbstractSocket>
#include <QList>
#include <QSet>
#include <QUdpSocket>

#include <map>
#include <memory>

class UdpDatagramSocket final : public DatagramSocket {
    Q_OBJECT
public:
    // A thousand devices answering with the largest datagram (65,507 bytes) take about 66 MB of buffer;
    // the system doubles what is asked for. Memory is only used while datagrams wait in it.
    static constexpr int WantedReceiveBufferBytes = 64 * 1024 * 1024;

    // How many port numbers the socket remembers having used: none of them is taken again.
    static constexpr qsizetype RememberedPorts = 4096;

    explicit UdpDatagramSocket(QObject *parent = nullptr);
    ~UdpDatagramSocket() override;

    SendResult send(const QHostAddress &host, quint16 port, const QByteArray &payload) override;
    int lookUpHost(const QString &name, LookUpDone done) override;
    void abortLookUp(int id) override;
    bool isBroadcastAddress(const QHostAddress &address) const override;
    QString localIP() const override;
    QList<NetworkAdapter> adapters() const override;
    bool canChooseAdapter() const override;
    SendResult sendThrough(const QHostAddress &host, quint16 port, const QByteArray &payload,
                           int adapterIndex) override;
    quint64 droppedDatagrams() const override;
    quint16 openNewPort(SendResult &failure) override;
    void closePort(quint16 localPort) override;

    // The receive buffer the kernel granted at the current port, in bytes (0 before the first send binds it).
    int receiveBufferBytes() const;

    // Windows Sockets number for a Qt socket error.
    static qint32 errorNumber(QAbstractSocket::SocketError error);

private:
    bool ensureBound(SendResult &failure);
    std::unique_ptr<QUdpSocket> bindFreshPort(SendResult &failure);
    static void enlargeReceiveBuffer(QUdpSocket &socket);
    void readPendingDatagrams(QUdpSocket *socket);
    void rememberPort(quint16 port);

    std::map<quint16, std::unique_ptr<QUdpSocket>> m_ports; // the open ports
    QUdpSocket *m_current = nullptr;                        // sends go out from it; none before the first
    QList<quint16> m_usedOrder;                             // the remembered ports, oldest first
    QSet<quint16> m_used;
};
