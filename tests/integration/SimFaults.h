#pragma once
// The simulator's faults that the fault tables play against every device operation, and what each one
// leaves possible for the device's own answer.

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <utility>

enum class Expect { Success, MaySucceed, Failure };

// The device operations the tables play each fault against, with their row names.
enum class Operation { Scan, StatusWindow, SettingsRead, SettingsWrite, BookRefresh, Initialize };

inline QList<std::pair<const char *, Operation>> faultOperations()
{
    return {
        {"scan", Operation::Scan},
        {"status window", Operation::StatusWindow},
        {"settings read", Operation::SettingsRead},
        {"settings write", Operation::SettingsWrite},
        {"address book refresh", Operation::BookRefresh},
        {"initialize", Operation::Initialize},
    };
}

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

// A scan takes any device's datagrams: a flood is many devices, not a forgery of one; and it waits seconds for
// every device, longer than the delay. So under these faults a scan may still find the device.
inline bool scanMaySucceedUnder(const SimFault &fault)
{
    return fault.args.contains(QStringLiteral("--flood-from")) || fault.args.contains(QStringLiteral("--delay"));
}
