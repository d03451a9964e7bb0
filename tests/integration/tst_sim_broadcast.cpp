// The protocol component against the device simulator with broadcasts. Runs only inside the private test
// network of scripts/with-test-network (CTest starts it so): anywhere else it refuses to broadcast.

#include "EchoStatusReplies.h"
#include "SimProcess.h"
#include "ucVaro.h"

#include <QNetworkInterface>
#include <QTest>

namespace {

QStringList threeDevices(const QStringList &more = {})
{
    return QStringList{QStringLiteral("--devices"), QStringLiteral("3"), QStringLiteral("--first-ip"),
                       QStringLiteral("198.18.0.10")} +
           more;
}

QStringList senders(const QList<EchoListEntry> &entries)
{
    QStringList ips;
    for (const EchoListEntry &e : entries)
        ips.append(e.SenderIP);
    return ips;
}

// Addresses the simulator's log shows replies going out from, in order.
QStringList replySources(const QStringList &log)
{
    QStringList ips;
    for (const QString &line : log) {
        if (line.startsWith(QStringLiteral("tx ")))
            ips.append(line.section(u' ', 1, 1));
    }
    return ips;
}

} // namespace

// Each test starts its own simulator and its own ucVaro, so no session, time-out or log carries
// over. A slot ending in _data supplies the rows for the slot it is named after.
class TestSimBroadcast : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void echoListsEveryDeviceInReplyOrder();
    void echoListLeavesOutASilentDevice();
    void scanUnderFaults_data();
    void scanUnderFaults();
    void selectAnswersOnlyFromThatMac();
    void assignAddressByMac_data();
    void assignAddressByMac();
};

void TestSimBroadcast::initTestCase()
{
    // Skipping here, in initTestCase, makes Qt Test skip every test of the class, so no broadcast
    // leaves the machine.
    if (!insideTestNetwork())
        QSKIP("not inside the private test network: run through scripts/with-test-network (as CTest does)");
}

void TestSimBroadcast::echoListsEveryDeviceInReplyOrder()
{
    // Descending order is the reverse of the address order, so a list that had been sorted by
    // address would fail the comparison below.
    SimProcess sim(threeDevices({"--answer-order", "descending"}));
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    ucVaro varo;
    varo.C_Echo();
    QCOMPARE(varo.ErrCode(), 0);
    const QList<EchoListEntry> entries = ParseEchoList(varo.GetData());

    QCOMPARE(senders(entries), (QStringList{"198.18.0.12", "198.18.0.11", "198.18.0.10"}));
    // The log comes from another process and may lag behind the replies. Device .10 answers last
    // here, so once its line is in, the whole log can be compared with the list.
    QVERIFY2(sim.waitForLine(QStringLiteral("tx 198.18.0.10")), qPrintable(sim.diagnostics()));
    QCOMPARE(senders(entries), replySources(sim.lines()));
    QCOMPARE(entries.at(0).MAC, QStringLiteral("2.0.0.18.0.12"));
    QCOMPARE(entries.at(0).Names, QStringLiteral("SIM/DS3"));
    QCOMPARE(entries.at(2).MAC, QStringLiteral("2.0.0.18.0.10"));
    QCOMPARE(entries.at(2).Names, QStringLiteral("SIM/DS1"));
}

void TestSimBroadcast::echoListLeavesOutASilentDevice()
{
    SimProcess sim(threeDevices({"--silent", "--fault-devices", "2"}));
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    ucVaro varo;
    varo.C_Echo();
    // A missing device is no error for a broadcast echo: the code is still 0, and only the list
    // shows who answered.
    QCOMPARE(varo.ErrCode(), 0);
    QCOMPARE(senders(ParseEchoList(varo.GetData())), (QStringList{"198.18.0.10", "198.18.0.12"}));
}

// Duplicated, garbled and wrongly lettered echo replies: every device that answered readably is listed
// once, whatever the first reply's letter, and the rest is counted.
void TestSimBroadcast::scanUnderFaults_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<int>("duplicates");
    QTest::addColumn<int>("unreadable");
    const QStringList all{"198.18.0.10", "198.18.0.11", "198.18.0.12"};
    // Two extra copies from each of three devices make 6 duplicates, while each device is still
    // listed once.
    QTest::newRow("every reply three times") << QStringList{"--duplicate", "2"} << all << 6 << 0;
    // The reply starting with C counts as the one unreadable reply, and its device .10 is left out
    // of the list.
    QTest::newRow("first device answers C") << QStringList{"--status-letter", "C", "--fault-devices", "1"}
                                            << QStringList{"198.18.0.11", "198.18.0.12"} << 0 << 1;
    QTest::newRow("second device garbled")
        << QStringList{"--garble", "--fault-devices", "2"} << QStringList{"198.18.0.10", "198.18.0.12"} << 0 << 1;
}

