#pragma once
// Standard output and standard error of the command line, safe to use from the worker threads: each
// message is written whole, and the progress line (only on a terminal, one line rewritten in place) is
// moved out of the way of other messages and of the password prompt.

#include <QMutex>
#include <QString>

#include <cstdio>
#include <optional>

class Console {
public:
    Console(std::FILE *out = stdout, std::FILE *err = stderr);

    // A line (or lines) on standard output.
    void out(const QString &text);
    // A message on standard error.
    void err(const QString &text);
    // The progress line on standard error, rewritten in place; only on a terminal (a log or a pipe gets
    // the report alone) and not after setQuiet(true).
    void progress(const QString &text);
    // --quiet: no progress line at all.
    void setQuiet(bool quiet);
    // Ends the progress line on a terminal, so that what follows starts on a line of its own.
    void endProgress();

    // Prints `prompt` on standard error and reads one line from standard input with its echo switched
    // off; none when standard input is not a terminal or gives no line. Nothing else is printed meanwhile.
    std::optional<QString> askPassword(const QString &prompt);

    // Prints `prompt` on standard error and reads one line from standard input as it is typed (echoed);
    // none when standard input is not a terminal or gives no line.
    std::optional<QString> askLine(const QString &prompt);
    // True when standard input is a terminal that a question can be asked on.
    static bool canAsk();

private:
    void write(std::FILE *stream, const QString &text);
    void clearProgressLocked();

    std::FILE *m_out;
    std::FILE *m_err;
    bool m_progressCanShow; // standard error is a terminal that shows the rewriting escape sequences
    bool m_progressShown = false;
    bool m_quiet = false;
    QMutex m_mutex;
};
