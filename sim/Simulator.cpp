#include "Simulator.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTimer>

#include <algorithm>
#include <numeric>
#include <utility>

namespace sim {

namespace {

const QHostAddress ProgramAddress(QStringLiteral("198.18.0.1"));
// The limited broadcast, and the directed broadcast of the test network's 198.18.0.0/15.
const QList<QHostAddress> BroadcastAddresses = {QHostAddress(QStringLiteral("255.255.255.255")),
                                                QHostAddress(QStringLiteral("198.19.255.255"))};

// The MAC of a device: locally administered prefix 2.0.0, then the last three parts of its first address,
// so that devices of different simulator processes differ too.
QByteArray macFor(const QHostAddress &address)
{
    const quint32 ip = address.toIPv4Address();
    return QByteArray("2.0.0.") + QByteArray::number((ip >> 16) & 0xff) + '.' + QByteArray::number((ip >> 8) & 0xff) +
           '.' + QByteArray::number(ip & 0xff);
}

QByteArray dotted(const QHostAddress &address)
{
    return address.toString().toLatin1();
}

} // namespace

Simulator::Simulator(const SimOptions &options, QObject *parent)
    : QObject(parent), m_options(options), m_faults(options.faults), m_log(options.log)
{
    m_devices.resize(size_t(options.devices));
    for (int i = 0; i < options.devices; ++i) {
        Device &d = m_devices[size_t(i)];
        d.number = i + 1;
        d.address = options.addressOf(d.number);
        const DeviceSettings factory =
            DeviceSettings::factory(dotted(d.address), macFor(options.macSourceOf(d.number)));
        DeviceSettings startup = factory;
        startup.setValue("ON", options.ownerOf(d.number));
        startup.setValue("DN", options.nameOf(d.number));
        startup.setValue("PW", options.password);
        for (const auto &[code, value] : options.presets)
            startup.setValue(code, value);
        d.logic =
            std::make_unique<SimDevice>(startup, factory, options.figures, options.unknownCodes, options.refusedCodes);
        d.data = new DataSide(
            options.serial, [this](const QString &text) { m_log.note(text); }, this);
    }
}

Simulator::~Simulator() = default;

bool Simulator::insideTestNetwork()
{
    return qgetenv("VARO_TEST_NETWORK") == "1" && QNetworkInterface::allAddresses().contains(ProgramAddress);
}

QUdpSocket *Simulator::bindSocket(const QHostAddress &address, QAbstractSocket::BindMode mode, QString &error)
{
    auto *socket = new QUdpSocket(this);
    if (!socket->bind(address, m_options.port, mode)) {
        error = QStringLiteral("cannot bind %1:%2: %3")
                    .arg(address.toString())
                    .arg(m_options.port)
                    .arg(socket->errorString());
        delete socket;
        return nullptr;
    }
    return socket;
}

bool Simulator::bindBroadcastSockets(QString &error)
{
    for (const QHostAddress &address : BroadcastAddresses) {
        // Shared, so that several simulators in one test network all hear a broadcast.
        QUdpSocket *socket =
            bindSocket(address, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint, error);
        if (!socket)
            return false;
        connect(socket, &QUdpSocket::readyRead, this, [this, socket] { readBroadcastSocket(socket); });
        m_broadcastSockets.push_back(socket);
    }
    return true;
}

bool Simulator::start(QString &error)
{
    for (size_t i = 0; i < m_devices.size(); ++i) {
        // Devices that start at one address share its socket, as they would share it on a cable.
        if (QUdpSocket *shared = socketAt(m_devices[i].address)) {
            m_devices[i].socket = shared;
            continue;
        }
        // Exclusive: a second simulator on the same address must fail here, not steal datagrams.
        m_devices[i].socket = bindSocket(m_devices[i].address, QAbstractSocket::DontShareAddress, error);
        if (!m_devices[i].socket)
            return false;
        listen(m_devices[i].socket);
        // Devices that share an address (above) have no data side until they move to one of their own.
        startDataSide(int(i));
    }
    if (!m_options.faults.replyFrom.isNull()) {
        m_replyFrom = bindSocket(m_options.faults.replyFrom, QAbstractSocket::DontShareAddress, error);
        if (!m_replyFrom)
            return false;
    }
    if (!m_options.faults.floodFrom.isNull()) {
        m_floodFrom = bindSocket(m_options.faults.floodFrom, QAbstractSocket::DontShareAddress, error);
        if (!m_floodFrom)
            return false;
    }
    m_spoofSockets.assign(m_devices.size(), nullptr);
    if (m_options.broadcastAllowed && insideTestNetwork())
        return bindBroadcastSockets(error);
    return true;
}

QString Simulator::readyLine() const
{
    return QStringLiteral("ready: %1 device(s) at %2 to %3, port %4, broadcast %5")
        .arg(m_devices.size())
        .arg(m_devices.front().address.toString(), m_devices.back().address.toString())
        .arg(m_options.port)
        .arg(m_broadcastSockets.empty() ? QStringLiteral("not heard") : QStringLiteral("heard"));
}

QUdpSocket *Simulator::socketAt(const QHostAddress &address) const
{
    for (const Device &d : m_devices) {
        if (d.socket && d.address == address)
            return d.socket;
    }
    return nullptr;
}

std::vector<int> Simulator::devicesOn(const QUdpSocket *socket) const
{
    std::vector<int> on;
    for (size_t i = 0; i < m_devices.size(); ++i) {
        if (m_devices[i].socket == socket)
            on.push_back(int(i));
    }
    return on;
}

void Simulator::listen(QUdpSocket *socket)
{
    connect(socket, &QUdpSocket::readyRead, this, [this, socket] { readDeviceSocket(socket); });
}

// A datagram to an address is heard by every device at that address, each answering on its own, as devices
// that share an address on one cable do.
void Simulator::readDeviceSocket(QUdpSocket *socket)
{
    // Stop when serving a datagram moved the last device away from this socket.
    for (std::vector<int> on = devicesOn(socket); !on.empty() && socket->hasPendingDatagrams();
         on = devicesOn(socket)) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        m_log.received(socket->localAddress(), datagram.senderAddress(), quint16(datagram.senderPort()),
                       datagram.data());
        for (int index : on) {
            if (m_devices[size_t(index)].socket == socket)
                serve(index, datagram.data(), datagram.senderAddress(), quint16(datagram.senderPort()));
        }
    }
}

