// Handing many devices their addresses in one step: the plan (order, free addresses, refusals, MACs that
// answer in more than one place), the check of a plan the user edited, what the rescan says became of each
// change whatever its reply said, the conflicts a scan shows, and the records the scan and the export write.
#include "AddressAssignment.h"
#include "AddressConflicts.h"
#include "DeviceRecords.h"
#include "FakeDatagramSocket.h"
#include "FakeTickClock.h"
#include "HostileTexts.h"
#include "PasswordSource.h"
#include "ucVaro.h"

#include <QJsonDocument>
#include <QTest>

namespace {

NetworkAdapter adapter(const QString &name, const QString &ip, int prefix)
{
    NetworkAdapter a;
    a.name = name;
    a.ip = QHostAddress(ip);
    a.prefixLength = prefix;
    a.canBroadcast = true;
    return a;
}

// This computer: 192.168.1.5/24 on eth0.
const QList<NetworkAdapter> Lan{adapter(QStringLiteral("eth0"), QStringLiteral("192.168.1.5"), 24)};

// Three new devices at their factory address, listed out of MAC order, one MAC in the hex form.
QList<AssignmentDevice> newDevices()
{
    return {{QStringLiteral("2.0.0.18.0.12"), QStringLiteral("192.168.127.254")},
            {QStringLiteral("02:00:00:12:00:0a"), QStringLiteral("192.168.127.254")},
            {QStringLiteral("2.0.0.18.0.11"), QStringLiteral("192.168.127.254")}};
}

QStringList toAddresses(const AssignmentPlan &plan)
{
    QStringList to;
    for (const AssignmentStep &step : plan.steps)
        to.append(step.mac + u'>' + step.toIp);
    return to;
}

EchoListEntry device(const QString &mac, const QString &ip)
{
    EchoListEntry d;
    d.MAC = mac;
    d.SenderIP = ip;
    d.Names = QStringLiteral("SIM/DS");
    return d;
}

// The cells of a CSV text as a spreadsheet reads them (RFC 4180: a quoted cell may hold commas, doubled
// quotes and line ends), one list per line.
QList<QStringList> readCsv(const QString &text)
{
    QList<QStringList> lines;
    QStringList cells;
    QString cell;
    bool quoted = false;
    const auto next = [&text](qsizetype i) { return i + 1 < text.size() ? text[i + 1] : QChar(); };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && next(i) == u'"')
                cell += text[++i];
            else if (c == u'"')
                quoted = false;
            else
                cell += c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            cells.append(std::exchange(cell, QString()));
        } else if (c == u'\r' && next(i) == u'\n') {
            cells.append(std::exchange(cell, QString()));
            lines.append(std::exchange(cells, QStringList()));
            ++i;
        } else {
            cell += c;
        }
    }
    return lines;
}

// A scan as "MAC@IP" items, "MAC@IPxN" for a MAC that came N times from that address.
QList<EchoListEntry> scanOf(const QStringList &items)
{
    QList<EchoListEntry> scan;
    for (const QString &item : items) {
        const QStringList parts = item.split(u'@');
        const QStringList ipTimes = parts.value(1).split(u'x');
        EchoListEntry entry = device(parts.value(0), ipTimes.value(0));
        entry.Replies = ipTimes.size() > 1 ? ipTimes.value(1).toInt() : 1;
        scan.append(entry);
    }
    return scan;
}

// No one to ask: the first denial ends the change, as the command line without a terminal does.
class NoFurtherPassword final : public PasswordSource {
public:
    std::optional<QString> passwordAfterDenial(int) override { return std::nullopt; }
};

const QString Mac = QStringLiteral("2.0.0.18.0.10");
const QString Factory = QStringLiteral("198.18.0.10");
const QString NewIp = QStringLiteral("198.18.0.100");
const QList<NetworkAdapter> TestNetwork{adapter(QStringLiteral("varo0"), QStringLiteral("198.18.0.1"), 15)};

} // namespace

class tst_AddressAssignment : public QObject {
    Q_OBJECT

private slots:
    void plan_data();
    void plan();
    void probesOnlyCandidates();
    void macsInMoreThanOnePlace_data();
    void macsInMoreThanOnePlace();
    void editedPlan_data();
    void editedPlan();
    void rescanDecides_data();
    void rescanDecides();
    void conflicts_data();
    void conflicts();
    void recordsAndCsv();
    void csvShowsEveryCellAsText_data();
    void csvShowsEveryCellAsText();
    void csvQuotesAFormulaWithItsMark();
};

