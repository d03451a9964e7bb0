// For scripts/screenshot-status only: opens the status window for one device, waits for its first refresh,
// moves to one row so that its explanation shows, and saves a picture of the window.
//
//   varo-status-screenshot IP ROW FILE.png

#include "Grid.h"
#include "QtToolkit.h"
#include "frmZanvo_RountingStatus.h"
#include "ucVaro.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varo Manager"));
    const QStringList args = QApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: varo-status-screenshot IP ROW FILE.png\n");
        return 2;
    }
    ui::QtToolkit toolkit;
    ucVaro varo;
    frmZanvo_RountingStatus window(toolkit, varo);
    window.setIP_Address(args[1]);
    window.show();
    if (!QTest::qWaitFor([&] { return window.grd->rowCount() == frmZanvo_RountingStatus::RowCount; }, 15000)) {
        std::fprintf(stderr, "varo-status-screenshot: no status from %s\n", qPrintable(args[1]));
        return 3;
    }
    window.grd->setFocus();
    window.grd->setCurrentCell(args[2].toInt(), 1);
    QTest::qWait(200); // paint
    return window.grab().save(args[3]) ? 0 : 4;
}
