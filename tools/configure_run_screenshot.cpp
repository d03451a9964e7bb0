// For scripts/screenshot-configure-run only: the report of "Configure selected devices" after a run over eight
// simulated devices (a fleet on fake sockets, so no network is touched), of which one refuses a write, one is
// silent and one already held the values.
//
//   configure_run_screenshot DIR

#include "FakeDeviceFleet.h"
#include "QtToolkit.h"
#include "WindowApplyOptions.h"
#include "frmZanvo_ConfigureRun.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPixmap>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varo Manager"));
    if (argc != 2) {
        std::fprintf(stderr, "usage: configure_run_screenshot DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QList<CodeValue> wanted{{"BR", "7"}, {"PR", "1"}, {"CT", "10"}, {"SI", "1"}, {"ML", "100"}};

    FakeDeviceFleet fleet(7);
    fleet.addDevice(QStringLiteral("192.168.1.17"), QStringLiteral("0.2.0.0.0.8"), {}, {"CT"});
    fleet.setSilent(QStringLiteral("192.168.1.13"), true);
    for (const CodeValue &cv : wanted)
        fleet.setValue(QStringLiteral("192.168.1.15"), cv.code, cv.value);

    ui::QtToolkit toolkit;
    frmZanvo_ConfigureRun run(toolkit, fleet.factory(), fleet.ips(), wanted, windowApplyOptions());
    run.resize(760, 640);
    run.ShowUntilEnded();
    QApplication::processEvents();
    const bool saved = run.grab().save(out.filePath(QStringLiteral("configure-run-report.png")));
    std::printf("%s\n", qPrintable(run.lblSummary->text()));
    return saved ? 0 : 1;
}
