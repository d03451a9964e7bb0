// How `varo batch` scales with the number of devices: a template of 5 settings put on 100 simulated
// devices on 127.0.0.x (each written, rebooted, waited for and read back), against the same template on one
// device. Prints both wall times and their ratio (goal: at most 3; one device after another would be about
// 100). The simulated devices take 1 second to reboot, as varo-sim does by default.
// Run it as: scripts/with-test-network build/bench/batch_scale [--devices N]

#include "BenchSimulator.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr double Goal = 3.0;
const QString FirstIP = QStringLiteral("127.0.0.10");

// Two templates that differ in every setting, so that each run has all five to write.
const QByteArray TemplateA =
    R"({"settings": {"BR": "115200bps", "PR": "Even", "CT": 10, "SI": "Half-duplex", "ML": 100}})";
const QByteArray TemplateB =
    R"({"settings": {"BR": "9600bps", "PR": "None", "CT": 5, "SI": "Full-duplex", "ML": 255}})";

QString deviceIP(int n)
{
    return QStringLiteral("127.0.%1.%2").arg((10 + n) / 256).arg((10 + n) % 256);
}

bool startSimulator(QProcess &sim, int devices)
{
    return startBenchSimulator(sim, {"--first-ip", FirstIP, "--devices", QString::number(devices)}, "batch_scale");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

struct Timing {
    double seconds = 0;
    int exitCode = -1;
    QByteArray summary;
};

Timing timeBatch(const QString &templatePath, const QStringList &ips)
{
    QProcess varo;
    QElapsedTimer wall;
    wall.start();
    varo.start(QStringLiteral(VARO_PATH), QStringList{"batch", templatePath} + ips);
    varo.waitForFinished(600000);
    Timing timing;
    timing.seconds = double(wall.elapsed()) / 1000.0;
    timing.exitCode = varo.exitStatus() == QProcess::NormalExit ? varo.exitCode() : -1;
    const QList<QByteArray> lines = varo.readAllStandardOutput().trimmed().split('\n');
    timing.summary = lines.isEmpty() ? QByteArray() : lines.last();
    return timing;
}

void print(const char *what, const Timing &t)
{
    std::printf("%-22s %7.3f s  exit %d  %s\n", what, t.seconds, t.exitCode, t.summary.constData());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int devices = 100;
    const int at = int(app.arguments().indexOf(QStringLiteral("--devices")));
    if (at > 0 && at + 1 < app.arguments().size())
        devices = qBound(2, app.arguments().at(at + 1).toInt(), 1000);

    QProcess sim;
    if (!startSimulator(sim, devices + 1))
        return 1;
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.json"));
    const QString b = dir.filePath(QStringLiteral("b.json"));
    if (!writeFile(a, TemplateA) || !writeFile(b, TemplateB))
        return 1;
    QStringList many;
    for (int n = 0; n < devices; ++n)
        many.append(deviceIP(n));
    const QStringList one{deviceIP(devices)};

    // One device three times (alternating templates, so that every run writes), the median counts.
    QList<double> singles;
    for (int run = 0; run < 3; ++run) {
        const Timing t = timeBatch(run % 2 == 0 ? a : b, one);
        print("1 device:", t);
        singles.append(t.seconds);
    }
    std::sort(singles.begin(), singles.end());
    const double single = singles[1];
    const Timing all = timeBatch(a, many);
    print(qPrintable(QStringLiteral("%1 devices:").arg(devices)), all);

    const double ratio = all.seconds / single;
    std::printf("ratio %d devices / 1 device (median of 3): %.2f, goal <= %.1f: %s\n", devices, ratio, Goal,
                ratio <= Goal && all.exitCode == 0 ? "met" : "NOT met");
    sim.kill();
    sim.waitForFinished();
    return 0;
}
