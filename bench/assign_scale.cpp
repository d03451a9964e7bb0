// How handing out addresses scales with the number of devices: 100 simulated devices that all answer at one
// address are given addresses of their own in one step by the main window's own "Assign addresses..."
// (the plan's echoes, the change by MAC for each, the rescan, the report), against one device the same way.
// Prints both wall times and their ratio (goal: at most 3; a Change IP per device would be about 100 rounds).
// Run it as: scripts/with-test-network build/bench/assign_scale [--devices N]

#include "BenchSimulator.h"
#include "ScriptedToolkit.h"
#include "frmZanvo_AssignAddresses.h"
#include "frmZanvo_Main.h"
#include "ucIP_Address.h"
#include "ucVaro.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>

#include <cstdio>

namespace {

constexpr double Goal = 3.0;

struct Round {
    QString factoryIP; // where the devices answer before
    QString firstIP;   // the first address they are given
    int devices = 0;
};

struct Timing {
    double seconds = 0;
    QString report;
};

// Selects the rows at the factory address, presses "Assign addresses..." and lets the dialog propose from the
// first address and assign.
Timing assign(frmZanvo_Main &window, ui::ScriptedToolkit &toolkit, const Round &round)
{
    window.lvw->clearSelection();
    for (int i = 0; i < window.lvw->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = window.lvw->topLevelItem(i);
        row->setSelected(row->text(1) == round.factoryIP);
    }
    toolkit.messages.clear();
    toolkit.modalHandlers = {[&round](QDialog &dialog) {
        auto &plan = dynamic_cast<frmZanvo_AssignAddresses &>(dialog);
        plan.txtFirst->setIP_Address(round.firstIP);
        plan.cmdPropose->click();
        plan.cmdCtrl[0]->click();
    }};
    QElapsedTimer wall;
    wall.start();
    window.cmdAssign->click();
    Timing timing;
    timing.seconds = double(wall.elapsed()) / 1000.0;
    timing.report =
        toolkit.messages.isEmpty() ? QStringLiteral("no report") : toolkit.messages.last().text.section(u'\n', 0, 0);
    return timing;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    int devices = 100;
    const int at = int(app.arguments().indexOf(QStringLiteral("--devices")));
    if (at > 0 && at + 1 < app.arguments().size())
        devices = qBound(2, app.arguments().at(at + 1).toInt(), 250);

    const Round one{QStringLiteral("198.18.1.10"), QStringLiteral("198.18.3.10"), 1};
    const Round many{QStringLiteral("198.18.2.10"), QStringLiteral("198.18.4.10"), devices};
    QProcess simOne;
    QProcess simMany;
    if (!startBenchSimulator(simOne, {"--same-ip", "1", "--first-ip", one.factoryIP}, "assign_scale") ||
        !startBenchSimulator(simMany, {"--same-ip", QString::number(devices), "--first-ip", many.factoryIP},
                             "assign_scale"))
        return 1;

    ui::ScriptedToolkit toolkit;
    frmZanvo_Main window(toolkit, [] { return std::make_unique<ucVaro>(); });
    window.tmrFirstLoad->stop();
    window.ScanDevices();
    std::printf("scan:        %d devices listed; %s\n", window.lvw->topLevelItemCount(),
                qPrintable(window.statusText()));

    const Timing single = assign(window, toolkit, one);
    std::printf("1 device:    %7.3f s  %s\n", single.seconds, qPrintable(single.report));
    const Timing all = assign(window, toolkit, many);
    std::printf("%d devices: %7.3f s  %s\n", devices, all.seconds, qPrintable(all.report));
    const double ratio = all.seconds / single.seconds;
    const bool allThere = all.report.startsWith(QStringLiteral("%1 of %1 ").arg(devices));
    std::printf("ratio %d devices / 1 device: %.2f, goal <= %.1f: %s\n", devices, ratio, Goal,
                ratio <= Goal && allThere ? "met" : "NOT met");
    simOne.kill();
    simMany.kill();
    simOne.waitForFinished();
    simMany.waitForFinished();
    return 0;
}
