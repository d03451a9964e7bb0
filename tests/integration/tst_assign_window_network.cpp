// The main window's "Assign addresses..." against thirty simulated devices that all answer at one address,
// in the private test network: after one dialog each device answers alone at an address of its own, and each
// was moved exactly once. Devices that lie about their MAC or answer for others neither move a device unasked
// nor make the report say what did not happen.

#include "ManagerWindow.h"
#include "SimProcess.h"
#include "frmZanvo_AssignAddresses.h"
#include "ucIP_Address.h"

#include <QTest>

#include <memory>
#include <vector>

class TestAssignWindowNetwork : public QObject {
    Q_OBJECT
private slots:
    void init();
    void thirtyDevicesInOneDialog();
    void hostileDevices_data();
    void hostileDevices();
};

void TestAssignWindowNetwork::init()
{
    if (!insideTestNetwork())
        QSKIP("needs the private test network (scripts/with-test-network)");
}

void TestAssignWindowNetwork::thirtyDevicesInOneDialog()
{
    SimProcess sim({"--same-ip", "30", "--first-ip", "198.18.0.10"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    Manager m;
    m.window.ScanDevices();
    QCOMPARE(m.window.lvw->topLevelItemCount(), 30);
    QVERIFY(!frmZanvo_Main::conflictOf(m.row(QStringLiteral("198.18.0.10"))).isEmpty());
    m.window.lvw->selectAll();
    QStringList plan;
    m.toolkit.modalHandlers = {[&plan](QDialog &dialog) {
        auto &assign = dynamic_cast<frmZanvo_AssignAddresses &>(dialog);
        assign.txtFirst->setIP_Address(QStringLiteral("198.18.0.200"));
        assign.cmdPropose->click();
        for (const AssignmentStep &step : assign.Steps())
            plan.append(step.toIp);
        assign.cmdCtrl[0]->click();
    }};

    m.window.cmdAssign->click();

    QCOMPARE(plan.size(), 30);
    QCOMPARE(plan.last(), QStringLiteral("198.18.0.229"));
    QStringList expected = plan;
    expected.sort();
    QCOMPARE(m.listedIPs(), expected); // the rescan: each device alone at its new address, none left behind
    for (const QString &ip : plan)
        QCOMPARE(frmZanvo_Main::conflictOf(m.row(ip)), QString());
    QVERIFY(m.toolkit.messages.last().text.startsWith(QStringLiteral("30 of 30 devices answer at their new address.")));
    QVERIFY(sim.waitForLine(QStringLiteral("move 198.18.0.10 -> 198.18.0.229")));
    QCOMPARE(sim.lines().filter(QStringLiteral("move ")).size(), 30);
}

// As varo assign does (tst_cli_assign_network): a MAC heard in more than one place is refused before the dialog,
// with nothing sent; a change reported failed is reported as what the rescan finds.
void TestAssignWindowNetwork::hostileDevices_data()
{
    QTest::addColumn<QList<QStringList>>("simulators");
    QTest::addColumn<QString>("message"); // the last message box
    QTest::addColumn<QStringList>("listedAfter");
    QTest::addColumn<QStringList>("dialogs"); // shown modally, in order

    const QString cannotTell = QStringLiteral(": a change by its MAC cannot tell which device it moves. Nothing was "
                                              "sent.");
    QTest::newRow("a forger names a production device's MAC")
        << QList<QStringList>{{"--first-ip", "198.18.0.10", "--fault-commands", "X", "--reply-text",
                               "A2.0.0.18.0.50/1001/N****/0/SIM/DS1"},
                              {"--first-ip", "198.18.0.50"}}
        << "2.0.0.18.0.50 answers at 198.18.0.10 and at 198.18.0.50" + cannotTell
        << QStringList{"198.18.0.10", "198.18.0.50"} << QStringList{};
    QTest::newRow("two devices with one MAC")
        << QList<QStringList>{{"--same-ip", "2", "--first-ip", "198.18.0.10", "--preset", "FE=2.0.0.18.0.10"}}
        << "2.0.0.18.0.10 answers twice at 198.18.0.10" + cannotTell << QStringList{"198.18.0.10"} << QStringList{};
    QTest::newRow("another device denies the change first")
        << QList<QStringList>{{"--devices", "2", "--first-ip", "198.18.0.9", "--fault-devices", "1",
                               "--answer-other-macs", "D"}}
        << "1 of 1 devices answer at their new address.\n\n2.0.0.18.0.10 -> 198.18.0.100: answers at 198.18.0.100, "
           "though its change was reported failed (ACCESS_DENIED)"
        << QStringList{"198.18.0.100", "198.18.0.9"} << QStringList{"frmZanvo_AssignAddresses", "frmZanvo_Login"};
}

void TestAssignWindowNetwork::hostileDevices()
{
    QFETCH(QList<QStringList>, simulators);
    QFETCH(QString, message);
    QFETCH(QStringList, listedAfter);
    QFETCH(QStringList, dialogs);

    std::vector<std::unique_ptr<SimProcess>> sims;
    for (const QStringList &arguments : simulators) {
        sims.push_back(std::make_unique<SimProcess>(arguments));
        QVERIFY2(sims.back()->waitForReady(), qPrintable(sims.back()->diagnostics()));
    }
    Manager m;
    QVERIFY(m.scanAndSelect(QStringLiteral("198.18.0.10")));
    m.window.lvw->clearSelection();
    m.row(QStringLiteral("198.18.0.10"))->setSelected(true);
    // The plan, where there is one; the password the denial asks for is cancelled (the device has none).
    m.toolkit.modalHandlers = {[](QDialog &dialog) {
        auto &assign = dynamic_cast<frmZanvo_AssignAddresses &>(dialog);
        assign.txtFirst->setIP_Address(QStringLiteral("198.18.0.100"));
        assign.cmdPropose->click();
        assign.cmdCtrl[0]->click();
    }};

    m.window.cmdAssign->click();

    QVERIFY(!m.toolkit.messages.isEmpty());
    QCOMPARE(m.toolkit.messages.last().text, message);
    QCOMPARE(m.toolkit.messages.last().icon, ui::Icon::Warning);
    QCOMPARE(m.toolkit.modalDialogs, dialogs);
    m.window.ScanDevices();
    QCOMPARE(m.listedIPs(), listedAfter);
}

QTEST_MAIN(TestAssignWindowNetwork)
#include "tst_assign_window_network.moc"
