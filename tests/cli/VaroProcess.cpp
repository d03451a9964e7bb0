#include "VaroProcess.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/types.h>
#endif

QString programText(const QByteArray &bytes)
{
    QString text = QString::fromLocal8Bit(bytes);
#ifdef Q_OS_WIN
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
    return text;
}

QString VaroRun::describe() const
{
    return QStringLiteral("exit %1%2\n--- stdout:\n%3--- stderr:\n%4")
        .arg(exitCode)
        .arg(finished ? QString() : QStringLiteral(" (did not finish)"), out, err);
}

VaroRun runVaro(const QStringList &arguments, const QByteArray &input, int timeoutMs)
{
    QProcess process;
    process.start(QStringLiteral(VARO_PATH), arguments);
    VaroRun run;
    if (!process.waitForStarted())
        return run;
    process.write(input);
    process.closeWriteChannel();
    run.finished = process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit;
    if (!run.finished)
        process.kill();
    process.waitForFinished();
    run.exitCode = run.finished ? process.exitCode() : -1;
    run.out = programText(process.readAllStandardOutput());
    run.err = programText(process.readAllStandardError());
    return run;
}

VaroRun runVaroAmidEvents(const QStringList &arguments, const QByteArray &input, int timeoutMs, qint64 *unwritten)
{
    QProcess process;
    VaroRun run;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // Standard input ends once all of it is taken; a varo that stops reading leaves the rest here.
    QObject::connect(&process, &QProcess::bytesWritten, &loop, [&process] {
        if (process.bytesToWrite() == 0)
            process.closeWriteChannel();
    });
    process.start(QStringLiteral(VARO_PATH), arguments);
    if (!process.waitForStarted())
        return run;
    if (input.isEmpty())
        process.closeWriteChannel();
    else
        process.write(input);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    if (unwritten)
        *unwritten = process.bytesToWrite();
    run.finished = process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = run.finished ? process.exitCode() : -1;
    run.out = programText(process.readAllStandardOutput());
    run.err = programText(process.readAllStandardError());
    return run;
}

VaroInBackground::VaroInBackground(const QStringList &arguments)
{
    m_process.start(QStringLiteral(VARO_PATH), arguments);
    m_process.waitForStarted();
    m_process.closeWriteChannel();
}

VaroInBackground::~VaroInBackground()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

void VaroInBackground::pressCtrlC()
{
#ifdef Q_OS_UNIX
    ::kill(pid_t(m_process.processId()), SIGINT);
#else
    qFatal("the Ctrl-C tests send SIGINT, which only POSIX systems have");
#endif
}

bool VaroInBackground::waitForError(const QString &text, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    m_process.setReadChannel(QProcess::StandardError);
    for (;;) {
        m_err += programText(m_process.readAllStandardError());
        if (m_err.contains(text))
            return true;
        if (deadline.hasExpired() || m_process.state() != QProcess::Running)
            return false;
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
}

VaroRun VaroInBackground::finish(int timeoutMs)
{
    VaroRun run;
    run.finished = m_process.waitForFinished(timeoutMs) && m_process.exitStatus() == QProcess::NormalExit;
    if (!run.finished)
        m_process.kill();
    m_process.waitForFinished();
    run.exitCode = run.finished ? m_process.exitCode() : -1;
    run.out = programText(m_process.readAllStandardOutput());
    run.err = m_err + programText(m_process.readAllStandardError());
    return run;
}
