// The main window's device operations and the status window on the real UDP socket, against simulated
// device servers: initialize (factory values back, address kept), buzz, change IP by MAC (the device
// answers at its new address after the rescan), the password paths, and the status rows of a device with
// known buffers and lines. Change IP and the scans broadcast, so this runs only inside the private test
// network of scripts/with-test-network (CTest starts it so).

#include "Grid.h"
#include "ManagerWindow.h"
#include "SimProcess.h"
#include "frmZanvo_ChangeIP.h"
#include "frmZanvo_Login.h"
#include "frmZanvo_Main.h"
#include "frmZanvo_RountingStatus.h"
#include "ucIP_Address.h"

#include <QLineEdit>
#include <QNetworkInterface>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

// A plain component that logs in and reads or writes one stored setting.
QString readSetting(const QString &ip, const QString &password, const QString &code)
{
    // Each call uses a component of its own, so the value comes from the device and not from
    // anything the window under test still holds.
    ucVaro varo;
    varo.C_Login(ip, password);
    varo.Z_ExecuteCommand(ip, QStringLiteral("G"), code, QString());
    // A failed read returns text such as "error 5" instead of an empty string, because empty is a
    // valid answer here: the owner name ON is expected to be empty after an initialize.
    const QString value = varo.ErrCode() == 0 ? varo.GetData() : QStringLiteral("error %1").arg(varo.ErrCode());
    varo.C_Logout(ip);
    return value;
}

// Returns whether the write succeeded; the outcome of the reboot is not reported. The device is
// away while it restarts, so a caller has to wait for the simulator's "up" line before it reads
// the setting back.
bool writeAndReboot(const QString &ip, const QString &password, const QString &code, const QString &value)
{
    ucVaro varo;
    varo.C_Login(ip, password);
    varo.Z_ExecuteCommand(ip, QStringLiteral("S"), code, value);
    // Taken before C_Reboot, so that the result speaks of the write and not of the command after
    // it.
    const bool written = varo.ErrCode() == 0;
    varo.C_Reboot(ip);
    return written;
}

// Compared word for word with the first message of every initialize, so a change of wording in the
// window must be made here too.
const QString Confirm = QStringLiteral(
    "All Settings except IP-address will be restored to their default factory values. Do you wish to continue?");

} // namespace

// Each test starts its own simulators and its own Manager as local objects, the simulators first.
// They are destroyed in reverse order, so the window is gone before its devices are, and no device
// state passes from one test to the next.
class TestDeviceOperationsOnNetwork : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void initializeRestoresFactoryValuesAndKeepsTheAddress_data();
    void initializeRestoresFactoryValuesAndKeepsTheAddress();
    void initializeThatTheDeviceRefuses();
    void buzz();
    void changeIPMovesTheDevice_data();
    void changeIPMovesTheDevice();
    void statusWindowShowsTheDevice();
    void everyButtonOnTheDemoDevices();
};

// A skip in initTestCase skips every test of the class, so none of them can broadcast on an
// ordinary network.
void TestDeviceOperationsOnNetwork::initTestCase()
{
    if (!insideTestNetwork())
        QSKIP("broadcasts only inside scripts/with-test-network");
}

void TestDeviceOperationsOnNetwork::initializeRestoresFactoryValuesAndKeepsTheAddress_data()
{
    QTest::addColumn<QString>("password");     // the device's
    QTest::addColumn<QStringList>("typed");    // passwords the user types
    QTest::addColumn<QStringList>("messages"); // after the confirmation
    QTest::newRow("no password") << QString() << QStringList{} << QStringList{};
    // Two passwords typed give one message: "nope" is rejected with it, and "pw" is accepted
    // silently.
    QTest::newRow("wrong, then right password")
        << "pw" << QStringList{"nope", "pw"} << QStringList{"Not a valid password."};
}

