// Replies matched without guessing: a device that sends copies of its replies at any lag, or one reply long
// after its time-out, never has a copy or a late reply taken for another command's. On the fake socket and
// clock, a device with its own settings answers a read sequence and a write sequence through the device
// session; every value taken must be the device's, every write reported done must have been taken by the
// device, and once the fault stops the next command is in step.

#include "DeviceSession.h"
#include "FakeDatagramSocket.h"
#include "FakeTickClock.h"
#include "PasswordSource.h"
#include "ucVaro.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

const QString Ip = QStringLiteral("127.0.0.30");
constexpr qint32 TimeoutMs = 100;
constexpr int AnswerMs = 7; // so that a sequence lasts long enough for late datagrams to meet later commands

// Distinct values, and a few equal ones ("0"), so that a reply taken for the wrong command shows.
const QList<std::pair<QString, QString>> FactorySettings{
    {"BR", "7"},   {"PR", "0"},   {"CT", "33"}, {"DP", "5002"}, {"S1", "0"},        {"U1", "1"},
    {"ON", "OWN"}, {"DN", "DEV"}, {"FC", "0"},  {"ML", "255"},  {"RM", "10.0.0.1"}, {"IB", "1"},
};

struct Faults {
    int copyMinMs = -1; // a copy of every reply this late (-1: none); with copyMaxMs, at random in between
    int copyMaxMs = -1;
    QByteArray lateCommand; // the replies to commands beginning so come lateMs late
    int lateMs = 0;
    QByteArray copiedCommand; // only the replies to commands beginning so are copied (empty: every reply)
};

// A device on the fake socket: answers from its settings after AnswerMs, refuses writes of the codes in
// `refused` ("F"), and plays the faults until they are switched off.
struct Device {
    FakeDatagramSocket *socket = new FakeDatagramSocket;
    FakeTickClock *clock = new FakeTickClock;
    ucVaro varo{std::unique_ptr<DatagramSocket>(socket), std::unique_ptr<TickClock>(clock)};
    QHash<QString, QString> settings;
    QSet<QString> refused;
    QSet<QString> acknowledged; // writes the device answered "A"
    Faults faults;
    bool faulty = true;
    QRandomGenerator random{7};

    Device()
    {
        varo.setTimeout(TimeoutMs);
        for (const auto &[code, value] : FactorySettings)
            settings.insert(code, value);
        socket->onSend = [this](const SentDatagram &sent) { answer(sent.payload, sent.localPort); };
    }

    QByteArray replyTo(const QByteArray &command)
    {
        const QString text = QString::fromLatin1(command);
        if (text.startsWith(u'G'))
            return settings.contains(text.mid(1, 2)) ? "A" + settings.value(text.mid(1, 2)).toLatin1() : "C";
        if (text.startsWith(u'S')) {
            const QString code = text.mid(1, 2);
            if (refused.contains(code))
                return "F";
            settings.insert(code, text.mid(3));
            acknowledged.insert(code);
            return "A";
        }
        return "A"; // login, logout
    }

    // The device answers the port the command came from, however late, and its copies go there too.
    void answer(const QByteArray &command, quint16 port)
    {
        const QByteArray reply = replyTo(command);
        int delay = AnswerMs;
        if (faulty && !faults.lateCommand.isEmpty() && command.startsWith(faults.lateCommand))
            delay = faults.lateMs;
        send(reply, delay, port);
        if (faulty && faults.copyMinMs >= 0 && command.startsWith(faults.copiedCommand)) {
            const int lag = faults.copyMaxMs > faults.copyMinMs
                                ? faults.copyMinMs + int(random.bounded(faults.copyMaxMs - faults.copyMinMs + 1))
                                : faults.copyMinMs;
            send(reply, delay + lag, port);
        }
    }

    void send(const QByteArray &reply, int afterMs, quint16 port)
    {
        clock->schedule(afterMs, [this, reply, port] { socket->deliver(reply, Ip, ucVaro::RemotePort, port); });
    }

    // Lets everything still on its way arrive.
    void drain()
    {
        clock->idle(20 * TimeoutMs);
        varo.Settle(Ip);
    }
};

