// varo-sim: plays device servers over UDP for tests, demos and benchmarks. See sim/README.md.

#include "DatagramLog.h"
#include "SimOptions.h"
#include "Simulator.h"
#include "VaroVersion.h"

#include <QCoreApplication>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

#include <cstdio>

namespace {

// One socket per device: a thousand devices need more descriptors than the usual soft limit. (Windows has
// no such limit on sockets.)
void raiseOpenFileLimit()
{
#ifdef Q_OS_UNIX
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
#endif
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varo-sim"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(varo::ProjectVersion));
    raiseOpenFileLimit();

    const sim::SimOptions options = sim::parseCommandLine(QCoreApplication::arguments());
    sim::Simulator simulator(options);
    QString error;
    if (!simulator.start(error)) {
        std::fprintf(stderr, "varo-sim: %s\n", qPrintable(error));
        return 1;
    }
    sim::DatagramLog::line(simulator.readyLine());
    return QCoreApplication::exec();
}
