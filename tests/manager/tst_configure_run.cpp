// The run of "Configure selected devices..." against a fleet of simulated devices on fake sockets: what the
// report says of each device is what the device did (written and holding the values, unchanged and left alone,
// refused or silent with the reason), Cancel once starts no new device and twice names the devices written but
// not rebooted, the password is asked once and tried first on the next devices, and the report saved as CSV is
// the report shown.
#include "FakeDeviceFleet.h"
#include "ScriptedToolkit.h"
#include "WindowApplyOptions.h"
#include "frmZanvo_ConfigureRun.h"
#include "frmZanvo_Login.h"

#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Five settings in the device's own form, none of them the factory value.
const QList<CodeValue> Wanted{{"BR", "7"}, {"PR", "1"}, {"CT", "10"}, {"SI", "1"}, {"ML", "100"}};

QString ipOf(int index)
{
    return QStringLiteral("192.168.1.%1").arg(10 + index);
}

// The dialog is declared last, so it is destroyed first, while the toolkit and the fleet it was
// given still exist. It is null until make() has run, and the helpers below dereference it without
// a check.
struct Run {
    ui::ScriptedToolkit toolkit;
    FakeDeviceFleet fleet;
    std::unique_ptr<frmZanvo_ConfigureRun> dialog;

    explicit Run(int devices) : fleet(devices) {}

    // The fleet's addresses are read here, so a test that adds a device does it before this call.
    // A second call would destroy the first dialog and leave the earlier reference dangling.
    frmZanvo_ConfigureRun &make(int limit = DeviceJobs::DefaultLimit, const QList<CodeValue> &wanted = Wanted)
    {
        dialog = std::make_unique<frmZanvo_ConfigureRun>(toolkit, fleet.factory(), fleet.ips(), wanted,
                                                         windowApplyOptions());
        dialog->setLimit(limit);
        return *dialog;
    }

    // Shows the dialog as the main window does, waits in it for the end as a user would, then presses Close.
    void showToEnd()
    {
        // Put in front of the handlers a test has set, because handlers are used up in the order
        // dialogs appear and this dialog is the first one shown. A login dialog that opens during
        // the run then gets the test's own handler.
        toolkit.modalHandlers.prepend([this](QDialog &) {
            // The wait keeps processing events, which the run needs to report its progress and
            // which onWindowThread needs to get its action executed. The 30 s leave room for a
            // silent device, which takes 4 tries of 2 s, so 8 s.
            QTRY_VERIFY_WITH_TIMEOUT(dialog->HasEnded(), 30000);
            dialog->cmdClose->click();
        });
        toolkit.showModal(*dialog);
    }

    // From a device's worker thread: `action` on the window's thread, and the device waits for it.
    void onWindowThread(const std::function<void()> &action)
    {
        // The blocking call lets the action use the caller's locals by reference, and what it
        // wrote is there when the device goes on. Called from the window's own thread it would
        // deadlock.
        QMetaObject::invokeMethod(dialog.get(), action, Qt::BlockingQueuedConnection);
    }

    // The item must exist, since a missing one would be dereferenced as null. Rows follow the
    // fleet's order, so a device added after five numbered ones is row 5.
    QString cell(int row, int column) const { return dialog->grdDevices->item(row, column)->text(); }
    QString state(int row) const { return cell(row, frmZanvo_ConfigureRun::ColState); }
    QString detail(int row) const { return cell(row, frmZanvo_ConfigureRun::ColDetail); }

