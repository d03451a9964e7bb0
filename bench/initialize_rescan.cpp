// How long Initialize keeps the user waiting, and the echo that follows it, against one simulated device on
// 127.0.0.x that takes 300 ms to restart: the main window's sequence on one component (login, initialize,
// reboot, logout) and then the directed echo of a rescan of that device (as the address book and the status
// window send it). The logout goes to a restarting device and times out; the echo after it must not be held
// for a late reply to the logout. Each repeated 5 times; prints the medians.
// Run it as: build/bench/initialize_rescan

#include "BenchSimulator.h"
#include "ucVaro.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Repetitions = 5;
const QString DeviceIP = QStringLiteral("127.0.0.92");

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QProcess sim;
    if (!startBenchSimulator(sim, {"--first-ip", DeviceIP, "--reboot-ms", "300"}, "initialize_rescan"))
        return 1;
    std::vector<double> initialize;
    std::vector<double> echo;
    int answered = 0;
    for (int i = 0; i < Repetitions; ++i) {
        ucVaro varo;
        QElapsedTimer timer;
        timer.start();
        varo.C_Login(DeviceIP, QString());
        varo.C_Initialize(DeviceIP);
        varo.C_Reboot(DeviceIP);
        varo.C_Logout(DeviceIP);
        initialize.push_back(double(timer.nsecsElapsed()) / 1e9);
        timer.restart();
        varo.C_Echo(DeviceIP);
        echo.push_back(double(timer.nsecsElapsed()) / 1e9);
        answered += varo.ErrCode() == 0 ? 1 : 0;
        QThread::msleep(400); // the device is up again before the next round
    }
    std::printf("initialize_rescan: Initialize (login, initialize, reboot, logout) median %.3f s\n",
                median(initialize));
    std::printf("initialize_rescan: the echo after it median %.3f s, answered %d of %d\n", median(echo), answered,
                Repetitions);
    sim.kill();
    sim.waitForFinished();
    return 0;
}