class NoPasswords final : public PasswordSource {
public:
    std::optional<QString> passwordAfterDenial(int) override { return std::nullopt; }
};

SessionOptions windowLike()
{
    SessionOptions options;
    options.tries = {.login = 1, .read = 4, .write = 1, .query = 1};
    return options;
}

} // namespace

Q_DECLARE_METATYPE(Faults)

class TestExactReplies : public QObject {
    Q_OBJECT
private slots:
    void faults_data();
    void readSequenceTakesOnlyTheDevicesValues_data() { faults_data(); }
    void readSequenceTakesOnlyTheDevicesValues();
    void writeSequenceReportsOnlyWhatTheDeviceTook_data() { faults_data(); }
    void writeSequenceReportsOnlyWhatTheDeviceTook();
    void aDeviceThatNeverCopiesIsNotWaitedFor();
};

void TestExactReplies::faults_data()
{
    QTest::addColumn<Faults>("faults");
    for (const int lag : {5, 25, 60, 150})
        QTest::addRow("copies %d ms late", lag) << Faults{lag, -1, {}, 0, {}};
    QTest::newRow("copies 5 to 200 ms late") << Faults{5, 200, {}, 0, {}};
    QTest::newRow("CT late by 1.5 time-outs") << Faults{-1, -1, "GCT", TimeoutMs * 3 / 2, {}};
    QTest::newRow("CT late by 3 time-outs") << Faults{-1, -1, "GCT", TimeoutMs * 3, {}};
    QTest::newRow("CT late by 6 time-outs") << Faults{-1, -1, "GCT", TimeoutMs * 6, {}};
    QTest::newRow("copies 25 ms late and CT late by 3 time-outs") << Faults{25, -1, "GCT", TimeoutMs * 3, {}};
    // A device slower than the time-out: every try of every read is answered, each that late.
    QTest::newRow("every read late by 1.5 time-outs") << Faults{-1, -1, "G", TimeoutMs * 3 / 2, {}};
    QTest::newRow("every read late by 2.5 time-outs") << Faults{-1, -1, "G", TimeoutMs * 5 / 2, {}};
    QTest::newRow("every write late by 2.5 time-outs") << Faults{-1, -1, "S", TimeoutMs * 5 / 2, {}};
    // Copies that come later than a slow answer to the next command (the answer within its time-out).
    QTest::newRow("login copied 20 ms late, reads answered after 60 ms") << Faults{20, -1, "G", 60, "L"};
    QTest::newRow("CT read copied 60 ms late, BR read after 90 ms") << Faults{60, -1, "GBR", 90, "GCT"};
    QTest::newRow("every reply copied 50 ms late, CT after 90 ms") << Faults{50, -1, "GCT", 90, {}};
    QTest::newRow("BR write copied 60 ms late, PR refused after 80 ms") << Faults{60, -1, "SPR", 80, "SBR"};
    QTest::newRow("PR refusal copied 60 ms late, CT written after 90 ms") << Faults{60, -1, "SCT", 90, "SPR"};
    QTest::newRow("login copied 20 ms late, PR refused after 60 ms") << Faults{20, -1, "SPR", 60, "L"};
}

void TestExactReplies::readSequenceTakesOnlyTheDevicesValues()
{
    QFETCH(Faults, faults);
    Device device;
    device.faults = faults;
    NoPasswords passwords;
    DeviceSession session(device.varo, Ip, passwords, windowLike());
    QVERIFY(session.login());

    QHash<QString, QString> taken;
    const auto read = [&](const QString &code) {
        taken.remove(code);
        if (const std::optional<QString> value = session.read(code))
            taken.insert(code, *value);
    };
    for (int round = 0; round < 3; ++round) {
        for (const auto &[code, value] : FactorySettings)
            read(code);
    }
    for (const QString &code : session.readsInDoubt())
        read(code);

    for (auto it = taken.cbegin(); it != taken.cend(); ++it)
        QVERIFY2(it.value() == device.settings.value(it.key()),
                 qPrintable(QStringLiteral("%1 taken as \"%2\", the device holds \"%3\"")
                                .arg(it.key(), it.value(), device.settings.value(it.key()))));
    // Only the late setting may be missing; all others are read.
    for (const auto &[code, value] : FactorySettings) {
        if (!faults.lateCommand.endsWith(code.toLatin1()))
            QVERIFY2(taken.contains(code), qPrintable(code + QStringLiteral(" not read")));
    }

    device.faulty = false;
    device.drain();
    const quint64 surplus = device.varo.SurplusFrom(Ip);
    QCOMPARE(session.read(QStringLiteral("DP")), std::optional<QString>(QStringLiteral("5002")));
    QVERIFY(device.varo.ConfirmReply());
    QCOMPARE(device.varo.SurplusFrom(Ip), surplus);
}