    // Asks the simulated device and not the dialog, so the report is checked against an
    // independent source. It compares with Wanted even if make() was given another list.
    bool holdsWanted(const QString &ip) const
    {
        for (const CodeValue &cv : Wanted) {
            if (fleet.value(ip, cv.code) != cv.value)
                return false;
        }
        return true;
    }
};

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table of
// rows for the test of the same name.
class TestConfigureRun : public QObject {
    Q_OBJECT
private slots:
    void everyDeviceHoldsWhatWasWritten();
    void refusedAndSilentDevicesFailWithTheReason();
    void cancelOnceStartsNoNewDevice_data();
    void cancelOnceStartsNoNewDevice();
    void cancelTwiceNamesTheDevicesWrittenButNotRebooted();
    void enterStopsNothing();
    void passwordAskedOnceAndTriedFirst_data();
    void passwordAskedOnceAndTriedFirst();
    void reportSavedAsCsv();
};

void TestConfigureRun::everyDeviceHoldsWhatWasWritten()
{
    Run t(7);
    // These two devices get all five wanted values before the run, so there is nothing left to
    // write to them. They sit between devices that do need writing, which shows that the outcome
    // is decided device by device.
    for (const int unchanged : {2, 5}) {
        for (const CodeValue &cv : Wanted)
            t.fleet.setValue(ipOf(unchanged), cv.code, cv.value);
    }
    frmZanvo_ConfigureRun &run = t.make();
    QCOMPARE(run.grdWanted->rowCount(), 5);
    QCOMPARE(run.grdWanted->item(0, frmZanvo_ConfigureRun::ColCode)->text(), QStringLiteral("BR"));
    QCOMPARE(run.grdWanted->item(0, frmZanvo_ConfigureRun::ColValue)->text(), QStringLiteral("7 - 115200bps"));
    // Making the dialog fills the rows but starts no work; the run begins with the showing.
    QCOMPARE(t.state(0), QStringLiteral("waiting"));

    t.showToEnd();

    QVERIFY(!run.isVisible());
    // The exact list also proves that no login dialog came up for devices without a password.
    QCOMPARE(t.toolkit.modalDialogs, QStringList{"frmZanvo_ConfigureRun"});
    for (int i = 0; i < 7; ++i) {
        const QString ip = ipOf(i);
        QVERIFY2(t.holdsWanted(ip), qPrintable(ip));
        QCOMPARE(t.cell(i, frmZanvo_ConfigureRun::ColAddress), ip);
        if (i == 2 || i == 5) {
            QCOMPARE(t.state(i), QStringLiteral("unchanged"));
            QCOMPARE(t.fleet.reboots(ip), 0);
            // The count is by the beginning of the payload, so "S" covers a write of any code. An
            // unchanged device must see neither a write nor a reboot.
            QCOMPARE(t.fleet.commands(ip, "S"), 0);
            QCOMPARE(t.cell(i, frmZanvo_ConfigureRun::ColRebooted), QStringLiteral("no"));
        } else {
            QCOMPARE(t.state(i), QStringLiteral("written"));
            QCOMPARE(t.detail(i), QStringLiteral("BR, PR, CT, SI, ML"));
            QCOMPARE(t.fleet.reboots(ip), 1);
            QCOMPARE(t.cell(i, frmZanvo_ConfigureRun::ColRebooted), QStringLiteral("yes"));
        }
    }
    // Unchanged devices count as finished too: 5 written and 2 unchanged bring the bar to 7.
    QCOMPARE(run.prgDevices->value(), 7);
    QCOMPARE(run.prgDevices->maximum(), 7);
    QCOMPARE(run.lblSummary->text(), QStringLiteral("5 written, 2 unchanged, 0 failed."));
    QCOMPARE(run.lblStatus->text(), QStringLiteral("Done."));
}

