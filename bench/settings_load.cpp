// How long the settings window keeps the user waiting against one simulated device on 127.0.0.x: its reading
// (the login and all 37 settings, LoadSettings) and its writing of 5 changed settings (UpdateSettings, the
// reboot command included), each repeated 20 times. Prints the median wall times and their ratios to the
// floor of one 10 ms poll per setting (0.37 s for the reading, 0.05 s for the writing), goals <= 0.10 for the reading
// and <= 0.15 for the writing; then the reading from a device that sends every reply again 25 ms later.
// Run it as: QT_QPA_PLATFORM=offscreen scripts/with-test-network build/bench/settings_load

#include "BenchSimulator.h"
#include "Grid.h"
#include "ScriptedToolkit.h"
#include "SettingsGrids.h"
#include "SettingsLayout.h"
#include "frmZanvo_Settings.h"
#include "ucVaro.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Repetitions = 20;
constexpr double PollSeconds = 0.010; // the component's poll interval
constexpr double ReadGoal = 0.10;
constexpr double WriteGoal = 0.15;
constexpr int CopierRepetitions = 3;
const QString DeviceIP = QStringLiteral("127.0.0.90");
const QString CopierIP = QStringLiteral("127.0.0.91"); // sends every reply again 25 ms later

// Five settings of the three sections, with two shown values each, so every repetition writes all five.
struct Change {
    int section;
    int row;
    const char *first;
    const char *second;
};
const Change Changes[] = {
    {0, 1, "Bench", "Press"},               // DN
    {0, 5, "2001", "1001"},                 // PN
    {1, 3, "7 - 115200bps", "3 - 9600bps"}, // BR
    {2, 0, "120", "255"},                   // ML
    {2, 7, "3", "0"},                       // P1
};

bool startSimulator(QProcess &sim, const QString &ip, const QStringList &faults = {})
{
    return startBenchSimulator(sim, QStringList{"--first-ip", ip, "--reboot-ms", "20"} + faults, "settings_load");
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// A settings window for the device with its first-load timer held back.
std::unique_ptr<frmZanvo_Settings> makeWindow(ui::ScriptedToolkit &toolkit, const QString &ip = DeviceIP)
{
    auto window = std::make_unique<frmZanvo_Settings>(toolkit, [] { return std::make_unique<ucVaro>(); });
    window->setIP(ip);
    window->tmrFirstLoad->stop();
    return window;
}

int countReadValues(frmZanvo_Settings &window)
{
    int read = 0;
    for (int s = 0; s < SettingsLayout::SectionCount; ++s) {
        for (int r = 0; r < SettingsLayout::SectionRowCount(s); ++r) {
            const QString value = window.grd[s]->text(r, SettingsGrids::ValueColumn);
            read += value.startsWith(u'<') || value.startsWith(QStringLiteral("Error Code")) ? 0 : 1;
        }
    }
    return read;
}

// floor: one poll per setting, what a command costs at least when its wait polls.
void report(const char *what, const std::vector<double> &seconds, int settings, double goal)
{
    const double floor = settings * PollSeconds;
    const double m = median(seconds);
    const double ratio = m / floor;
    std::printf("%s median %.4f s (min %.4f, max %.4f) over %d runs; ratio to %.2f s %.3f", what, m,
                *std::min_element(seconds.begin(), seconds.end()), *std::max_element(seconds.begin(), seconds.end()),
                int(seconds.size()), floor, ratio);
    if (goal > 0)
        std::printf(", goal <= %.2f: %s", goal, ratio <= goal ? "met" : "NOT met");
    std::printf("\n");
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QProcess sim;
    QProcess copier;
    if (!startSimulator(sim, DeviceIP) || !startSimulator(copier, CopierIP, {"--copy-after", "25"}))
        return 1;

    ui::ScriptedToolkit toolkit;
    std::vector<double> reads;
    std::vector<double> writes;
    int lastRead = 0;
    for (int i = 0; i < Repetitions; ++i) {
        auto window = makeWindow(toolkit);
        QElapsedTimer wall;
        wall.start();
        window->LoadSettings();
        reads.push_back(double(wall.nsecsElapsed()) / 1e9);
        lastRead = countReadValues(*window);
    }
    for (int i = 0; i < Repetitions; ++i) {
        auto window = makeWindow(toolkit);
        window->LoadSettings();
        for (const Change &change : Changes) {
            window->grd[change.section]->setText(change.row, SettingsGrids::ValueColumn,
                                                 QString::fromLatin1(i % 2 ? change.second : change.first));
        }
        QElapsedTimer wall;
        wall.start();
        window->UpdateSettings();
        writes.push_back(double(wall.nsecsElapsed()) / 1e9);
        QTest::qWait(100); // the device reboots before the next repetition reads it
    }

    // A device that sends every reply again 25 ms later: each answer is checked, so the reading waits for the
    // copies to land; no goal, the figure shows the price.
    std::vector<double> copierReads;
    int copierRead = 0;
    for (int i = 0; i < CopierRepetitions; ++i) {
        auto window = makeWindow(toolkit, CopierIP);
        QElapsedTimer wall;
        wall.start();
        window->LoadSettings();
        copierReads.push_back(double(wall.nsecsElapsed()) / 1e9);
        copierRead = countReadValues(*window);
    }

    std::printf("settings read per run: %d of 37; message boxes: %d\n", lastRead, int(toolkit.messages.size()));
    report("read (login + 37 settings):", reads, 37, ReadGoal);
    report("write (5 settings + reboot):", writes, int(std::size(Changes)), WriteGoal);
    std::printf("device copying every reply 25 ms late: settings read per run %d of 37\n", copierRead);
    report("read from it (login + 37 settings):", copierReads, 37, 0);
    for (QProcess *process : {&sim, &copier}) {
        process->kill();
        process->waitForFinished();
    }
    return 0;
}
