#pragma once
// Starts the device simulator beside a benchmark and waits (at most 30 s) for its "ready" line. The program
// that includes this is built with VARO_SIM_PATH, the simulator's path.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>

#include <cstdio>

inline bool startBenchSimulator(QProcess &sim, const QStringList &arguments, const char *benchmark)
{
    sim.start(QStringLiteral(VARO_SIM_PATH), arguments);
    QDeadlineTimer deadline(30000);
    QByteArray output;
    while (sim.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
        output += sim.readAllStandardOutput();
        if (output.startsWith("ready"))
            return true;
    }
    std::fprintf(stderr, "%s: varo-sim did not get ready: %s\n", benchmark, sim.readAllStandardError().constData());
    return false;
}
