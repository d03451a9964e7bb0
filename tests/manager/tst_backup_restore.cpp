// "Back up..." and "Restore..." of the main window against a fleet of simulated devices on fake sockets: the
// backup files are the ones varo writes and reads, a device that cannot be read whole gets no file, Cancel
// starts no new device; the restore shows what differs and what a clone keeps, writes only that, reports a
// refused write as refused, stops as asked, and Enter never starts the write.
#include "AddressConflicts.h"
#include "DeviceSession.h"
#include "FakeDeviceFleet.h"
#include "PasswordSource.h"
#include "ScriptedToolkit.h"
#include "SettingsBackup.h"
#include "SettingsCatalogue.h"
#include "SettingsFile.h"
#include "frmZanvo_BackupDevices.h"
#include "frmZanvo_Login.h"
#include "frmZanvo_Main.h"
#include "frmZanvo_RestoreDevice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>

namespace {

const QString Source = QStringLiteral("192.168.1.10");
const QString Target = QStringLiteral("192.168.1.11");

SettingsCatalogue makeCatalogue()
{
    SettingsCatalogue catalogue;
    catalogue.InitSettingTables();
    return catalogue;
}

class NoPassword final : public PasswordSource {
public:
    std::optional<QString> passwordAfterDenial(int) override { return std::nullopt; }
};

// Components made by the fleet, of which only the first `free` of those made once armed go at once; the others
// wait for the test to open the gate (so that a Cancel comes before they start).
struct GatedFactory {
    VaroFactory inner;
    std::atomic<int> free{1 << 30};
    QSemaphore gate;

    VaroFactory factory()
    {
        return [this] {
            if (free.fetch_sub(1) <= 0)
                gate.acquire();
            return inner();
        };
    }
};

// The main window with the fleet's devices in its address book, shown.
struct Window {
    ui::ScriptedToolkit toolkit;
    FakeDeviceFleet fleet;
    GatedFactory varos;
    QTemporaryDir bookDir;
    QTemporaryDir folder;
    std::unique_ptr<frmZanvo_Main> w;

    explicit Window(int devices = 4) : fleet(devices, Source) { varos.inner = fleet.factory(); }

    // Opens the window once the fleet holds every device it needs.
    void open()
    {
        QFile book(bookDir.filePath(QStringLiteral("address_book.txt")));
        if (!book.open(QIODevice::WriteOnly))
            qFatal("cannot write the address book");
        for (const QString &ip : fleet.ips())
            book.write("Rack\t" + ip.toLatin1() + "\t\r\n");
        book.close();
        // The book's echo requests are answered by the fleet too: nothing leaves the test.
        w = std::make_unique<frmZanvo_Main>(toolkit, varos.factory(), book.fileName(),
                                            [this] { return fleet.echoRequest(); });
        w->tmrFirstLoad->stop();
        w->cboAccessMode->setCurrentIndex(1);
    }

    void select(const QStringList &ips)
    {
        w->lvwAddressBook->clearSelection();
        for (const QString &ip : ips) {
            QTreeWidgetItem *row = w->lvwAddressBook->findItems(ip, Qt::MatchExactly, 1).value(0);
            if (!row)
                qFatal("no row for %s", qPrintable(ip));
            if (ip == ips.first())
                w->lvwAddressBook->setCurrentItem(row);
            row->setSelected(true);
        }
    }

    void chooseFolder()
    {
        toolkit.modalHandlers.append([this](QDialog &dialog) {
            auto &files = dynamic_cast<QFileDialog &>(dialog);
            files.setDirectory(folder.path());
            files.selectFile(folder.path());
            static_cast<QDialog &>(files).accept();
        });
    }

    void chooseFile(const QString &path)
    {
        toolkit.modalHandlers.append([path](QDialog &dialog) {
            auto &files = dynamic_cast<QFileDialog &>(dialog);
            files.selectFile(path);
            static_cast<QDialog &>(files).accept();
        });
    }

    // A backup of the device at `ip` as varo makes it, written into `dir`.
    QString backUp(const QString &ip, const QString &dir)
    {
        const std::unique_ptr<ucVaro> varo = fleet.factory()();
        NoPassword none;
        DeviceSession session(*varo, ip, none);
        return backUpDevice(session, catalogue, dir).path;
    }

    QStringList folderFiles() const { return QDir(folder.path()).entryList(QDir::Files, QDir::Name); }

