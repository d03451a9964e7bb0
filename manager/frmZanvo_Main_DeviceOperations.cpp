#include "frmZanvo_Main.h"

#include "AdapterReach.h"
#include "AddressAssignment.h"
#include "DeviceAddress.h"
#include "DeviceSession.h"
#include "LoginPrompt.h"
#include "Toolkit.h"
#include "frmZanvo_ChangeIP.h"
#include "frmZanvo_Login.h"
#include "frmZanvo_Main_Columns.h"
#include "frmZanvo_RountingStatus.h"
#include "frmZanvo_Settings.h"

#include <QTimer>
#include <QTreeWidget>

// --- Device operations -----------------------------------------------------------------------------

QTreeWidgetItem *frmZanvo_Main::selectedRow(QTreeWidget *list) const
{
    QTreeWidgetItem *row = list->currentItem();
    return row ? row : list->topLevelItem(0);
}

// A listed device outside every subnet of this computer answered the broadcast but cannot get a directed
// command: say so at once rather than let the command time out.
bool frmZanvo_Main::refuseUnreachableDevice()
{
    if (refuseConflictedDevice())
        return true;
    if (currentList() != lvw || !isOutsideEverySubnet(selectedRow(lvw)))
        return false;
    m_toolkit.warn(cannotReachText(SelectedDeviceIP(), m_adapters));
    return true;
}

// Commands that change or reboot a device go to one device only, never to every device of a subnet.
bool frmZanvo_Main::refuseBroadcastTarget(const QString &ip)
{
    if (!isBroadcastOrNetworkAddress(ip))
        return false;
    m_toolkit.warn(notOneDeviceMessage(ip));
    return true;
}

// The device session's login, each password sent once. The caller goes on with the device's session and
// ends it itself, so this one does not log out when it goes.
bool frmZanvo_Main::LoginToDevice(const QString &i_sIP)
{
    LoginPrompt prompt(m_toolkit, this);
    SessionOptions options;
    options.tries = {.login = 1, .read = 1, .write = 1, .query = 1};
    options.logoutWhenDestroyed = false;
    DeviceSession session(*m_varo, i_sIP, prompt, options);
    const DeviceSession::LoginResult result = session.logIn();
    if (result == DeviceSession::LoginResult::Failed)
        m_toolkit.warn(m_varo->ErrorMessage());
    return result == DeviceSession::LoginResult::LoggedIn;
}

void frmZanvo_Main::InitializeDevice()
{
    if (currentList()->topLevelItemCount() == 0)
        return;
    const QString ip = SelectedDeviceIP();
    if (refuseBroadcastTarget(ip) || refuseUnreachableDevice())
        return;
    const ui::Answer answer = m_toolkit.message(
        {QStringLiteral("All Settings except IP-address will be restored to their default factory values. "
                        "Do you wish to continue?"),
         QString(), ui::Icon::Warning, ui::Buttons::YesNo});
    if (answer != ui::Answer::Yes)
        return;

    QString failure;
    {
        const ui::BusyPointer busy(m_toolkit);
        if (!LoginToDevice(ip))
            return;
        setStatusText(QStringLiteral("Initializing") + u' ' + ip + QStringLiteral(" ..."));
        m_varo->C_Initialize(ip);
        if (m_varo->ErrCode() == ucVaro::ErrSuccess) {
            setStatusText(QStringLiteral("Rebooting") + u' ' + ip + QStringLiteral(" ..."));
            m_varo->C_Reboot(ip);
            setStatusText(ip + u' ' + QStringLiteral("Initialized Complete!"));
        } else {
            // Without a good initialize there is nothing to restart into: no reboot.
            failure = m_varo->ErrorMessage();
            setStatusText(ip + u' ' + QStringLiteral("Initialize Failed!"));
        }
        m_varo->C_Logout(ip);
    }
    if (!failure.isEmpty())
        m_toolkit.warn(failure);
}

void frmZanvo_Main::BuzzDevice()
{
    if (currentList()->topLevelItemCount() == 0)
        return;
    if (refuseUnreachableDevice())
        return;
    const QString ip = SelectedDeviceIP();
    {
        const ui::BusyPointer busy(m_toolkit);
        m_varo->C_Buzz(ip);
    }
    if (m_varo->ErrCode() != ucVaro::ErrSuccess)
        m_toolkit.warn(m_varo->ErrorMessage());
}

void frmZanvo_Main::ChangeDeviceIP()
{
    if (lvw->topLevelItemCount() == 0) {
        m_toolkit.warn(QStringLiteral("No available terminals."));
        return;
    }
    const QTreeWidgetItem *row = selectedRow(lvw);
    const QString mac = row->text(MacColumn);

    frmZanvo_ChangeIP dialog(m_toolkit, this);
    dialog.setIP_Address(row->text(IpColumn));
    m_toolkit.showModal(dialog);
    if (!dialog.IsOK())
        return;
    const QString newIP = dialog.IP_Address();
    if (refuseBroadcastTarget(newIP))
        return;

    AssignmentOutcome outcome;
    {
        LoginPrompt prompt(m_toolkit, this);
        prompt.setWhyNotUsable(AddressAssignment::passwordProblem);
        const LoginPrompt::BusyWhileSending busy(prompt);
        std::optional<QString> noPasswordYet;
        // One try, as the user sees the answer at once and may press again.
        outcome = AddressAssignment::change(*m_varo, {mac, row->text(IpColumn), newIP}, prompt, noPasswordYet, 1);
    }
    if (outcome.noPassword)
        return; // the user cancelled the password: nothing changed
    if (!outcome.changed)
        m_toolkit.warn(outcome.text);
    tmrFirstLoad->start();
}

// The settings window has a component of its own. A device it changed is rebooting (possibly onto a new
// address or name): the list is scanned again.
void frmZanvo_Main::ShowDeviceSettings()
{
    if (currentList()->topLevelItemCount() == 0 || refuseUnreachableDevice())
        return;
    bool modified = false;
    {
        frmZanvo_Settings settings(m_toolkit, m_makeVaro, this);
        settings.setIP(SelectedDeviceIP());
        m_toolkit.showModal(settings);
        modified = settings.SettingsModified();
    }
    if (modified)
        tmrFirstLoad->start();
}

void frmZanvo_Main::ShowRoutingStatus()
{
    if (currentList()->topLevelItemCount() == 0 || refuseUnreachableDevice())
        return;
    frmZanvo_RountingStatus status(m_toolkit, *m_varo, this);
    status.setIP_Address(SelectedDeviceIP());
    status.setTerminalOpener([this](const QString &ip) { openTerminal(ip); });
    m_toolkit.showModal(status);
}