// Moves the device away from its factory values first, then initializes it through the window and
// reads it back with a separate component. Without that first step, a device that ignored the
// command would pass too.
void TestDeviceOperationsOnNetwork::initializeRestoresFactoryValuesAndKeepsTheAddress()
{
    QFETCH(QString, password);
    QFETCH(QStringList, typed);
    QFETCH(QStringList, messages);
    const QString ip = QStringLiteral("198.18.0.40");
    // The owner "Hall" is given so that the empty ON read at the end shows a change.
    QStringList options{"--first-ip", ip, "--owner", "Hall", "--name", "Saw", "--reboot-ms", "200", "--log"};
    if (!password.isEmpty())
        options << "--password" << password;
    SimProcess sim(options);
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    // 7 differs from the factory value 3 that is expected after the initialize.
    QVERIFY(writeAndReboot(ip, password, QStringLiteral("BR"), QStringLiteral("7")));
    QVERIFY2(sim.waitForLine(QStringLiteral("up ") + ip), qPrintable(sim.diagnostics()));
    QCOMPARE(readSetting(ip, password, QStringLiteral("BR")), QStringLiteral("7"));

    Manager m;
    QVERIFY(m.scanAndSelect(ip));
    // The answers are queued before the click, because cmd_Click runs the whole dialogue and
    // returns only when it is over.
    m.typePasswords(typed);
    m.window.cmd_Click(frmZanvo_Main::CmdInitialize);
    // The order matters: the confirmation comes before any complaint about a password. The second
    // data row therefore expects Confirm, then "Not a valid password."
    QCOMPARE(m.messageTexts(), QStringList{Confirm} + messages);
    QCOMPARE(m.window.statusText(), ip + QStringLiteral(" Initialized Complete!"));
    QVERIFY2(sim.waitForLine(QStringLiteral("reboot ") + ip), qPrintable(sim.diagnostics()));
    // The first "up" line belongs to the reboot in writeAndReboot and is already in the log, so
    // only a count of two shows that the device is back from the initialize.
    QTRY_VERIFY_WITH_TIMEOUT(sim.lines().filter(QStringLiteral("up ") + ip).size() == 2, 10000);

    // Factory values are back (the password too), and the device kept its address.
    QCOMPARE(readSetting(ip, QString(), QStringLiteral("BR")), QStringLiteral("3"));
    // These reads log in with an empty password in both data rows, also where the device was
    // started with "pw".
    QCOMPARE(readSetting(ip, QString(), QStringLiteral("IP")), ip);
    QCOMPARE(readSetting(ip, QString(), QStringLiteral("ON")), QString());
    // The password never reached the simulator's log in the clear either.
    for (const QString &line : sim.lines())
        QVERIFY2(password.isEmpty() || !line.contains(QStringLiteral("\"L") + password), qPrintable(line));
}

