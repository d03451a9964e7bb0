// How the device manager's "Configure selected devices" scales with the number of devices: the run dialog's own
// code (frmZanvo_ConfigureRun, as the main window shows it) puts 5 settings on 100 and on 1,000 simulated devices
// on 127.0.x.y (each read, written, rebooted, waited for and read back), against the same on one device. Prints
// the wall times, their ratios and the goals (at most 1.5 x one device for 100, 3 x for 1,000). The simulated
// devices take 1 second to reboot, as varo-sim does by default.
// Run it as: scripts/with-test-network build/bench/configure_scale [--devices N[,N...]] [--limit L]
//   --limit: devices worked on at once (default DeviceJobs::DefaultLimit), to see what the limit costs.

#include "BenchSimulator.h"
#include "ScriptedToolkit.h"
#include "WindowApplyOptions.h"
#include "frmZanvo_ConfigureRun.h"
#include "ucVaro.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>

#include <algorithm>
#include <cstdio>

namespace {

const QString FirstIP = QStringLiteral("127.0.0.10");

// Two sets that differ from each other and from the factory values in every setting, so that each run writes all
// five: 115200bps, Even, 10, Half-duplex, 100 and 38400bps, Odd, 20, Full-duplex (4-wire), 200.
const QList<CodeValue> SetA{{"BR", "7"}, {"PR", "1"}, {"CT", "10"}, {"SI", "1"}, {"ML", "100"}};
const QList<CodeValue> SetB{{"BR", "5"}, {"PR", "2"}, {"CT", "20"}, {"SI", "2"}, {"ML", "200"}};

QString deviceIP(int n)
{
    const int host = 10 + n;
    return QStringLiteral("127.0.%1.%2").arg(host / 256).arg(host % 256);
}

struct Timing {
    double seconds = 0;
    QString summary;
};

// Shows the dialog as the main window does and waits, with the window's event loop turning, for its end.
Timing configure(const QStringList &ips, const QList<CodeValue> &wanted, int limit)
{
    ui::ScriptedToolkit toolkit;
    frmZanvo_ConfigureRun run(
        toolkit, [] { return std::make_unique<ucVaro>(); }, ips, wanted, windowApplyOptions());
    run.setLimit(limit);
    QElapsedTimer wall;
    wall.start();
    run.ShowUntilEnded();
    Timing timing;
    timing.seconds = double(wall.elapsed()) / 1000.0;
    timing.summary = run.lblSummary->text();
    run.hide();
    return timing;
}

void print(const QString &what, const Timing &t)
{
    std::printf("%-16s %8.3f s  %s\n", qPrintable(what), t.seconds, qPrintable(t.summary));
    std::fflush(stdout);
}

double goalFor(int devices)
{
    return devices <= 100 ? 1.5 : 3.0;
}

QList<int> deviceCounts(const QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--devices"));
    if (at < 0 || at + 1 >= arguments.size())
        return {100, 1000};
    QList<int> counts;
    for (const QString &count : arguments.at(at + 1).split(u','))
        counts.append(qBound(2, count.toInt(), 1000));
    return counts;
}

int limitOf(const QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--limit"));
    if (at < 0 || at + 1 >= arguments.size())
        return DeviceJobs::DefaultLimit;
    return qBound(1, arguments.at(at + 1).toInt(), int(DeviceJobs::LargestLimit));
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QList<int> counts = deviceCounts(app.arguments());
    const int limit = limitOf(app.arguments());
    const int most = *std::max_element(counts.begin(), counts.end());

    QProcess sim;
    if (!startBenchSimulator(sim, {"--first-ip", FirstIP, "--devices", QString::number(most + 1)}, "configure_scale"))
        return 1;
    const QStringList one{deviceIP(most)};
    std::printf("5 settings, devices at once: %d\n", limit);

    // One device three times (alternating sets, so that every run writes), the median counts.
    QList<double> singles;
    for (int run = 0; run < 3; ++run) {
        const Timing t = configure(one, run % 2 == 0 ? SetA : SetB, limit);
        print(QStringLiteral("1 device:"), t);
        singles.append(t.seconds);
    }
    std::sort(singles.begin(), singles.end());
    const double single = singles[1];

    bool useB = false;
    for (const int devices : counts) {
        QStringList many;
        for (int n = 0; n < devices; ++n)
            many.append(deviceIP(n));
        // The first devices of the list hold the last set written to them: the other one writes all five again.
        const Timing all = configure(many, useB ? SetB : SetA, limit);
        useB = !useB;
        print(QStringLiteral("%1 devices:").arg(devices), all);
        const double ratio = all.seconds / single;
        const bool clean = all.summary.startsWith(QStringLiteral("%1 written,").arg(devices));
        std::printf("ratio %d devices / 1 device (median of 3): %.2f, goal <= %.1f: %s\n", devices, ratio,
                    goalFor(devices), ratio <= goalFor(devices) && clean ? "met" : "NOT met");
        std::fflush(stdout);
    }
    sim.kill();
    sim.waitForFinished();
    return 0;
}
