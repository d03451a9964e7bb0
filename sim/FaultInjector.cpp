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
    if (!concerns(deviceNumber, command)) {
        plan.copies = {reply};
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
    plan.delayMs = m_faults.delayMs;
    return plan;
}

} // namespace sim
