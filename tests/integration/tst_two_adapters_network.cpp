// The main window on a computer with two network adapters on two subnets, against simulated devices behind
// each (the --two-subnets layout of scripts/with-test-network, which CTest starts this program in): one scan
// finds the devices behind both; a device on a third subnet, behind one of them, is listed with the warning
// mark, and Change IP moves it into that adapter's subnet, where the next scan lists it without the mark.

#include "ManagerWindow.h"
#include "SimProcess.h"
#include "frmZanvo_ChangeIP.h"
#include "frmZanvo_Main.h"
#include "ucIP_Address.h"

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

const QString Misplaced = QStringLiteral("198.18.3.10");
const QString MovedTo = QStringLiteral("198.18.1.20");

qint64 sideProcess(const char *variable)
{
    return qEnvironmentVariableIntValue(variable);
}

} // namespace

class TestTwoAdaptersOnNetwork : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void scanFindsBothSubnetsAndMovesTheMisplacedDevice();

private:
    std::unique_ptr<SimProcess> m_sideA;
    std::unique_ptr<SimProcess> m_misplaced;
    std::unique_ptr<SimProcess> m_sideB;
};

void TestTwoAdaptersOnNetwork::initTestCase()
{
    if (sideProcess("VARO_TEST_SUBNET_A") <= 0 || sideProcess("VARO_TEST_SUBNET_B") <= 0)
        QSKIP("needs scripts/with-test-network --two-subnets");
    m_sideA = std::make_unique<SimProcess>(QStringList{"--first-ip", "198.18.1.10", "--devices", "2"},
                                           sideProcess("VARO_TEST_SUBNET_A"));
    m_misplaced = std::make_unique<SimProcess>(QStringList{"--first-ip", Misplaced, "--name", "NEW"},
                                               sideProcess("VARO_TEST_SUBNET_A"));
    m_sideB = std::make_unique<SimProcess>(QStringList{"--first-ip", "198.18.2.10", "--devices", "3"},
                                           sideProcess("VARO_TEST_SUBNET_B"));
    for (SimProcess *sim : {m_sideA.get(), m_misplaced.get(), m_sideB.get()})
        QVERIFY2(sim->waitForReady(), qPrintable(sim->diagnostics()));
}

void TestTwoAdaptersOnNetwork::scanFindsBothSubnetsAndMovesTheMisplacedDevice()
{
    Manager m;
    m.window.ScanDevices();
    QCOMPARE(m.listedIPs(),
             QStringList({"198.18.1.10", "198.18.1.11", "198.18.2.10", "198.18.2.11", "198.18.2.12", Misplaced}));
    QCOMPARE(m.window.statusText(), QStringLiteral("Scan completed!"));
    QCOMPARE(m.row("198.18.1.10")->toolTip(1), QStringLiteral("varoA, 198.18.1.1/24"));
    QCOMPARE(m.row("198.18.2.12")->toolTip(1), QStringLiteral("varoB, 198.18.2.1/24"));
    QVERIFY(!frmZanvo_Main::isOutsideEverySubnet(m.row("198.18.2.10")));
    QVERIFY(frmZanvo_Main::isOutsideEverySubnet(m.row(Misplaced)));
    QVERIFY(!m.row(Misplaced)->icon(0).isNull());
    QCOMPARE(m.window.windowTitle(), QStringLiteral("Connection Settings (Local IP: 198.18.2.1)"));

    // Change IP works by MAC over the broadcast, so it reaches the device where nothing else does.
    m.window.lvw->setCurrentItem(m.row(Misplaced));
    const QString mac = m.row(Misplaced)->text(0);
    m.toolkit.modalHandlers.append([](QDialog &dialog) {
        auto &change = dynamic_cast<frmZanvo_ChangeIP &>(dialog);
        change.txtIP_Address->setIP_Address(MovedTo);
        change.cmdCtrl[0]->click();
    });
    m.window.show();
    m.window.cmd_Click(frmZanvo_Main::CmdChangeIP);
    QVERIFY(m.toolkit.messages.isEmpty());

    // The rescan follows by itself: the device answers at its new address, in a subnet, without the mark.
    QTRY_VERIFY_WITH_TIMEOUT(m.row(MovedTo) != nullptr, 15000);
    QCOMPARE(m.row(MovedTo)->text(0), mac);
    QVERIFY(!m.row(Misplaced));
    QVERIFY(!frmZanvo_Main::isOutsideEverySubnet(m.row(MovedTo)));
    QVERIFY(m.row(MovedTo)->icon(0).isNull());
    QCOMPARE(m.row(MovedTo)->toolTip(1), QStringLiteral("varoA, 198.18.1.1/24"));
    QCOMPARE(m.listedIPs(),
             QStringList({"198.18.1.10", "198.18.1.11", MovedTo, "198.18.2.10", "198.18.2.11", "198.18.2.12"}));
}

QTEST_MAIN(TestTwoAdaptersOnNetwork)
#include "tst_two_adapters_network.moc"
