#pragma once
// The data side of one simulated device server: its data connection as its running settings allow (TCP or
// UDP on its Port Number; connecting out to its destination in client mode; the data login password), and
// the serial equipment behind it, which echoes what it hears or sends a text every so many milliseconds.
// It reports what the status reply needs: the connection state, the remote host and the buffer figures.

#include "DeviceSettings.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>

#include <functional>

class QTcpServer;
class QTcpSocket;
class QTimer;
class QUdpSocket;

namespace sim {

// The equipment on the serial port: echoes, or sends `text` every `everyMs` ms, or stays quiet.
struct SerialEnd {
    bool echo = false;
    QByteArray text;
    int everyMs = 0;
};

// What the data side tells the status and echo replies.
struct DataLinkState {
    char state = '*'; // the connection state letter of the echo reply
    QByteArray remoteIP;
    QByteArray remotePort;
    qint64 e2sBytes = 0; // received from the network, not yet on the serial line
    qint64 s2eBytes = 0; // heard on the serial line, not yet sent
};

class DataSide : public QObject {
public:
    static constexpr qint64 S2ECapacity = 16384;
    static constexpr int ReconnectMs = 1000;

    using Note = std::function<void(const QString &)>;
    DataSide(const SerialEnd &serial, Note note, QObject *parent = nullptr);
    ~DataSide() override;

    // (Re)starts on the device's address and running settings; anything open before is closed.
    void start(const QHostAddress &address, const DeviceSettings &running);
    void stop();
    DataLinkState link() const;
    bool hasSerialEnd() const { return m_serial.echo || m_serial.everyMs > 0; }

private:
    bool acceptsConnections() const { return m_settings.number("RM") != 2; }
    bool connectsOut() const { return m_settings.number("RM") != 0; }
    bool usesTcp() const { return m_settings.number("TP") == 1; }
    bool dataLogin() const { return usesTcp() && m_settings.number("DL") == 1; }
    quint16 dataPort() const { return quint16(m_settings.number("PN")); }

    void listenTcp();
    void acceptTcp();
    void connectOut();
    void adoptTcp(QTcpSocket *socket, bool needsLogin);
    void readTcp();
    void tcpClosed();
    void bindUdp();
    void readUdp();
    void takeFromNetwork(QByteArray bytes);
    bool checkLogin(QByteArray &bytes);
    void serialHears(const QByteArray &bytes);
    void flushToNetwork();
    bool canSend() const;
    QString where(const QHostAddress &address, quint16 port) const;

    SerialEnd m_serial;
    Note m_note;
    QHostAddress m_address;
    DeviceSettings m_settings;
    QTcpServer *m_server = nullptr;
    QTcpSocket *m_tcp = nullptr;
    QUdpSocket *m_udp = nullptr;
    QTimer *m_sender = nullptr;
    QTimer *m_reconnect = nullptr;
    QHostAddress m_peer;
    quint16 m_peerPort = 0;
    bool m_awaitingLogin = false;
    QByteArray m_loginBytes;
    QByteArray m_s2e;
    char m_state = '*';
};

} // namespace sim
