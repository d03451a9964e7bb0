#pragma once
// Many simulated devices behind fake sockets, for window tests that work on several devices at once from
// worker threads. Each component the factory makes (on whatever thread) gets a fake socket whose datagrams
// the fleet answers through the simulator's own device logic, and a virtual clock, so a reboot's downtime
// and every time-out pass at once. The devices are shared under a lock; a test reads what each holds.

#include "FakeDatagramSocket.h"
#include "FakeTickClock.h"
#include "MultiEchoRequest.h"
#include "SimDevice.h"
#include "ucVaro.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class FakeDeviceFleet {
public:
    static constexpr qint64 RebootMs = 1500; // virtual downtime of a rebooted device

    // `count` devices at firstIp, firstIp + 1, ..., with MACs 0.2.0.0.0.1, 0.2.0.0.0.2, ... and factory
    // settings.
    explicit FakeDeviceFleet(int count = 0, const QString &firstIp = QStringLiteral("192.168.1.10"));
    ~FakeDeviceFleet();

    // Adds a device; `refusedCodes` are answered with an execution failure to "S". A device added at the address of
    // another answers its echo too, as devices that share an address do; every other command reaches the first.
    void addDevice(const QString &ip, const QString &mac, const QHash<QByteArray, QByteArray> &settings = {},
                   const QSet<QByteArray> &refusedCodes = {});
    QStringList ips() const;

    // Components on fake sockets answered by the fleet (safe to call from any thread).
    VaroFactory factory();
    // A request to many devices at once on a fake socket answered by the fleet (a window's echo request factory).
    std::unique_ptr<MultiEchoRequest> echoRequest();

    // What the device now at `ip` runs with (after a reboot, what it stored); empty when there is none.
    QString value(const QString &ip, const QString &code) const;
    // Sets a running and stored value, as if the device had been configured before the test.
    void setValue(const QString &ip, const QString &code, const QString &value);
    // A silent device drops every datagram.
    void setSilent(const QString &ip, bool silent);
    // The commands the device at `ip` received, by their first letters ("S", "X", "L", ...), and its reboots.
    int commands(const QString &ip, const QByteArray &prefix) const;
    int reboots(const QString &ip) const;
    // Every datagram sent to any device, in order (payloads only).
    QList<QByteArray> sent() const;

    // Called on the sender's thread for each datagram to a device that answers, before it is answered (a test
    // acts at a chosen point of a sequence). Set it before any component is made.
    std::function<void(const QString &ip, const QByteArray &payload)> onCommand;

private:
    struct Device;
    void answer(FakeDatagramSocket &socket, FakeTickClock &clock, const SentDatagram &datagram);
    Device *deviceAt(const QString &ip) const;
    QList<Device *> devicesAt(const QString &ip) const;

    mutable QMutex m_mutex;
    std::vector<std::unique_ptr<Device>> m_devices;
    QList<QByteArray> m_sent;
};
