// The scan under both faces: each datagram is one record, whatever it carries; a device is listed once per
// address and MAC, at the address that sent it; copies and unreadable replies are counted, never listed.
// Hand-written replies on a fake socket and a virtual clock.

#include "DeviceRecords.h"
#include "DeviceScan.h"
#include "FakeDatagramSocket.h"
#include "FakeTickClock.h"
#include "MultiEchoRequest.h"
#include "SharedAddresses.h"
#include "ucVaro.h"

#include <QTest>

namespace {

using Replies = QList<std::pair<QString, QByteArray>>; // sender, payload
using Listed = QStringList;                            // MAC, IP, names

QList<Listed> listed(const DeviceScan &scan)
{
    QList<Listed> devices;
    for (const EchoListEntry &d : scan.found.devices)
        devices.append({d.MAC, d.SenderIP, d.Names});
    return devices;
}

const QByteArray Press = "A2.0.0.0.0.10/1001/N****/0/Lab/Press";
const QByteArray Saw = "A2.0.0.0.0.11/1001/NC***/0/Hall/Saw";

} // namespace

class TestDeviceScan : public QObject {
    Q_OBJECT
private slots:
    void repliesOfBothScans_data();
    void broadcastReadsEveryReply();
    void broadcastReadsEveryReply_data() { repliesOfBothScans_data(); }
    void rangeReadsEachFirstReply();
    void rangeReadsEachFirstReply_data() { repliesOfBothScans_data(); }
    void rangeKeepsTheFieldsAListShows();
    void outsideMarkSaysHowTheScanReachedIt_data();
    void outsideMarkSaysHowTheScanReachedIt();
    void summarySaysWhatWasLeftOut_data();
    void summarySaysWhatWasLeftOut();
    void sharedAddresses_data();
    void sharedAddresses();
};

// Replies from distinct senders, so that the range scan (one reply per address) meets the same records as the
// broadcast.
void TestDeviceScan::repliesOfBothScans_data()
{
    QTest::addColumn<Replies>("replies");
    QTest::addColumn<QList<Listed>>("devices");
    QTest::addColumn<int>("unreadable");

    const QString a = QStringLiteral("127.0.0.10");
    const QString b = QStringLiteral("127.0.0.11");
    QTest::newRow("two devices") << Replies{{a, Press}, {b, Saw}}
                                 << QList<Listed>{{"2.0.0.0.0.10", a, "Lab/Press"}, {"2.0.0.0.0.11", b, "Hall/Saw"}}
                                 << 0;
    QTest::newRow("one byte") << Replies{{a, "A"}, {b, Saw}} << QList<Listed>{{"2.0.0.0.0.11", b, "Hall/Saw"}} << 1;
    QTest::newRow("a MAC that is no MAC")
        << Replies{{a, "Ahello"}, {b, Saw}} << QList<Listed>{{"2.0.0.0.0.11", b, "Hall/Saw"}} << 1;
    QTest::newRow("an error letter") << Replies{{a, "F" + Press.mid(1)}, {b, Saw}}
                                     << QList<Listed>{{"2.0.0.0.0.11", b, "Hall/Saw"}} << 1;
    // What follows a line end inside a reply is no record of its own: it cannot name another address.
    QTest::newRow("a line end and an address of its own")
        << Replies{{a, "A2.0.0.0.0.99/4001/N****/0/EVIL/FAKE/198.18.0.10\r\nZ"}}
        << QList<Listed>{{"2.0.0.0.0.99", a, "FAKE/198.18.0.10  Z"}} << 0;
    QTest::newRow("names with a slash") << Replies{{a, "A2.0.0.0.0.10/1001/N****/0/L/ab/Press"}}
                                        << QList<Listed>{{"2.0.0.0.0.10", a, "ab/Press"}} << 0;
}

