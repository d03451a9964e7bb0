// How long the address book's refresh keeps the window busy: a book of 100 entries, 80 answered by
// simulated devices on 127.0.0.x and 20 switched off (silent), refreshed by the main window's own
// operation. Prints the wall time and its ratio to one reply timeout (goal: at most 1.2; asking the
// entries one after another costs about 20). With --one-by-one it also times that sequence (about 40 s).
// Run it as: scripts/with-test-network build/bench/book_refresh

#include "BenchSimulator.h"
#include "ScriptedToolkit.h"
#include "frmZanvo_Main.h"
#include "ucVaro.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

namespace {

constexpr int Entries = 100;
constexpr int Silent = 20;
constexpr double Goal = 1.2;
const QString FirstIP = QStringLiteral("127.0.0.100");

QString entryIP(int i)
{
    return QStringLiteral("127.0.0.%1").arg(100 + i);
}

bool startSimulator(QProcess &sim)
{
    // Devices 81 to 100 never answer.
    QStringList silent;
    for (int n = Entries - Silent + 1; n <= Entries; ++n)
        silent.append(QString::number(n));
    return startBenchSimulator(sim,
                               {"--first-ip", FirstIP, "--devices", QString::number(Entries), "--owner", "Bench",
                                "--name", "DS%n", "--fault-devices", silent.join(u','), "--silent"},
                               "book_refresh");
}

bool writeBook(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (int i = 0; i < Entries; ++i)
        file.write(QStringLiteral("entry %1\t%2\t\r\n").arg(i + 1).arg(entryIP(i)).toLatin1());
    return true;
}

void oneByOne()
{
    ucVaro varo;
    QElapsedTimer wall;
    wall.start();
    int answered = 0;
    for (int i = 0; i < Entries; ++i) {
        varo.C_Echo(entryIP(i));
        answered += varo.ErrCode() == ucVaro::ErrSuccess ? 1 : 0;
        varo.GetData();
    }
    const double seconds = double(wall.elapsed()) / 1000.0;
    std::printf("one by one:  %d of %d answered in %.2f s, ratio to one timeout %.2f\n", answered, Entries, seconds,
                seconds * 1000.0 / ucVaro::DefaultTimeout);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QProcess sim;
    if (!startSimulator(sim))
        return 1;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("address_book.txt"));
    if (!writeBook(path))
        return 1;

    ui::ScriptedToolkit toolkit;
    frmZanvo_Main window(
        toolkit, [] { return std::make_unique<ucVaro>(); }, path);
    window.tmrFirstLoad->stop();
    window.cboAccessMode->setCurrentIndex(1);

    QElapsedTimer wall;
    wall.start();
    window.cmd_Click(frmZanvo_Main::CmdRefresh);
    const double seconds = double(wall.elapsed()) / 1000.0;

    int named = 0;
    for (int i = 0; i < window.lvwAddressBook->topLevelItemCount(); ++i)
        named += window.lvwAddressBook->topLevelItem(i)->text(2).isEmpty() ? 0 : 1;
    const double ratio = seconds * 1000.0 / ucVaro::DefaultTimeout;
    std::printf("refresh:     %d of %d entries named in %.3f s; ratio to one timeout (%d ms) %.3f, goal <= %.1f: %s\n",
                named, Entries, seconds, ucVaro::DefaultTimeout, ratio, Goal, ratio <= Goal ? "met" : "NOT met");
    std::printf("status bar:  %s\n", qPrintable(window.statusText()));
    if (app.arguments().contains(QStringLiteral("--one-by-one")))
        oneByOne();
    sim.kill();
    sim.waitForFinished();
    return 0;
}
