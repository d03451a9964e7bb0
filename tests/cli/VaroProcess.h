#pragma once
// Runs the command line program varo as a user's script would, and keeps what it printed and its exit
// status.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

struct VaroRun {
    int exitCode = -1;
    QString out;
    QString err;
    bool finished = false;

    // For failure messages.
    QString describe() const;
};

// What a program printed, as the tests compare it: on Windows the C library writes each line end as CR LF.
QString programText(const QByteArray &bytes);

// Runs varo with `arguments`, standard input from `input` (so never a terminal), for at most `timeoutMs`.
VaroRun runVaro(const QStringList &arguments, const QByteArray &input = {}, int timeoutMs = 120000);

// The same while this program's event loop turns, for a test that plays the device itself: its sockets answer
// while varo runs. `input` is written as varo takes it; `unwritten`, when given, gets how much of it varo had not
// taken when it ended.
VaroRun runVaroAmidEvents(const QStringList &arguments, const QByteArray &input = {}, int timeoutMs = 120000,
                          qint64 *unwritten = nullptr);

// varo running in the background, for a test that acts while it runs: it presses Ctrl-C (sends SIGINT) as a
// user at the terminal would.
class VaroInBackground {
public:
    explicit VaroInBackground(const QStringList &arguments);
    ~VaroInBackground();
    VaroInBackground(const VaroInBackground &) = delete;
    VaroInBackground &operator=(const VaroInBackground &) = delete;

    bool started() const { return m_process.state() == QProcess::Running; }
    void pressCtrlC();
    // Waits until varo has printed `text` on standard error (a second signal sent before the first was
    // taken would merge with it, as two quick presses never do).
    bool waitForError(const QString &text, int timeoutMs = 15000);
    // Waits for the end, at most `timeoutMs`, and gives what it printed and its exit status.
    VaroRun finish(int timeoutMs = 120000);

private:
    QProcess m_process;
    QString m_err;
};