void TestDeviceScan::broadcastReadsEveryReply()
{
    QFETCH(Replies, replies);
    auto *socket = new FakeDatagramSocket;
    auto *clock = new FakeTickClock;
    ucVaro varo{std::unique_ptr<DatagramSocket>(socket), std::unique_ptr<TickClock>(clock)};
    socket->onSend = [&](const SentDatagram &) {
        // Every reply twice: the second is a copy.
        for (const auto &[sender, payload] : replies) {
            for (int copy = 0; copy < 2; ++copy)
                clock->schedule(10, [socket, from = sender, bytes = payload] { socket->deliver(bytes, from); });
        }
    };

    const DeviceScan scan = scanByBroadcast(varo);
    QCOMPARE(socket->sent.value(0).payload, QByteArray("X"));
    QTEST(listed(scan), "devices");
    QFETCH(int, unreadable);
    QCOMPARE(scan.found.unreadable, 2 * unreadable); // an unreadable copy cannot be told from another reply
    QCOMPARE(scan.found.duplicates, scan.found.devices.size());
    QVERIFY(scan.sent);
}

void TestDeviceScan::rangeReadsEachFirstReply()
{
    QFETCH(Replies, replies);
    auto *socket = new FakeDatagramSocket;
    auto *clock = new FakeTickClock;
    MultiEchoRequest request{std::unique_ptr<DatagramSocket>(socket), std::unique_ptr<TickClock>(clock)};
    request.setTimeout(100);
    QStringList hosts;
    for (const auto &[sender, payload] : replies)
        hosts << sender;
    hosts << QStringLiteral("127.0.0.12"); // silent: neither listed nor counted
    socket->onSend = [&](const SentDatagram &sent) {
        for (const auto &[sender, payload] : replies) {
            if (sent.host.toString() == sender)
                clock->schedule(5, [socket, from = sender, bytes = payload] { socket->deliver(bytes, from); });
        }
    };

    const DeviceScan scan = scanHosts(request, hosts);
    QCOMPARE(socket->sent.size(), hosts.size());
    QTEST(listed(scan), "devices");
    QTEST(int(scan.found.unreadable), "unreadable");
    QCOMPARE(scan.found.duplicates, 0);
}

void TestDeviceScan::rangeKeepsTheFieldsAListShows()
{
    auto *socket = new FakeDatagramSocket;
    auto *clock = new FakeTickClock;
    MultiEchoRequest request{std::unique_ptr<DatagramSocket>(socket), std::unique_ptr<TickClock>(clock)};
    socket->onSend = [&](const SentDatagram &) {
        clock->schedule(5, [socket] { socket->deliver(Saw, QStringLiteral("127.0.0.11")); });
    };
    const DeviceScan scan = scanHosts(request, {QStringLiteral("127.0.0.11")});
    QCOMPARE(scan.found.devices.size(), 1);
    const EchoListEntry &saw = scan.found.devices.first();
    QCOMPARE(saw.DataPort, QStringLiteral("1001"));
    QCOMPARE(DescribeConnectionState(saw.ConnectionState), QStringLiteral("Closed"));
    QCOMPARE(saw.OwnerName, QStringLiteral("Hall"));
    QCOMPARE(saw.DeviceName, QStringLiteral("Saw"));
}

// A device outside every subnet of this computer is marked in the words of the scan that found it: the
// broadcast reaches it on the cable, a directed echo only through a route, so each says what happened.
void TestDeviceScan::outsideMarkSaysHowTheScanReachedIt_data()
{
    QTest::addColumn<bool>("range");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("notSaid");
    const QString broadcast = QStringLiteral("it answered the broadcast, but nothing else reaches it");
    const QString directed = QStringLiteral("a directed echo reached it through a route beyond them");
    QTest::newRow("broadcast") << false << broadcast << directed;
    QTest::newRow("range") << true << directed << broadcast;
}