// The simulator's fault on the initialize command only: the login works, the initialize is refused.
void TestDeviceOperationsOnNetwork::initializeThatTheDeviceRefuses()
{
    const QString ip = QStringLiteral("198.18.0.41");
    SimProcess sim({"--first-ip", ip, "--fault-commands", "I", "--status-letter", "F", "--log"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    Manager m;
    QVERIFY(m.scanAndSelect(ip));
    m.window.cmd_Click(frmZanvo_Main::CmdInitialize);
    // The expected text is taken from the component's own message for this error code, so the test
    // does not depend on its wording.
    ucVaro probe;
    probe.setErrCode(ucVaro::ErrExecutionFailed);
    QCOMPARE(m.messageTexts(), (QStringList{Confirm, probe.ErrorMessage()}));
    QCOMPARE(m.window.statusText(), ip + QStringLiteral(" Initialize Failed!"));
    const QRegularExpression fromManager(QStringLiteral("^rx ") + QRegularExpression::escape(ip));
    // The log arrives from another process, so the check is repeated until the logout is the last
    // datagram received. The test for an empty list comes first because last() must not be called
    // on one.
    QTRY_VERIFY(!sim.lines().filter(fromManager).isEmpty() &&
                sim.lines().filter(fromManager).last().endsWith(QStringLiteral("\"O\""))); // logged out
    // Checked only after the logout has been seen: a reboot command sent before it would already
    // be in the log.
    QVERIFY(sim.lines().filter(QStringLiteral("\"E\"")).isEmpty());                        // never rebooted
    QVERIFY(sim.lines().filter(QStringLiteral("reboot ")).isEmpty());
}

void TestDeviceOperationsOnNetwork::buzz()
{
    const QString ip = QStringLiteral("198.18.0.42");
    SimProcess sim({"--first-ip", ip, "--log"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    Manager m;
    QVERIFY(m.scanAndSelect(ip));
    m.window.cmd_Click(frmZanvo_Main::CmdBuzz);
    QVERIFY(m.toolkit.messages.isEmpty());
    QVERIFY(sim.waitForLine(QStringLiteral("tx ") + ip + QStringLiteral(" -> 198.18.0.1:")));
    QVERIFY(!sim.lines().filter(QStringLiteral("\"B\"")).isEmpty());
}

void TestDeviceOperationsOnNetwork::changeIPMovesTheDevice_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("no password") << QString() << QStringList{} << QStringList{};
    QTest::newRow("wrong, then right password")
        << "pw" << QStringList{"nope", "pw"} << QStringList{"Not a valid password."};
}

// The typed messages are compared without a confirmation, since changing the address asks for
// none. The device is then recognised by its MAC, the one thing in the list that stays the same
// when the address changes.
void TestDeviceOperationsOnNetwork::changeIPMovesTheDevice()
{
    QFETCH(QString, password);
    QFETCH(QStringList, typed);
    QFETCH(QStringList, messages);
    const QString oldIP = QStringLiteral("198.18.0.43");
    const QString newIP = QStringLiteral("198.18.0.53");
    QStringList options{"--first-ip", oldIP, "--devices", "2", "--log"};
    if (!password.isEmpty())
        options << "--password" << password;
    SimProcess sim(options);
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    Manager m;
    QVERIFY(m.scanAndSelect(oldIP));
    // Read before the change, because the old address is no longer in the list after the rescan.
    const QString mac = m.macOf(oldIP);
    // Plays the user in the modal dialog: it enters the new address and presses the first button.
    // It must be queued before cmd_Click, which opens the dialog.
    m.toolkit.modalHandlers.append([&](QDialog &dialog) {
        auto &change = dynamic_cast<frmZanvo_ChangeIP &>(dialog);
        change.txtIP_Address->setIP_Address(newIP);
        change.cmdCtrl[0]->click();
    });
    m.typePasswords(typed);
    m.window.show();
    m.window.cmd_Click(frmZanvo_Main::CmdChangeIP);
    QCOMPARE(m.messageTexts(), messages);

    // The rescan follows by itself and finds the device at its new address, with the same MAC.
    QVERIFY(m.window.tmrFirstLoad->isActive());
    // The test starts no scan itself; waiting here turns the event loop, which lets the window's
    // timer fire.
    QTRY_VERIFY_WITH_TIMEOUT(!m.macOf(newIP).isEmpty(), 15000);
    QCOMPARE(m.macOf(newIP), mac);
    QVERIFY(m.macOf(oldIP).isEmpty());
    QCOMPARE(m.window.lvw->topLevelItemCount(), 2); // the other device did not move
    // Logging in with the original password shows that the move left it in place.
    QCOMPARE(readSetting(newIP, password, QStringLiteral("IP")), newIP);
}

void TestDeviceOperationsOnNetwork::statusWindowShowsTheDevice()
{
    const QString ip = QStringLiteral("198.18.0.44");
    // The three buffer numbers come back in the rows below: 12 as "12 / 8192", 5 and 7 together as
    // "5 / 7 / 16384".
    SimProcess sim({"--first-ip", ip, "--buffers", "12,5,7", "--lines", "CS", "--connection-state", "U"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    Manager m;
    QVERIFY(m.scanAndSelect(ip));
    QStringList values;
    m.toolkit.modalHandlers.append([&](QDialog &dialog) {
        auto &status = dynamic_cast<frmZanvo_RountingStatus &>(dialog);
        // The rows are read only once all 19 are there. A time-out here leaves just the handler,
        // not the test; values then stays empty and the comparison at the end fails.
        QTRY_COMPARE_WITH_TIMEOUT(status.grd->rowCount(), 19, 10000);
        for (int r = 0; r < 19; ++r)
            values << status.grd->text(r, 1);
        // Closes the dialog; until then cmd_Click does not return.
        status.cmd[1]->click();
    });
    m.window.cmd_Click(frmZanvo_Main::CmdRoutingStatus);
    QVERIFY(m.toolkit.messages.isEmpty());
    // A data connection is open (state U), so the port reads as opened.
    const QStringList expected{"",
                               "12 / 8192",
                               "5 / 7 / 16384",
                               "",
                               "UDP connection established",
                               "1001",
                               "0.0.0.0",
                               "1001",
                               "",
                               "Opened",
                               "Full-duplex",
                               "9600bps",
                               "Disabled",
                               "None",
                               "8",
                               "High",
                               "High",
                               "Low",
                               "Low"};
    QCOMPARE(values, expected);
}

// The five devices of scripts/demo, as it starts them: every one answers buttons 2 to 5.
void TestDeviceOperationsOnNetwork::everyButtonOnTheDemoDevices()
{
    // The password is kept beside the options as well, because the test has to type it; for a
    // protected device both must hold the same text.
    struct DemoDevice {
        QString ip;
        QStringList options;
        QString password;
    };
    const QList<DemoDevice> devices{
        {"198.18.0.10", {"--owner", "Line 1", "--name", "Press"}, {}},
        {"198.18.0.11", {"--owner", "Line 1", "--name", "Welder"}, {}},
        {"198.18.0.12", {"--owner", "Store", "--name", "Scale"}, {}},
        {"198.18.0.13", {"--owner", "Office", "--name", "Printer", "--password", "demo"}, "demo"},
        {"198.18.0.14", {"--owner", "Yard", "--name", "Gate", "--delay", "1500"}, {}},
    };
    // All five simulators stay up together for the whole test, so every scan meets the full demo
    // network and not a single device.
    std::vector<std::unique_ptr<SimProcess>> sims;
    for (const DemoDevice &d : devices) {
        sims.push_back(std::make_unique<SimProcess>(QStringList{"--first-ip", d.ip, "--log"} + d.options));
        QVERIFY2(sims.back()->waitForReady(), qPrintable(sims.back()->diagnostics()));
    }

    Manager m;
    m.window.show();
    for (const DemoDevice &d : devices) {
        QVERIFY2(m.scanAndSelect(d.ip), qPrintable(d.ip));
        // Cleared in each round, since the check at the end compares the whole list; otherwise the
        // second device would already find two confirmations.
        m.toolkit.messages.clear();

        m.window.cmd_Click(frmZanvo_Main::CmdBuzz);
        int rows = 0;
        m.toolkit.modalHandlers.append([&](QDialog &dialog) {
            auto &status = dynamic_cast<frmZanvo_RountingStatus &>(dialog);
            // The limit is longer than in the single-device test, which leaves room for the gate
            // with its delayed answers.
            QTRY_COMPARE_WITH_TIMEOUT(status.grd->rowCount(), 19, 15000);
            rows = status.grd->rowCount();
            status.cmd[1]->click();
        });
        m.window.cmd_Click(frmZanvo_Main::CmdRoutingStatus);
        QCOMPARE(rows, 19);
        // Queued only now because buzz and status ask for no password; only the initialize needs
        // it.
        if (!d.password.isEmpty())
            m.typePasswords({d.password});
        m.window.cmd_Click(frmZanvo_Main::CmdInitialize);
        QCOMPARE(m.window.statusText(), d.ip + QStringLiteral(" Initialized Complete!"));
        // Exactly one message for the round also proves that the buzz and the status window raised
        // none.
        QCOMPARE(m.messageTexts(), QStringList{Confirm});
    }

    // Change IP on the scale: it answers at its new address after the rescan.
    QTest::qWait(1500); // the initialized devices come back from their reboot
    QVERIFY(m.scanAndSelect(QStringLiteral("198.18.0.12")));
    // Removes the confirmation left by the last round, so that the list can be expected empty
    // after the change.
    m.toolkit.messages.clear();
    m.toolkit.modalHandlers.append([](QDialog &dialog) {
        auto &change = dynamic_cast<frmZanvo_ChangeIP &>(dialog);
        change.txtIP_Address->setIP_Address(QStringLiteral("198.18.0.22"));
        change.cmdCtrl[0]->click();
    });
    m.window.cmd_Click(frmZanvo_Main::CmdChangeIP);
    QVERIFY(m.toolkit.messages.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!m.macOf(QStringLiteral("198.18.0.22")).isEmpty(), 15000);
}

// The windows are widgets and need the QApplication that this macro creates. The .moc include
// belongs to it because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestDeviceOperationsOnNetwork)
#include "tst_device_operations_network.moc"
