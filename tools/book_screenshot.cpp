// For scripts/screenshot-address-book only: opens the device manager on the address book given as the
// first argument, shows the address book mode, refreshes its names from the devices and saves a picture
// of the window to the file given as the second argument. Run inside scripts/with-test-network.

#include "AddressBookFile.h"
#include "QtToolkit.h"
#include "frmZanvo_Main.h"
#include "ucVaro.h"

#include <QApplication>
#include <QComboBox>
#include <QPixmap>
#include <QTreeWidget>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varo Manager"));
    if (argc != 3) {
        std::fprintf(stderr, "usage: book_screenshot BOOK PICTURE\n");
        return 2;
    }
    ui::QtToolkit toolkit;
    frmZanvo_Main manager(
        toolkit, [] { return std::make_unique<ucVaro>(); }, QString::fromLocal8Bit(argv[1]));
    manager.tmrFirstLoad->stop(); // no scan: the picture is of the address book
    manager.show();
    manager.cboAccessMode->setCurrentIndex(1);
    QApplication::processEvents();
    manager.cmd_Click(frmZanvo_Main::CmdRefresh);
    manager.lvwAddressBook->setCurrentItem(manager.lvwAddressBook->topLevelItem(1));
    manager.lvwAddressBook->setFocus();
    QApplication::processEvents();
    const bool saved = manager.grab().save(QString::fromLocal8Bit(argv[2]));
    for (const BookEntry &entry : manager.bookEntries())
        std::printf("%s\t%s\t%s\n", qPrintable(entry.comment), qPrintable(entry.IP), qPrintable(entry.names));
    return saved ? 0 : 1;
}
