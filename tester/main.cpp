// The program: the tester window first; everything else opens from it. The program ends when it closes.

#include "AddressBookLocation.h"
#include "QtToolkit.h"
#include "VaroVersion.h"
#include "frmMain_usVaro_Tester.h"
#include "ucVaro.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>
#include <cstring>

#include <memory>

namespace {

// --version is answered before the application is made: it needs no display and opens no window.
bool asksForVersion(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    if (asksForVersion(argc, argv)) {
        std::printf("varo-manager %s\n", varo::ProjectVersion);
        return 0;
    }
    QApplication app(argc, argv);
    // Only the name: a display name would be appended to every window caption.
    QApplication::setApplicationName(QStringLiteral("Varo Manager"));

    ui::QtToolkit toolkit;
    const VaroFactory makeVaro = [] { return std::make_unique<ucVaro>(); };
    frmMain_usVaro_Tester tester(toolkit, makeVaro, AddressBookLocation::managerBookPath());
    tester.rememberDeviceAddressIn(QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
                                       .filePath(QStringLiteral("varo-manager.ini")));
    tester.placeOnScreen();
    tester.show();
    return QApplication::exec();
}
