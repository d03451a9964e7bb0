// For scripts/screenshot-compare only: compares the settings of two devices in the device manager's "Compare
// settings" and saves a picture of the settings that differ, then one of every setting with those marked. Run
// inside scripts/with-test-network.
//
//   compare_screenshot LEFT-IP RIGHT-IP DIR

#include "QtToolkit.h"
#include "SettingsCatalogue.h"
#include "frmZanvo_Compare.h"
#include "ucVaro.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QTreeWidget>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varo Manager"));
    if (argc != 4) {
        std::fprintf(stderr, "usage: compare_screenshot LEFT-IP RIGHT-IP DIR\n");
        return 2;
    }
    const QString left = QString::fromLocal8Bit(argv[1]);
    const QString right = QString::fromLocal8Bit(argv[2]);
    const QDir out(QString::fromLocal8Bit(argv[3]));

    ui::QtToolkit toolkit;
    SettingsCatalogue catalogue;
    catalogue.InitSettingTables();
    frmZanvo_Compare dialog(
        toolkit, catalogue, [] { return std::make_unique<ucVaro>(); }, frmZanvo_Compare::Side::device(left),
        frmZanvo_Compare::Side::device(right));
    dialog.show();
    dialog.Start();
    const QDeadlineTimer deadline(60000);
    while (dialog.isReading() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    QApplication::processEvents();
    bool saved = dialog.grab().save(out.filePath(QStringLiteral("manager-compare.png")));
    const int differing = dialog.grdSettings->topLevelItemCount();
    dialog.chkShowAll->setChecked(true);
    dialog.grdSettings->scrollToTop();
    QApplication::processEvents();
    saved = dialog.grab().save(out.filePath(QStringLiteral("manager-compare-all.png"))) && saved;
    std::printf("%s\n%d rows differ, %d shown with all\n", qPrintable(dialog.lblState->text()), differing,
                dialog.grdSettings->topLevelItemCount());
    return saved && dialog.isCompared() ? 0 : 1;
}
