#pragma once
// DatagramSocket over QUdpSocket: broadcast allowed, a receive buffer large enough for a burst of echo
// replies from a thousand devices, the system's count of datagrams it still had to drop, host names looked
// up on Qt's resolver threads, and Qt's socket errors as Windows Sockets numbers.

#include "DatagramSocket.h"

#include <QAbstractSocket>
#include <QUdpSocket>

class UdpDatagramSocket final : public DatagramSocket {
    Q_OBJECT
public:
    // A thousand devices answering with the largest datagram (65,507 bytes) take about 66 MB of buffer;
    // the system doubles what is asked for. Memory is only used while datagrams wait in it.
    static constexpr int WantedReceiveBufferBytes = 64 * 1024 * 1024;

    explicit UdpDatagramSocket(QObject *parent = nullptr);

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

    // The receive buffer the kernel granted, in bytes (0 before the first send binds the socket).
    int receiveBufferBytes() const;

    // Windows Sockets number for a Qt socket error.
    static qint32 errorNumber(QAbstractSocket::SocketError error);

private:
    bool ensureBound(SendResult &failure);
    void enlargeReceiveBuffer();
    void readPendingDatagrams();

    mutable QUdpSocket m_socket; // socketOption() is not const in Qt
};