void TestExactReplies::writeSequenceReportsOnlyWhatTheDeviceTook()
{
    QFETCH(Faults, faults);
    Device device;
    device.faults = faults;
    device.refused = {QStringLiteral("PR"), QStringLiteral("ML")};
    NoPasswords passwords;
    DeviceSession session(device.varo, Ip, passwords, windowLike());
    QVERIFY(session.login());

    const QList<std::pair<QString, QString>> wanted{{"BR", "3"},    {"PR", "3"},  {"CT", "40"}, {"ML", "100"},
                                                    {"DP", "6000"}, {"S1", "13"}, {"U1", "0"},  {"CT", "41"}};
    QHash<QString, bool> reported;
    QHash<QString, qint32> errors;
    const auto write = [&](const QString &code, const QString &value) {
        reported.insert(code, session.write(code, value));
        errors.insert(code, device.varo.ErrCode());
    };
    for (const auto &[code, value] : wanted)
        write(code, value);
    for (const auto &[code, value] : session.writesInDoubt())
        write(code, value);

    for (auto it = reported.cbegin(); it != reported.cend(); ++it) {
        if (it.value())
            QVERIFY2(device.acknowledged.contains(it.key()),
                     qPrintable(it.key() + QStringLiteral(" reported written")));
        if (device.refused.contains(it.key()))
            QVERIFY2(!it.value(), qPrintable(it.key() + QStringLiteral(" reported written, but refused")));
        // A refusal is reported only for a value the device refused; one it took may be in doubt, never refused.
        if (errors.value(it.key()) == ucVaro::ErrExecutionFailed)
            QVERIFY2(device.refused.contains(it.key()), qPrintable(it.key() + QStringLiteral(" reported refused")));
    }
    QCOMPARE(device.settings.value(QStringLiteral("CT")), QStringLiteral("41"));

    device.faulty = false;
    device.drain();
    QVERIFY(session.write(QStringLiteral("BR"), QStringLiteral("5")));
    QVERIFY(device.varo.ConfirmReply());
    QVERIFY(!session.write(QStringLiteral("PR"), QStringLiteral("5")));
    QCOMPARE(device.varo.ErrCode(), qint32(ucVaro::ErrExecutionFailed));
}

// A device that never sends more than it is asked for is taken at its word: no quiet before its commands, and
// the sequence's end waits only for a reply that could still be on its way.
void TestExactReplies::aDeviceThatNeverCopiesIsNotWaitedFor()
{
    Device device;
    device.faulty = false;
    NoPasswords passwords;
    DeviceSession session(device.varo, Ip, passwords, windowLike());
    QVERIFY(session.login());
    device.clock->resetElapsed();
    for (const auto &[code, value] : FactorySettings)
        QCOMPARE(session.read(code), std::optional<QString>(value));
    QCOMPARE(session.readsInDoubt(), QStringList{});
    QVERIFY2(device.clock->elapsed() <= qint64(FactorySettings.size()) * (AnswerMs + 10) + 40,
             qPrintable(QString::number(device.clock->elapsed())));
    QCOMPARE(device.varo.SurplusFrom(Ip), quint64(0));
}

QTEST_GUILESS_MAIN(TestExactReplies)
#include "tst_exact_replies.moc"
