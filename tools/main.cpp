// varo-script-tool: the program's own windows, driven for the scripts and never installed. The shipped
// program reads no environment and takes no arguments; whatever a script needs to automate lives here.
//
//   varo-script-tool scan [--pictures DIR] [--whole-screen] [--font-percent N]
//       opens the tester and, over it, the device manager; scans; prints "MAC<TAB>IP<TAB>names" per device
//       found; exit status 0 when a device was found, 3 when none was.
//   varo-script-tool tester-pictures --pictures DIR [--whole-screen] [--font-percent N]
//       saves a picture of every tab of the tester; nothing is sent.

#include "ManagerScanCheck.h"
#include "Pictures.h"
#include "QtToolkit.h"
#include "TabScreenshots.h"
#include "frmMain_usVaro_Tester.h"
#include "ucVaro.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

struct Task {
    QString name;
    Pictures pictures;
};

// Larger letters everywhere, as a desktop's font-size setting gives them.
void scaleFont(int percent)
{
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * percent / 100.0);
    QApplication::setFont(font);
}

std::optional<Task> readArguments(const QApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Drives the program's windows for the project's scripts."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("task"), QStringLiteral("scan | tester-pictures"));
    const QCommandLineOption pictures(QStringLiteral("pictures"), QStringLiteral("Save pictures into <dir>."),
                                      QStringLiteral("dir"));
    const QCommandLineOption wholeScreen(QStringLiteral("whole-screen"),
                                         QStringLiteral("Picture the whole screen, not the window alone."));
    const QCommandLineOption fontPercent(QStringLiteral("font-percent"),
                                         QStringLiteral("Font size in percent of the usual one."),
                                         QStringLiteral("percent"), QStringLiteral("100"));
    parser.addOptions({pictures, wholeScreen, fontPercent});
    parser.process(app);

    const QStringList positional = parser.positionalArguments();
    const QString name = positional.value(0);
    bool percentIsNumber = false;
    const int percent = parser.value(fontPercent).toInt(&percentIsNumber);
    const bool known = name == QStringLiteral("scan") || name == QStringLiteral("tester-pictures");
    if (positional.size() != 1 || !known || !percentIsNumber || percent < 50 || percent > 400 ||
        (name == QStringLiteral("tester-pictures") && !parser.isSet(pictures))) {
        std::fputs(qPrintable(parser.helpText()), stderr);
        return std::nullopt;
    }
    if (percent != 100)
        scaleFont(percent);
    return Task{name, Pictures{parser.value(pictures), parser.isSet(wholeScreen)}};
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varo Manager"));
    const std::optional<Task> task = readArguments(app);
    if (!task)
        return 2;

    ui::QtToolkit toolkit;
    const VaroFactory makeVaro = [] { return std::make_unique<ucVaro>(); };
    frmMain_usVaro_Tester tester(toolkit, makeVaro);
    tester.placeOnScreen();
    tester.show();

    QTimer::singleShot(0, &tester, [&] {
        if (task->name == QStringLiteral("scan"))
            QCoreApplication::exit(scanAndReport(toolkit, makeVaro, &tester, task->pictures));
        else
            QCoreApplication::exit(saveTabScreenshots(tester, task->pictures) ? 0 : 1);
    });
    return QApplication::exec();
}