    SettingsCatalogue catalogue = makeCatalogue();
};

QString stateText(const frmZanvo_BackupDevices &backup, int row)
{
    const QTableWidgetItem *cell = backup.grdDevices->item(row, frmZanvo_BackupDevices::ColState);
    return cell ? cell->text() : QString();
}

QStringList planColumn(const frmZanvo_RestoreDevice &restore, int column)
{
    QStringList texts;
    for (int row = 0; row < restore.grdPlan->rowCount(); ++row)
        texts.append(restore.grdPlan->item(row, column)->text());
    return texts;
}

// The backup at `path` with another IP-address, written beside it.
QString withAddress(const QString &path, const QString &ip)
{
    SettingsFileRead read = readSettingsFile(path, makeCatalogue());
    for (CodeValue &cv : read.file.settings) {
        if (cv.code == QStringLiteral("IP"))
            cv.value = ip;
    }
    const QFileInfo info(path);
    QDir(info.path()).mkpath(QStringLiteral("moved"));
    const QString moved = QDir(info.path()).filePath(QStringLiteral("moved/") + info.fileName());
    if (!writeWholeFile(moved, formatSettingsFile(read.file)).isEmpty())
        qFatal("cannot write %s", qPrintable(moved));
    return moved;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

} // namespace

class TestBackupRestore : public QObject {
    Q_OBJECT
private slots:
    void backupWritesVarosFiles();
    void backupCancelStartsNoNewDevice();
    void backupCancelTwiceWritesNoPartialFile();
    void restoreShowsAndWrites_data();
    void restoreShowsAndWrites();
    void restoreReportsRefusedWrite();
    void restoreCancel_data();
    void restoreCancel();
    void enterDoesNotWrite();
    void restoreShowsFileWarnings();
    void restoreRefuses_data();
    void restoreRefuses();
    void sharedBookAddressRefused_data();
    void sharedBookAddressRefused();
};

// Four devices read at once, one of them silent: three files that varo reads back with every value the device
// holds, named as varo names them; the silent one is reported failed and its older backup stays as it was.
void TestBackupRestore::backupWritesVarosFiles()
{
    Window t;
    t.fleet.setValue(Source, QStringLiteral("ON"), QStringLiteral("Lab"));
    t.fleet.setValue(QStringLiteral("192.168.1.12"), QStringLiteral("BR"), QStringLiteral("7"));
    t.fleet.setSilent(QStringLiteral("192.168.1.13"), true);
    t.open();
    const QString older = QDir(t.folder.path()).filePath(QStringLiteral("192.168.1.13_0.2.0.0.0.4.json"));
    QFile olderFile(older);
    QVERIFY(olderFile.open(QIODevice::WriteOnly));
    olderFile.write("{\"older\": true}");
    olderFile.close();
    t.select(t.fleet.ips());
    t.chooseFolder();
    QStringList states;
    QString summary;
    t.toolkit.modalHandlers.append([&](QDialog &dialog) {
        auto &backup = dynamic_cast<frmZanvo_BackupDevices &>(dialog);
        QTRY_VERIFY(backup.hasEnded());
        for (int row = 0; row < backup.grdDevices->rowCount(); ++row)
            states.append(stateText(backup, row));
        summary = backup.lblSummary->text();
        QCOMPARE(backup.prgDevices->value(), 4);
        QCOMPARE(backup.cmdCancel->text(), QStringLiteral("Close"));
        backup.cmdCancel->click();
    });

    t.w->actBackUp->trigger();

    QCOMPARE(t.toolkit.modalDialogs, (QStringList{"QFileDialog", "frmZanvo_BackupDevices"}));
    QCOMPARE(states.mid(0, 3),
             (QStringList{"saved: 192.168.1.10_0.2.0.0.0.1.json", "saved: 192.168.1.11_0.2.0.0.0.2.json",
                          "saved: 192.168.1.12_0.2.0.0.0.3.json"}));
    QVERIFY2(states[3].startsWith(QStringLiteral("failed: ")) &&
                 states[3].endsWith(
                     QStringLiteral("did not answer (4 tries, 2 s each); check that it is on and at this address")),
             qPrintable(states[3]));
    QCOMPARE(
        summary,
        QStringLiteral("3 of 4 devices backed up into %1; 1 failed.").arg(QDir::toNativeSeparators(t.folder.path())));
    QCOMPARE(t.folderFiles(), (QStringList{"192.168.1.10_0.2.0.0.0.1.json", "192.168.1.11_0.2.0.0.0.2.json",
                                           "192.168.1.12_0.2.0.0.0.3.json", "192.168.1.13_0.2.0.0.0.4.json"}));
    QCOMPARE(readAll(older), QByteArray("{\"older\": true}"));
    for (int i = 0; i < 3; ++i) {
        const QString ip = t.fleet.ips().at(i);
        const SettingsFileRead read =
            readSettingsFile(QDir(t.folder.path()).filePath(t.folderFiles().at(i)), t.catalogue);
        QVERIFY2(read.ok(), qPrintable(read.error));
        QCOMPARE(read.file.ip, ip);
        QCOMPARE(read.file.settings.size(), allCodes(t.catalogue).size());
        for (const CodeValue &cv : read.file.settings)
            QCOMPARE(cv.value, t.fleet.value(ip, cv.code));
    }
    QCOMPARE(t.w->statusText(), summary);
}

// Cancel while two devices are being read and two wait: those two finish with their files, the other two are
// never asked anything and the report names them.
void TestBackupRestore::backupCancelStartsNoNewDevice()
{
    Window t;
    t.open();
    t.select(t.fleet.ips());
    t.chooseFolder();
    t.varos.free = 2;
    QString summary;
    QList<frmZanvo_BackupDevices::State> states;
    t.toolkit.modalHandlers.append([&](QDialog &dialog) {
        auto &backup = dynamic_cast<frmZanvo_BackupDevices &>(dialog);
        const auto begun = [&backup] {
            int count = 0;
            for (int i = 0; i < 4; ++i)
                count += backup.stateOf(i) != frmZanvo_BackupDevices::State::Waiting ? 1 : 0;
            return count;
        };
        QTRY_COMPARE(begun(), 2);
        backup.cmdCancel->click();
        QVERIFY(backup.isVisible()); // it closes only once every device has ended
        t.varos.gate.release(2);
        QTRY_VERIFY(backup.hasEnded());
        for (int i = 0; i < 4; ++i)
            states.append(backup.stateOf(i));
        summary = backup.lblSummary->text();
        backup.reject();
    });

    t.w->actBackUp->trigger();

    QCOMPARE(states.count(frmZanvo_BackupDevices::State::Saved), 2);
    QCOMPARE(states.count(frmZanvo_BackupDevices::State::NotStarted), 2);
    QCOMPARE(t.folderFiles().size(), 2);
    QStringList notStarted;
    for (int i = 0; i < 4; ++i) {
        const QString ip = t.fleet.ips().at(i);
        if (states[i] == frmZanvo_BackupDevices::State::NotStarted) {
            notStarted.append(ip);
            QCOMPARE(t.fleet.commands(ip, "L"), 0);
            QCOMPARE(t.fleet.commands(ip, "G"), 0);
        }
    }
    QVERIFY2(summary.startsWith(QStringLiteral("2 of 4 devices backed up into ")), qPrintable(summary));
    QVERIFY2(summary.endsWith(
                 QStringLiteral("; 0 failed.\nCancelled: not started: %1.").arg(notStarted.join(QStringLiteral(", ")))),
             qPrintable(summary));
}

// Cancel twice while the device is being read: it stops after its current command, and what it had said so far
// is never saved: its older backup stays whole.
void TestBackupRestore::backupCancelTwiceWritesNoPartialFile()
{
    Window t(1);
    t.open();
    const QString older = t.backUp(Source, t.folder.path());
    t.fleet.setValue(Source, QStringLiteral("ON"), QStringLiteral("Newer"));
    const QByteArray olderBytes = readAll(older);
    t.select({Source});
    t.chooseFolder();
    std::atomic<frmZanvo_BackupDevices *> shown = nullptr;
    std::atomic<bool> pressed = false;
    t.fleet.onCommand = [&](const QString &, const QByteArray &payload) {
        if (!payload.startsWith('G') || pressed.exchange(true))
            return;
        // The run starts as the dialog shows, a moment before the test is handed it.
        while (!shown)
            QThread::msleep(1);
        QMetaObject::invokeMethod(
            shown.load(),
            [&] {
                shown.load()->Cancel();
                shown.load()->Cancel();
            },
            Qt::BlockingQueuedConnection);
    };
    QString state;
    t.toolkit.modalHandlers.append([&](QDialog &dialog) {
        auto &backup = dynamic_cast<frmZanvo_BackupDevices &>(dialog);
        shown = &backup;
        QTRY_VERIFY(backup.hasEnded());
        state = stateText(backup, 0);
    });

    t.w->actBackUp->trigger();

    QVERIFY(pressed);
    QVERIFY2(state.startsWith(QStringLiteral("failed: stopped")), qPrintable(state));
    QCOMPARE(readAll(older), olderBytes);
}

void TestBackupRestore::restoreShowsAndWrites_data()
{
    QTest::addColumn<QString>("fileOf");    // the device whose backup is restored onto Target
    QTest::addColumn<bool>("exactCopy");    // "Make an exact copy" ticked
    QTest::addColumn<QString>("target");    // the line about the file
    QTest::addColumn<QStringList>("codes"); // the rows of the comparison
    QTest::addColumn<QStringList>("what");
    QTest::addColumn<QString>("ipAfter"); // where the device answers afterwards

    const QStringList cloneCodes{"ON", "DN", "FE", "IP", "PN", "BR"};
    const QString toWrite = QStringLiteral("to write");
    const QString kept = QStringLiteral("kept (the device's own)");
    QTest::newRow("own backup") << Target << false
                                << "192.168.1.11_0.2.0.0.0.2.json is this device's own (0.2.0.0.0.2 "
                                   "(00:02:00:00:00:02)): its settings come back as they were."
                                << QStringList{"PN", "BR"} << QStringList{toWrite, toWrite} << Target;
    QTest::newRow("clone keeps its identity")
        << Source << false
        << "192.168.1.10_0.2.0.0.0.1.json is of 0.2.0.0.0.1 (00:02:00:00:00:01), 192.168.1.11 is 0.2.0.0.0.2 "
           "(00:02:00:00:00:02): cloning, the device keeps its identity"
        << cloneCodes << QStringList{toWrite, kept, kept, kept, toWrite, toWrite} << Target;
    QTest::newRow("exact copy") << Source << true
                                << "192.168.1.10_0.2.0.0.0.1.json is of 0.2.0.0.0.1 (00:02:00:00:00:01), 192.168.1.11 "
                                   "is 0.2.0.0.0.2 (00:02:00:00:00:02): cloning with its identity (exact copy)"
                                << cloneCodes << QStringList(6, toWrite) << "192.168.1.20";
}

// The comparison says what differs and what happens to it; Write puts exactly the rows "to write" on the device,
// which reboots once and reads them back.
void TestBackupRestore::restoreShowsAndWrites()
{
    QFETCH(QString, fileOf);
    QFETCH(bool, exactCopy);
    QFETCH(QString, target);
    QFETCH(QStringList, codes);
    QFETCH(QStringList, what);
    QFETCH(QString, ipAfter);

    Window t(2);
    QTemporaryDir files;
    t.fleet.setValue(Source, QStringLiteral("ON"), QStringLiteral("Lab"));
    t.fleet.setValue(Source, QStringLiteral("DN"), QStringLiteral("Press"));
    QString path = t.backUp(fileOf, files.path());
    // An exact copy takes the file's address too: a free one, as when the file's device has been replaced.
    if (exactCopy)
        path = withAddress(path, ipAfter);
    for (const QString &ip : {Source, Target}) {
        t.fleet.setValue(ip, QStringLiteral("PN"), QStringLiteral("4001"));
        t.fleet.setValue(ip, QStringLiteral("BR"), QStringLiteral("7"));
    }
    t.open();
    t.select({Target});
    t.chooseFile(path);
    QStringList shownCodes, shownWhat;
    QString shownTarget, report;
    bool wroteOnlyAfterClick = false;
    t.toolkit.modalHandlers.append([&](QDialog &dialog) {
        auto &restore = dynamic_cast<frmZanvo_RestoreDevice &>(dialog);
        QTRY_COMPARE(restore.stage(), frmZanvo_RestoreDevice::Stage::Compared);
        QCOMPARE(restore.chkExactCopy->isEnabled(), fileOf != Target);
        restore.chkExactCopy->setChecked(exactCopy);
        shownCodes = planColumn(restore, frmZanvo_RestoreDevice::ColCode);
        shownWhat = planColumn(restore, frmZanvo_RestoreDevice::ColWhat);
        shownTarget = restore.lblTarget->text();
        wroteOnlyAfterClick = t.fleet.commands(Target, "S") == 0;
        QVERIFY(restore.cmdWrite->isEnabled());
        restore.cmdWrite->click();
        QTRY_COMPARE(restore.stage(), frmZanvo_RestoreDevice::Stage::Reported);
        report = restore.txtReport->toPlainText();
        QVERIFY(restore.report()->ok());
        restore.cmdCancel->click();
    });

    t.w->actRestore->trigger();

    QCOMPARE(shownTarget, target);
    QCOMPARE(shownCodes, codes);
    QCOMPARE(shownWhat, what);
    QVERIFY(wroteOnlyAfterClick);
    QStringList written;
    for (int i = 0; i < codes.size(); ++i) {
        if (what[i] == QStringLiteral("to write"))
            written.append(codes[i]);
    }
    QVERIFY2(report.startsWith(QStringLiteral("Written: %1.\nThe device was rebooted.\nEvery written setting reads "
                                              "back as written.")
                                   .arg(written.join(QStringLiteral(", ")))),
             qPrintable(report));
    // Every value of the file where it was written, the device's own where it was kept.
    const SettingsFileRead file = readSettingsFile(path, t.catalogue);
    for (const CodeValue &cv : file.file.settings) {
        const bool keptOwn = codes.contains(cv.code) && !written.contains(cv.code);
        if (!keptOwn)
            QCOMPARE(t.fleet.value(ipAfter, cv.code), cv.value);
    }
    QCOMPARE(t.fleet.commands(ipAfter, "S"), written.size());
    QCOMPARE(t.fleet.reboots(ipAfter), 1);
    if (!exactCopy)
        QCOMPARE(t.fleet.value(Target, QStringLiteral("FE")), QStringLiteral("0.2.0.0.0.2"));
}

// A device that refuses one of the settings: the report says so and claims nothing for it.
void TestBackupRestore::restoreReportsRefusedWrite()
{
    Window t(1);
    t.fleet.addDevice(Target, QStringLiteral("0.2.0.0.0.2"), {}, {"PN"});
    QTemporaryDir files;
    t.fleet.setValue(Source, QStringLiteral("PN"), QStringLiteral("4001"));
    t.fleet.setValue(Source, QStringLiteral("BR"), QStringLiteral("7"));
    const QString path = t.backUp(Source, files.path());
    t.open();
    t.select({Target});
    t.chooseFile(path);
    QString state, report;
    std::optional<ApplyReport> applied;
    t.toolkit.modalHandlers.append([&](QDialog &dialog) {
        auto &restore = dynamic_cast<frmZanvo_RestoreDevice &>(dialog);
        QTRY_COMPARE(restore.stage(), frmZanvo_RestoreDevice::Stage::Compared);
        restore.cmdWrite->click();
        QTRY_COMPARE(restore.stage(), frmZanvo_RestoreDevice::Stage::Reported);
        state = restore.lblState->text();
        report = restore.txtReport->toPlainText();
        applied = restore.report();
    });

    t.w->actRestore->trigger();

    QVERIFY(applied && !applied->ok());
    QCOMPARE(state, QStringLiteral("The restore of 192.168.1.11 did not end well: see the report."));
    QVERIFY2(!report.contains(QStringLiteral("PN,")) && !report.contains(QStringLiteral(", PN")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("Failed: ")) && report.contains(QStringLiteral("PN")), qPrintable(report));
    for (const QString &failure : applied->failures)
        QVERIFY2(report.contains(QStringLiteral("Failed: ") + failure), qPrintable(report));
    QCOMPARE(t.fleet.value(Target, QStringLiteral("PN")), QStringLiteral("1001"));
}

void TestBackupRestore::restoreCancel_data()
{
    QTest::addColumn<int>("presses"); // Cancel presses as the first setting is written
    QTest::addColumn<int>("reboots");
    QTest::addColumn<QString>("reportStart");
    QTest::addColumn<QString>("reportEnd");

    QTest::newRow("once: the device finishes its sequence")
        << 1 << 1 << "Written: PN, BR.\nThe device was rebooted.\nEvery written setting reads back as written."
        << "as written.";
    QTest::newRow("twice: it stops after its current command")
        << 2 << 0 << "Written: PN.\nWritten but not rebooted: the device takes PN at its next start."
        << "Failed: stopped by Cancel after its current command; written but not rebooted: PN";
}

void TestBackupRestore::restoreCancel()
{
    QFETCH(int, presses);
    QFETCH(int, reboots);
    QFETCH(QString, reportStart);
    QFETCH(QString, reportEnd);

    Window t(2);
    QTemporaryDir files;
    t.fleet.setValue(Source, QStringLiteral("PN"), QStringLiteral("4001"));
    t.fleet.setValue(Source, QStringLiteral("BR"), QStringLiteral("7"));
    const QString path = t.backUp(Source, files.path());
    t.open();
    std::atomic<frmZanvo_RestoreDevice *> shown = nullptr;
    std::atomic<bool> pressed = false;
    t.fleet.onCommand = [&](const QString &ip, const QByteArray &payload) {
        if (ip != Target || !payload.startsWith('S') || pressed.exchange(true))
            return;
        QMetaObject::invokeMethod(
            shown.load(),
            [&] {
                for (int i = 0; i < presses; ++i)
                    shown.load()->cmdCancel->click();
            },
            Qt::BlockingQueuedConnection);
    };
    t.select({Target});
    t.chooseFile(path);
    QString report;
    t.toolkit.modalHandlers.append([&](QDialog &dialog) {
        auto &restore = dynamic_cast<frmZanvo_RestoreDevice &>(dialog);
        shown = &restore;
        QTRY_COMPARE(restore.stage(), frmZanvo_RestoreDevice::Stage::Compared);
        restore.cmdWrite->click();
        QTRY_COMPARE(restore.stage(), frmZanvo_RestoreDevice::Stage::Reported);
        report = restore.txtReport->toPlainText();
    });

    t.w->actRestore->trigger();

    QVERIFY(pressed);
    QVERIFY2(report.startsWith(reportStart), qPrintable(report));
    QVERIFY2(report.endsWith(reportEnd), qPrintable(report));
    QCOMPARE(t.fleet.reboots(Target), reboots);
    QCOMPARE(t.fleet.commands(Target, "S"), presses == 1 ? 2 : 1);
    QCOMPARE(t.fleet.sent().last(), QByteArray("O")); // logged out either way
}

// Enter anywhere in the comparison, the Write button focused too, writes nothing; Space on it does.
void TestBackupRestore::enterDoesNotWrite()
{
    Window t(2);
    QTemporaryDir files;
    t.fleet.setValue(Source, QStringLiteral("PN"), QStringLiteral("4001"));
    const QString path = t.backUp(Source, files.path());
    t.open();
    t.select({Target});
    t.chooseFile(path);
    t.toolkit.modalHandlers.append([&](QDialog &dialog) {
        auto &restore = dynamic_cast<frmZanvo_RestoreDevice &>(dialog);
        QTRY_COMPARE(restore.stage(), frmZanvo_RestoreDevice::Stage::Compared);
        QVERIFY(!restore.cmdWrite->isDefault());
        QVERIFY(!restore.cmdWrite->autoDefault());
        for (QWidget *focus : {static_cast<QWidget *>(restore.cmdWrite), static_cast<QWidget *>(restore.grdPlan),
                               static_cast<QWidget *>(restore.chkExactCopy)}) {
            focus->setFocus();
            QTest::keyClick(focus, Qt::Key_Return);
            QTest::keyClick(focus, Qt::Key_Enter, Qt::KeypadModifier);
        }
        QTest::qWait(50);
        QCOMPARE(restore.stage(), frmZanvo_RestoreDevice::Stage::Compared);
        QVERIFY(restore.isVisible());
        QCOMPARE(t.fleet.commands(Target, "S"), 0);
        restore.cmdWrite->setFocus();
        QTest::keyClick(restore.cmdWrite, Qt::Key_Space);
        QTRY_COMPARE(restore.stage(), frmZanvo_RestoreDevice::Stage::Reported);
    });

    t.w->actRestore->trigger();

    QCOMPARE(t.fleet.commands(Target, "S"), 1);
}

// A backup's value outside the catalogue is taken as the device stored it, with varo restore's warning, and
// shown as it is.
void TestBackupRestore::restoreShowsFileWarnings()
{
    Window t(2);
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("odd.json"));
    SettingsFileRead read = readSettingsFile(t.backUp(Source, files.path()), t.catalogue);
    for (CodeValue &cv : read.file.settings) {
        if (cv.code == QStringLiteral("BR"))
            cv.value = QStringLiteral("15");
    }
    QVERIFY(writeWholeFile(path, formatSettingsFile(read.file)).isEmpty());
    const QStringList warnings = readSettingsFile(path, t.catalogue).warnings;
    QCOMPARE(warnings.size(), 1);
    t.open();
    t.select({Target});
    t.chooseFile(path);
    QString shownWarnings, shownFileValue;
    t.toolkit.modalHandlers.append([&](QDialog &dialog) {
        auto &restore = dynamic_cast<frmZanvo_RestoreDevice &>(dialog);
        QTRY_COMPARE(restore.stage(), frmZanvo_RestoreDevice::Stage::Compared);
        shownWarnings = restore.lblWarnings->isVisible() ? restore.lblWarnings->text() : QString();
        const int row = int(planColumn(restore, frmZanvo_RestoreDevice::ColCode).indexOf(QStringLiteral("BR")));
        shownFileValue = row < 0 ? QString() : restore.grdPlan->item(row, frmZanvo_RestoreDevice::ColFile)->text();
    });

