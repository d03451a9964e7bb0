/*
 * Shows a manager window, runs one scan in it and reads the outcome back from the window's own
 * list, so the printed rows, the picture and the exit code agree.
 */
#include "ManagerScanCheck.h"

#include "frmZanvo_Main.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

int scanAndReport(ui::Toolkit &toolkit, const VaroFactory &makeVaro, QWidget *parent,
                  const QString &screenshotDirectory)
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
    // Standard output is usually buffered in full when it goes to a pipe or file; this hands the
    // rows over before the picture is made.
    std::fflush(stdout);

    if (!screenshotDirectory.isEmpty()) {
        QCoreApplication::processEvents(); // paint the list and the status text first
        QDir().mkpath(screenshotDirectory);
        manager.grab().save(QDir(screenshotDirectory).filePath(QStringLiteral("manager-main-window.png")));
    }
    // An empty list gives 3 whatever became of the picture.
    return list.topLevelItemCount() > 0 ? 0 : 3;
}