void TestDeviceScan::outsideMarkSaysHowTheScanReachedIt()
{
    QFETCH(bool, range);
    auto *socket = new FakeDatagramSocket;
    auto *clock = new FakeTickClock;
    socket->onSend = [&](const SentDatagram &) {
        clock->schedule(5, [socket] { socket->deliver(Saw, QStringLiteral("127.0.0.11")); });
    };
    DeviceScan scan;
    if (range) {
        MultiEchoRequest request{std::unique_ptr<DatagramSocket>(socket), std::unique_ptr<TickClock>(clock)};
        scan = scanHosts(request, {QStringLiteral("127.0.0.11")});
    } else {
        ucVaro varo{std::unique_ptr<DatagramSocket>(socket), std::unique_ptr<TickClock>(clock)};
        scan = scanByBroadcast(varo);
    }
    const NetworkAdapter lan{QStringLiteral("eth0"), 2, QHostAddress(QStringLiteral("192.168.1.5")), 24, true};
    const QList<DeviceMarks> marks =
        DeviceRecords::marksOf(scan.found.devices, {lan}, AddressConflicts::Face::CommandLine, scan.reach);
    QCOMPARE(marks.size(), 1);
    QVERIFY(marks[0].outside.startsWith(QStringLiteral("127.0.0.11 is in none of this computer's subnets (eth0, ")));
    QFETCH(QString, said);
    QFETCH(QString, notSaid);
    QVERIFY2(marks[0].outside.contains(said), qPrintable(marks[0].outside));
    QVERIFY2(!marks[0].outside.contains(notSaid), qPrintable(marks[0].outside));
}

void TestDeviceScan::summarySaysWhatWasLeftOut_data()
{
    QTest::addColumn<int>("devices");
    QTest::addColumn<int>("duplicates");
    QTest::addColumn<int>("unreadable");
    QTest::addColumn<int>("lost");
    QTest::addColumn<QString>("summary");

    QTest::newRow("nothing left out") << 2 << 0 << 0 << 0 << "Scan completed!";
    QTest::newRow("none found") << 0 << 0 << 0 << 0 << "No available devices found!";
    QTest::newRow("one of each") << 1 << 1 << 1 << 1
                                 << "Scan completed! (1 duplicate reply left out, 1 reply could not be read, "
                                    "1 reply lost in a full receive buffer)";
    QTest::newRow("many, none readable") << 0 << 0 << 3 << 2
                                         << "No available devices found! (3 replies could not be read, 2 replies "
                                            "lost in a full receive buffer)";
}

void TestDeviceScan::summarySaysWhatWasLeftOut()
{
    QFETCH(int, devices);
    QFETCH(int, duplicates);
    QFETCH(int, unreadable);
    QFETCH(int, lost);
    EchoScan found;
    found.devices = QList<EchoListEntry>(devices);
    found.duplicates = duplicates;
    found.unreadable = unreadable;
    QTEST(scanSummary(found, lost), "summary");
}

