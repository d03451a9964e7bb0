// The program: the tester window first; everything else opens from it. The program ends when it closes.

#include "AddressBookFile.h"
#include "ManagerScanCheck.h"
#include "QtToolkit.h"
#include "TabScreenshots.h"
#include "frmMain_usVaro_Tester.h"
#include "ucVaro.h"

#include <QApplication>
#include <QTimer>

#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Only the name: a display name would be appended to every window caption.
    QApplication::setApplicationName(QStringLiteral("Varo Manager"));

    ui::QtToolkit toolkit;
    const VaroFactory makeVaro = [] { return std::make_unique<ucVaro>(); };
    frmMain_usVaro_Tester tester(toolkit, makeVaro, AddressBookFile::defaultPath());
    tester.placeOnScreen();
    tester.show();

    // For scripts only. VARO_AUTOMATE=manager-scan: scan from the device manager, print what it found,
    // quit (scripts/demo's self-check, scripts/screenshot-manager). VARO_SCREENSHOT_DIR alone: save a
    // picture of every tab of the tester, then quit; nothing is sent.
    const QString screenshotDirectory = qEnvironmentVariable("VARO_SCREENSHOT_DIR");
    if (qEnvironmentVariable("VARO_AUTOMATE") == QStringLiteral("manager-scan")) {
        QTimer::singleShot(0, &tester, [&] {
            QCoreApplication::exit(scanAndReport(toolkit, makeVaro, &tester, screenshotDirectory));
        });
    } else if (!screenshotDirectory.isEmpty()) {
        QTimer::singleShot(0, &tester, [&tester, screenshotDirectory] {
            QCoreApplication::exit(saveTabScreenshots(tester, screenshotDirectory) ? 0 : 1);
        });
    }
    return QApplication::exec();
}
