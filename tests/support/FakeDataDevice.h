#pragma once
// A device on one 127.0.0.x address for the data terminal's tests and benchmark, where varo-sim cannot go:
// it answers the few datagrams a terminal sends before it connects (the echo, the login, the reads of the
// data settings, the logout) and plays its data side by the caller's hand: in client mode it never connects,
// it closes its connection when told, may stop reading, and may send a flood as fast as the connection takes.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>

class QTcpServer;
class QTcpSocket;
class QUdpSocket;

class FakeDataDevice : public QObject {
    Q_OBJECT
public:
    // The data settings the device reports: PN, TP, RM, DI, DP, DL, as the device sends them ("1001", "1").
    using Values = QHash<QByteArray, QByteArray>;

    FakeDataDevice(const QHostAddress &address, const Values &values, QObject *parent = nullptr);
    ~FakeDataDevice() override;

    // Binds the protocol's UDP port and, by the settings, the data port (a TCP listener in server mode, a UDP
    // port for TP 0); false, with errorText(), when one is taken.
    bool start();
    QString errorText() const { return m_error; }

    // Ends the TCP data connection as a device does, with a FIN once what it sent has gone.
    void closeConnection();
    // A device whose serial side is busy stops taking bytes from the network: TCP's window fills up.
    void setReading(bool reading);
    // Sends `total` bytes of `pattern` over and over, never more than a bounded amount ahead of the network.
    void flood(qint64 total, const QByteArray &pattern);

    qint64 receivedCount() const { return m_receivedCount; }
    QByteArray received() const { return m_received; } // the first KeptBytes only
    qint64 floodLeft() const { return m_floodLeft; }

    static constexpr qint64 KeptBytes = 1 << 20;

signals:
    void connected();
    void receivedMore();
    void floodDone();

private:
    void answer();
    QByteArray reply(const QByteArray &payload) const;
    void acceptTcp();
    void adopt(QTcpSocket *socket);
    void readTcp();
    void readUdpData();
    void take(const QByteArray &bytes);
    void feedFlood();

    QHostAddress m_address;
    Values m_values;
    QString m_error;
    QUdpSocket *m_protocol = nullptr;
    QTcpServer *m_server = nullptr;
    QTcpSocket *m_tcp = nullptr;
    QUdpSocket *m_udp = nullptr;
    bool m_reading = true;
    qint64 m_receivedCount = 0;
    QByteArray m_received;
    QByteArray m_floodPattern;
    qint64 m_floodLeft = 0;
};
