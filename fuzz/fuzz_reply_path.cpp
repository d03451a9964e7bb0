// The component's whole reply path on the fake socket and virtual clock: one to three commands, and any
// number of datagrams of any size from any sender and port, arriving at any moment (queued like a real
// socket's, or at once). Whatever arrives: every wait ends within its time-outs, a directed command's reply
// is a datagram its device sent from port 65535 (and its code is that datagram's status letter), no reply
// means a time-out, and every device a scan lists is one that sent.

#include "EchoStatusReplies.h"
#include "FakeDatagramSocket.h"
#include "FakeTickClock.h"
#include "FuzzSupport.h"
#include "ucVaro.h"

#include <QCoreApplication>
#include <QLoggingCategory>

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
};

enum class Operation { Scan, Echo, ReadSetting, WriteSetting, Status, Login, Count };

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
bool isReplyOf(const QList<Arrival> &arrived, const QString &data, qint32 code, bool echo)
{
    for (const Arrival &a : arrived) {
        if (a.sender != Device || a.port != ucVaro::RemotePort || a.payload.isEmpty())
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
    auto clockOwned = std::make_unique<FakeTickClock>(qint64(in.below(65536)) << 16); // wraps sometimes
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

    QList<Arrival> arrived;
    while (!in.empty()) {
        const qint64 at = in.below(unsigned(longestCommand * commands));
        const Arrival a{Senders[in.below(unsigned(Senders.size()))], Ports[in.below(4)],
                        in.bytes(in.below(16) == 0 ? 70000 : 300)};
        const bool queued = in.byte() & 1;
        clock.schedule(at, [&socket, &arrived, a, queued] {
            arrived.append(a);
            if (queued)
                socket.queueReply(a.payload, a.sender, a.port);
            else
                socket.deliver(a.payload, a.sender, a.port);
        });
    }

    for (const Operation op : ops) {
        clock.resetElapsed();
        run(varo, op);
        FUZZ_CHECK(clock.elapsed() <= longestCommand, "a command waits no longer than its time-outs allow");
        const qint32 code = varo.ErrCode();
        const QString reply = varo.GetData();
        FUZZ_CHECK(code <= 0 && code >= ucVaro::ErrTextNotSendable, "the code is one of the component's");
        if (op == Operation::Scan) {
            checkScan(arrived, reply);
            continue;
        }
        if (code == ucVaro::ErrTimeout) {
            FUZZ_CHECK(reply.isEmpty(), "a time-out hands over no text");
            continue;
        }
        FUZZ_CHECK(code != ucVaro::ErrTextNotSendable && code != ucVaro::ErrNetworkNotInstalled, "it was sent");
        FUZZ_CHECK(isReplyOf(arrived, reply, code, op == Operation::Echo),
                   "the reply is a datagram the device sent from its port");
    }
    return 0;
}