void TestSimBroadcast::scanUnderFaults()
{
    QFETCH(QStringList, faults);
    QFETCH(QStringList, listed);
    QFETCH(int, duplicates);
    QFETCH(int, unreadable);
    SimProcess sim(threeDevices(faults));
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    ucVaro varo;
    varo.C_Echo();
    const EchoScan scan = ParseEchoScan(varo.GetData());
    QCOMPARE(senders(scan.devices), listed);
    // The columns hold int and the scan counts in qsizetype; the casts give QCOMPARE the same type
    // on both sides.
    QCOMPARE(scan.duplicates, qsizetype(duplicates));
    QCOMPARE(scan.unreadable, qsizetype(unreadable));
    QCOMPARE(varo.LostReplies(), 0);
}

void TestSimBroadcast::selectAnswersOnlyFromThatMac()
{
    SimProcess sim(threeDevices());
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    ucVaro varo;
    varo.C_SelectInBroadcastMode(QStringLiteral("2.0.0.18.0.12"));
    QCOMPARE(varo.ErrCode(), 0);
    // Devices answer a broadcast in ascending order: once the last has answered, the others would have.
    QVERIFY2(sim.waitForLine(QStringLiteral("tx 198.18.0.12")), qPrintable(sim.diagnostics()));
    QCOMPARE(replySources(sim.lines()), QStringList{"198.18.0.12"});
}

void TestSimBroadcast::assignAddressByMac_data()
{
    QTest::addColumn<QString>("devicePassword");
    QTest::addColumn<QString>("givenPassword");
    QTest::addColumn<qint32>("errCode");

    QTest::newRow("device without password") << ""
                                             << "" << qint32(ucVaro::ErrSuccess);
    QTest::newRow("right password") << "k3y"
                                    << "k3y" << qint32(ucVaro::ErrSuccess);
    // The device has k3y and the command gives an empty password, so the address must stay as it
    // is.
    QTest::newRow("wrong password") << "k3y"
                                    << "" << qint32(ucVaro::ErrAccessDenied);
}

void TestSimBroadcast::assignAddressByMac()
{
    QFETCH(QString, devicePassword);
    QFETCH(QString, givenPassword);
    QFETCH(qint32, errCode);
    SimProcess sim(threeDevices({"--password", devicePassword}));
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    const QString newIP = QStringLiteral("198.18.0.77");

    ucVaro varo;
    varo.C_AssignIP_Address(QStringLiteral("2.0.0.18.0.11"), newIP, givenPassword);
    QCOMPARE(varo.ErrCode(), errCode);

    // In every row one of the two echoes below goes to an address nobody holds and has to time
    // out, so the wait is kept short.
    varo.setTimeout(300);
    const bool moved = errCode == ucVaro::ErrSuccess;
    // The device answers, then takes its new address: the command ends with the answer, before the move.
    if (moved)
        QVERIFY2(sim.waitForLine(QStringLiteral("move 198.18.0.11 -> ") + newIP), qPrintable(sim.diagnostics()));
    varo.C_Echo(newIP);
    QCOMPARE(varo.ErrCode(), moved ? qint32(ucVaro::ErrSuccess) : qint32(ucVaro::ErrTimeout));
    // The MAC still ends in 11 although the address now ends in 77, which shows that the chosen
    // device moved and that no other one answers there.
    if (moved)
        QCOMPARE(ParseEchoReply(varo.GetData()).value.value_or(EchoReply{}).MAC, QStringLiteral("2.0.0.18.0.11"));
    // The mirror of the echo above: after a move the old address must be silent, and after a
    // refusal it must still answer.
    varo.C_Echo(QStringLiteral("198.18.0.11"));
    QCOMPARE(varo.ErrCode(), moved ? qint32(ucVaro::ErrTimeout) : qint32(ucVaro::ErrSuccess));
}

// The guiless main creates a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestSimBroadcast)
#include "tst_sim_broadcast.moc"
