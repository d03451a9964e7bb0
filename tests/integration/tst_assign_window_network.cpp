// The main window's "Assign addresses..." against thirty simulated devices that all answer at one address,
// in the private test network: after one dialog each device answers alone at an address of its own, and each
// was moved exactly once.

#include "ManagerWindow.h"
#include "SimProcess.h"
#include "frmZanvo_AssignAddresses.h"
#include "ucIP_Address.h"

#include <QTest>

class TestAssignWindowNetwork : public QObject {
    Q_OBJECT
private slots:
    void init();
    void thirtyDevicesInOneDialog();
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

QTEST_MAIN(TestAssignWindowNetwork)
#include "tst_assign_window_network.moc"