void tst_AddressAssignment::plan_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QStringList>("answering");
    QTest::addColumn<bool>("outsideConfirmed");
    QTest::addColumn<QStringList>("expected"); // MAC>address in plan order; empty: refused
    QTest::addColumn<QString>("refusalWords");
    QTest::addColumn<bool>("needsConfirmation");

    const QStringList none;
    QTest::newRow("MAC order, consecutive")
        << "192.168.1.100"
        << "" << none << false
        << QStringList{"2.0.0.18.0.10>192.168.1.100", "2.0.0.18.0.11>192.168.1.101", "2.0.0.18.0.12>192.168.1.102"}
        << "" << false;
    QTest::newRow("answering addresses passed over")
        << "192.168.1.100"
        << "" << QStringList{"192.168.1.100", "192.168.1.102"} << false
        << QStringList{"2.0.0.18.0.10>192.168.1.101", "2.0.0.18.0.11>192.168.1.103", "2.0.0.18.0.12>192.168.1.104"}
        << "" << false;
    QTest::newRow("own address passed over")
        << "192.168.1.4"
        << "" << none << false
        << QStringList{"2.0.0.18.0.10>192.168.1.4", "2.0.0.18.0.11>192.168.1.6", "2.0.0.18.0.12>192.168.1.7"} << ""
        << false;
    QTest::newRow("leading zeros read as decimal")
        << "192.168.001.010"
        << "" << none << false
        << QStringList{"2.0.0.18.0.10>192.168.1.10", "2.0.0.18.0.11>192.168.1.11", "2.0.0.18.0.12>192.168.1.12"} << ""
        << false;
    QTest::newRow("subnet ends before the broadcast address")
        << "192.168.1.253"
        << "" << none << false << none << "Only 2 free addresses from 192.168.1.253 to 192.168.1.254" << false;
    QTest::newRow("last address too near")
        << "192.168.1.100"
        << "192.168.1.102" << QStringList{"192.168.1.101"} << false << none << "Only 2 free addresses" << false;
    QTest::newRow("last before first") << "192.168.1.100"
                                       << "192.168.1.99" << none << false << none << "comes before the first" << false;
    QTest::newRow("network address") << "192.168.1.0"
                                     << "" << none << false << none << "network address" << false;
    QTest::newRow("broadcast address") << "192.168.1.255"
                                       << "" << none << false << none << "broadcast address" << false;
    QTest::newRow("loopback") << "127.0.0.10"
                              << "" << none << true << none << "loopback" << false;
    QTest::newRow("not an address") << "192.168.1"
                                    << "" << none << false << none << "not an IPv4 address" << false;
    QTest::newRow("outside every subnet, not confirmed")
        << "10.1.1.10"
        << "" << none << false << none << "none of this computer's subnets" << true;
    QTest::newRow("outside every subnet, confirmed")
        << "10.1.1.10"
        << "" << none << true
        << QStringList{"2.0.0.18.0.10>10.1.1.10", "2.0.0.18.0.11>10.1.1.11", "2.0.0.18.0.12>10.1.1.12"} << "" << false;
}

void tst_AddressAssignment::plan()
{
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QStringList, answering);
    QFETCH(bool, outsideConfirmed);
    QFETCH(QStringList, expected);
    QFETCH(QString, refusalWords);
    QFETCH(bool, needsConfirmation);

    const EchoProbe probe = [&answering](const QStringList &hosts) {
        QSet<QString> answered;
        for (const QString &host : hosts) {
            if (answering.contains(host))
                answered.insert(host);
        }
        return answered;
    };
    const AssignmentPlan plan = AddressAssignment::plan({first, last, newDevices(), outsideConfirmed, {}}, Lan, probe);
    QCOMPARE(toAddresses(plan), expected);
    QVERIFY2(plan.refusal.contains(refusalWords), qPrintable(plan.refusal));
    QCOMPARE(plan.ok(), refusalWords.isEmpty());
    QCOMPARE(plan.needsConfirmation, needsConfirmation);
    for (const AssignmentStep &step : plan.steps)
        QCOMPARE(step.fromIp, QStringLiteral("192.168.127.254"));
}

