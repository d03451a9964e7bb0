#include "frmZanvo_Main.h"

#include "AdapterReach.h"
#include "DeviceList.h"
#include "DeviceScan.h"
#include "EchoStatusReplies.h"
#include "Toolkit.h"
#include "WaitGuard.h"
#include "frmZanvo_Main_Columns.h"

#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTreeWidget>

namespace {

constexpr int OutsideEverySubnetRole = Qt::UserRole + 1; // on the MAC cell of a device row

// A sorted list takes new rows into its order only at the next pass of the event loop; sort them now so that
// the first row the user sees is the one made current.
void makeFirstRowCurrent(QTreeWidget *list)
{
    if (list->isSortingEnabled() && list->sortColumn() >= 0)
        list->sortItems(list->sortColumn(), list->header()->sortIndicatorOrder());
    if (list->topLevelItemCount() > 0)
        list->setCurrentItem(list->topLevelItem(0));
}

} // namespace

QString frmZanvo_Main::SelectedDeviceIP() const
{
    const QTreeWidgetItem *row = rowToActOn(currentList());
    return row ? row->text(IpColumn) : QString();
}

void frmZanvo_Main::ScanDevices()
{
    const auto waiting = m_guard->hold(ui::WaitGuard::OnClose::Wait); // one command: a close waits for it
    ui::BusyPointer busy(m_toolkit);
    setStatusText(QStringLiteral("Scanning available devices..."));
    lblWhy->hide();
    lvw->clear();

    const DeviceScan scan = scanByBroadcast(*m_varo);
    m_scanned = scan.found.devices;
    for (qsizetype i = 0; i < m_scanned.size(); ++i) {
        const EchoListEntry &entry = m_scanned[i];
        auto *row = new DeviceRow(lvw, {entry.MAC, entry.SenderIP, entry.Names});
        row->setData(MacColumn, ScanIndexRole, int(i));
    }
    makeFirstRowCurrent(lvw);
    showWhereDevicesLie();

    m_scanStatus = scanSummary(scan.found, scan.lostReplies) + markConflicts();
    setStatusText(m_scanStatus);
    applyFilter();
    lblWhy->setVisible(scan.found.devices.isEmpty());
}

// Each row tells which adapter's subnet holds the device; a device in none of them is marked, since only a
// broadcast reaches it. The title's local address becomes the one of the adapter most devices lie behind.
void frmZanvo_Main::showWhereDevicesLie()
{
    m_adapters = m_varo->Adapters();
    if (m_adapters.isEmpty())
        return; // nothing known of the adapters: no judgement
    QStringList ips;
    for (int i = 0; i < lvw->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = lvw->topLevelItem(i);
        const QString ip = row->text(IpColumn);
        ips.append(ip);
        const std::optional<NetworkAdapter> holder = adapterHolding(ip, m_adapters);
        const QString tip = holder ? holder->describe() : outsideEverySubnetText(ip, m_adapters);
        for (int column = 0; column < lvw->columnCount(); ++column)
            row->setToolTip(column, tip);
        row->setData(MacColumn, OutsideEverySubnetRole, !holder);
        if (!holder)
            row->setIcon(MacColumn, style()->standardIcon(QStyle::SP_MessageBoxWarning));
    }
    const QString localIP = busiestAdapterIP(ips, m_adapters);
    if (!localIP.isEmpty())
        setWindowTitle(QStringLiteral("Connection Settings (Local IP: ") + localIP + u')');
}

bool frmZanvo_Main::isOutsideEverySubnet(const QTreeWidgetItem *row)
{
    return row && row->data(MacColumn, OutsideEverySubnetRole).toBool();
}

void frmZanvo_Main::ExplainEmptyScan()
{
    m_toolkit.message({emptyScanExplanation(m_adapters.isEmpty() ? m_varo->Adapters() : m_adapters),
                       QStringLiteral("Why?"), ui::Icon::Information, ui::Buttons::Ok});
}

QString frmZanvo_Main::scanSummary(const EchoScan &scan, qint32 lostReplies)
{
    return ::scanSummary(scan, lostReplies);
}

void frmZanvo_Main::SelectDevice()
{
    const QTreeWidgetItem *row = rowForOperation(currentList());
    if (!row)
        return;
    m_ip = row->text(IpColumn);
    m_isOK = true;
    accept();
}