void TestConfigureRun::refusedAndSilentDevicesFailWithTheReason()
{
    Run t(5);
    const QString refusing = QStringLiteral("192.168.1.40");
    // The last argument lists the codes this device refuses. It joins after the five numbered
    // devices (rows 0 to 4), so its row is 5.
    t.fleet.addDevice(refusing, QStringLiteral("0.2.0.0.1.40"), {}, {"CT"});
    t.fleet.setSilent(ipOf(3), true);
    frmZanvo_ConfigureRun &run = t.make();

    t.showToEnd();

    // The failures of rows 3 and 5 must not keep the other devices from being written.
    for (const int i : {0, 1, 2, 4}) {
        QCOMPARE(t.state(i), QStringLiteral("written"));
        QVERIFY(t.holdsWanted(ipOf(i)));
    }
    QCOMPARE(t.state(3), QStringLiteral("failed"));
    QVERIFY2(t.detail(3).contains(QStringLiteral("did not answer (4 tries, 2 s each); check that it is on and at "
                                                 "this address")),
             qPrintable(t.detail(3)));
    QCOMPARE(t.state(5), QStringLiteral("failed"));
    QVERIFY2(t.detail(5).contains(QStringLiteral("CT refused: COMMAND_EXECUTION_FAILED")), qPrintable(t.detail(5)));
    // The device took the other values and was rebooted to put them to work; the one it refused it does not hold.
    QVERIFY2(t.detail(5).endsWith(QStringLiteral("(written: BR, PR, SI, ML)")), qPrintable(t.detail(5)));
    // CT keeps the 5 it had before the run instead of the wanted 10, while BR was taken.
    QCOMPARE(t.fleet.value(refusing, QStringLiteral("CT")), QStringLiteral("5"));
    QCOMPARE(t.fleet.value(refusing, QStringLiteral("BR")), QStringLiteral("7"));
    QCOMPARE(t.fleet.reboots(refusing), 1);
    // A silent device was sent no write.
    QCOMPARE(t.fleet.commands(ipOf(3), "S"), 0);
    QCOMPARE(run.lblSummary->text(), QStringLiteral("4 written, 0 unchanged, 2 failed."));
}

void TestConfigureRun::cancelOnceStartsNoNewDevice_data()
{
    // Three ways to ask for the same thing. Esc and the close box would normally close a dialog,
    // but during a run they have to act like the button.
    QTest::addColumn<QString>("press");
    QTest::newRow("Cancel") << "button";
    QTest::newRow("Esc") << "escape";
    QTest::newRow("close box") << "close";
}

void TestConfigureRun::cancelOnceStartsNoNewDevice()
{
    QFETCH(QString, press);
    Run t(6);
    frmZanvo_ConfigureRun &run = t.make(1); // one device at a time: the first is the one in progress
    QString buttonAfter;
    QString statusAfter;
    bool shownAfter = false;
    bool pressed = false;
    // Called on the worker thread of the device that receives the command. The filter picks the
    // first write to the first device, a moment when that device is in the middle of its sequence.
    t.fleet.onCommand = [&](const QString &ip, const QByteArray &payload) {
        if (pressed || ip != ipOf(0) || !payload.startsWith('S'))
            return;
        // Set before the press, so the remaining writes of this device pass the filter by. A
        // second press would mean Stop now and spoil the test.
        pressed = true;
        t.onWindowThread([&] {
            if (press == QStringLiteral("button"))
                run.cmdCancel->click();
            else if (press == QStringLiteral("escape"))
                QTest::keyClick(&run, Qt::Key_Escape);
            else
                run.close();
            // Read in the same call as the press, while the device is still held, so these are the
            // texts right after the first press and not those at the end of the run.
            buttonAfter = run.cmdCancel->text();
            statusAfter = run.lblStatus->text();
            shownAfter = run.isVisible();
        });
    };

    t.showToEnd();

    QVERIFY(pressed);
    QVERIFY(shownAfter); // the dialog stays while a device is worked on
    QCOMPARE(buttonAfter, QStringLiteral("Stop &now"));
    QVERIFY2(statusAfter.startsWith(QStringLiteral("Cancelled: no new device is started")), qPrintable(statusAfter));
    // The device in progress finished its whole sequence.
    QCOMPARE(t.state(0), QStringLiteral("written"));
    QCOMPARE(t.fleet.reboots(ipOf(0)), 1);
    QVERIFY(t.holdsWanted(ipOf(0)));
    for (int i = 1; i < 6; ++i) {
        QCOMPARE(t.state(i), QStringLiteral("not started"));
        QCOMPARE(t.detail(i), QString());
        QCOMPARE(t.fleet.commands(ipOf(i), ""), 0); // sent nothing at all
    }
    // The five devices that were not started have their own count, so the numbers still add up to
    // the fleet: 1 + 5 = 6.
    QCOMPARE(run.lblSummary->text(), QStringLiteral("1 written, 0 unchanged, 0 failed, 5 not started."));
    QCOMPARE(run.lblStatus->text(), QStringLiteral("Stopped by Cancel."));
}