// The own address is never echoed (it would answer itself), and an address is asked once.
void tst_AddressAssignment::probesOnlyCandidates()
{
    QStringList asked;
    const EchoProbe probe = [&asked](const QStringList &hosts) {
        asked += hosts;
        return QSet<QString>{QStringLiteral("192.168.1.6")};
    };
    const AssignmentPlan plan = AddressAssignment::plan({"192.168.1.4", {}, newDevices(), false, {}}, Lan, probe);
    QVERIFY(plan.ok());
    QCOMPARE(asked, (QStringList{"192.168.1.4", "192.168.1.6", "192.168.1.7", "192.168.1.8"}));
    QCOMPARE(plan.skipped,
             (QStringList{"192.168.1.5 is this computer's own address", "192.168.1.6 answers a directed echo"}));
    QCOMPARE(plan.subnet, QStringLiteral("192.168.1.0/24 (eth0, 192.168.1.5/24)"));
}

// A change by MAC reaches every device that answers with that MAC: the plan refuses such a MAC, and asks the
// network nothing. Each adapter a broadcast leaves through may bring one reply of each device.
void tst_AddressAssignment::macsInMoreThanOnePlace_data()
{
    QTest::addColumn<QStringList>("heard"); // the scan the devices were chosen from
    QTest::addColumn<int>("adapters");      // on one cable, each able to broadcast
    QTest::addColumn<QString>("refusal");   // empty: the plan is made

    const QString cannotTell = QStringLiteral(": a change by its MAC cannot tell which device it moves");
    QTest::newRow("each MAC once") << QStringList{"2.0.0.18.0.10@192.168.127.254", "2.0.0.18.0.11@192.168.127.254",
                                                  "2.0.0.18.0.12@192.168.127.254", "2.0.0.18.0.50@192.168.1.50"}
                                   << 1 << "";
    QTest::newRow("a forger's echo names a production device's MAC")
        << QStringList{"2.0.0.18.0.10@192.168.127.254", "2.0.0.18.0.11@192.168.1.50", "2.0.0.18.0.11@192.168.127.254",
                       "2.0.0.18.0.12@192.168.127.254"}
        << 1 << "2.0.0.18.0.11 answers at 192.168.1.50 and at 192.168.127.254" + cannotTell;
    QTest::newRow("two devices with one MAC at one address")
        << QStringList{"2.0.0.18.0.10@192.168.127.254", "2.0.0.18.0.11@192.168.127.254",
                       "2.0.0.18.0.12@192.168.127.254x2"}
        << 1 << "2.0.0.18.0.12 answers twice at 192.168.127.254" + cannotTell;
    // The first device is given in hex (newDevices): the MAC is the same in either form.
    QTest::newRow("twice at one, and elsewhere")
        << QStringList{"2.0.0.18.0.10@192.168.127.254x3", "2.0.0.18.0.10@192.168.1.9", "2.0.0.18.0.11@192.168.127.254",
                       "2.0.0.18.0.12@192.168.127.254"}
        << 1 << "2.0.0.18.0.10 answers at 192.168.1.9 and 3 times at 192.168.127.254" + cannotTell;
    QTest::newRow("twice through two adapters on one cable")
        << QStringList{"2.0.0.18.0.10@192.168.127.254x2", "2.0.0.18.0.11@192.168.127.254x2",
                       "2.0.0.18.0.12@192.168.127.254x2"}
        << 2 << "";
    QTest::newRow("three times through two adapters")
        << QStringList{"2.0.0.18.0.10@192.168.127.254x2", "2.0.0.18.0.11@192.168.127.254x3",
                       "2.0.0.18.0.12@192.168.127.254x2"}
        << 2 << "2.0.0.18.0.11 answers 3 times at 192.168.127.254" + cannotTell;
}

void tst_AddressAssignment::macsInMoreThanOnePlace()
{
    QFETCH(QStringList, heard);
    QFETCH(int, adapters);
    QFETCH(QString, refusal);

    QList<NetworkAdapter> cable = Lan;
    for (int i = 1; i < adapters; ++i) {
        NetworkAdapter second = adapter(QStringLiteral("wlan0"), QStringLiteral("192.168.1.6"), 24);
        second.index = i + 1;
        cable.append(second);
    }
    QStringList asked;
    const EchoProbe probe = [&asked](const QStringList &hosts) {
        asked += hosts;
        return QSet<QString>();
    };
    const AssignmentPlan plan =
        AddressAssignment::plan({"192.168.1.100", {}, newDevices(), false, scanOf(heard)}, cable, probe);
    QCOMPARE(plan.refusal, refusal);
    QCOMPARE(AddressAssignment::macConflict(newDevices(), scanOf(heard), cable).value_or(QString()), refusal);
    QCOMPARE(plan.steps.isEmpty(), !refusal.isEmpty());
    QCOMPARE(asked.isEmpty(), !refusal.isEmpty()); // a refused plan asks the network nothing
}

