#include "FaultInjector.h"

namespace sim {

FaultInjector::FaultInjector(const FaultOptions &faults) : m_faults(faults), m_random(faults.seed) {}

bool FaultInjector::concerns(int deviceNumber, const QByteArray &command) const
{
    const bool device = m_faults.devices.isEmpty() || m_faults.devices.contains(deviceNumber);
    const bool commandConcerned =
        m_faults.commands.isEmpty() || (!command.isEmpty() && m_faults.commands.contains(command.at(0)));
    return device && commandConcerned;
}

// --late names its own commands, so only --fault-devices restricts it; the longest matching CMD wins.
std::optional<int> FaultInjector::lateness(int deviceNumber, const QByteArray &command) const
{
    if (!m_faults.devices.isEmpty() && !m_faults.devices.contains(deviceNumber))
        return std::nullopt;
    const LateReply *match = nullptr;
    for (const LateReply &late : m_faults.late) {
        if (command.startsWith(late.command) && (!match || late.command.size() > match->command.size()))
            match = &late;
    }
    return match ? std::optional<int>(match->ms) : std::nullopt;
}

int FaultInjector::copyLag()
{
    const LagRange &lag = *m_faults.copyAfter;
    // A fixed lag draws nothing, so that it leaves the drop and garble sequence of a seed as it was.
    if (lag.minMs == lag.maxMs)
        return lag.minMs;
    return lag.minMs + int(m_random.bounded(quint32(lag.maxMs - lag.minMs + 1)));
}

// Like --late, it names its own commands: only --fault-devices restricts it.
std::optional<QByteArray> FaultInjector::answerToOtherMac(int deviceNumber, const QByteArray &command) const
{
    const bool byMac = command.startsWith('A') || command.startsWith('W');
    const bool device = m_faults.devices.isEmpty() || m_faults.devices.contains(deviceNumber);
    if (!byMac || !device)
        return std::nullopt;
    return m_faults.otherMacReply;
}

bool FaultInjector::repliesFromElsewhere(int deviceNumber, const QByteArray &command) const
{
    return concerns(deviceNumber, command) && !m_faults.replyFrom.isNull();
}

QByteArray FaultInjector::forgery(int deviceNumber, const QByteArray &command, const QByteArray &reply) const
{
    if (!concerns(deviceNumber, command) || (m_faults.floodFrom.isNull() && m_faults.spoofPort == 0))
        return {};
    return 'A' + reply.mid(1);
}

QByteArray FaultInjector::garbled(const QByteArray &reply)
{
    // Letters and digits only: no "/" survives, so a garbled echo or status reply cannot be read by field.
    static const char Alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray text = reply;
    for (qsizetype i = 1; i < text.size(); ++i)
        text[i] = Alphabet[m_random.bounded(int(sizeof Alphabet - 1))];
    return text;
}

FaultInjector::Plan FaultInjector::plan(int deviceNumber, const QByteArray &command, const QByteArray &reply)
{
    Plan plan;
    const std::optional<int> late = lateness(deviceNumber, command);
    if (!concerns(deviceNumber, command)) {
        plan.copies = {reply};
        plan.delayMs = late.value_or(0);
        return plan;
    }
    if (m_faults.silent) {
        plan.withheld = "silent";
        return plan;
    }
    if (m_faults.dropFraction > 0 && m_random.generateDouble() < m_faults.dropFraction) {
        plan.withheld = "dropped";
        return plan;
    }
    QByteArray payload = m_faults.replyText.value_or(reply);
    if (m_faults.statusLetter && !payload.isEmpty())
        payload[0] = *m_faults.statusLetter;
    if (m_faults.garble)
        payload = garbled(payload);
    if (payload.size() < m_faults.oversizeBytes)
        payload += QByteArray(m_faults.oversizeBytes - payload.size(), '#');
    for (int copy = 0; copy <= m_faults.duplicates; ++copy)
        plan.copies.append(payload);
    plan.delayMs = late.value_or(m_faults.delayMs);
    if (m_faults.copyAfter)
        plan.copyAfterMs = copyLag();
    return plan;
}

} // namespace sim
