// "Configure selected devices..." of the main window: the user chooses what to write, then the run writes it
// to every selected device.

#include "frmZanvo_Configure.h"
#include "frmZanvo_ConfigureRun.h"
#include "frmZanvo_Main.h"

#include "Toolkit.h"

void frmZanvo_Main::ConfigureDevices()
{
    const QStringList ips = devicesToActOn();
    if (ips.isEmpty() || refuseSharedBookAddresses(ips, DeviceIntent::Write))
        return;
    frmZanvo_Configure choose(m_toolkit, m_makeVaro, ips, this);
    if (m_toolkit.showModal(choose) != QDialog::Accepted)
        return;
    frmZanvo_ConfigureRun run(m_toolkit, m_makeVaro, ips, choose.wanted(), choose.applyOptions(), this);
    m_toolkit.showModal(run);
}
