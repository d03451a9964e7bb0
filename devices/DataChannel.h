#pragma once
// The sockets of a data terminal behind a small seam, so that a window can be tested without a network:
// open the way a DataRoute says, send bytes, hear bytes, learn when it is open and why it closed, and how much
// of what was sent the network has not taken yet. NetworkDataChannel is the real one; it takes bytes from the
// device's address only.

#include "DataRoute.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>

class QTcpServer;
class QTcpSocket;
class QUdpSocket;

class DataChannel : public QObject {
    Q_OBJECT
public:
    // A TCP stream arrives in blocks of at most this many bytes, so that a flood is never held whole; a UDP
    // datagram is one block.
    static constexpr qsizetype LargestBlock = 4096;

    using QObject::QObject;

    virtual void open(const DataRoute &route) = 0;
    // False when nothing could be sent (not open, or the socket refused it).
    virtual bool send(const QByteArray &bytes) = 0;
    virtual void close() = 0;
    // True when send() can reach the device now: connected, or over UDP once the device's port is known.
    virtual bool canSend() const = 0;
    // Bytes given to send() that the network has not taken yet: a device that does not read leaves them here.
    virtual qint64 bytesToWrite() const = 0;

signals:
    // waiting: the way is ready, but the device has not been heard yet (a listener, or UDP before a reply).
    void opened(const QString &text, bool waiting);
    void received(const QByteArray &bytes);
    void closed(const QString &why);
    // Some of the bytes given to send() went out to the network.
    void bytesWritten();
};

class NetworkDataChannel final : public DataChannel {
    Q_OBJECT
public:
    // What one socket reads ahead of the handlers: beyond it the system's buffers fill and TCP's window makes
    // the device wait.
    static constexpr qint64 ReadAhead = 64 * 1024;

    using DataChannel::DataChannel;
    ~NetworkDataChannel() override;

    void open(const DataRoute &route) override;
    bool send(const QByteArray &bytes) override;
    void close() override;
    bool canSend() const override;
    qint64 bytesToWrite() const override;

private:
    void connectTcp();
    void listenTcp();
    void acceptTcp();
    void adoptTcp(QTcpSocket *socket);
    void readTcp();
    void openUdp();
    void readUdp();
    void tcpError();
    quint16 udpPeerPort() const;
    QString refusedText() const;

    DataRoute m_route;
    QHostAddress m_device;
    QTcpServer *m_server = nullptr;
    QTcpSocket *m_tcp = nullptr;
    QUdpSocket *m_udp = nullptr;
    quint16 m_udpPeerPort = 0; // listening for UDP: the device's port, once it has sent
    bool m_tcpOpen = false;
};
