#include "TerminalControl.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace terminal {

#ifdef Q_OS_WIN

namespace {
HANDLE consoleOf(std::FILE *stream)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}
} // namespace

bool isTerminal(std::FILE *stream)
{
    DWORD mode = 0;
    return _isatty(_fileno(stream)) != 0 && GetConsoleMode(consoleOf(stream), &mode) != 0;
}

bool allowEscapeSequences(std::FILE *stream)
{
    const HANDLE console = consoleOf(stream);
    DWORD mode = 0;
    if (GetConsoleMode(console, &mode) == 0)
        return false;
    if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)
        return true;
    return SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void passBytesUnchanged()
{
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

struct EchoOff::Saved {
    HANDLE console = INVALID_HANDLE_VALUE;
    DWORD mode = 0;
};

EchoOff::EchoOff() : m_saved(std::make_unique<Saved>())
{
    m_saved->console = GetStdHandle(STD_INPUT_HANDLE);
    if (GetConsoleMode(m_saved->console, &m_saved->mode) == 0)
        return;
    // Line input stays on, so that the line still ends with Enter; only what is typed is no longer shown.
    m_active = SetConsoleMode(m_saved->console, m_saved->mode & ~DWORD(ENABLE_ECHO_INPUT)) != 0;
}

EchoOff::~EchoOff()
{
    if (m_active)
        SetConsoleMode(m_saved->console, m_saved->mode);
}

#else

bool isTerminal(std::FILE *stream)
{
    return isatty(fileno(stream)) != 0;
}

bool allowEscapeSequences(std::FILE *)
{
    return true;
}

void passBytesUnchanged() {}

struct EchoOff::Saved {
    termios settings{};
};

EchoOff::EchoOff() : m_saved(std::make_unique<Saved>())
{
    if (tcgetattr(STDIN_FILENO, &m_saved->settings) != 0)
        return;
    termios quiet = m_saved->settings;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    m_active = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
}

EchoOff::~EchoOff()
{
    if (m_active)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved->settings);
}

#endif

} // namespace terminal
