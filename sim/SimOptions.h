#pragma once
// The simulator's command line: how many devices, where, who they are, and which faults they show.

#include "SimDevice.h"

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace sim {

// A lag in milliseconds, fixed (min == max) or drawn at random in [min, max] for each reply.
struct LagRange {
    int minMs = 0;
    int maxMs = 0;
};

// Replies to the commands whose datagram begins with `command` are sent `ms` late.
struct LateReply {
    QByteArray command;
    int ms = 0;
};

// Faults applied to the replies of the devices they concern.
struct FaultOptions {
    double dropFraction = 0;             // share of replies not sent, 0..1
    int delayMs = 0;                     // every reply sent this late
    int duplicates = 0;                  // extra copies of every reply
    std::optional<LagRange> copyAfter;   // one more copy of every reply, this long after it
    QList<LateReply> late;               // replies to these commands sent late; --fault-commands does not apply
    std::optional<char> statusLetter;    // replaces the first character of every reply
    bool garble = false;                 // every character after the status letter replaced at random
    bool silent = false;                 // no reply at all
    int oversizeBytes = 0;               // replies padded with "#" to this many bytes
    std::optional<QByteArray> replyText; // sent instead of every reply, as it stands
    QHostAddress replyFrom;              // replies sent from this address instead of the device's own
    QHostAddress floodFrom;              // forged success replies come from this address (port 65535) too
    int floodCount = 0;                  // how many forged replies come from floodFrom before each reply
    quint16 spoofPort = 0;               // a forged success reply comes from the device's address, this port
    QSet<int> devices;                   // device numbers (from 1) the faults concern; empty: all
    QByteArray commands;                 // command letters whose replies the faults concern; empty: all
    quint32 seed = 1;                    // for drop, garble and copy lags, so that a run can be repeated
    // Sent to a command by MAC ("A", "W") that names another device, which a device otherwise ignores; like
    // `late`, it names its own commands, so `commands` does not apply.
    std::optional<QByteArray> otherMacReply;
};

enum class AnswerOrder { Ascending, Descending };

struct SimOptions {
    int devices = 1;
    QHostAddress firstIP{QStringLiteral("198.18.0.10")};
    bool sameIP = false; // every device starts at firstIP (each with its own MAC), as out of the box
    quint16 port = 65535;
    QString owner = QStringLiteral("SIM");
    QString name = QStringLiteral("DS%n"); // %n: the device number, from 1
    QByteArray password;
    int rebootMs = 1000;
    bool log = false;
    bool broadcastAllowed = true; // listen for broadcasts when inside the test network
    AnswerOrder answerOrder = AnswerOrder::Ascending;
    PortFigures figures;
    SerialEnd serial; // the equipment on every device's serial port
    FaultOptions faults;
    // Raw values stored at start, unchecked (values "S" would refuse), by code; every device.
    QList<QPair<QByteArray, QByteArray>> presets;
    // Setting codes every device answers "C" to in "G" and "S".
    QSet<QByteArray> unknownCodes;
    QSet<QByteArray> refusedCodes; // "S" of these codes is answered "F", whatever the value

    // Owner and device name of device `number` (from 1).
    QByteArray ownerOf(int number) const;
    QByteArray nameOf(int number) const;
    // The address device `number` starts at.
    QHostAddress addressOf(int number) const;
    // The address its MAC is made from: distinct for every device, even when they share one address.
    QHostAddress macSourceOf(int number) const;
};

// Reads the command line; prints help or an error and exits the process when it must.
SimOptions parseCommandLine(const QStringList &arguments);

// Addresses the simulator may use and answer: 127.0.0.0/8 and the test network 198.18.0.0/15.
bool isTestAddress(const QHostAddress &address);

} // namespace sim
