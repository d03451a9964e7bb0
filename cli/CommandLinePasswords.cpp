/*
 * Supplies a run's one password, from a file's first line or from a single terminal prompt whose
 * answer, even none, serves later callers too. loadFile() sets m_fromFile without a lock, so it
 * must finish before worker threads ask.
 */
#include "CommandLinePasswords.h"

#include "SmallFile.h"

#include <QMutexLocker>

namespace {

QString firstLine(const QByteArray &bytes)
{
    qsizetype end = bytes.indexOf('\n');
    QByteArray line = end < 0 ? bytes : bytes.left(end);
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromLocal8Bit(line);
}

} // namespace

QString CommandLinePasswords::loadFile(const QString &path)
{
    const SmallFileRead read = readSmallFile(path, QStringLiteral("the password file"), LargestFileBytes);
    if (!read.ok())
        return read.error;
    // An empty file still sets m_fromFile, so the terminal is not asked then.
    m_fromFile = firstLine(read.bytes);
    return {};
}

std::optional<QString> CommandLinePasswords::askedPassword(const QString &ip)
{
    const QMutexLocker lock(&m_askMutex);
    if (!m_asked) {
        m_asked = true;
        const QString prompt =
            ip.isEmpty() ? QStringLiteral("Device password: ") : QStringLiteral("%1 for %2: ").arg(m_promptWord, ip);
        m_typed = m_console.askPassword(prompt);
    }
    return m_typed;
}

std::optional<QString> CommandLinePasswords::passwordFor(const QString &ip, int denials)
{
    // Denial 1 refused firstPassword(), the file's or the empty one; denial 2 refused the typed
    // one.
    if (m_fromFile || denials > 1)
        return std::nullopt;
    return askedPassword(ip);
}

QString CommandLinePasswords::whyNoPassword(int denials) const
{
    // The same test as in passwordFor(), so the advice below is for a prompt that gave no
    // password.
    if (m_fromFile || denials > 1)
        return PasswordSource::whyNoPassword(denials);
    return QStringLiteral("login: the device has a password (ACCESS_DENIED); give it with --password-file FILE, or "
                          "run from a terminal to be asked");
}