void tst_AddressAssignment::editedPlan_data()
{
    QTest::addColumn<QStringList>("addresses"); // given to 2.0.0.18.0.10, .11, .12
    QTest::addColumn<bool>("outsideConfirmed");
    QTest::addColumn<QString>("words"); // empty: the plan may run

    QTest::newRow("fine") << QStringList{"192.168.1.100", "192.168.1.101", "192.168.1.120"} << false << "";
    QTest::newRow("given twice") << QStringList{"192.168.1.100", "192.168.1.120", "192.168.001.100"} << false
                                 << "192.168.1.100 is given to both 2.0.0.18.0.10 and 2.0.0.18.0.12";
    QTest::newRow("own address") << QStringList{"192.168.1.100", "192.168.1.5", "192.168.1.102"} << false
                                 << "2.0.0.18.0.11: 192.168.1.5 is this computer's own address";
    QTest::newRow("broadcast") << QStringList{"192.168.1.255", "192.168.1.101", "192.168.1.102"} << false
                               << "broadcast address";
    QTest::newRow("typo") << QStringList{"192.168.1.100", "192.168.1.101", "192.168.1.1022"} << false
                          << "not an IPv4 address";
    QTest::newRow("outside, not confirmed")
        << QStringList{"192.168.1.100", "10.0.0.7", "192.168.1.102"} << false << "none of this computer's subnets";
    QTest::newRow("outside, confirmed") << QStringList{"192.168.1.100", "10.0.0.7", "192.168.1.102"} << true << "";
}

void tst_AddressAssignment::editedPlan()
{
    QFETCH(QStringList, addresses);
    QFETCH(bool, outsideConfirmed);
    QFETCH(QString, words);

    QList<AssignmentStep> steps;
    for (int i = 0; i < addresses.size(); ++i)
        steps.append({QStringLiteral("2.0.0.18.0.1%1").arg(i), QStringLiteral("192.168.127.254"), addresses[i]});
    const std::optional<QString> problem = AddressAssignment::problemWith(steps, Lan, outsideConfirmed);
    if (words.isEmpty()) {
        QVERIFY2(!problem, qPrintable(problem.value_or(QString())));
        return;
    }
    QVERIFY(problem);
    QVERIFY2(problem->contains(words), qPrintable(*problem));
}

// What each change became is what the rescan finds: the device moved, stayed, went elsewhere, shares its new
// address or its MAC, or is in doubt, whatever the first reply to the broadcast change said (another device may
// answer it first). The reply is named where the rescan contradicts it.
void tst_AddressAssignment::rescanDecides_data()
{
    QTest::addColumn<QStringList>("replies"); // to the change, "sender:payload" in the order they arrive
    QTest::addColumn<QStringList>("rescan");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QString>("text");

    const QString other = QStringLiteral("2.0.0.18.0.9@198.18.0.9");
    const QString moved = Mac + u'@' + NewIp;
    const QString stayed = Mac + u'@' + Factory;
    const QStringList done{"198.18.0.10:A"};
    const QString deniedText = QStringLiteral("login: wrong password (ACCESS_DENIED)");

    QTest::newRow("done, alone at its new address")
        << done << QStringList{other, moved} << true << "answers at 198.18.0.100";
    QTest::newRow("another device denies first; the device moved")
        << QStringList{"198.18.0.9:D", "198.18.0.10:A"} << QStringList{other, moved} << true
        << "answers at 198.18.0.100, though its change was reported failed (ACCESS_DENIED)";
    QTest::newRow("no reply; the device moved")
        << QStringList{} << QStringList{moved} << true
        << "answers at 198.18.0.100, though its change was reported failed (VARO_ERR_TIMEOUT)";
    QTest::newRow("denied; still at its address") << QStringList{"198.18.0.10:D"} << QStringList{stayed} << false
                                                  << deniedText + "; still answers at 198.18.0.10";
    QTest::newRow("another device acknowledges; the device stayed")
        << QStringList{"198.18.0.9:A"} << QStringList{other, stayed} << false
        << "still answers at 198.18.0.10, though its change was reported done";
    QTest::newRow("done; a second device with its MAC stayed")
        << done << QStringList{moved, stayed} << false
        << "answers at 198.18.0.100, but its MAC also answers at 198.18.0.10";
    QTest::newRow("done; its MAC answers elsewhere too")
        << done << QStringList{moved, Mac + "@198.18.0.77", other} << false
        << "answers at 198.18.0.100, but its MAC also answers at 198.18.0.77";
    QTest::newRow("done; twice at its new address")
        << done << QStringList{moved + "x2"} << false << "answers twice at 198.18.0.100";
    QTest::newRow("done; another device at its new address")
        << done << QStringList{moved, "2.0.0.18.0.9@198.18.0.100"} << false
        << "answers at 198.18.0.100, and so does 1 other device";
    QTest::newRow("done; at another address")
        << done << QStringList{Mac + "@198.18.0.55"} << false
        << "answers at 198.18.0.55, not at 198.18.0.100, though its change was reported done";
    QTest::newRow("done; not found") << done << QStringList{other} << false
                                     << "in doubt: its change was reported done, but it did not answer the rescan";
    QTest::newRow("no reply; not found") << QStringList{} << QStringList{} << false
                                         << "VARO_ERR_TIMEOUT; in doubt: it did not answer the rescan";
}

