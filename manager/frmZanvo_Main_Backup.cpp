// "Back up..." and "Restore..." of the main window.

#include "frmZanvo_Main.h"

#include "SettingsCatalogue.h"
#include "SettingsFile.h"
#include "Toolkit.h"
#include "frmZanvo_BackupDevices.h"
#include "frmZanvo_RestoreDevice.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTreeWidget>

void frmZanvo_Main::BackUpDevices()
{
    const QStringList ips = devicesToActOn();
    if (ips.isEmpty())
        return;
    if (refuseSharedBookAddresses(ips, DeviceIntent::Read))
        return;
    QFileDialog dialog(this, ips.size() == 1 ? QStringLiteral("Back up %1 into the folder").arg(ips.first())
                                             : QStringLiteral("Back up %1 devices into the folder").arg(ips.size()));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (m_toolkit.showModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString folder = dialog.selectedFiles().first();
    if (!QFileInfo(folder).isDir()) {
        m_toolkit.warn(QStringLiteral("%1 is not a folder: nothing was read.").arg(QDir::toNativeSeparators(folder)));
        return;
    }
    frmZanvo_BackupDevices backup(m_toolkit, ips, folder, m_makeVaro, this);
    m_toolkit.showModal(backup);
    if (backup.hasEnded())
        setStatusText(backup.summary().section(u'\n', 0, 0));
}

void frmZanvo_Main::RestoreDevice()
{
    const QStringList ips = devicesToActOn();
    if (ips.isEmpty())
        return;
    if (ips.size() > 1) {
        m_toolkit.warn(QStringLiteral("Restore puts a file on one device, and %1 are selected: select only the "
                                      "device to restore. Nothing was done.")
                           .arg(ips.size()));
        return;
    }
    const QString ip = ips.first();
    if (refuseSharedBookAddresses(ips, DeviceIntent::Write))
        return;
    QFileDialog dialog(this, QStringLiteral("Restore %1 from the file").arg(ip));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(QStringLiteral("Backup and template files (*.json)"));
    if (m_toolkit.showModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    SettingsCatalogue catalogue;
    catalogue.InitSettingTables();
    const SettingsFileRead read = readSettingsFile(path, catalogue);
    if (!read.ok()) {
        m_toolkit.warn(read.error + QStringLiteral("\n\nNothing was sent to the device."));
        return;
    }
    frmZanvo_RestoreDevice restore(m_toolkit, ip, path, read, m_makeVaro, this);
    m_toolkit.showModal(restore);
}
