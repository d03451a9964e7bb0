/*
 * Applies the same wanted settings to a list of devices through DeviceJobs::run and collects one
 * DeviceOutcome per address. Each job opens its own session and leaves the result of applySettings
 * in its slot; the completion callback then adds that slot to a shared tally under a mutex. The
 * tally sorts by the word that outcome() returns, so those words and the comparisons in count must
 * stay in step.
 */
#include "ConfigureDevices.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

// Both returned by outcome() and compared in count(), so the two cannot drift apart.
const QString NotStarted = QStringLiteral("not started");

} // namespace

const QStringList &perDeviceCodes()
{
    static const QStringList codes{QStringLiteral("IP"), QStringLiteral("FE")};
    return codes;
}

QString DeviceOutcome::outcome() const
{
    return started ? report.outcome() : NotStarted;
}

QString DeviceOutcome::detail() const
{
    if (!started)
        return {};
    QStringList written;
    for (const CodeValue &cv : report.written)
        written.append(cv.code);
    const QString codes = written.join(QStringLiteral(", "));
    if (report.ok())
        return codes;
    // Failures do not hide what was done: a refused NM after a written IP ends in "(written: IP)".
    QString text = report.failures.join(QStringLiteral("; "));
    if (!written.isEmpty())
        text += QStringLiteral(" (written: %1)").arg(codes);
    return text;
}

void ConfigureTally::count(const DeviceOutcome &outcome)
{
    ++done;
    const QString what = outcome.outcome();
    if (what == QStringLiteral("written"))
        ++written;
    else if (what == QStringLiteral("unchanged"))
        ++unchanged;
    else if (what == QStringLiteral("stopped"))
        ++stopped;
    else if (what == NotStarted)
        ++notStarted;
    else
        ++failed;
}

QString ConfigureTally::text() const
{
    QString text = QStringLiteral("%1 written, %2 unchanged, %3 failed").arg(written).arg(unchanged).arg(failed);
    // Only an interrupted run has these, so that the line of a whole run stays as scripts know it.
    if (stopped > 0)
        text += QStringLiteral(", %1 stopped").arg(stopped);
    if (notStarted > 0)
        text += QStringLiteral(", %1 not started").arg(notStarted);
    return text;
}

QList<DeviceOutcome> configureDevices(const ConfigureRun &run, const SettingsCatalogue &catalogue,
                                      const TwoStageStop &stop)
{
    // Sized before the jobs start, so a job writes to its own element without moving others, and
    // results keep the order of run.ips.
    QList<DeviceOutcome> outcomes(run.ips.size());
    QMutex tallyMutex;
    ConfigureTally tally;
    const VaroFactory makeVaro = run.makeVaro ? run.makeVaro : [timeoutMs = run.timeoutMs] {
        auto varo = std::make_unique<ucVaro>();
        varo->setTimeout(timeoutMs);
        return varo;
    };
    DeviceJobs::run(
        int(run.ips.size()), run.limit, makeVaro,
        [&](ucVaro &varo, int i) {
            // The slot keeps its default state, which outcome() reports as "not started".
            if (stop.interrupted())
                return; // after a stop no new device is started
            outcomes[i].started = true;
            if (run.started)
                run.started(i);
            SessionOptions options = run.session;
            // Replaces whatever stop request run.session carried, in a copy that belongs to this
            // job.
            options.stopRequested = stop.stopRequest();
            // Declared before the session, which is given a reference to it, so it is destroyed
            // after the session.
            const std::unique_ptr<PasswordSource> passwords = run.passwordsFor(run.ips[i]);
            DeviceSession session(varo, run.ips[i], *passwords, options);
            outcomes[i].report = applySettings(session, catalogue, run.wanted, run.apply);
        },
        [&](int i) {
            // Held during run.done as well, so the callbacks come one at a time with a tally that
            // matches; a slow callback delays the others.
            const QMutexLocker lock(&tallyMutex);
            tally.count(outcomes[i]);
            if (run.done)
                run.done(i, tally, outcomes[i]);
        });
    return outcomes;
}

QStringList writtenNotRebooted(const QStringList &ips, const QList<DeviceOutcome> &outcomes)
{
    QStringList names;
    for (qsizetype i = 0; i < ips.size(); ++i) {
        // Pairs by position, so outcomes must have at least as many entries as ips, in the same
        // order.
        if (outcomes[i].report.writtenNotRebooted())
            names.append(ips[i]);
    }
    return names;
}
