// The request that asks many devices at once: replies matched by sender, deadlines per host, results in
// list order and equal to what a one-by-one C_Echo leaves.

#include "FakeDatagramSocket.h"
#include "FakeTickClock.h"
#include "MultiEchoRequest.h"
#include "ucVaro.h"

#include <QSignalSpy>
#include <QTest>

namespace {

const QByteArray WellFormed = "A2.0.0.0.0.10/1001/N****/0/Lab/Press";

// A request on a fake socket and a virtual clock, the fakes still reachable.
struct Rig {
    FakeDatagramSocket *socket = new FakeDatagramSocket;
    FakeTickClock *clock = new FakeTickClock;
    MultiEchoRequest request{std::unique_ptr<DatagramSocket>(socket), std::unique_ptr<TickClock>(clock)};

    // Each host answers its echo after `delayMs` with its payload, from port 65535.
    void answer(const QHash<QString, QByteArray> &replies, qint64 delayMs = 5)
    {
        socket->onSend = [this, replies, delayMs](const SentDatagram &sent) {
            const QString host = sent.host.toString();
            if (replies.contains(host))
                clock->schedule(delayMs,
                                [this, host, payload = replies.value(host)] { socket->deliver(payload, host); });
        };
    }
};

// What C_Echo(host) leaves in ErrCode and GetData for a device that answers `reply` (or stays silent).
MultiEchoRequest::Result oneByOne(const QString &host, const std::optional<QByteArray> &reply)
{
    auto *socket = new FakeDatagramSocket;
    ucVaro varo(std::unique_ptr<DatagramSocket>(socket), std::make_unique<FakeTickClock>());
    if (reply)
        socket->onSend = [socket, host, reply](const SentDatagram &) { socket->queueReply(*reply, host); };
    varo.C_Echo(host);
    return {host, varo.ErrCode(), varo.GetData(), {}, {}};
}

} // namespace

class TestMultiEcho : public QObject {
    Q_OBJECT
private slots:
    void resultsEqualOneByOneEchoes_data();
    void resultsEqualOneByOneEchoes();
    void onlyTheAskedHostsPortCountsAndOnlyOnce_data();
    void onlyTheAskedHostsPortCountsAndOnlyOnce();
    void everyHostIsAskedAtOnce();
    void lateReplyAfterTheDeadlineIsNotTaken();
    void listeningPastTheReply_data();
    void listeningPastTheReply();
    void hostsThatReachNoSingleDeviceAreNotAsked();
    void refusedSendsEndThatHost();
    void progressCountsAnsweredHosts();
};

// Each kind of reply gives the ErrCode and text that the component's own directed echo gives.
void TestMultiEcho::resultsEqualOneByOneEchoes_data()
{
    QTest::addColumn<std::optional<QByteArray>>("reply");
    QTest::newRow("well-formed echo") << std::optional<QByteArray>(WellFormed);
    QTest::newRow("empty names") << std::optional<QByteArray>("A2.0.0.0.0.10/1001/N****/0//");
    QTest::newRow("short error letter") << std::optional<QByteArray>("C");
    QTest::newRow("lower-case a") << std::optional<QByteArray>("a2.0.0.0.0.10/1001/N****/0/Lab/Press");
    QTest::newRow("garbled, no slash") << std::optional<QByteArray>("Aq8ZkT3mW0pXr7Yb2Nc");
    QTest::newRow("8-bit names") << std::optional<QByteArray>("A2.0.0.0.0.10/1001/N****/0/B\xfcro/K\xfchl");
    QTest::newRow("silent") << std::optional<QByteArray>();
}

void TestMultiEcho::resultsEqualOneByOneEchoes()
{
    QFETCH(std::optional<QByteArray>, reply);
    const QString host = QStringLiteral("10.0.0.7");
    Rig rig;
    if (reply)
        rig.answer({{host, *reply}});
    rig.request.start({host});
    rig.request.waitForFinished();

    const MultiEchoRequest::Result expected = oneByOne(host, reply);
    const MultiEchoRequest::Result got = rig.request.results().value(0);
    QCOMPARE(got.host, host);
    QCOMPARE(got.ErrCode, expected.ErrCode);
    QCOMPARE(got.data, expected.data);
}

// Who may answer for 10.0.0.7: only 10.0.0.7 from port 65535, and only its first datagram.
void TestMultiEcho::onlyTheAskedHostsPortCountsAndOnlyOnce_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("taken");
    QTest::newRow("asked host, device port") << "10.0.0.7" << 65535 << true;
    QTest::newRow("asked host, other port") << "10.0.0.7" << 40000 << false;
    QTest::newRow("other host, device port") << "10.0.0.8" << 65535 << false;
}