void TestConfigureRun::cancelTwiceNamesTheDevicesWrittenButNotRebooted()
{
    Run t(3);
    frmZanvo_ConfigureRun &run = t.make(1);
    bool pressed = false;
    bool enabledAfter = true;
    t.fleet.onCommand = [&](const QString &ip, const QByteArray &payload) {
        if (pressed || ip != ipOf(0) || !payload.startsWith('S'))
            return;
        pressed = true;
        t.onWindowThread([&] {
            // Both clicks fall within one blocking call, so the device can't send anything between
            // them. That makes the result exact: one write, BR, the first of the five.
            run.cmdCancel->click();
            run.cmdCancel->click();
            enabledAfter = run.cmdCancel->isEnabled();
        });
    };

    t.showToEnd();

    QVERIFY(pressed);
    QVERIFY(!enabledAfter);
    // The write under way when Stop now came was finished; nothing after it but the logout.
    QCOMPARE(t.state(0), QStringLiteral("stopped"));
    QCOMPARE(t.fleet.commands(ipOf(0), "S"), 1);
    QCOMPARE(t.fleet.reboots(ipOf(0)), 0);
    QVERIFY(t.fleet.commands(ipOf(0), "O") >= 1);
    QCOMPARE(t.cell(0, frmZanvo_ConfigureRun::ColRebooted), QStringLiteral("no"));
    QVERIFY2(t.detail(0).contains(QStringLiteral("written: BR")), qPrintable(t.detail(0)));
    QCOMPARE(t.state(1), QStringLiteral("not started"));
    QCOMPARE(t.state(2), QStringLiteral("not started"));
    QCOMPARE(run.lblSummary->text(),
             QStringLiteral("0 written, 0 unchanged, 0 failed, 1 stopped, 2 not started. Written but not rebooted (the "
                            "new values take effect at the next reboot): 192.168.1.10."));
}

void TestConfigureRun::enterStopsNothing()
{
    Run t(3);
    frmZanvo_ConfigureRun &run = t.make(1);
    bool pressed = false;
    t.fleet.onCommand = [&](const QString &ip, const QByteArray &payload) {
        if (pressed || ip != ipOf(0) || !payload.startsWith('S'))
            return;
        pressed = true;
        t.onWindowThread([&] {
            // Return on a focused push button can click it in a dialog, and Return elsewhere can
            // reach a default button, so both places are tried. Qt has separate key codes for
            // Return and for the keypad's Enter.
            for (QWidget *focus : {static_cast<QWidget *>(run.cmdCancel), static_cast<QWidget *>(run.grdDevices)}) {
                focus->setFocus();
                QTest::keyClick(focus, Qt::Key_Return);
                QTest::keyClick(focus, Qt::Key_Enter, Qt::KeypadModifier);
            }
        });
    };

    t.showToEnd();

    QVERIFY(pressed);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(t.state(i), QStringLiteral("written"));
    // After one press the caption would be "Stop &now", so the unchanged caption shows that no key
    // counted as Cancel.
    QCOMPARE(run.cmdCancel->text(), QStringLiteral("Cancel"));
}

