#pragma once
// Turns a device's reply into what actually goes on the wire under the faults in force: nothing, a changed
// reply, several copies, later, and one more copy after a lag.

#include "SimOptions.h"

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>

#include <optional>

namespace sim {

class FaultInjector {
public:
    explicit FaultInjector(const FaultOptions &faults);

    struct Plan {
        QList<QByteArray> copies;       // datagrams to send together; empty when the reply is withheld
        const char *withheld = nullptr; // why nothing is sent ("silent", "dropped")
        int delayMs = 0;                // from the command to the copies
        std::optional<int> copyAfterMs; // one more copy of the payload, this long after the copies
    };

    // command: the datagram the reply answers; its first character names the command.
    Plan plan(int deviceNumber, const QByteArray &command, const QByteArray &reply);

    // The forged replies a third party sends ahead of this reply: a success with the reply's text.
    QByteArray forgery(int deviceNumber, const QByteArray &command, const QByteArray &reply) const;

    // What this device sends to a command by MAC that it does not answer (another device's MAC), if anything.
    std::optional<QByteArray> answerToOtherMac(int deviceNumber, const QByteArray &command) const;

    // True when this device's reply to this command comes from another address than its own.
    bool repliesFromElsewhere(int deviceNumber, const QByteArray &command) const;

private:
    bool concerns(int deviceNumber, const QByteArray &command) const;
    std::optional<int> lateness(int deviceNumber, const QByteArray &command) const;
    int copyLag();
    QByteArray garbled(const QByteArray &reply);

    FaultOptions m_faults;
    QRandomGenerator m_random;
};

} // namespace sim
