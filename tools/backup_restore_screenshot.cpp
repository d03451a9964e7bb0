// For scripts/screenshot-backup-restore only: backs up simulated devices with the device manager's "Back up"
// (one address has no device, so the report shows a failure too) and saves a picture of the report, then opens
// "Restore" with the first device's backup for another device and saves a picture of the comparison. Nothing is
// written. Run inside scripts/with-test-network.
//
//   backup_restore_screenshot TARGET-IP DIR IP...

#include "QtToolkit.h"
#include "SettingsCatalogue.h"
#include "SettingsFile.h"
#include "frmZanvo_BackupDevices.h"
#include "frmZanvo_RestoreDevice.h"
#include "ucVaro.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>
#include <functional>

namespace {

void waitFor(const std::function<bool()> &done)
{
    while (!done())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

bool grabTo(QWidget &window, const QDir &out, const QString &name)
{
    QApplication::processEvents();
    return window.grab().save(out.filePath(name));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varo Manager"));
    if (argc < 4) {
        std::fprintf(stderr, "usage: backup_restore_screenshot TARGET-IP DIR IP...\n");
        return 2;
    }
    const QString target = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    QStringList ips;
    for (int i = 3; i < argc; ++i)
        ips.append(QString::fromLocal8Bit(argv[i]));
    QTemporaryDir folder;
    const VaroFactory makeVaro = [] { return std::make_unique<ucVaro>(); };
    ui::QtToolkit toolkit;

    frmZanvo_BackupDevices backup(toolkit, ips, folder.path(), makeVaro);
    backup.show();
    waitFor([&] { return backup.hasEnded(); });
    bool saved = grabTo(backup, out, QStringLiteral("manager-backup-report.png"));
    backup.hide();
    if (backup.pathOf(0).isEmpty()) {
        std::fprintf(stderr, "backup_restore_screenshot: %s was not backed up\n", qPrintable(ips.first()));
        return 1;
    }

    SettingsCatalogue catalogue;
    catalogue.InitSettingTables();
    frmZanvo_RestoreDevice restore(toolkit, target, backup.pathOf(0), readSettingsFile(backup.pathOf(0), catalogue),
                                   makeVaro);
    restore.show();
    waitFor([&] { return restore.stage() != frmZanvo_RestoreDevice::Stage::Reading; });
    restore.cmdWrite->setFocus();
    saved = grabTo(restore, out, QStringLiteral("manager-restore-comparison.png")) && saved;
    return saved ? 0 : 1;
}
