// The data terminal's memory under a flood, in both faces: the peak resident memory (VmHWM) of `varo term`
// and of the "Data Terminal" window while MiB of data (200 by default) pour one way, with how many bytes
// went through and how long it took. The goal is a peak under 64 MB whatever the flood.
//   varo term, standard input -> a device that does not read (TCP), for 6 s
//   varo term, standard input -> a device that reads everything (TCP)
//   varo term in listen mode, standard input while the device never connects, for 6 s
//   varo term, a device's flood -> standard output (/dev/null), as text and with --hex
//   the window, a device's flood -> its view, as text (with line ends and without) and in hex
// The device is played in this process (a small fake on 127.0.0.x); the window runs in a child process of
// this program, so that each figure is that of one face alone.
// Run it as: QT_QPA_PLATFORM=offscreen scripts/with-test-network build/bench/terminal_flood [MiB [PART]]
// (PART: only the figures whose line holds it, e.g. "window").

#include "FakeDataDevice.h"
#include "ScriptedToolkit.h"
#include "frmZanvo_Terminal.h"
#include "ucVaro.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

constexpr int ScenarioLimitMs = 600000;
constexpr int SampleMs = 20;
constexpr qint64 StdinPiece = 64 * 1024;
constexpr qint64 StdinAhead = 256 * 1024; // what this program keeps in the pipe's buffer of its own
constexpr int StalledSeconds = 6;
const QByteArray Line = "ST,GS,+001.25kg\r\n";
const QByteArray Endless = "ST,GS,+001.25kg,"; // a device that sends no line ends

// The peak resident memory of a process so far, in kB (0 once it is gone).
qint64 peakKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

FakeDataDevice::Values connectSettings()
{
    return {{"PN", "4001"}, {"TP", "1"}, {"RM", "0"}, {"DI", "0.0.0.0"}, {"DP", "0"}, {"DL", "0"}};
}

FakeDataDevice::Values listenSettings()
{
    return {{"PN", "4001"}, {"TP", "1"}, {"RM", "2"}, {"DI", "127.0.0.1"}, {"DP", "40150"}, {"DL", "0"}};
}

struct Figures {
    qint64 peakKb = 0;
    qint64 moved = 0;
    double seconds = 0;
    bool finished = false;
};

// One face in a child process, watched: its peak memory sampled until it ends.
class Watched {
public:
    explicit Watched(const QString &program, const QStringList &arguments)
    {
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(program, arguments);
        m_process.waitForStarted();
        m_sampler.setInterval(SampleMs);
        QObject::connect(&m_sampler, &QTimer::timeout, [this] { sample(); });
        m_sampler.start();
        m_clock.start();
    }
    ~Watched()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    QProcess &process() { return m_process; }
    void sample() { m_peakKb = qMax(m_peakKb, peakKb(m_process.processId())); }

    // Turns the event loop until the child ends, at most `limitMs`.
    Figures finish(int limitMs = ScenarioLimitMs)
    {
        QEventLoop loop;
        QObject::connect(&m_process, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        if (m_process.state() != QProcess::NotRunning)
            loop.exec();
        Figures figures;
        figures.finished = m_process.state() == QProcess::NotRunning;
        figures.peakKb = m_peakKb;
        figures.seconds = double(m_clock.elapsed()) / 1000.0;
        return figures;
    }

private:
    QProcess m_process;
    QTimer m_sampler;
    QElapsedTimer m_clock;
    qint64 m_peakKb = 0;
};

// Writes `total` bytes into the child's standard input, never more than StdinAhead ahead of what it took.
class StdinFeeder {
public:
    StdinFeeder(QProcess &process, qint64 total) : m_process(process), m_left(total)
    {
        m_piece = QByteArray(StdinPiece / Line.size() * Line.size(), '\0');
        for (qsizetype i = 0; i < m_piece.size(); i += Line.size())
            m_piece.replace(i, Line.size(), Line);
        QObject::connect(&m_process, &QProcess::bytesWritten, [this] { feed(); });
        feed();
    }
    qint64 taken() const { return m_written - m_process.bytesToWrite(); }
    bool done() const { return m_left == 0; }

private:
    void feed()
    {
        while (m_left > 0 && m_process.bytesToWrite() < StdinAhead) {
            const qint64 piece = qMin(m_left, qint64(m_piece.size()));
            m_process.write(m_piece.constData(), piece);
            m_left -= piece;
            m_written += piece;
        }
        if (m_left == 0 && m_process.bytesToWrite() == 0)
            m_process.closeWriteChannel();
    }