void TestMultiEcho::onlyTheAskedHostsPortCountsAndOnlyOnce()
{
    QFETCH(QString, sender);
    QFETCH(int, port);
    QFETCH(bool, taken);
    Rig rig;
    rig.socket->onSend = [&](const SentDatagram &) {
        rig.clock->schedule(5, [&] { rig.socket->deliver(WellFormed, sender, quint16(port)); });
        rig.clock->schedule(6, [&] { rig.socket->deliver("A-copy-that-must-not-win-0/1/2/3/X/Y", sender); });
    };
    rig.request.start({QStringLiteral("10.0.0.7")});
    rig.request.waitForFinished();
    const MultiEchoRequest::Result result = rig.request.results().value(0);
    if (taken) {
        QCOMPARE(result.ErrCode, 0);
        QCOMPARE(result.data, QString::fromLatin1(WellFormed) + QStringLiteral("/10.0.0.7\r\n"));
        QVERIFY(rig.clock->elapsed() < 100); // done as soon as its reply is in
    } else if (sender == QStringLiteral("10.0.0.7")) {
        QCOMPARE(result.data, QStringLiteral("A-copy-that-must-not-win-0/1/2/3/X/Y/10.0.0.7\r\n"));
    } else {
        QCOMPARE(result.ErrCode, -1);
        QCOMPARE(result.data, QString());
    }
}

// Many hosts, some silent: all are asked before any reply, and the whole request lasts one deadline.
void TestMultiEcho::everyHostIsAskedAtOnce()
{
    Rig rig;
    QStringList hosts;
    QHash<QString, QByteArray> replies;
    for (int i = 1; i <= 100; ++i) {
        const QString host = QStringLiteral("10.0.1.%1").arg(i);
        hosts.append(host);
        if (i % 5 != 0) // every fifth is switched off
            replies.insert(host,
                           "A2.0.0.0.1." + QByteArray::number(i) + "/1001/N****/0/Own/Dev" + QByteArray::number(i));
    }
    rig.answer(replies, 300);
    rig.request.start(hosts);
    QCOMPARE(rig.socket->sent.size(), 100);
    QCOMPARE(rig.clock->elapsed(), 0);
    rig.request.waitForFinished();

    QCOMPARE(rig.clock->elapsed(), 2010); // one timeout (200 polls and the last one), not twenty
    const QList<MultiEchoRequest::Result> results = rig.request.results();
    for (int i = 0; i < 100; ++i) {
        QCOMPARE(results[i].host, hosts[i]);
        const bool silent = (i + 1) % 5 == 0;
        QCOMPARE(results[i].ErrCode, silent ? -1 : 0);
        if (!silent)
            QVERIFY(results[i].data.contains(QStringLiteral("/Own/Dev%1/").arg(i + 1)));
    }
    QCOMPARE(rig.request.answeredCount(), 80);
}

void TestMultiEcho::lateReplyAfterTheDeadlineIsNotTaken()
{
    Rig rig;
    rig.answer({{QStringLiteral("10.0.0.7"), WellFormed}}, 2100);
    rig.request.start({QStringLiteral("10.0.0.7")});
    rig.request.waitForFinished();
    QCOMPARE(rig.request.results().value(0).ErrCode, -1);
    rig.clock->idle(200); // the late datagram arrives now
    QCoreApplication::processEvents();
    QCOMPARE(rig.request.results().value(0).ErrCode, -1);
    QCOMPARE(rig.request.results().value(0).data, QString());
}

// Listening past a host's reply hears the other devices at that address; the host is done when the listening
// time (at least the minimum, twice the reply's time when that is longer) has passed, well before its time-out.
void TestMultiEcho::listeningPastTheReply_data()
{
    QTest::addColumn<qint32>("listenMs");
    QTest::addColumn<qint64>("firstReplyMs");
    QTest::addColumn<QList<qint64>>("furtherMs"); // after the first reply
    QTest::addColumn<int>("heard");
    QTest::addColumn<qint64>("doneAtMs");

    QTest::newRow("no listening") << 0 << qint64(5) << QList<qint64>{3} << 0 << qint64(5);
    QTest::newRow("a second device 3 ms later") << 50 << qint64(5) << QList<qint64>{3} << 1 << qint64(55);
    QTest::newRow("one past the listening time") << 50 << qint64(5) << QList<qint64>{3, 60} << 1 << qint64(55);
    QTest::newRow("a slow first reply listens twice as long")
        << 50 << qint64(400) << QList<qint64>{300, 900} << 1 << qint64(1200);
}

