// For scripts/screenshot-settings only: opens the settings window for one device without a login password,
// waits until every setting is read, and saves a picture of two tabs: "Network Settings" with one row current
// (its help text shows) and "All" around the serial settings; then, taken from the screen so that open lists
// and dialogs show, the baudrate list open over its cell, the address field over "IP-address", and the
// character dialog of " Start Character Code" over the window.
//
//   varo-settings-screenshot IP NETWORK.png ALL.png LIST.png ADDRESS.png CHARACTER.png

#include "Grid.h"
#include "QtToolkit.h"
#include "SettingsGrids.h"
#include "frmZanvo_Settings.h"
#include "ucIP_Address.h"
#include "ucVaro.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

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

// The screen around the window and whatever stands over it (an open list, a dialog), which may reach
// beyond the window.
bool saveScreen(const frmZanvo_Settings &window, const QString &file)
{
    QTest::qWait(PaintMs);
    QRect around = window.frameGeometry();
    for (const QWidget *over : {QApplication::activePopupWidget(), QApplication::activeModalWidget()}) {
        if (over && over != &window)
            around |= over->frameGeometry();
    }
    around = around.adjusted(-8, -8, 8, 8) & window.screen()->geometry();
    return window.screen()->grabWindow(0, around.x(), around.y(), around.width(), around.height()).save(file);
}

// Opens a row's editor as the keyboard does: its tab, its value cell, F2.
void openEditor(frmZanvo_Settings &window, int tab, int row)
{
    window.SSTab1->setCurrentIndex(tab);
    window.grd[tab]->setFocus();
    window.grd[tab]->setCurrentCell(row, SettingsGrids::ValueColumn);
    QTest::keyClick(window.grd[tab], Qt::Key_F2);
}

bool saveEditors(frmZanvo_Settings &window, const QStringList &files)
{
    constexpr int SerialTab = 1;
    constexpr int OutboundTab = 2;
    constexpr int BaudrateRow = 3;
    constexpr int IpAddressRow = 4;
    constexpr int StartCharacterRow = 4;

    openEditor(window, SerialTab, BaudrateRow);
    window.cboEntryItem->showPopup();
    bool saved = saveScreen(window, files[0]);
    window.cboEntryItem->hidePopup();

    openEditor(window, 0, IpAddressRow);
    QTest::keyClicks(window.ucIP_AddressEntry->txt[0], QStringLiteral("198"));
    saved = saveScreen(window, files[1]) && saved;

    openEditor(window, OutboundTab, StartCharacterRow);
    bool dialogSaved = false;
    QTimer::singleShot(PaintMs, &window, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (dialog && dialog != &window) {
            dialogSaved = saveScreen(window, files[2]);
            dialog->close();
        }
    });
    window.cmdEntry->click();
    return saved && dialogSaved;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varo Manager"));
    const QStringList args = QApplication::arguments();
    if (args.size() != 7) {
        std::fprintf(stderr, "usage: varo-settings-screenshot IP NETWORK.png ALL.png LIST.png ADDRESS.png "
                             "CHARACTER.png\n");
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
    if (!saveEditors(window, args.mid(4)))
        return 5;
    return 0;
}