void TestConfigureRun::passwordAskedOnceAndTriedFirst_data()
{
    // With one device at a time the password is known before the second device starts. With
    // several at once, more than one device may be refused before it is typed, and still a single
    // login dialog is allowed.
    QTest::addColumn<int>("limit");
    QTest::newRow("one device at a time") << 1;
    QTest::newRow("all at once") << int(DeviceJobs::DefaultLimit);
}

void TestConfigureRun::passwordAskedOnceAndTriedFirst()
{
    QFETCH(int, limit);
    Run t(5);
    for (int i = 0; i < 5; ++i)
        t.fleet.setValue(ipOf(i), QStringLiteral("PW"), QStringLiteral("secret"));
    t.make(limit);
    // This replaces the whole handler list, so it has to come before showToEnd(), which puts its
    // own handler in front. There is one handler because one login dialog is expected.
    t.toolkit.modalHandlers = {[](QDialog &dialog) {
        auto &login = dynamic_cast<frmZanvo_Login &>(dialog);
        login.txtPassword->setText(QStringLiteral("secret"));
        login.cmdCtrl[0]->click();
    }};

    t.showToEnd();

    QCOMPARE(t.toolkit.modalDialogs.count(QStringLiteral("frmZanvo_Login")), 1);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(t.state(i), QStringLiteral("written"));
        QVERIFY(t.holdsWanted(ipOf(i)));
    }
    // The order of the logins is predictable only with one device at a time, so the check on what
    // was tried first is limited to that case.
    if (limit == 1) {
        // The first device was tried without a password; every later one got the typed password first.
        QVERIFY(t.fleet.commands(ipOf(0), "L") > t.fleet.commands(ipOf(0), "Lsecret"));
        // "L" counts every login and "Lsecret" those with the password. Equal counts mean that no
        // login was tried without it.
        for (int i = 1; i < 5; ++i)
            QCOMPARE(t.fleet.commands(ipOf(i), "L"), t.fleet.commands(ipOf(i), "Lsecret"));
    }
}

void TestConfigureRun::reportSavedAsCsv()
{
    Run t(2);
    t.fleet.addDevice(QStringLiteral("192.168.1.40"), QStringLiteral("0.2.0.0.1.40"), {}, {"PR"});
    frmZanvo_ConfigureRun &run = t.make();
    // There is no report to save until the run has ended, so the button becomes enabled only then.
    QVERIFY(!run.cmdSave->isEnabled());
    t.showToEnd();
    QVERIFY(run.cmdSave->isEnabled());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.csv"));
    t.toolkit.modalHandlers = {[&](QDialog &dialog) {
        auto &files = dynamic_cast<QFileDialog &>(dialog);
        // The handler works on Qt's own dialog object, so the platform's native dialog must be
        // switched off.
        QVERIFY(files.testOption(QFileDialog::DontUseNativeDialog));
        files.selectFile(path);
        // QFileDialog declares accept() protected while QDialog has it public. The cast makes the
        // call possible, and being virtual it still runs the file dialog's version.
        static_cast<QDialog &>(files).accept();
    }};

    run.cmdSave->click();

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    QCOMPARE(written, run.ReportCsv());
    // Lines end in CRLF, and skipping empty parts drops the one after the last line end. Four
    // lines remain: the heading and three devices.
    const QStringList lines = written.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], QStringLiteral("Device,State,Rebooted,Detail"));
    // The detail contains commas, so it is in quotes; otherwise it would split into five columns.
    QCOMPARE(lines[1], QStringLiteral("192.168.1.10,written,yes,\"BR, PR, CT, SI, ML\""));
    QVERIFY2(lines[3].startsWith(
                 QStringLiteral("192.168.1.40,failed,yes,\"PR refused: COMMAND_EXECUTION_FAILED (written: ")),
             qPrintable(lines[3]));
}

QTEST_MAIN(TestConfigureRun)
#include "tst_configure_run.moc"
