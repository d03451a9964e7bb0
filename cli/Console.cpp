#include "Console.h"

#include "TerminalControl.h"

#include <QMutexLocker>

#include <string>

Console::Console(std::FILE *out, std::FILE *err)
    : m_out(out), m_err(err), m_progressCanShow(terminal::isTerminal(err) && terminal::allowEscapeSequences(err))
{
}

void Console::write(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void Console::clearProgressLocked()
{
    if (m_progressShown) {
        write(m_err, QStringLiteral("\r\x1b[K"));
        m_progressShown = false;
    }
}

void Console::out(const QString &text)
{
    const QMutexLocker lock(&m_mutex);
    clearProgressLocked();
    write(m_out, text.endsWith(u'\n') ? text : text + u'\n');
}

void Console::err(const QString &text)
{
    const QMutexLocker lock(&m_mutex);
    clearProgressLocked();
    write(m_err, text.endsWith(u'\n') ? text : text + u'\n');
}

void Console::progress(const QString &text)
{
    const QMutexLocker lock(&m_mutex);
    if (!m_progressCanShow || m_quiet)
        return;
    write(m_err, QStringLiteral("\r\x1b[K") + text);
    m_progressShown = true;
}

void Console::setQuiet(bool quiet)
{
    const QMutexLocker lock(&m_mutex);
    m_quiet = quiet;
}

void Console::endProgress()
{
    const QMutexLocker lock(&m_mutex);
    if (m_progressShown) {
        write(m_err, QStringLiteral("\n"));
        m_progressShown = false;
    }
}

namespace {

// One line of standard input without its LF; false at the end of input or when reading was cut short.
bool readStandardInputLine(std::string &line)
{
    bool gotLine = false;
    int c;
    while ((c = std::fgetc(stdin)) != EOF) {
        gotLine = true;
        if (c == '\n')
            break;
        line.push_back(char(c));
    }
    if (std::ferror(stdin)) {
        std::clearerr(stdin);
        return false;
    }
    return gotLine;
}

} // namespace

std::optional<QString> Console::askPassword(const QString &prompt)
{
    if (!terminal::isTerminal(stdin))
        return std::nullopt;
    const QMutexLocker lock(&m_mutex);
    clearProgressLocked();
    write(m_err, prompt);
    std::string line;
    bool gotLine = false;
    {
        const terminal::EchoOff quiet;
        if (!quiet.active())
            return std::nullopt; // never read a password that would show on the screen
        // Cut short (Ctrl-C ends the wait for a line): a part of a password is never tried.
        gotLine = readStandardInputLine(line);
    }
    write(m_err, QStringLiteral("\n"));
    if (!gotLine)
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
}

bool Console::canAsk()
{
    return terminal::isTerminal(stdin);
}

std::optional<QString> Console::askLine(const QString &prompt)
{
    if (!canAsk())
        return std::nullopt;
    const QMutexLocker lock(&m_mutex);
    clearProgressLocked();
    write(m_err, prompt);
    std::string line;
    // Cut short (Ctrl-C ends the wait for a line): no answer was given.
    if (!readStandardInputLine(line))
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
}
