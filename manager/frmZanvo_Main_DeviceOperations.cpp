#include "frmZanvo_Main.h"

#include "AdapterReach.h"
#include "AddressAssignment.h"
#include "AddressConflicts.h"
#include "DeviceAddress.h"
#include "DeviceSession.h"
#include "LoginPrompt.h"
#include "Toolkit.h"
#include "frmZanvo_ChangeIP.h"
#include "frmZanvo_Login.h"
#include "frmZanvo_Main_Columns.h"
#include "frmZanvo_RountingStatus.h"
#include "frmZanvo_Settings.h"

#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

// --- The rows operations act on ----------------------------------------------------------------------

// The rows the user can see, in the order shown.
QList<QTreeWidgetItem *> frmZanvo_Main::shownRows(const QTreeWidget *list)
{
    QList<QTreeWidgetItem *> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (!list->topLevelItem(i)->isHidden())
            rows.append(list->topLevelItem(i));
    }
    return rows;
}

// The current row while it is shown; the first row shown while none is current. A row the filter hides is
// never acted on, not even when it is still the current one: the user cannot see which device that is.
QTreeWidgetItem *frmZanvo_Main::rowToActOn(const QTreeWidget *list) const
{
    if (QTreeWidgetItem *current = list->currentItem())
        return current->isHidden() ? nullptr : current;
    return shownRows(list).value(0);
}

// The selected rows that are shown, else the row to act on; none while the filter hides them.
QList<QTreeWidgetItem *> frmZanvo_Main::rowsToActOn(const QTreeWidget *list) const
{
    QList<QTreeWidgetItem *> rows;
    for (QTreeWidgetItem *row : shownRows(list)) {
        if (row->isSelected())
            rows.append(row);
    }
    if (rows.isEmpty()) {
        if (QTreeWidgetItem *row = rowToActOn(list))
            rows.append(row);
    }
    return rows;
}

QTreeWidgetItem *frmZanvo_Main::rowForOperation(const QTreeWidget *list)
{
    QTreeWidgetItem *row = rowToActOn(list);
    if (!row && list->topLevelItemCount() > 0)
        m_toolkit.warn(noRowShownText(list));
    return row;
}

QString frmZanvo_Main::noRowShownText(const QTreeWidget *list) const
{
    const QString what = list == lvwAddressBook ? QStringLiteral("entry") : QStringLiteral("device");
    if (shownRows(list).isEmpty()) {
        return QStringLiteral("The filter \"%1\" hides every %2: nothing was done.")
            .arg(txtFilter->text().trimmed(), what);
    }
    return QStringLiteral("The %1 you chose is hidden by the filter: choose one of those shown. Nothing was done.")
        .arg(what);
}

// --- Device operations -----------------------------------------------------------------------------

// A listed device outside every subnet of this computer answered the broadcast but cannot get a directed
// command: say so at once rather than let the command time out.
bool frmZanvo_Main::refuseUnreachableDevice()
{
    if (refuseConflictedDevice())
        return true;
    if (currentList() != lvw || !isOutsideEverySubnet(rowToActOn(lvw)))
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
    const QTreeWidgetItem *row = rowForOperation(currentList());
    if (!row)
        return;
    const QString ip = row->text(IpColumn);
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
    const QTreeWidgetItem *row = rowForOperation(currentList());
    if (!row || refuseUnreachableDevice())
        return;
    const QString ip = row->text(IpColumn);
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
    const QTreeWidgetItem *row = rowForOperation(lvw);
    if (!row)
        return;
    const QString mac = row->text(MacColumn);
    // A change by a MAC that answers elsewhere too moves whichever device takes it: as in Assign addresses.
    if (const std::optional<QString> conflict =
            AddressAssignment::macConflict({{mac, row->text(IpColumn)}}, m_scanned, m_varo->Adapters())) {
        m_toolkit.warn(AddressConflicts::refusalText(*conflict));
        return;
    }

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
    if (!outcome.acknowledged)
        m_toolkit.warn(outcome.text);
    tmrFirstLoad->start();
}

// The settings window has a component of its own. A device it changed is rebooting (possibly onto a new
// address or name): the list is scanned again.
void frmZanvo_Main::ShowDeviceSettings()
{
    const QTreeWidgetItem *row = rowForOperation(currentList());
    if (!row || refuseUnreachableDevice())
        return;
    bool modified = false;
    {
        frmZanvo_Settings settings(m_toolkit, m_makeVaro, this);
        settings.setIP(row->text(IpColumn));
        m_toolkit.showModal(settings);
        modified = settings.SettingsModified();
    }
    if (modified)
        tmrFirstLoad->start();
}

void frmZanvo_Main::ShowRoutingStatus()
{
    const QTreeWidgetItem *row = rowForOperation(currentList());
    if (!row || refuseUnreachableDevice())
        return;
    frmZanvo_RountingStatus status(m_toolkit, *m_varo, this);
    status.setIP_Address(row->text(IpColumn));
    status.setTerminalOpener([this](const QString &ip) { openTerminal(ip); });
    m_toolkit.showModal(status);
}
