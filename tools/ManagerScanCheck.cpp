#include "ManagerScanCheck.h"

#include "Pictures.h"
#include "frmZanvo_Main.h"

#include <QCoreApplication>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

int scanAndReport(ui::Toolkit &toolkit, const VaroFactory &makeVaro, QWidget *parent, const Pictures &pictures)
{
    frmZanvo_Main manager(toolkit, makeVaro, parent);
    manager.tmrFirstLoad->stop(); // scanned here instead, so that the result is known when it ends
    manager.show();
    QCoreApplication::processEvents();
    manager.ScanDevices();

    const QTreeWidget &list = *manager.lvw;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = list.topLevelItem(i);
        std::printf("%s\t%s\t%s\n", qPrintable(row->text(0)), qPrintable(row->text(1)), qPrintable(row->text(2)));
    }
    std::fflush(stdout);

    if (pictures.wanted()) {
        const bool saved = pictures.save(manager, pictures.wholeScreen ? QStringLiteral("screen-manager.png")
                                                                       : QStringLiteral("manager-main-window.png"));
        if (!saved)
            return 1;
    }
    return list.topLevelItemCount() > 0 ? 0 : 3;
}
