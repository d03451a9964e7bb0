// "Compare..." of the main window: two selected devices side by side, or one selected device and a backup or
// template file, as `varo diff` compares them (the file on the left, as there).

#include "frmZanvo_Main.h"

#include "SettingsCatalogue.h"
#include "SettingsFile.h"
#include "Toolkit.h"
#include "frmZanvo_Compare.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

// The settings file to compare `ip` with, as the user chose and the core read it; none when the user cancelled
// or the file was refused (the user has been told why).
std::optional<frmZanvo_Compare::Side> chooseFile(ui::Toolkit &toolkit, QWidget *parent, const QString &ip,
                                                 const SettingsCatalogue &catalogue, QStringList &warnings)
{
    QFileDialog dialog(parent, QStringLiteral("Compare %1 with a backup or template file").arg(ip));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(QStringLiteral("Settings files (*.json)"));
    if (toolkit.showModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString path = dialog.selectedFiles().first();
    const SettingsFileRead read = readSettingsFile(path, catalogue);
    if (!read.ok()) {
        toolkit.warn(read.error, QStringLiteral("Compare"));
        return std::nullopt;
    }
    warnings = read.warnings;
    return frmZanvo_Compare::Side::file(QFileInfo(path).fileName(), read.file.settings);
}

} // namespace

void frmZanvo_Main::CompareDevices()
{
    const QStringList ips = devicesToActOn();
    if (ips.isEmpty())
        return;
    if (ips.size() > 2) {
        m_toolkit.warn(QStringLiteral("Compare takes two devices, or one device and a file: %1 are selected. Nothing "
                                      "was compared.")
                           .arg(ips.size()),
                       QStringLiteral("Compare"));
        return;
    }
    if (refuseSharedBookAddresses(ips, DeviceIntent::Read))
        return;
    SettingsCatalogue catalogue;
    catalogue.InitSettingTables();
    QStringList warnings;
    std::optional<frmZanvo_Compare::Side> left;
    if (ips.size() == 2)
        left = frmZanvo_Compare::Side::device(ips[0]);
    else
        left = chooseFile(m_toolkit, this, ips[0], catalogue, warnings);
    if (!left)
        return;
    frmZanvo_Compare dialog(m_toolkit, catalogue, m_makeVaro, *left, frmZanvo_Compare::Side::device(ips.back()), this);
    dialog.setNotes(warnings);
    dialog.Start();
    m_toolkit.showModal(dialog);
}
