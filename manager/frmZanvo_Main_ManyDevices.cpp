// The main window's way to the settings of several devices at once: back up, restore, compare, configure.
// One button opens them as a menu (Alt+K), and the same entries stand in both lists' context menus (the
// Menu key or Shift+F10 opens it from the keyboard). They act on the selected rows of the list shown.

#include "AddressConflicts.h"
#include "MultiEchoRequest.h"
#include "SharedAddresses.h"
#include "frmZanvo_Main.h"
#include "frmZanvo_Main_Columns.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include "Toolkit.h"

void frmZanvo_Main::buildManyDevicesEntries()
{
    actBackUp = new QAction(QStringLiteral("&Back up..."), this);
    actBackUp->setToolTip(QStringLiteral("Save the settings of each selected device to a file"));
    actRestore = new QAction(QStringLiteral("&Restore..."), this);
    actRestore->setToolTip(QStringLiteral("Put the settings of a backup or template file on the selected device"));
    actCompare = new QAction(QStringLiteral("&Compare..."), this);
    actCompare->setToolTip(QStringLiteral("Show the settings that differ between two devices, or a device and a file"));
    actConfigure = new QAction(QStringLiteral("Con&figure selected devices..."), this);
    actConfigure->setToolTip(QStringLiteral("Write chosen settings to every selected device"));
    connect(actBackUp, &QAction::triggered, this, [this] { runOperation(&frmZanvo_Main::BackUpDevices); });
    connect(actRestore, &QAction::triggered, this, [this] { runOperation(&frmZanvo_Main::RestoreDevice); });
    connect(actCompare, &QAction::triggered, this, [this] { runOperation(&frmZanvo_Main::CompareDevices); });
    connect(actConfigure, &QAction::triggered, this, [this] { runOperation(&frmZanvo_Main::ConfigureDevices); });
    const QList<QAction *> entries{actBackUp, actRestore, actCompare, actConfigure};

    cmdManyDevices = new QPushButton(QStringLiteral("Bac&kup && configure"), this);
    cmdManyDevices->setObjectName(QStringLiteral("cmdManyDevices"));
    cmdManyDevices->setAutoDefault(true);
    cmdManyDevices->setToolTip(QStringLiteral("Back up, restore, compare or configure the selected devices"));
    auto *menu = new QMenu(cmdManyDevices);
    menu->addActions(entries);
    cmdManyDevices->setMenu(menu);

    // Several devices at once are chosen in either list.
    for (QTreeWidget *list : {lvw, lvwAddressBook}) {
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        auto *separator = new QAction(list);
        separator->setSeparator(true);
        list->addAction(separator);
        list->addActions(entries);
        list->setContextMenuPolicy(Qt::ActionsContextMenu);
    }
}

QStringList frmZanvo_Main::devicesToActOn()
{
    QTreeWidget *list = currentList();
    const QList<QTreeWidgetItem *> rows = rowsToActOn(list);
    if (rows.isEmpty()) {
        m_toolkit.warn(list->topLevelItemCount() > 0 ? noRowShownText(list)
                                                     : QStringLiteral("There is no device in the list: nothing was "
                                                                      "done."));
        return {};
    }
    QStringList ips;
    for (const QTreeWidgetItem *row : rows) {
        // A device that cannot be told apart by its address is never written to or read as another's.
        if (list == lvw) {
            if (const QString reason = conflictOf(row); !reason.isEmpty()) {
                m_toolkit.warn(AddressConflicts::refusalText(reason));
                return {};
            }
        }
        if (!ips.contains(row->text(IpColumn)))
            ips.append(row->text(IpColumn));
    }
    return ips;
}

// The rows of the address book carry no marks of a scan, so before devices of the book are read or written by
// their address alone the window asks, as varo does, whether several devices answer there. Before a write the
// echo is broadcast too (see SharedAddresses). The discovery list's rows were marked by the scan that listed
// them: devicesToActOn refuses those.
bool frmZanvo_Main::refuseSharedBookAddresses(const QStringList &ips, DeviceIntent intent)
{
    if (currentList() != lvwAddressBook)
        return false;
    QHash<QString, QString> reasons;
    {
        const ui::BusyPointer busy(m_toolkit);
        const std::unique_ptr<MultiEchoRequest> request = makeEchoRequest();
        request->setTimeout(m_varo->Timeout());
        ucVaro *broadcaster = intent == DeviceIntent::Write ? m_varo.get() : nullptr;
        reasons = SharedAddresses::find(*request, broadcaster, ips, AddressConflicts::Face::Windows);
    }
    for (const QString &ip : ips) {
        if (reasons.contains(ip)) {
            m_toolkit.warn(AddressConflicts::refusalText(reasons.value(ip)));
            return true;
        }
    }
    return false;
}
