// The main window's way to the data terminal: a button beside the device operations and an entry in the
// device lists' context menu (the Menu key or Shift+F10 opens it from the keyboard).

#include "WaitGuard.h"
#include "frmZanvo_Main.h"
#include "frmZanvo_Main_Columns.h"
#include "frmZanvo_Terminal.h"

#include <QAction>
#include <QPushButton>
#include <QTreeWidget>

#include "Toolkit.h"

void frmZanvo_Main::buildTerminalEntry()
{
    cmdTerminal = new QPushButton(QStringLiteral("&Terminal..."), this);
    cmdTerminal->setObjectName(QStringLiteral("cmdTerminal"));
    cmdTerminal->setAutoDefault(true);
    cmdTerminal->setToolTip(QStringLiteral("Talk to the serial line behind the selected device"));
    connect(cmdTerminal, &QPushButton::clicked, this, [this] { runOperation(&frmZanvo_Main::ShowTerminal); });
    for (QTreeWidget *list : {lvw, lvwAddressBook}) {
        auto *action = new QAction(QStringLiteral("&Terminal..."), list);
        connect(action, &QAction::triggered, this, [this] { runOperation(&frmZanvo_Main::ShowTerminal); });
        list->addAction(action);
        list->setContextMenuPolicy(Qt::ActionsContextMenu);
    }
}

void frmZanvo_Main::ShowTerminal()
{
    const QTreeWidgetItem *row = rowForOperation(currentList());
    if (!row || refuseUnreachableDevice())
        return;
    openTerminal(row->text(IpColumn));
}

void frmZanvo_Main::openTerminal(const QString &ip)
{
    frmZanvo_Terminal terminal(m_toolkit, m_makeVaro, m_makeChannel, this);
    terminal.setIP_Address(ip);
    m_toolkit.showModal(terminal);
}
