// "Back up..." and "Restore..." of the main window.

#include "frmZanvo_Main.h"

#include "AddressConflicts.h"
#include "MultiEchoRequest.h"
#include "SettingsCatalogue.h"
#include "SettingsFile.h"
#include "SharedAddresses.h"
#include "Toolkit.h"
#include "frmZanvo_BackupDevices.h"
#include "frmZanvo_RestoreDevice.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTreeWidget>

namespace {

// The rows of the address book carry no marks of a scan, so before devices of the book are read or written by
// their address alone the window asks, as varo does, whether several devices answer there; true when one of them
// is refused (the user is told why). With a broadcaster the echo is broadcast too, as before any write (see
// SharedAddresses). The discovery list's rows were marked by the scan that listed them: devicesToActOn refuses those.
bool refuseSharedAddresses(ui::Toolkit &toolkit, std::unique_ptr<MultiEchoRequest> request, qint32 timeoutMs,
                           ucVaro *broadcaster, const QStringList &ips)
{
    QHash<QString, QString> reasons;
    {
        const ui::BusyPointer busy(toolkit);
        request->setTimeout(timeoutMs);
        reasons = SharedAddresses::find(*request, broadcaster, ips, AddressConflicts::Face::Windows);
    }
    for (const QString &ip : ips) {
        if (reasons.contains(ip)) {
            toolkit.warn(AddressConflicts::refusalText(reasons.value(ip)));
            return true;
        }
    }
    return false;
}

} // namespace

void frmZanvo_Main::BackUpDevices()
{
    const QStringList ips = devicesToActOn();
    if (ips.isEmpty())
        return;
    if (currentList() == lvwAddressBook &&
        refuseSharedAddresses(m_toolkit, makeEchoRequest(), m_varo->Timeout(), nullptr, ips))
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
    if (currentList() == lvwAddressBook &&
        refuseSharedAddresses(m_toolkit, makeEchoRequest(), m_varo->Timeout(), m_varo.get(), ips))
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
