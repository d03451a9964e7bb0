#pragma once
// The simulator's faults that the fault tables play against every device operation, and what each one
// leaves possible for the device's own answer.

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

enum class Expect { Success, MaySucceed, Failure };

struct SimFault {
    const char *name;
    QStringList args; // for varo-sim
    Expect expect;    // for an operation that the fault hits on every command
    bool intact;      // the device's text arrives as it sent it
};

inline QList<SimFault> simFaults(qint32 timeoutMs, const QString &forgerIP)
{
    return {
        {"drop 30 %", {"--drop", "0.3", "--seed", "7"}, Expect::MaySucceed, true},
        // Beyond one time-out, within the second one the next command waits for a late reply.
        {"delay beyond the time-out", {"--delay", QString::number(timeoutMs * 3 / 2)}, Expect::Failure, true},
        {"duplicate", {"--duplicate", "3"}, Expect::Success, true},
        // Garbled text cannot be told from a value: a garbled name is a name, and a choice's garbled number
        // reads as 0 like any text that is no number. Rows check only what a garbled reply cannot pass.
        {"garble", {"--garble"}, Expect::MaySucceed, false},
        {"wrong status letter", {"--status-letter", "F"}, Expect::Failure, true},
        // The padding is shown as the device sent it (a name or value followed by "#"s); the address book
        // does not keep it.
        {"oversize", {"--oversize", "2000"}, Expect::MaySucceed, false},
        {"silence", {"--silent"}, Expect::Failure, true},
        {"flood from another address", {"--silent", "--flood-from", forgerIP, "--flood", "300"}, Expect::Failure, true},
        {"spoofer on the device's address, another port", {"--silent", "--spoof-port", "4000"}, Expect::Failure, true},
    };
}
