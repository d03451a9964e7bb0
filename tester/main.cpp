// The program: the tester window first; everything else opens from it. The program ends when it closes.

#include "AddressBookLocation.h"
#include "QtToolkit.h"
#include "frmMain_usVaro_Tester.h"
#include "ucVaro.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>

#include <memory>

int main(int argc, char *argv[])
{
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