void TestMultiEcho::listeningPastTheReply()
{
    QFETCH(qint32, listenMs);
    QFETCH(qint64, firstReplyMs);
    QFETCH(QList<qint64>, furtherMs);
    QFETCH(int, heard);
    QFETCH(qint64, doneAtMs);

    const QString host = QStringLiteral("10.0.0.7");
    Rig rig;
    rig.request.setListenAfterReply(listenMs);
    rig.socket->onSend = [&](const SentDatagram &) {
        rig.clock->schedule(firstReplyMs, [&rig, host] { rig.socket->deliver(WellFormed, host); });
        for (qint64 after : furtherMs)
            rig.clock->schedule(firstReplyMs + after,
                                [&rig, host] { rig.socket->deliver("A2.0.0.0.0.99/1001/N****/0/Lab/Twin", host); });
    };
    const qint64 start = rig.clock->elapsed();
    rig.request.start({host});
    rig.request.waitForFinished();
    const MultiEchoRequest::Result result = rig.request.results().value(0);
    QCOMPARE(result.ErrCode, 0);
    QCOMPARE(result.furtherRecords.size(), heard);
    if (heard > 0)
        QCOMPARE(result.furtherRecords.first(), QStringLiteral("A2.0.0.0.0.99/1001/N****/0/Lab/Twin/10.0.0.7\r\n"));
    QVERIFY2(qAbs(rig.clock->elapsed() - start - doneAtMs) <= 10,
             qPrintable(QStringLiteral("done after %1 ms").arg(rig.clock->elapsed() - start)));
}

// A repeated host is asked once and both places get its reply; the broadcast address, 0.0.0.0 and a
// name that does not resolve are never sent to.
void TestMultiEcho::hostsThatReachNoSingleDeviceAreNotAsked()
{
    Rig rig;
    rig.answer({{QStringLiteral("10.0.0.7"), WellFormed}});
    rig.request.start({"10.0.0.7", "255.255.255.255", "0.0.0.0", "192.168.1.255", "no.such.host", "10.0.0.7"});
    rig.request.waitForFinished();
    QCOMPARE(rig.socket->sent.size(), 1);
    QCOMPARE(rig.socket->sent[0].host, QHostAddress(QStringLiteral("10.0.0.7")));
    QCOMPARE(rig.socket->sent[0].port, quint16(65535));
    QCOMPARE(rig.socket->sent[0].payload, QByteArray("X"));
    const QList<MultiEchoRequest::Result> results = rig.request.results();
    QCOMPARE(results.size(), 6);
    QCOMPARE(results[0].ErrCode, 0);
    QCOMPARE(results[5].ErrCode, 0);
    QCOMPARE(results[5].data, results[0].data);
    for (int i = 1; i <= 4; ++i)
        QCOMPARE(results[i].ErrCode, -6);
}

void TestMultiEcho::refusedSendsEndThatHost()
{
    Rig rig;
    rig.socket->refuseSends(11, 10051, QStringLiteral("Network unreachable"));
    rig.answer({{QStringLiteral("10.0.0.8"), WellFormed}});
    rig.request.start({QStringLiteral("10.0.0.7"), QStringLiteral("10.0.0.8")});
    rig.request.waitForFinished();
    QCOMPARE(rig.request.results().value(0).ErrCode, -6);
    QCOMPARE(rig.request.results().value(1).ErrCode, 0);
}

void TestMultiEcho::progressCountsAnsweredHosts()
{
    Rig rig;
    rig.answer({{QStringLiteral("10.0.0.1"), WellFormed}, {QStringLiteral("10.0.0.3"), "C"}}, 50);
    QSignalSpy progress(&rig.request, &MultiEchoRequest::progress);
    QSignalSpy finished(&rig.request, &MultiEchoRequest::finished);
    rig.request.start({QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.3")});
    rig.request.waitForFinished();
    QCOMPARE(finished.size(), 1);
    QList<QList<int>> seen;
    for (const QList<QVariant> &signal : progress)
        seen.append({signal[0].toInt(), signal[1].toInt(), signal[2].toInt()});
    // Two answers (an error letter is an answer too), then the silent host's deadline.
    QCOMPARE(seen, (QList<QList<int>>{{1, 1, 3}, {2, 2, 3}, {2, 3, 3}}));
}

QTEST_GUILESS_MAIN(TestMultiEcho)
#include "tst_multi_echo.moc"
