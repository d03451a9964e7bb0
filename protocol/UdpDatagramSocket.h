#pragma once
// DatagramSocket over QUdpSocket: broadcast allowed, a large receive buffer so that a burst of echo
// replies from hundreds of devices is not dropped, and Qt's socket errors as Windows Sockets numbers.

#include "DatagramSocket.h"

#include <QAbstractSocket>
#include <QUdpSocket>

class UdpDatagramSocket final : public DatagramSocket {
    Q_OBJECT
public:
    static constexpr int WantedReceiveBufferBytes = 4 * 1024 * 1024;

    explicit UdpDatagramSocket(QObject *parent = nullptr);

    SendResult send(const QHostAddress &host, quint16 port, const QByteArray &payload) override;
    QList<QHostAddress> resolve(const QString &host) override;
    bool isBroadcastAddress(const QHostAddress &address) const override;
    QString localIP() const override;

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
