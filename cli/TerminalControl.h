#pragma once
// The little the command line asks of the terminal, on Linux and on Windows: whether a stream is a
// terminal, its echo switched off while a password is typed, and the escape sequences that rewrite the
// progress line in place.

#include <cstdio>
#include <memory>

namespace terminal {

// True when the stream is an interactive terminal (console), not a file or a pipe.
bool isTerminal(std::FILE *stream);

// Lets the progress line's escape sequences ("\r\x1b[K") work; false when the terminal cannot show them,
// in which case no progress line is written. Linux terminals always can; a Windows console must be told.
bool allowEscapeSequences(std::FILE *stream);

// Standard input and output carry bytes as they are, for the serial line's data: on Windows no CR LF
// translation and no end of input at Ctrl+Z (the C library's text mode); nothing to do elsewhere.
void passBytesUnchanged();

// Switches the echo of standard input off for its lifetime and back on at the end, whatever way the read
// ends. active() is false when the echo could not be switched off: then nothing must be read.
class EchoOff {
public:
    EchoOff();
    ~EchoOff();
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;
    bool active() const { return m_active; }

private:
    struct Saved; // the terminal's settings before, in the platform's own form
    std::unique_ptr<Saved> m_saved;
    bool m_active = false;
};

} // namespace terminal
