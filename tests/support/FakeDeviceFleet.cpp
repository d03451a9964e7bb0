#include "FakeDeviceFleet.h"

#include "DeviceSettings.h"

#include <QHostAddress>
#include <QMutexLocker>

struct FakeDeviceFleet::Device {
    std::unique_ptr<sim::SimDevice> logic;
    bool silent = false;
    bool down = false;
    int reboots = 0;
    QList<QByteArray> received;
};

FakeDeviceFleet::FakeDeviceFleet(int count, const QString &firstIp)
{
    const quint32 first = QHostAddress(firstIp).toIPv4Address();
    for (int i = 0; i < count; ++i)
        addDevice(QHostAddress(first + quint32(i)).toString(),
                  QStringLiteral("0.2.0.0.%1.%2").arg((i + 1) / 256).arg((i + 1) % 256));
}

FakeDeviceFleet::~FakeDeviceFleet() = default;

void FakeDeviceFleet::addDevice(const QString &ip, const QString &mac, const QHash<QByteArray, QByteArray> &settings,
                                const QSet<QByteArray> &refusedCodes)
{
    const sim::DeviceSettings factory = sim::DeviceSettings::factory(ip.toLatin1(), mac.toLatin1());
    sim::DeviceSettings startup = factory;
    for (auto it = settings.begin(); it != settings.end(); ++it)
        startup.setValue(it.key(), it.value());
    auto device = std::make_unique<Device>();
    device->logic =
        std::make_unique<sim::SimDevice>(startup, factory, sim::PortFigures{}, QSet<QByteArray>{}, refusedCodes);
    const QMutexLocker lock(&m_mutex);
    m_devices.push_back(std::move(device));
}

QStringList FakeDeviceFleet::ips() const
{
    const QMutexLocker lock(&m_mutex);
    QStringList ips;
    for (const auto &device : m_devices)
        ips.append(QString::fromLatin1(device->logic->runningIP()));
    return ips;
}

FakeDeviceFleet::Device *FakeDeviceFleet::deviceAt(const QString &ip) const
{
    for (const auto &device : m_devices) {
        if (QString::fromLatin1(device->logic->runningIP()) == ip)
            return device.get();
    }
    return nullptr;
}

QList<FakeDeviceFleet::Device *> FakeDeviceFleet::devicesAt(const QString &ip) const
{
    QList<Device *> found;
    for (const auto &device : m_devices) {
        if (QString::fromLatin1(device->logic->runningIP()) == ip)
            found.append(device.get());
    }
    return found;
}

std::unique_ptr<MultiEchoRequest> FakeDeviceFleet::echoRequest()
{
    auto socket = std::make_unique<FakeDatagramSocket>();
    auto clock = std::make_unique<FakeTickClock>();
    FakeDatagramSocket *s = socket.get();
    FakeTickClock *c = clock.get();
    s->onSend = [this, s, c](const SentDatagram &datagram) { answer(*s, *c, datagram); };
    return std::make_unique<MultiEchoRequest>(std::move(socket), std::move(clock));
}

VaroFactory FakeDeviceFleet::factory()
{
    return [this] {
        auto socket = std::make_unique<FakeDatagramSocket>();
        auto clock = std::make_unique<FakeTickClock>();
        FakeDatagramSocket *s = socket.get();
        FakeTickClock *c = clock.get();
        s->onSend = [this, s, c](const SentDatagram &datagram) { answer(*s, *c, datagram); };
        return std::make_unique<ucVaro>(std::move(socket), std::move(clock));
    };
}

void FakeDeviceFleet::answer(FakeDatagramSocket &socket, FakeTickClock &clock, const SentDatagram &datagram)
{
    const QString ip = datagram.host.toString();
    if (onCommand) {
        bool answers = false;
        {
            const QMutexLocker lock(&m_mutex);
            const Device *device = deviceAt(ip);
            answers = device && !device->silent && !device->down;
        }
        if (answers)
            onCommand(ip, datagram.payload);
    }
    std::optional<QByteArray> reply;
    {
        const QMutexLocker lock(&m_mutex);
        m_sent.append(datagram.payload);
        Device *device = deviceAt(ip);
        if (!device || device->silent || device->down)
            return;
        device->received.append(datagram.payload);
        const sim::SimDevice::Outcome outcome =
            device->logic->handle(datagram.payload, QHostAddress(QStringLiteral("192.168.1.2")).toIPv4Address());
        reply = outcome.reply;
        if (outcome.reboot) {
            ++device->reboots;
            device->down = true;
            clock.schedule(RebootMs, [this, device] {
                const QMutexLocker relock(&m_mutex);
                device->logic->restart();
                device->down = false;
            });
        }
    }
    if (reply)
        socket.queueReply(*reply, ip, 65535, datagram.localPort);
    if (datagram.payload != "X")
        return;
    // The other devices at a shared address answer the echo too.
    QList<QByteArray> others;
    {
        const QMutexLocker lock(&m_mutex);
        const QList<Device *> at = devicesAt(ip);
        for (qsizetype i = 1; i < at.size(); ++i) {
            if (!at[i]->silent && !at[i]->down) {
                if (const std::optional<QByteArray> echo = at[i]->logic->handle("X", 1).reply)
                    others.append(*echo);
            }
        }
    }
    for (const QByteArray &echo : others)
        socket.queueReply(echo, ip, 65535, datagram.localPort);
}

QString FakeDeviceFleet::value(const QString &ip, const QString &code) const
{
    const QMutexLocker lock(&m_mutex);
    const Device *device = deviceAt(ip);
    return device ? QString::fromLatin1(device->logic->running().value(code.toLatin1())) : QString();
}

void FakeDeviceFleet::setValue(const QString &ip, const QString &code, const QString &value)
{
    const QMutexLocker lock(&m_mutex);
    Device *device = deviceAt(ip);
    if (!device)
        return;
    // Stored, then put to work by a restart, as a device configured before the test would be.
    device->logic->handle("L" + device->logic->running().value("PW"), 1);
    device->logic->handle("S" + code.toLatin1() + value.toLatin1(), 1);
    device->logic->handle("O", 1);
    device->logic->restart();
}

void FakeDeviceFleet::setSilent(const QString &ip, bool silent)
{
    const QMutexLocker lock(&m_mutex);
    if (Device *device = deviceAt(ip))
        device->silent = silent;
}

int FakeDeviceFleet::commands(const QString &ip, const QByteArray &prefix) const
{
    const QMutexLocker lock(&m_mutex);
    const Device *device = deviceAt(ip);
    if (!device)
        return 0;
    int count = 0;
    for (const QByteArray &payload : device->received)
        count += payload.startsWith(prefix) ? 1 : 0;
    return count;
}

int FakeDeviceFleet::reboots(const QString &ip) const
{
    const QMutexLocker lock(&m_mutex);
    const Device *device = deviceAt(ip);
    return device ? device->reboots : 0;
}

QList<QByteArray> FakeDeviceFleet::sent() const
{
    const QMutexLocker lock(&m_mutex);
    return m_sent;
}
