// The component's whole reply path on the fake socket and virtual clock: one to three commands (and the checks
// of a reply that follow one), and any number of datagrams of any size from any sender and port, to the port of
// any command, arriving at any moment (queued like a real socket's, or at once), on a tick counter started
// anywhere in its range and left to idle across it. Whatever arrives: every wait ends within its time-outs, a
// directed command's reply is a datagram its device sent from port 65535 to the command's own port (or an
// earlier try's) and its code is that datagram's status letter, no reply means a time-out, and every device a
// scan lists is one that sent.

#include "EchoStatusReplies.h"
#include "FakeDatagramSocket.h"
#include "FakeTickClock.h"
#include "FuzzSupport.h"
#include "ucVaro.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <QSet>

#include <limits>
#include <memory>

namespace {

const QString Device = QStringLiteral("192.168.1.20");
const QStringList Senders{Device, QStringLiteral("192.168.1.21"), QStringLiteral("10.9.8.7"),
                          QStringLiteral("192.168.1.255"), QStringLiteral("0.0.0.0")};
const quint16 Ports[] = {65535, 65534, 1024, 0};

struct Arrival {
    QString sender;
    quint16 port;
    QByteArray payload;
    quint16 localPort = 0; // where it arrived
};

enum class Operation { Scan, Echo, ReadSetting, WriteSetting, Status, Login, Count };

// The ports a reply to the last command may arrive at: its own and those of the tries of it just before.
QSet<quint16> portsOfLastCommand(const FakeDatagramSocket &socket)
{
    QSet<quint16> ports;
    const QList<SentDatagram> &sent = socket.sent;
    for (qsizetype i = sent.size() - 1; i >= 0; --i) {
        if (sent[i].payload != sent.last().payload || sent[i].host != sent.last().host)
            break;
        ports.insert(sent[i].localPort);
    }
    return ports;
}

void run(ucVaro &varo, Operation op)
{
    switch (op) {
    case Operation::Scan:
        varo.C_Echo();
        break;
    case Operation::Echo:
        varo.C_Echo(Device);
        break;
    case Operation::ReadSetting:
        varo.G_Baudrate(Device);
        break;
    case Operation::WriteSetting:
        varo.S_OwerName(Device, QStringLiteral("Line 1"));
        break;
    case Operation::Status:
        varo.C_Status(Device);
        break;
    case Operation::Login:
    case Operation::Count:
        varo.C_Login(Device, QStringLiteral("pw"));
        break;
    }
}

// Whether `data` and `code` are what the component makes of a datagram the device sent from its port. An
// echo's text gets the sender's address appended as one more field, with line ends made blanks.
bool isReplyOf(const QList<Arrival> &arrived, const QSet<quint16> &ports, const QString &data, qint32 code, bool echo)
{
    for (const Arrival &a : arrived) {
        if (a.sender != Device || a.port != ucVaro::RemotePort || a.payload.isEmpty() || !ports.contains(a.localPort))
            continue;
        QString text = QString::fromLatin1(a.payload);
        if (echo)
            text = text.replace(u'\r', u' ').replace(u'\n', u' ') + u'/' + Device + QStringLiteral("\r\n");
        if (ucVaro::replyTextForGetData(text) == data && ucVaro::errCodeForStatusLetter(text[0]) == code)
            return true;
    }
    return false;
}

void checkScan(const QList<Arrival> &arrived, const QString &data)
{
    const EchoScan scan = ParseEchoScan(data);
    for (const EchoListEntry &device : scan.devices) {
        bool sent = false;
        for (const Arrival &a : arrived)
            sent = sent || (a.sender == device.SenderIP && a.port == ucVaro::RemotePort &&
                            QString::fromLatin1(a.payload).contains(device.MAC));
        FUZZ_CHECK(sent, "a listed device is one that sent its MAC from port 65535");
    }
    if (data.size() < 20)
        return; // a short reply loses its first character: its records are not read as records
    for (const EchoListEntry &record : ParseEchoList(data)) {
        bool sent = false;
        for (const Arrival &a : arrived)
            sent = sent || (a.sender == record.SenderIP && a.port == ucVaro::RemotePort);
        FUZZ_CHECK(sent, "every echo record names a sender that sent from port 65535");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("varo.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput in(data, size);
    auto socketOwned = std::make_unique<FakeDatagramSocket>();
    // Anywhere in the counter's range, often just below one of its wraps.
    const qint64 nearWrap = in.below(2) == 0 ? qint64(std::numeric_limits<qint32>::max()) : qint64(1) << 32;
    const qint64 start = in.below(2) == 0 ? nearWrap - qint64(in.below(5000)) : qint64(in.below(65536)) << 16;
    auto clockOwned = std::make_unique<FakeTickClock>(start);
    FakeDatagramSocket &socket = *socketOwned;
    FakeTickClock &clock = *clockOwned;
    ucVaro varo(std::move(socketOwned), std::move(clockOwned));
    const qint32 timeout = qint32(in.below(600)) + 1;
    varo.setTimeout(timeout);

    const int commands = int(in.below(3)) + 1;
    QList<Operation> ops;
    for (int i = 0; i < commands; ++i)
        ops.append(Operation(in.below(unsigned(Operation::Count))));
    // A command waits at most its pre-wait, a time-out for a late reply of an earlier one, and its own.
    const qint64 longestCommand = ucVaro::EchoPreWait + 2 * qint64(timeout) + 2 * 10 + 50;

    // Between commands the program may sit idle for any time, the counter's whole range included.
    QList<qint64> idleAfter;
    for (int i = 0; i < commands; ++i)
        idleAfter.append(in.below(8) == 0 ? qint64(in.below(65536)) << 16 : qint64(in.below(100)));

    QList<Arrival> arrived;
    qint64 span = longestCommand * commands;
    for (const qint64 idle : idleAfter)
        span += idle;
    while (!in.empty()) {
        const qint64 at =
            in.below(8) == 0 ? qint64(in.below(65536)) << 16 : qint64(in.below(unsigned(qMin<qint64>(span, 1 << 30))));
        Arrival a{Senders[in.below(unsigned(Senders.size()))], Ports[in.below(4)],
                  in.bytes(in.below(16) == 0 ? 70000 : 300)};
        const unsigned earlier = in.below(4); // 0: where the sender answers; else the port of an earlier send
        const bool queued = in.byte() & 1;
        clock.schedule(at, [&socket, &arrived, a, earlier, queued]() mutable {
            const qsizetype index = socket.sent.size() - 1 - qsizetype(earlier);
            a.localPort = earlier == 0 || index < 0 ? socket.answerPort(a.sender) : socket.sent[index].localPort;
            if (!socket.openPorts.contains(a.localPort))
                return; // lost at a closed port
            arrived.append(a);
            if (queued)
                socket.queueReply(a.payload, a.sender, a.port, a.localPort);
            else
                socket.deliver(a.payload, a.sender, a.port, a.localPort);
        });
    }

    for (int i = 0; i < ops.size(); ++i) {
        const Operation op = ops[i];
        // A wait that the counter's wrap passes through measures again from there: it lasts longer, once.
        const qint32 ticksBefore = clock.ticks();
        clock.resetElapsed();
        run(varo, op);
        const qint64 wrapSlack = clock.ticks() < ticksBefore ? ucVaro::EchoPreWait + qint64(timeout) + 10 : 0;
        FUZZ_CHECK(clock.elapsed() <= longestCommand + wrapSlack, "a command waits no longer than its time-outs allow");
        const QSet<quint16> ports = portsOfLastCommand(socket);
        const qint32 code = varo.ErrCode();
        const QString reply = varo.GetData();
        FUZZ_CHECK(code <= 0 && code >= ucVaro::ErrTextNotSendable, "the code is one of the component's");
        if (op == Operation::Scan) {
            checkScan(arrived, reply);
        } else if (code == ucVaro::ErrTimeout) {
            FUZZ_CHECK(reply.isEmpty(), "a time-out hands over no text");
        } else {
            FUZZ_CHECK(code != ucVaro::ErrTextNotSendable && code != ucVaro::ErrNetworkNotInstalled, "it was sent");
            FUZZ_CHECK(isReplyOf(arrived, ports, reply, code, op == Operation::Echo),
                       "the reply is a datagram the device sent from its port to the command's port");
        }
        const qint32 confirmStart = clock.ticks();
        clock.resetElapsed();
        varo.ConfirmReply();
        const qint64 confirmSlack = clock.ticks() < confirmStart ? qint64(timeout) + 10 : 0;
        FUZZ_CHECK(clock.elapsed() <= 4 * qint64(timeout) + 20 + confirmSlack,
                   "a confirmation waits no longer than its time-outs");
        clock.idle(qint32(qMin<qint64>(idleAfter[i], std::numeric_limits<qint32>::max())));
    }
    return 0;
}
