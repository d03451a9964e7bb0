// varo: the command line for scripts and for many devices at once (scan, status, get, set, backup, diff,
// restore, batch). Reads nothing but its arguments, the files they name and, when asked, the terminal.

#include "CommandLine.h"
#include "Console.h"

#include <QCoreApplication>
#include <QLoggingCategory>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varo"));
    // The component's own log lines would mix with the output that scripts read; its results are values.
    QLoggingCategory::setFilterRules(QStringLiteral("varo.*=false"));
    Console console;
    return runCommandLine(QCoreApplication::arguments(), console);
}
