// "Configure selected devices..." of the main window: the user chooses what to write, then the run writes it
// to every selected device.

#include "frmZanvo_Configure.h"
#include "frmZanvo_Main.h"

#include "Toolkit.h"

#if __has_include("frmZanvo_ConfigureRun.h")
#include "frmZanvo_ConfigureRun.h"
#endif

void frmZanvo_Main::ConfigureDevices()
{
    const QStringList ips = devicesToActOn();
    if (ips.isEmpty())
        return;
    frmZanvo_Configure choose(m_toolkit, m_makeVaro, ips, this);
    if (m_toolkit.showModal(choose) != QDialog::Accepted)
        return;
#if __has_include("frmZanvo_ConfigureRun.h")
    frmZanvo_ConfigureRun run(m_toolkit, m_makeVaro, ips, choose.wanted(), choose.applyOptions(), this);
    m_toolkit.showModal(run);
#else
    m_toolkit.warn(QStringLiteral("Writing to the devices is not built in yet: nothing was written."));
#endif
}