    t.w->actRestore->trigger();

    QCOMPARE(shownWarnings, warnings.first());
    QCOMPARE(shownFileValue, QStringLiteral("15 (no choice of the list)")); // as varo restore shows it
    QCOMPARE(t.fleet.commands(Target, "S"), 0);
}

void TestBackupRestore::restoreRefuses_data()
{
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QByteArray>("fileText"); // empty: no file is asked for
    QTest::addColumn<QString>("message");     // its start

    QTest::newRow("two devices") << QStringList{Source, Target} << QByteArray()
                                 << "Restore puts a file on one device, and 2 are selected: select only the device to "
                                    "restore. Nothing was done.";
    QTest::newRow("not a settings file") << QStringList{Target} << QByteArray("{\"format\": \"other\"}") << QString();
}

// What is refused is refused before anything is sent, with the reason.
void TestBackupRestore::restoreRefuses()
{
    QFETCH(QStringList, selected);
    QFETCH(QByteArray, fileText);
    QFETCH(QString, message);

    Window t(2);
    t.open();
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("restore.json"));
    if (!fileText.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fileText);
        file.close();
        t.chooseFile(path);
    }
    t.select(selected);

    t.w->actRestore->trigger();

    QCOMPARE(t.toolkit.messages.size(), 1);
    const QString text = t.toolkit.messages.first().text;
    if (!message.isEmpty())
        QCOMPARE(text, message);
    if (!fileText.isEmpty()) {
        QCOMPARE(text,
                 readSettingsFile(path, t.catalogue).error + QStringLiteral("\n\nNothing was sent to the device."));
        QCOMPARE(t.toolkit.modalDialogs, QStringList{"QFileDialog"});
    } else {
        QVERIFY(t.toolkit.modalDialogs.isEmpty());
    }
    for (const QString &ip : selected)
        QCOMPARE(t.fleet.commands(ip, "L"), 0);
}