std::vector<int> Simulator::broadcastOrder() const
{
    std::vector<int> order(m_devices.size());
    std::iota(order.begin(), order.end(), 0);
    if (m_options.answerOrder == AnswerOrder::Descending)
        std::reverse(order.begin(), order.end());
    return order;
}

void Simulator::readBroadcastSocket(QUdpSocket *socket)
{
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        m_log.received(socket->localAddress(), datagram.senderAddress(), quint16(datagram.senderPort()),
                       datagram.data());
        for (int index : broadcastOrder())
            serve(index, datagram.data(), datagram.senderAddress(), quint16(datagram.senderPort()));
    }
}

void Simulator::serve(int index, const QByteArray &command, const QHostAddress &sender, quint16 port)
{
    Device &d = m_devices[size_t(index)];
    if (!isTestAddress(sender)) {
        m_log.note(QStringLiteral("refused %1: sender %2 is outside the test ranges")
                       .arg(d.address.toString(), sender.toString()));
        return;
    }
    if (d.down) {
        m_log.note(QStringLiteral("down %1 ignores %2")
                       .arg(d.address.toString(), DatagramLog::quoted(DatagramLog::maskedCommand(command))));
        return;
    }
    d.logic->setDataLink(d.data->link(), d.data->hasSerialEnd());
    const SimDevice::Outcome outcome = d.logic->handle(command, sender.toIPv4Address());
    if (outcome.reply)
        reply(index, command, *outcome.reply, sender, port, command == "GPW");
    else if (const std::optional<QByteArray> meddling = m_faults.answerToOtherMac(d.number, command))
        reply(index, command, *meddling, sender, port, false);
    if (outcome.addressChanged)
        moveToRunningAddress(index);
    if (outcome.reboot)
        startReboot(index);
}

void Simulator::reply(int index, const QByteArray &command, const QByteArray &payload, const QHostAddress &to,
                      quint16 port, bool secret)
{
    const Device &d = m_devices[size_t(index)];
    // A forger answers whether or not the device does, so that --silent leaves only the forgeries.
    if (const QByteArray forged = m_faults.forgery(d.number, command, payload); !forged.isEmpty())
        sendForgeries(index, forged, to, port);
    const FaultInjector::Plan plan = m_faults.plan(d.number, command, payload);
    const bool fromElsewhere = m_faults.repliesFromElsewhere(d.number, command);
    if (plan.withheld) {
        m_log.note(QStringLiteral("%1 %2 -> %3:%4")
                       .arg(QLatin1String(plan.withheld), d.address.toString(), to.toString())
                       .arg(port));
        return;
    }
    const auto sendAfter = [&](int ms, const QByteArray &copy, std::optional<int> copyAfterMs) {
        if (ms > 0)
            QTimer::singleShot(ms, this,
                               [=, this] { transmit(index, copy, to, port, secret, fromElsewhere, copyAfterMs); });
        else
            transmit(index, copy, to, port, secret, fromElsewhere, copyAfterMs);
    };
    for (const QByteArray &copy : plan.copies)
        sendAfter(plan.delayMs, copy, std::nullopt);
    if (plan.copyAfterMs)
        sendAfter(plan.delayMs + *plan.copyAfterMs, plan.copies.front(), plan.copyAfterMs);
}

