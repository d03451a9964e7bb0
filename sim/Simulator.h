#pragma once
// Carries datagrams between the network and the simulated devices: one UDP socket bound to each device's
// own address (so each answers from its address and port), plus, inside the private test network, sockets
// bound to the broadcast addresses whose datagrams go to every device in turn.

#include "DatagramLog.h"
#include "FaultInjector.h"
#include "SimDevice.h"
#include "SimOptions.h"

#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

#include <memory>
#include <optional>
#include <vector>

namespace sim {

class Simulator : public QObject {
    Q_OBJECT
public:
    explicit Simulator(const SimOptions &options, QObject *parent = nullptr);
    ~Simulator() override;

    // Binds every socket; false, with the reason, when one cannot be bound.
    bool start(QString &error);
    QString readyLine() const;

    // True inside the network of scripts/with-test-network: its variable is set and 198.18.0.1 is ours.
    static bool insideTestNetwork();

private:
    struct Device {
        int number = 0; // from 1
        std::unique_ptr<SimDevice> logic;
        DataSide *data = nullptr;     // child of the simulator
        QUdpSocket *socket = nullptr; // child of the simulator, replaced when the device changes address
        QHostAddress address;
        bool down = false;
    };

    QUdpSocket *bindSocket(const QHostAddress &address, QAbstractSocket::BindMode mode, QString &error);
    bool bindBroadcastSockets(QString &error);
    QUdpSocket *socketAt(const QHostAddress &address) const;
    std::vector<int> devicesOn(const QUdpSocket *socket) const; // indexes of the devices using it
    void listen(QUdpSocket *socket);
    void readDeviceSocket(QUdpSocket *socket);
    void readBroadcastSocket(QUdpSocket *socket);
    std::vector<int> broadcastOrder() const;

    void serve(int index, const QByteArray &command, const QHostAddress &sender, quint16 port);
    // command: the datagram answered, so that faults can concern some commands only.
    void reply(int index, const QByteArray &command, const QByteArray &payload, const QHostAddress &to, quint16 port,
               bool secret);
    void sendForgeries(int index, const QByteArray &forged, const QHostAddress &to, quint16 port);
    // copyAfterMs: this is the late copy of a reply sent that long before (marked so in the log).
    void transmit(int index, const QByteArray &payload, const QHostAddress &to, quint16 port, bool secret,
                  bool fromElsewhere, std::optional<int> copyAfterMs);
    void startReboot(int index);
    void finishReboot(int index);
    void moveToRunningAddress(int index);
    void startDataSide(int index);

    SimOptions m_options;
    std::vector<Device> m_devices;
    std::vector<QUdpSocket *> m_broadcastSockets;
    QUdpSocket *m_replyFrom = nullptr;
    QUdpSocket *m_floodFrom = nullptr;
    std::vector<QUdpSocket *> m_spoofSockets; // per device, bound on first use

    FaultInjector m_faults;
    DatagramLog m_log;
};

} // namespace sim
