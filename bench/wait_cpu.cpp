// How much processor a wait for replies costs. A broadcast echo that no device answers waits about 4 s
// (2 s pre-wait plus the 2 s timeout). The component runs on the fake socket, so nothing goes on the
// network, but with the real clock and event loop. Then the same wait done by a loop that spins on
// processEvents, for comparison. Last, how long a directed command lasts when its reply is there at the
// next event pass: the wait ends with the reply, not at a 10 ms poll.

#include "FakeDatagramSocket.h"
#include "ucVaro.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <ctime>

namespace {

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Figures {
    double wall = 0;
    double cpu = 0;
};

template <typename Wait> Figures measure(Wait wait)
{
    QElapsedTimer wall;
    const double cpuStart = processCpuSeconds();
    wall.start();
    wait();
    return {double(wall.nsecsElapsed()) / 1e9, processCpuSeconds() - cpuStart};
}

void print(const char *name, const Figures &f)
{
    std::printf("%s\n  wall %.3f s\n  cpu %.4f s\n  ratio %.4f\n", name, f.wall, f.cpu, f.cpu / f.wall);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    ucVaro varo(std::make_unique<FakeDatagramSocket>(), std::make_unique<SystemTickClock>());
    const Figures ours = measure([&] { varo.C_Echo(); });
    print("ucVaro broadcast echo, no answer", ours);
    std::printf("  ErrCode %d (%s)\n", varo.ErrCode(), qPrintable(varo.ErrorMessage()));

    const qint64 spinMs = qint64(ours.wall * 1000);
    const Figures spinning = measure([&] {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < spinMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    });
    print("reference: spinning on processEvents", spinning);

    std::printf("cpu quotient spinning/ours %.1f\n", ours.cpu > 0 ? spinning.cpu / ours.cpu : 0.0);

    // Different replies in a row end each wait at once; the same reply again within moments of the last
    // is held for those moments, since it may be a copy of the last reply.
    constexpr int Commands = 200;
    for (const bool sameReply : {false, true}) {
        auto socket = std::make_unique<FakeDatagramSocket>();
        FakeDatagramSocket *device = socket.get();
        int n = 0;
        device->onSend = [device, &n, sameReply](const SentDatagram &) {
            const QByteArray reply = sameReply ? QByteArray("A3") : "A" + QByteArray::number(n++);
            device->queueReply(reply, QStringLiteral("192.168.1.20"));
        };
        ucVaro directed(std::move(socket), std::make_unique<SystemTickClock>());
        const Figures reads = measure([&] {
            for (int i = 0; i < Commands; ++i)
                directed.G_Baudrate(QStringLiteral("192.168.1.20"));
        });
        std::printf("directed read answered at once, %s, %d times\n  %.3f ms per command\n  ErrCode %d\n",
                    sameReply ? "the same reply each time" : "a different reply each time", Commands,
                    reads.wall * 1000 / Commands, directed.ErrCode());
    }
    return 0;
}
