// How a broadcast scan scales with the number of devices: one simulator plays N devices in the private test
// network, and the component scans them with one broadcast echo read by ParseEchoScan, as the scan of both faces
// does. Cases: 100 and 1000 devices, then 1000 devices each answering with the largest datagram (65,507
// bytes, the simulator's oversize fault). Counts given as arguments replace the first two; "huge:N" adds
// N devices with the largest replies. Prints how many were listed, how many replies the system dropped
// (the component reports them; none may vanish silently), the scan's wall time (the goal is the 2 s
// pre-wait within 5 %) and the processor time of this process and of the simulator.
// Run it as: scripts/with-test-network build/bench/scan_scale

#include "BenchSimulator.h"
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

constexpr double GoalSeconds = 2.000 * 1.05; // the pre-wait, +5 %
constexpr int LargestDatagram = 65507;

struct Case {
    int devices = 0;
    int replyBytes = 0; // 0: the devices' normal echo replies
};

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

bool startSimulator(QProcess &sim, const Case &c)
{
    QStringList arguments{QStringLiteral("--devices"), QString::number(c.devices)};
    if (c.replyBytes > 0)
        arguments << QStringLiteral("--oversize") << QString::number(c.replyBytes);
    return startBenchSimulator(sim, arguments, "scan_scale");
}

void scan(const Case &c)
{
    QProcess sim;
    if (!startSimulator(sim, c))
        return;
    const double simCpuStart = childCpuSeconds(sim.processId());

    ucVaro varo;
    QElapsedTimer wall;
    const double cpuStart = processCpuSeconds();
    wall.start();
    varo.C_Echo();
    const double waitSeconds = double(wall.nsecsElapsed()) / 1e9;
    const QString text = varo.GetData();
    const EchoScan found = ParseEchoScan(text);
    const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpuSeconds = processCpuSeconds() - cpuStart;
    const double simCpu = childCpuSeconds(sim.processId()) - simCpuStart;

    QSet<QString> distinct;
    for (const EchoListEntry &e : found.devices)
        distinct.insert(e.SenderIP);
    if (c.replyBytes > 0)
        std::printf("%d devices answering %d bytes each\n", c.devices, c.replyBytes);
    else
        std::printf("%d devices\n", c.devices);
    std::printf("  listed %lld/%d, lost (reported) %d, duplicates %lld, unreadable %lld, ErrCode %d\n",
                qlonglong(distinct.size()), c.devices, varo.LostReplies(), qlonglong(found.duplicates),
                qlonglong(found.unreadable), varo.ErrCode());
    std::printf("  reply text %.1f MB; wait %.3f s, reading %.3f s\n", double(text.size()) / 1e6, waitSeconds,
                wallSeconds - waitSeconds);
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
    QList<Case> cases;
    for (const QString &arg : QCoreApplication::arguments().mid(1)) {
        if (arg.startsWith(QStringLiteral("huge:")))
            cases.append({arg.mid(5).toInt(), LargestDatagram});
        else
            cases.append({arg.toInt(), 0});
    }
    if (cases.isEmpty())
        cases = {{100, 0}, {1000, 0}, {1000, LargestDatagram}};
    for (const Case &c : cases)
        scan(c);
    return 0;
}