void TestBackupRestore::sharedBookAddressRefused_data()
{
    // Which entry of "Backup & configure", and whether it takes only the shared address (Restore takes one device).
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("onlyShared");
    QTest::newRow("back up") << "back up" << false;
    QTest::newRow("restore") << "restore" << true;
    QTest::newRow("compare") << "compare" << false;
    QTest::newRow("configure") << "configure" << false;
}

// Two devices answer at an address of the address book, which no scan has marked: nothing is read from it or
// written to it, and the user is told why before choosing any folder or file or what to write.
void TestBackupRestore::sharedBookAddressRefused()
{
    QFETCH(QString, entry);
    QFETCH(bool, onlyShared);
    Window t(2);
    t.fleet.addDevice(Target, QStringLiteral("0.2.0.0.0.9"));
    t.open();
    t.select(onlyShared ? QStringList{Target} : QStringList{Source, Target});

    const QHash<QString, QAction *> entries{{"back up", t.w->actBackUp},
                                            {"restore", t.w->actRestore},
                                            {"compare", t.w->actCompare},
                                            {"configure", t.w->actConfigure}};
    entries.value(entry)->trigger();

    QCOMPARE(t.toolkit.messages.size(), 1);
    QCOMPARE(t.toolkit.messages.first().text,
             AddressConflicts::refusalText(AddressConflicts::sharedText(2, Target, AddressConflicts::Face::Windows)));
    QVERIFY(t.toolkit.modalDialogs.isEmpty());
    for (const QString &ip : {Source, Target})
        QCOMPARE(t.fleet.commands(ip, "L"), 0);
}

QTEST_MAIN(TestBackupRestore)
#include "tst_backup_restore.moc"
