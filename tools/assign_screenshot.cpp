// For scripts/screenshot-assign only: scans with the device manager, where devices that share an address are
// marked, saves a picture of it, then opens "Assign addresses" for the devices at the shared address with a
// plan from the first address given and saves a picture of that. Run inside scripts/with-test-network.
//
//   assign_screenshot SHARED-IP FIRST-IP DIR

#include "AddressAssignment.h"
#include "MultiEchoRequest.h"
#include "QtToolkit.h"
#include "frmZanvo_AssignAddresses.h"
#include "frmZanvo_Main.h"
#include "ucVaro.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTableWidget>
#include <QTreeWidget>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varo Manager"));
    if (argc != 4) {
        std::fprintf(stderr, "usage: assign_screenshot SHARED-IP FIRST-IP DIR\n");
        return 2;
    }
    const QString shared = QString::fromLocal8Bit(argv[1]);
    const QString first = QString::fromLocal8Bit(argv[2]);
    const QDir out(QString::fromLocal8Bit(argv[3]));

    ui::QtToolkit toolkit;
    frmZanvo_Main manager(toolkit, [] { return std::make_unique<ucVaro>(); });
    manager.tmrFirstLoad->stop();
    manager.show();
    QApplication::processEvents();
    manager.ScanDevices();
    QList<AssignmentDevice> devices;
    for (int i = 0; i < manager.lvw->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = manager.lvw->topLevelItem(i);
        row->setSelected(row->text(1) == shared);
        if (row->isSelected())
            devices.append({row->text(0), row->text(1)});
    }
    manager.lvw->setFocus();
    QApplication::processEvents();
    bool saved = manager.grab().save(out.filePath(QStringLiteral("manager-conflicts.png")));

    MultiEchoRequest probe;
    frmZanvo_AssignAddresses dialog(
        toolkit, manager.varo().Adapters(),
        [&](const QString &from, bool confirmed) {
            // The picture's devices come from the scan above; no second look at their MACs is needed for it.
            return AddressAssignment::plan({from, {}, devices, confirmed, {}}, manager.varo().Adapters(),
                                           AddressAssignment::probeWith(probe));
        },
        &manager);
    dialog.setDeviceCount(devices.size());
    dialog.setFirstAddress(first);
    dialog.show();
    dialog.ProposePlan();
    QApplication::processEvents();
    saved = dialog.grab().save(out.filePath(QStringLiteral("manager-assign-plan.png"))) && saved;
    std::printf("%s\n%lld devices at %s, plan of %d rows\n", qPrintable(manager.statusText()),
                static_cast<long long>(devices.size()), qPrintable(shared), dialog.grdPlan->rowCount());
    return saved ? 0 : 1;
}