// Several devices at one address: heard as replies from different MACs to the directed echo, and before a
// write also in the echo broadcast through the adapter whose subnet holds the address (on a real network the
// directed echo reaches one of them only).
void TestDeviceScan::sharedAddresses_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QList<QByteArray>>("directed"); // the replies to the directed echo, 5 ms apart
    QTest::addColumn<Replies>("broadcast");          // the replies to the broadcast
    QTest::addColumn<bool>("beforeWriting");
    QTest::addColumn<QList<int>>("broadcastThrough"); // the adapters it went out through; empty: not sent
    QTest::addColumn<QString>("reason");

    const QString at = QStringLiteral("192.168.1.254");
    const QString shared =
        QStringLiteral("2 devices answer at 192.168.1.254: give each its own address with varo assign");
    const QByteArray other = "A2.0.0.0.0.12/1001/N****/0/Lab/Other";
    QTest::newRow("one device") << at << QList<QByteArray>{Press} << Replies{{at, Press}} << true << QList<int>{2}
                                << QString();
    QTest::newRow("two MACs answer the directed echo")
        << at << QList<QByteArray>{Press, Saw} << Replies{} << false << QList<int>{} << shared;
    QTest::newRow("shown by the directed echo: no broadcast needed")
        << at << QList<QByteArray>{Press, Saw} << Replies{{at, Press}} << true << QList<int>{} << shared;
    QTest::newRow("a copy of one device's reply")
        << at << QList<QByteArray>{Press, Press} << Replies{} << false << QList<int>{} << QString();
    QTest::newRow("the second device shows in the broadcast")
        << at << QList<QByteArray>{Press} << Replies{{at, Press}, {at, Saw}, {QStringLiteral("192.168.1.20"), other}}
        << true << QList<int>{2} << shared;
    QTest::newRow("reading asks no broadcast")
        << at << QList<QByteArray>{Press} << Replies{{at, Press}, {at, Saw}} << false << QList<int>{} << QString();
    QTest::newRow("another device at its own address")
        << at << QList<QByteArray>{Press} << Replies{{at, Press}, {QStringLiteral("192.168.1.20"), Saw}} << true
        << QList<int>{2} << QString();
    QTest::newRow("an unreadable reply names no device")
        << at << QList<QByteArray>{Press, "Aq8ZkT3mW0pXr7Yb2Nc"} << Replies{} << false << QList<int>{} << QString();
    const QString behindRouter = QStringLiteral("172.16.0.9");
    QTest::newRow("in no adapter's subnet: no broadcast")
        << behindRouter << QList<QByteArray>{Press} << Replies{{behindRouter, Saw}} << true << QList<int>{}
        << QString();
}

void TestDeviceScan::sharedAddresses()
{
    QFETCH(QString, ip);
    QFETCH(QList<QByteArray>, directed);
    QFETCH(Replies, broadcast);
    QFETCH(bool, beforeWriting);
    QFETCH(QList<int>, broadcastThrough);
    QFETCH(QString, reason);

    auto *echoSocket = new FakeDatagramSocket;
    auto *echoClock = new FakeTickClock;
    MultiEchoRequest request{std::unique_ptr<DatagramSocket>(echoSocket), std::unique_ptr<TickClock>(echoClock)};
    echoSocket->onSend = [&](const SentDatagram &sent) {
        for (qsizetype i = 0; i < directed.size(); ++i)
            echoClock->schedule(5 * (i + 1), [echoSocket, from = sent.host.toString(), bytes = directed[i]] {
                echoSocket->deliver(bytes, from);
            });
    };
    auto *broadcastSocket = new FakeDatagramSocket;
    broadcastSocket->networkAdapters = {{QStringLiteral("eth0"), 2, QHostAddress("192.168.1.5"), 24, true},
                                        {QStringLiteral("eth1"), 3, QHostAddress("10.0.0.5"), 24, true}};
    bool answered = false;
    broadcastSocket->onSend = [&](const SentDatagram &) {
        if (std::exchange(answered, true))
            return; // one answer per device, whichever adapter it went out through
        for (const auto &[sender, payload] : broadcast)
            broadcastSocket->queueReply(payload, sender);
    };
    ucVaro broadcaster(std::unique_ptr<DatagramSocket>(broadcastSocket), std::make_unique<FakeTickClock>());

    const QHash<QString, QString> found = SharedAddresses::find(request, beforeWriting ? &broadcaster : nullptr, {ip},
                                                                AddressConflicts::Face::CommandLine);
    QCOMPARE(found.value(ip), reason);
    QList<int> through;
    for (const SentDatagram &sent : broadcastSocket->sent)
        through << sent.adapterIndex;
    QCOMPARE(through, broadcastThrough);
    QCOMPARE(echoSocket->sent.size(), 1);
}

QTEST_GUILESS_MAIN(TestDeviceScan)
#include "tst_device_scan.moc"