    QProcess &m_process;
    QByteArray m_piece;
    qint64 m_left;
    qint64 m_written = 0;
};

void report(const char *what, const Figures &figures, qint64 offered)
{
    const double mib = double(figures.moved) / (1 << 20);
    std::printf("%-58s %8.1f MB peak  %7.1f of %5lld MiB  %6.1f s%s\n", what, double(figures.peakKb) / 1000.0, mib,
                offered >> 20, figures.seconds, figures.finished ? "" : "  (did not end)");
    std::fflush(stdout);
}

QStringList termArguments(const QString &ip, const QStringList &more)
{
    return QStringList{QStringLiteral("term"), ip, QStringLiteral("--timeout"), QStringLiteral("500")} + more;
}

Figures stdinIntoDevice(const QString &ip, qint64 total, bool reading, const FakeDataDevice::Values &values,
                        bool deviceConnects)
{
    FakeDataDevice device{QHostAddress(ip), values};
    if (!device.start())
        qFatal("cannot start the fake device at %s: %s", qPrintable(ip), qPrintable(device.errorText()));
    device.setReading(reading);
    QStringList more;
    if (!reading || !deviceConnects)
        more << QStringLiteral("--for") << QString::number(StalledSeconds);
    Watched varo(QStringLiteral(VARO_PATH), termArguments(ip, more));
    StdinFeeder feeder(varo.process(), total);
    // A reading device that has everything closes its end: that ends varo.
    QObject::connect(&device, &FakeDataDevice::receivedMore, [&] {
        if (device.receivedCount() >= total)
            device.closeConnection();
    });
    Figures figures = varo.finish();
    figures.moved = reading && deviceConnects ? device.receivedCount() : feeder.taken();
    return figures;
}

Figures deviceIntoTerm(const QString &ip, qint64 total, bool hex)
{
    FakeDataDevice device{QHostAddress(ip), connectSettings()};
    if (!device.start())
        qFatal("cannot start the fake device at %s: %s", qPrintable(ip), qPrintable(device.errorText()));
    QObject::connect(&device, &FakeDataDevice::connected, [&] { device.flood(total, Line); });
    QObject::connect(&device, &FakeDataDevice::floodDone, [&] { device.closeConnection(); });
    Watched varo(QStringLiteral(VARO_PATH), termArguments(ip, hex ? QStringList{"--hex"} : QStringList{}));
    varo.process().closeWriteChannel();
    Figures figures = varo.finish();
    figures.moved = total - device.floodLeft();
    return figures;
}

Figures deviceIntoWindow(const QString &program, const QString &ip, qint64 total, bool hex,
                         const QByteArray &pattern = Line)
{
    FakeDataDevice device{QHostAddress(ip), connectSettings()};
    if (!device.start())
        qFatal("cannot start the fake device at %s: %s", qPrintable(ip), qPrintable(device.errorText()));
    QObject::connect(&device, &FakeDataDevice::connected, [&] { device.flood(total, pattern); });
    QObject::connect(&device, &FakeDataDevice::floodDone, [&] { device.closeConnection(); });
    Watched window(program, QStringList{QStringLiteral("--window"), ip, hex ? QStringLiteral("hex") : QString()});
    Figures figures = window.finish();
    figures.moved = total - device.floodLeft();
    return figures;
}

// The child: a "Data Terminal" window on the device until the device closes the connection.
int runWindow(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::ScriptedToolkit toolkit;
    frmZanvo_Terminal window(toolkit, [] {
        auto varo = std::make_unique<ucVaro>();
        varo->setTimeout(500);
        return varo;
    });
    window.tmrFirstLoad->stop();
    window.setIP_Address(QString::fromLatin1(argv[2]));
    window.chkHex->setChecked(argc > 3 && QByteArray(argv[3]) == "hex");
    window.show();
    QEventLoop loop;
    QObject::connect(&window.link(), &DataLink::stateChanged, &loop, [&] {
        if (window.link().state() == DataLink::State::Closed)
            loop.quit();
    });
    if (!window.Connect())
        return 1;
    QTimer::singleShot(ScenarioLimitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && QByteArray(argv[1]) == "--window")
        return runWindow(argc, argv);
    QApplication app(argc, argv);
    const qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200;
    if (mib <= 0) {
        std::fprintf(stderr, "terminal_flood: give the flood in MiB (default 200)\n");
        return 2;
    }
    const qint64 total = mib << 20;
    const QString self = QCoreApplication::applicationFilePath();
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const auto run = [&](const char *what, const std::function<Figures()> &scenario) {
        if (QString::fromLatin1(what).contains(only))
            report(what, scenario(), total);
    };
    std::printf("Peak resident memory (VmHWM) under a flood of %lld MiB; goal under 64 MB\n", mib);
    run("varo term: stdin -> device that does not read (6 s)",
        [&] { return stdinIntoDevice(QStringLiteral("127.0.0.150"), total, false, connectSettings(), true); });
    run("varo term: stdin -> device that reads",
        [&] { return stdinIntoDevice(QStringLiteral("127.0.0.151"), total, true, connectSettings(), true); });
    run("varo term: listen, device never connects, stdin (6 s)",
        [&] { return stdinIntoDevice(QStringLiteral("127.0.0.152"), total, true, listenSettings(), false); });
    run("varo term: device -> stdout, text",
        [&] { return deviceIntoTerm(QStringLiteral("127.0.0.153"), total, false); });
    run("varo term: device -> stdout, --hex",
        [&] { return deviceIntoTerm(QStringLiteral("127.0.0.154"), total, true); });
    run("window: device -> view, text",
        [&] { return deviceIntoWindow(self, QStringLiteral("127.0.0.155"), total, false); });
    run("window: device -> view, hex",
        [&] { return deviceIntoWindow(self, QStringLiteral("127.0.0.156"), total, true); });
    run("window: device -> view, text without line ends",
        [&] { return deviceIntoWindow(self, QStringLiteral("127.0.0.157"), total, false, Endless); });
    return 0;
}
