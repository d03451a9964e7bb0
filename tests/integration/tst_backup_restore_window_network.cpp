// "Back up..." and "Restore..." of the main window against thirty simulated devices over real UDP, in the private
// test network, with varo beside it: the window's backups are the files varo restores, and a file varo backed up
// restores through the window. What each device holds afterwards is read by a separate `varo get`.

#include "ManagerWindow.h"
#include "SettingsCatalogue.h"
#include "SettingsFile.h"
#include "SimProcess.h"
#include "VaroProcess.h"
#include "frmZanvo_BackupDevices.h"
#include "frmZanvo_RestoreDevice.h"

#include <QDir>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int DeviceCount = 30;
constexpr int RunTimeoutMs = 120000;

SettingsCatalogue makeCatalogue()
{
    SettingsCatalogue catalogue;
    catalogue.InitSettingTables();
    return catalogue;
}

// What `varo get IP CODE` says the device holds; empty when it did not say.
QString heldValue(const QString &ip, const QString &code)
{
    const VaroRun run = runVaro({"get", ip, code, "--json"});
    const QJsonArray settings = QJsonDocument::fromJson(run.out.toUtf8()).object()["settings"].toArray();
    return run.exitCode == 0 && settings.size() == 1 ? settings[0]["value"].toString() : QString();
}

void chooseInFileDialog(Manager &m, const QString &path)
{
    m.toolkit.modalHandlers.append([path](QDialog &dialog) {
        auto &files = dynamic_cast<QFileDialog &>(dialog);
        if (files.fileMode() == QFileDialog::Directory)
            files.setDirectory(path);
        files.selectFile(path);
        static_cast<QDialog &>(files).accept();
    });
}

} // namespace

class TestBackupRestoreWindowNetwork : public QObject {
    Q_OBJECT
private slots:
    void init();
    void windowBackupsRestoreWithVaro();
    void varoBackupRestoresThroughWindow();
};

void TestBackupRestoreWindowNetwork::init()
{
    if (!insideTestNetwork())
        QSKIP("needs the private test network (scripts/with-test-network)");
}

// The window backs up thirty devices at once, one file each with varo's name; varo restores one of them onto
// another device, which keeps its own identity and takes the rest.
void TestBackupRestoreWindowNetwork::windowBackupsRestoreWithVaro()
{
    SimProcess sim({"--devices", QString::number(DeviceCount), "--first-ip", "198.18.0.10", "--owner", "Plant",
                    "--name", "DS%n", "--reboot-ms", "300"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    QTemporaryDir folder;
    Manager m;
    m.window.ScanDevices();
    QCOMPARE(m.window.lvw->topLevelItemCount(), DeviceCount);
    m.window.lvw->selectAll();
    chooseInFileDialog(m, folder.path());
    int saved = -1;
    m.toolkit.modalHandlers.append([&saved](QDialog &dialog) {
        auto &backup = dynamic_cast<frmZanvo_BackupDevices &>(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(backup.hasEnded(), RunTimeoutMs);
        saved = backup.savedCount();
        backup.cmdCancel->click();
    });

    m.window.actBackUp->trigger();

    QCOMPARE(saved, DeviceCount);
    const SettingsCatalogue catalogue = makeCatalogue();
    const QStringList files = QDir(folder.path()).entryList(QDir::Files);
    QCOMPARE(files.size(), DeviceCount);
    for (const QString &name : files) {
        const SettingsFileRead read = readSettingsFile(QDir(folder.path()).filePath(name), catalogue);
        QVERIFY2(read.ok(), qPrintable(read.error));
        QCOMPARE(name, read.file.ip + u'_' + read.file.mac + QStringLiteral(".json"));
        QCOMPARE(m.macOf(read.file.ip), read.file.mac);
    }

    const QString target = QStringLiteral("198.18.0.11");
    QCOMPARE(runVaro({"set", target, "PN=4001", "ON=Other"}).exitCode, 0);
    const QString file =
        QDir(folder.path()).filePath(QStringLiteral("198.18.0.10_%1.json").arg(m.macOf("198.18.0.10")));
    const VaroRun restore = runVaro({"restore", file, target});
    QVERIFY2(restore.exitCode == 0, qPrintable(restore.describe()));
    QCOMPARE(heldValue(target, "PN"), QStringLiteral("1001"));
    QCOMPARE(heldValue(target, "ON"), QStringLiteral("Plant"));
    QCOMPARE(heldValue(target, "DN"), QStringLiteral("DS2")); // a clone keeps its own name
    QCOMPARE(heldValue(target, "IP"), target);
}

// varo backs a device up; its settings change; the window restores the file: only what differs is written and
// the device holds the file's values again.
void TestBackupRestoreWindowNetwork::varoBackupRestoresThroughWindow()
{
    SimProcess sim({"--devices", QString::number(DeviceCount), "--first-ip", "198.18.0.10", "--reboot-ms", "300"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    const QString ip = QStringLiteral("198.18.0.12");
    QTemporaryDir folder;
    QCOMPARE(runVaro({"set", ip, "BR=7"}).exitCode, 0);
    const VaroRun backup = runVaro({"backup", ip, "-o", folder.path()});
    QVERIFY2(backup.exitCode == 0, qPrintable(backup.describe()));
    QCOMPARE(runVaro({"set", ip, "BR=3", "PN=5001"}).exitCode, 0);
    const QStringList files = QDir(folder.path()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);

    Manager m;
    QVERIFY(m.scanAndSelect(ip));
    chooseInFileDialog(m, QDir(folder.path()).filePath(files.first()));
    QStringList codes;
    QString report;
    bool ok = false;
    m.toolkit.modalHandlers.append([&](QDialog &dialog) {
        auto &restore = dynamic_cast<frmZanvo_RestoreDevice &>(dialog);
        QTRY_COMPARE_WITH_TIMEOUT(restore.stage(), frmZanvo_RestoreDevice::Stage::Compared, RunTimeoutMs);
        for (int row = 0; row < restore.grdPlan->rowCount(); ++row)
            codes.append(restore.grdPlan->item(row, frmZanvo_RestoreDevice::ColCode)->text());
        restore.cmdWrite->click();
        QTRY_COMPARE_WITH_TIMEOUT(restore.stage(), frmZanvo_RestoreDevice::Stage::Reported, RunTimeoutMs);
        report = restore.txtReport->toPlainText();
        ok = restore.report()->ok();
        restore.cmdCancel->click();
    });

    m.window.actRestore->trigger();

    QCOMPARE(codes, (QStringList{"PN", "BR"}));
    QVERIFY2(ok, qPrintable(report));
    QVERIFY2(report.startsWith(QStringLiteral("Written: PN, BR.\nThe device was rebooted.")), qPrintable(report));
    QCOMPARE(heldValue(ip, "BR"), QStringLiteral("7"));
    QCOMPARE(heldValue(ip, "PN"), QStringLiteral("1001"));
}

QTEST_MAIN(TestBackupRestoreWindowNetwork)
#include "tst_backup_restore_window_network.moc"
