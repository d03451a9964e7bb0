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

bool hasArgument(int argc, char *argv[], const char *wanted)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], wanted) == 0)
            return true;
    }
    return false;
}

void printUsage()
{
    std::printf("Usage: varo-manager [--help] [--version] [Qt options]\n"
                "\n"
                "Opens the tester window; the device manager, settings, status and address book open from it.\n"
                "The command line varo does the same from scripts (see varo --help).\n"
                "\n"
                "  --help     show this text and exit\n"
                "  --version  show the program's version and exit\n");
}

} // namespace

int main(int argc, char *argv[])
{
    // Both are answered before the application is made: they need no display and open no window.
    if (hasArgument(argc, argv, "--version")) {
        std::printf("varo-manager %s\n", varo::ProjectVersion);
        return 0;
    }
    if (hasArgument(argc, argv, "--help") || hasArgument(argc, argv, "-h")) {
        printUsage();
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
