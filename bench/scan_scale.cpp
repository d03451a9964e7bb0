// How a broadcast scan scales with the number of devices: one simulator plays N devices (100, then 1000,
// or the counts given as arguments) in the private test network, and the component scans them with one
// broadcast echo read by ParseEchoList. Prints how many were listed, the scan's wall time (the goal is
// the 2 s pre-wait plus one 10 ms poll, within 5 %) and the processor time of this process and of the
// simulator. Run it as: scripts/with-test-network build/bench/scan_scale

#include "EchoStatusReplies.h"
#include "ucVaro.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkInterface>
#include <QProcess>
#include <QSet>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

constexpr double GoalSeconds = 2.010 * 1.05; // pre-wait + one poll, +5 %

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// User + system time of another process, from /proc.
double childCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold blanks.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double ticks = double(fields.value(11).toLongLong() + fields.value(12).toLongLong());
    return ticks / double(sysconf(_SC_CLK_TCK));
}

bool insideTestNetwork()
{
    return qgetenv("VARO_TEST_NETWORK") == "1" &&
           QNetworkInterface::allAddresses().contains(QHostAddress(QStringLiteral("198.18.0.1")));
}

bool startSimulator(QProcess &sim, int devices)
{
    const QString path = QStringLiteral(VARO_SIM_PATH);
    sim.start(path, {QStringLiteral("--devices"), QString::number(devices)});
    QDeadlineTimer deadline(30000);
    QByteArray output;
    while (sim.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
        output += sim.readAllStandardOutput();
        if (output.startsWith("ready"))
            return true;
    }
    std::fprintf(stderr, "scan_scale: %s did not get ready: %s\n", qPrintable(path),
                 sim.readAllStandardError().constData());
    return false;
}

void scan(int devices)
{
    QProcess sim;
    if (!startSimulator(sim, devices))
        return;
    const double simCpuStart = childCpuSeconds(sim.processId());

    ucVaro varo;
    QElapsedTimer wall;
    const double cpuStart = processCpuSeconds();
    wall.start();
    varo.C_Echo();
    const QList<EchoListEntry> entries = ParseEchoList(varo.GetData());
    const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpuSeconds = processCpuSeconds() - cpuStart;
    const double simCpu = childCpuSeconds(sim.processId()) - simCpuStart;

    QSet<QString> distinct;
    for (const EchoListEntry &e : entries)
        distinct.insert(e.SenderIP);
    std::printf("listed %lld/%d\n", qlonglong(distinct.size()), devices);
    std::printf("  entries %lld, ErrCode %d\n", qlonglong(entries.size()), varo.ErrCode());
    std::printf("  scan wall %.3f s (goal <= %.3f s: %s)\n", wallSeconds, GoalSeconds,
                wallSeconds <= GoalSeconds ? "met" : "missed");
    std::printf("  scan cpu %.4f s (this process), simulator cpu %.3f s\n", cpuSeconds, simCpu);
    std::fflush(stdout);

    sim.kill();
    sim.waitForFinished();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!insideTestNetwork()) {
        std::fprintf(stderr, "scan_scale broadcasts: run it inside the test network, "
                             "e.g. scripts/with-test-network build/bench/scan_scale\n");
        return 2;
    }
    QList<int> counts;
    for (const QString &arg : QCoreApplication::arguments().mid(1))
        counts.append(arg.toInt());
    if (counts.isEmpty())
        counts = {100, 1000};
    for (int devices : counts)
        scan(devices);
    return 0;
}
