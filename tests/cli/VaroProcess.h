#pragma once
// Runs the command line program varo as a user's script would, and keeps what it printed and its exit
// status.

#include <QByteArray>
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

// Runs varo with `arguments`, standard input from `input` (so never a terminal), for at most `timeoutMs`.
VaroRun runVaro(const QStringList &arguments, const QByteArray &input = {}, int timeoutMs = 120000);