void tst_AddressAssignment::rescanDecides()
{
    QFETCH(QStringList, replies);
    QFETCH(QStringList, rescan);
    QFETCH(bool, confirmed);
    QFETCH(QString, text);

    auto *socket = new FakeDatagramSocket;
    socket->networkAdapters = TestNetwork;
    QList<QByteArray> changes;
    socket->onSend = [socket, &replies, &changes](const SentDatagram &sent) {
        if (!sent.payload.startsWith('A'))
            return;
        changes.append(sent.payload);
        for (const QString &reply : std::as_const(replies))
            socket->queueReply(reply.section(u':', 1).toLatin1(), reply.section(u':', 0, 0));
    };
    ucVaro varo(std::unique_ptr<DatagramSocket>(socket), std::make_unique<FakeTickClock>());
    NoFurtherPassword passwords;

    QList<AssignmentOutcome> outcomes = AddressAssignment::run(varo, {{Mac, Factory, NewIp}}, passwords);
    QVERIFY(!changes.isEmpty());
    QCOMPARE(changes.first(), QByteArray("A2.0.0.18.0.10//198.18.0.100"));
    AddressAssignment::confirm(outcomes, scanOf(rescan), TestNetwork);

    QCOMPARE(outcomes.size(), 1);
    QCOMPARE(outcomes[0].text, text);
    QCOMPARE(outcomes[0].confirmed, confirmed);
    QVERIFY(outcomes[0].sent);
}

void tst_AddressAssignment::conflicts_data()
{
    QTest::addColumn<QList<EchoListEntry>>("devices");
    QTest::addColumn<QStringList>("expected"); // ip: reason, sorted

    QTest::newRow("each its own") << QList<EchoListEntry>{device("2.0.0.0.0.1", "192.168.1.10"),
                                                          device("2.0.0.0.0.2", "192.168.1.11")}
                                  << QStringList{};
    QTest::newRow("three at one address")
        << QList<EchoListEntry>{device("2.0.0.0.0.1", "192.168.127.254"), device("2.0.0.0.0.2", "192.168.1.11"),
                                device("2.0.0.0.0.3", "192.168.127.254"), device("2.0.0.0.0.4", "192.168.127.254")}
        << QStringList{"192.168.127.254: 3 devices answer at 192.168.127.254: give each its own address with "
                       "Assign addresses... or Change IP"};
    QTest::newRow("one device listed twice at its address")
        << QList<EchoListEntry>{device("2.0.0.0.0.1", "192.168.1.10"), device("2.0.0.0.0.1", "192.168.1.10")}
        << QStringList{};
    QTest::newRow("this computer's address")
        << QList<EchoListEntry>{device("2.0.0.0.0.1", "192.168.1.5")}
        << QStringList{"192.168.1.5: 192.168.1.5 is this computer's own address: give the device its own address "
                       "with Change IP"};
}

void tst_AddressAssignment::conflicts()
{
    QFETCH(QList<EchoListEntry>, devices);
    QFETCH(QStringList, expected);

    const auto shownBy = [&devices](AddressConflicts::Face face) {
        const QHash<QString, QString> found = AddressConflicts::find(devices, Lan, face);
        QStringList shown;
        for (auto it = found.cbegin(); it != found.cend(); ++it)
            shown.append(it.key() + QStringLiteral(": ") + it.value());
        shown.sort();
        return shown;
    };
    QCOMPARE(shownBy(AddressConflicts::Face::Windows), expected);
    // The command line names its own tool for the same reasons.
    QStringList byCommandLine = expected;
    byCommandLine.replaceInStrings(QStringLiteral("Assign addresses... or Change IP"), QStringLiteral("varo assign"));
    byCommandLine.replaceInStrings(QStringLiteral("Change IP"), QStringLiteral("varo assign"));
    QCOMPARE(shownBy(AddressConflicts::Face::CommandLine), byCommandLine);
}

