// For scripts/screenshot-settings only: opens the settings window for one device without a login password,
// waits until every setting is read, and saves a picture of two tabs: "Network Settings" with one row current
// (its help text shows) and "All" around the serial settings.
//
//   varo-settings-screenshot IP NETWORK.png ALL.png

#include "Grid.h"
#include "QtToolkit.h"
#include "SettingsGrids.h"
#include "frmZanvo_Settings.h"
#include "ucVaro.h"

#include <QApplication>
#include <QTest>

#include <cstdio>

namespace {

constexpr int ReadTimeoutMs = 30000;
constexpr int PaintMs = 300;

bool savePicture(frmZanvo_Settings &window, int tab, int row, const QString &file)
{
    window.SSTab1->setCurrentIndex(tab);
    window.grd[tab]->setFocus();
    window.grd[tab]->setCurrentCell(row, SettingsGrids::ValueColumn);
    window.grd[tab]->scrollTo(window.grd[tab]->model()->index(row, SettingsGrids::ValueColumn),
                              QAbstractItemView::PositionAtCenter);
    QTest::qWait(PaintMs);
    return window.grab().save(file);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varo Manager"));
    const QStringList args = QApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: varo-settings-screenshot IP NETWORK.png ALL.png\n");
        return 2;
    }
    ui::QtToolkit toolkit;
    frmZanvo_Settings window(toolkit, [] { return std::make_unique<ucVaro>(); });
    window.setIP(args[1]);
    window.show();
    const bool ready =
        QTest::qWaitFor([&] { return window.state() != frmZanvo_Settings::State::Loading; }, ReadTimeoutMs);
    if (!ready || window.state() != frmZanvo_Settings::State::Ready) {
        std::fprintf(stderr, "varo-settings-screenshot: the settings of %s were not read\n", qPrintable(args[1]));
        return 3;
    }
    constexpr int IpAddressRow = 4;
    constexpr int BaudrateRowOfAll = 24;
    if (!savePicture(window, 0, IpAddressRow, args[2]) || !savePicture(window, 3, BaudrateRowOfAll, args[3]))
        return 4;
    return 0;
}