void Simulator::sendForgeries(int index, const QByteArray &forged, const QHostAddress &to, quint16 port)
{
    const Device &d = m_devices[size_t(index)];
    for (int i = 0; m_floodFrom && i < m_options.faults.floodCount; ++i) {
        m_floodFrom->writeDatagram(forged, to, port);
        m_log.note(
            QStringLiteral("forged %1 -> %2:%3").arg(m_floodFrom->localAddress().toString(), to.toString()).arg(port));
    }
    if (m_options.faults.spoofPort == 0)
        return;
    QUdpSocket *&spoof = m_spoofSockets[size_t(index)];
    if (!spoof) {
        const QHostAddress from = d.address;
        spoof = new QUdpSocket(this);
        if (!spoof->bind(from, m_options.faults.spoofPort, QAbstractSocket::DontShareAddress)) {
            m_log.note(
                QStringLiteral("error %1 cannot bind port %2").arg(from.toString()).arg(m_options.faults.spoofPort));
            delete std::exchange(spoof, nullptr);
            return;
        }
    }
    spoof->writeDatagram(forged, to, port);
    m_log.note(QStringLiteral("forged %1:%2 -> %3:%4")
                   .arg(d.address.toString())
                   .arg(m_options.faults.spoofPort)
                   .arg(to.toString())
                   .arg(port));
}

void Simulator::transmit(int index, const QByteArray &payload, const QHostAddress &to, quint16 port, bool secret,
                         bool fromElsewhere, std::optional<int> copyAfterMs)
{
    const Device &d = m_devices[size_t(index)];
    QUdpSocket *socket = fromElsewhere ? m_replyFrom : d.socket;
    if (socket->writeDatagram(payload, to, port) != payload.size()) {
        m_log.note(QStringLiteral("error %1 -> %2:%3: %4")
                       .arg(socket->localAddress().toString(), to.toString())
                       .arg(port)
                       .arg(socket->errorString()));
        return;
    }
    m_log.sent(socket->localAddress(), to, port, payload, secret, copyAfterMs);
}

void Simulator::startReboot(int index)
{
    Device &d = m_devices[size_t(index)];
    d.down = true;
    d.data->stop();
    m_log.note(QStringLiteral("reboot %1: down for %2 ms").arg(d.address.toString()).arg(m_options.rebootMs));
    QTimer::singleShot(m_options.rebootMs, this, [this, index] { finishReboot(index); });
}

void Simulator::finishReboot(int index)
{
    Device &d = m_devices[size_t(index)];
    d.down = false;
    if (d.logic->restart())
        moveToRunningAddress(index);
    startDataSide(index);
    m_log.note(QStringLiteral("up %1").arg(d.address.toString()));
}

void Simulator::moveToRunningAddress(int index)
{
    Device &d = m_devices[size_t(index)];
    const QHostAddress wanted(QString::fromLatin1(d.logic->runningIP()));
    QString error = QStringLiteral("outside 127.0.0.0/8 and 198.18.0.0/15");
    QUdpSocket *socket = isTestAddress(wanted) ? bindSocket(wanted, QAbstractSocket::DontShareAddress, error) : nullptr;
    if (!socket) {
        m_log.note(QStringLiteral("device %1 cannot take the address %2 (%3); it stays at %4")
                       .arg(d.number)
                       .arg(wanted.toString(), error, d.address.toString()));
        d.logic->keepAddress(dotted(d.address));
        return;
    }
    QUdpSocket *old = std::exchange(d.socket, socket);
    // Deleted later: this may run inside the old socket's own readyRead. Others at the old address keep it.
    if (devicesOn(old).empty()) {
        old->disconnect(this);
        old->deleteLater();
    }
    m_log.note(QStringLiteral("move %1 -> %2").arg(d.address.toString(), wanted.toString()));
    d.address = wanted;
    listen(socket);
    if (!d.down)
        startDataSide(index);
}

void Simulator::startDataSide(int index)
{
    const Device &d = m_devices[size_t(index)];
    d.data->start(d.address, d.logic->running());
}

} // namespace sim
