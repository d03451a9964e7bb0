#include "SimProcess.h"

#include <QDeadlineTimer>

#include <algorithm>

SimProcess::SimProcess(const QStringList &arguments)
{
    m_process.setProgram(QStringLiteral(VARO_SIM_PATH));
    m_process.setArguments(QStringList{QStringLiteral("--log")} + arguments);
    m_process.start();
}

SimProcess::SimProcess(const QStringList &arguments, qint64 networkOfProcess)
{
    m_process.setProgram(QStringLiteral("nsenter"));
    m_process.setArguments(QStringList{QStringLiteral("-t"), QString::number(networkOfProcess), QStringLiteral("-n"),
                                       QStringLiteral("--"), QStringLiteral(VARO_SIM_PATH), QStringLiteral("--log")} +
                           arguments);
    m_process.start();
}

SimProcess::~SimProcess()
{
    m_process.kill();
    m_process.waitForFinished();
}

void SimProcess::takeOutput()
{
    m_partial += m_process.readAllStandardOutput();
    qsizetype end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        m_lines.append(QString::fromLatin1(m_partial.left(end)));
        m_partial.remove(0, end + 1);
    }
}

bool SimProcess::hasLine(const QString &prefix) const
{
    return std::any_of(m_lines.cbegin(), m_lines.cend(), [&prefix](const QString &l) { return l.startsWith(prefix); });
}

bool SimProcess::waitForLine(const QString &prefix, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        takeOutput();
        if (hasLine(prefix))
            return true;
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
            return false;
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
}

bool SimProcess::waitForReady()
{
    return m_process.waitForStarted(StartTimeoutMs) && waitForLine(QStringLiteral("ready"), StartTimeoutMs);
}

int SimProcess::waitForExit()
{
    // waitForFinished() is false for a process that has already ended.
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(StartTimeoutMs))
        return -1;
    if (m_process.exitStatus() != QProcess::NormalExit)
        return -1;
    return m_process.exitCode();
}

QStringList SimProcess::lines()
{
    takeOutput();
    return m_lines;
}

QString SimProcess::diagnostics()
{
    takeOutput();
    return QStringLiteral("varo-sim %1; stderr: %2; output:\n%3")
        .arg(m_process.arguments().join(u' '), QString::fromLocal8Bit(m_process.readAllStandardError()),
             m_lines.join(u'\n'));
}

QStringList SimProcess::receivedCommands()
{
    QStringList commands;
    for (const QString &line : lines()) {
        if (line.startsWith(QStringLiteral("rx ")))
            commands.append(line.section(u'"', 1, 1));
    }
    return commands;
}