// The same fields in JSON and in CSV; a field with a comma or a quote is quoted, and the marks are there.
void tst_AddressAssignment::recordsAndCsv()
{
    QList<EchoListEntry> devices{device("2.0.0.18.0.10", "192.168.1.77"), device("2.0.0.18.0.11", "192.168.1.77"),
                                 device("2.0.0.18.0.12", "10.9.9.9")};
    devices[0].Names = QStringLiteral("Hall, \"east\"/DS1");
    const QList<DeviceMarks> marks = DeviceRecords::marksOf(devices, Lan);
    QList<QJsonObject> records;
    for (int i = 0; i < devices.size(); ++i)
        records.append(DeviceRecords::record(devices[i], marks[i]));

    QCOMPARE(records[0].value("adapter").toString(), QStringLiteral("eth0, 192.168.1.5/24"));
    QVERIFY(records[0].value("conflict").toString().startsWith(QStringLiteral("2 devices answer at 192.168.1.77")));
    QVERIFY(!records[2].contains("conflict"));
    QVERIFY(!records[2].contains("adapter"));
    QVERIFY(records[2].value("outside").toString().contains(QStringLiteral("none of this computer's subnets")));
    QCOMPARE(records[1].value("mac_hex").toString(), QStringLiteral("02:00:00:12:00:0b"));
    for (const QJsonObject &record : records) {
        for (const QString &key : record.keys())
            QVERIFY2(DeviceRecords::fields().contains(key), qPrintable(key));
    }

    const QList<QByteArray> lines = DeviceRecords::csv(records).split('\n');
    QCOMPARE(lines[0], QByteArray("mac,mac_hex,ip,port,state,owner,device,names,adapter,conflict,outside\r"));
    QVERIFY2(lines[1].contains(",\"Hall, \"\"east\"\"/DS1\",\"eth0, 192.168.1.5/24\",2 devices answer at "),
             lines[1].constData());
    QCOMPARE(lines.size(), 5); // header, three records, and the empty text after the last line end
}

// Whatever a device calls itself, a spreadsheet shows each cell as text: a cell that would begin a formula
// starts with a quote mark, inside a quoted field; every other cell reads back as the device's own text.
void tst_AddressAssignment::csvShowsEveryCellAsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shownAs");
    for (const auto &[name, text] : hostile::spreadsheetFormulas())
        QTest::newRow(name) << text << u'\'' + text;
    for (const auto &[name, text] : hostile::texts())
        QTest::newRow(name) << text << text;
    QTest::newRow("sign later") << "a=1+1"
                                << "a=1+1";
    QTest::newRow("comma and quotes") << "Hall, \"east\""
                                      << "Hall, \"east\"";
    QTest::newRow("quote mark first") << "'=1"
                                      << "'=1";
}

void tst_AddressAssignment::csvShowsEveryCellAsText()
{
    QFETCH(QString, text);
    QFETCH(QString, shownAs);
    QJsonObject record;
    for (const QString &field : DeviceRecords::fields())
        record.insert(field, text);

    const QByteArray csv = DeviceRecords::csv({record});
    const QList<QStringList> lines = readCsv(QString::fromUtf8(csv));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], DeviceRecords::fields());
    QCOMPARE(lines[1], QStringList(DeviceRecords::fields().size(), shownAs));
    if (shownAs != text) // shown as text only when it is a field of its own, quoted
        QVERIFY2(csv.contains(",\"'"), csv.constData());
}

// The cell of the list's export, byte for byte, for a device named as the spreadsheet's own formula.
void tst_AddressAssignment::csvQuotesAFormulaWithItsMark()
{
    EchoListEntry named = device(QStringLiteral("2.0.0.18.0.10"), QStringLiteral("192.168.1.77"));
    named.Names = QStringLiteral("=HYPERLINK(\"http://x\",\"y\")");
    const QByteArray csv = DeviceRecords::csv({DeviceRecords::record(named, {})});
    QVERIFY2(csv.contains(",\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\","), csv.constData());
}

QTEST_GUILESS_MAIN(tst_AddressAssignment)
#include "tst_address_assignment.moc"
