#include "frmZanvo_Main.h"

#include "AdapterReach.h"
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

// Sends a command with the empty password first; while the device denies access, asks the user for a
// password and sends it again. A password that `whyNotUsable` refuses is not sent: the user is told why and
// asked again. Returns false when the user cancelled; otherwise ErrCode tells the rest.
bool frmZanvo_Main::retryWithPassword(const std::function<void(const QString &password)> &command,
                                      const std::function<QString(const QString &password)> &whyNotUsable)
{
    QString password;
    for (bool denied = false;; denied = true) {
        command(password);
        if (m_varo->ErrCode() != ucVaro::ErrAccessDenied)
            return true;
        if (!frmZanvo_Login::Ask(m_toolkit, this, denied, password, whyNotUsable))
            return false;
    }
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

namespace {

// The change of address carries the password between "/" separators (MAC/password/address): a "/" typed
// in the password would end it early and make the rest of it the new address.
QString passwordProblemForAssign(const QString &password)
{
    if (!password.contains(u'/'))
        return frmZanvo_Login::whyNotSendable(password);
    return QStringLiteral("A password with \"/\" cannot be sent with a change of IP-address: the device would "
                          "read what follows it as the new address.");
}

} // namespace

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

    bool answered = false;
    {
        const ui::BusyPointer busy(m_toolkit);
        answered = retryWithPassword(
            [this, &mac, &newIP](const QString &password) { m_varo->C_AssignIP_Address(mac, newIP, password); },
            passwordProblemForAssign);
    }
    if (!answered)
        return; // the user cancelled the password: nothing changed
    if (m_varo->ErrCode() != ucVaro::ErrSuccess)
        m_toolkit.warn(m_varo->ErrorMessage());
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
