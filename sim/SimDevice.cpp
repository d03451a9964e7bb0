#include "SimDevice.h"

namespace sim {

namespace {

using Outcome = SimDevice::Outcome;

Outcome answer(const QByteArray &payload)
{
    Outcome outcome;
    outcome.reply = payload;
    return outcome;
}

Outcome silence()
{
    return {};
}

const QByteArray Accepted = "A";
const QByteArray InvalidCommand = "C";
const QByteArray Failed = "F";
const QByteArray Denied = "D";
const QByteArray Rejected = "R";

// Settings that an on-the-fly command changes in the running device, by the command's name.
const QList<QByteArray> OnTheFlySettings = {"BR", "PR", "BB", "FC", "NB", "TP", "RM", "DI", "DP"};

} // namespace

SimDevice::SimDevice(const DeviceSettings &startup, const DeviceSettings &factory, const PortFigures &figures,
                     const QSet<QByteArray> &unknownCodes, const QSet<QByteArray> &refusedCodes)
    : m_stored(startup), m_running(startup), m_factory(factory), m_figures(figures), m_unknownCodes(unknownCodes),
      m_refusedCodes(refusedCodes), m_connection(figures.connectionState)
{
}

Outcome SimDevice::handle(const QByteArray &datagram, quint32 sender)
{
    if (datagram.isEmpty())
        return answer(InvalidCommand);
    const char code = datagram.at(0);
    const QByteArray value = datagram.mid(1);

    // The loader knows only how to make itself known, tell its version and restart.
    if (m_loader && code != 'X' && code != 'V' && code != 'E')
        return answer(InvalidCommand);

    switch (code) {
    case 'X':
        return echo();
    case 'U':
        return status();
    case 'L':
        return login(value, sender);
    case 'O':
        return logout(sender);
    case 'G':
        return getSetting(datagram, sender);
    case 'S':
        return setSetting(datagram, sender);
    case 'I':
        return initialize(sender);
    case 'E':
        return reboot(sender);
    case 'B': // buzz: nothing to hear here
    case 'R': // reset the overflow flags: the simulator's buffers never overflow
        return answer(Accepted);
    case 'V':
        return answer(Accepted + VersionText);
    case 'N':
        return loader(sender);
    case 'W':
        return select(value);
    case 'A':
        return assignAddress(value);
    case 'P':
        return onTheFly(datagram, sender);
    default:
        return answer(InvalidCommand);
    }
}

bool SimDevice::restart()
{
    const QByteArray oldIP = runningIP();
    m_running = m_stored;
    m_sessions.clear();
    m_connection = m_figures.connectionState;
    m_pins = 0;
    m_loader = false;
    m_selected = false;
    return runningIP() != oldIP;
}

void SimDevice::keepAddress(const QByteArray &ip)
{
    m_running.setValue("IP", ip);
}

// --- Identity and status -------------------------------------------------------------------------------

QByteArray SimDevice::stateString() const
{
    // Positions 1 to 4 are the device's own (the manager reads only the 5th): mode (N normal, L loader),
    // selected by MAC (S or *), two unused, then the data connection state.
    QByteArray state;
    state += m_loader ? 'L' : 'N';
    state += m_selected ? 'S' : '*';
    state += "**";
    state += connectionState();
    return state;
}

void SimDevice::setDataLink(const DataLinkState &link, bool figures)
{
    m_link = link;
    m_linkFigures = figures;
}

char SimDevice::connectionState() const
{
    // A real connection wins; without one, what "PCE" or --connection-state set.
    return m_link && m_link->state != '*' ? m_link->state : m_connection;
}

Outcome SimDevice::echo() const
{
    return answer(Accepted + runningMAC() + '/' + m_running.value("PN") + '/' + stateString() + "/0/" +
                  m_running.value("ON") + '/' + m_running.value("DN"));
}

QByteArray SimDevice::portStateString() const
{
    static const char Parities[] = {'*', 'E', 'O', 'M', 'S'};
    const char connection = connectionState();
    const bool open = connection == 'C' || connection == 'U';
    QByteArray port;
    port += open ? 'O' : '*';
    port += m_running.number("SI") == 1 ? 'H' : 'F';
    port += m_running.number("FC") == 1 ? 'R' : '*';
    port += Parities[qBound(0, m_running.number("PR"), 4)];
    port += m_running.number("BB") == 1 ? '8' : '7';
    return port;
}

Outcome SimDevice::status() const
{
    PortFigures f = m_figures;
    if (m_link && m_linkFigures) {
        f.e2sData = QByteArray::number(m_link->e2sBytes);
        f.s2eCommitted = f.s2eData = QByteArray::number(m_link->s2eBytes);
    }
    const bool connected = m_link && m_link->state != '*';
    const QList<QByteArray> fields = {
        Accepted + (connected ? m_link->remoteIP : m_running.value("DI")),
        connected ? m_link->remotePort : m_running.value("DP"),
        f.e2sData,
        f.e2sCapacity,
        f.s2eCommitted,
        f.s2eData,
        f.s2eCapacity,
        m_running.value("BR"),
        portStateString(),
        f.lines,
    };
    return answer(fields.join('/'));
}

// --- Login ---------------------------------------------------------------------------------------------

bool SimDevice::passwordMatches(const QByteArray &password) const
{
    const QByteArray own = m_running.value("PW");
    return own.isEmpty() || own == password;
}

Outcome SimDevice::login(const QByteArray &password, quint32 sender)
{
    if (!passwordMatches(password))
        return answer(Denied);
    m_sessions.insert(sender);
    return answer(Accepted);
}

Outcome SimDevice::logout(quint32 sender)
{
    m_sessions.remove(sender);
    return answer(Accepted);
}

// --- Stored settings -----------------------------------------------------------------------------------

const SettingRule *SimDevice::knownSettingRule(const QByteArray &code) const
{
    return m_unknownCodes.contains(code) ? nullptr : findSettingRule(code);
}

Outcome SimDevice::getSetting(const QByteArray &command, quint32 sender) const
{
    if (!hasSession(sender))
        return answer(Denied);
    // "G" and a two-letter code, nothing after it.
    const SettingRule *rule = command.size() == 3 ? knownSettingRule(command.mid(1, 2)) : nullptr;
    if (!rule)
        return answer(InvalidCommand);
    return answer(Accepted + m_stored.value(rule->code));
}

Outcome SimDevice::setSetting(const QByteArray &command, quint32 sender)
{
    if (!hasSession(sender))
        return answer(Denied);
    const SettingRule *rule = command.size() >= 3 ? knownSettingRule(command.mid(1, 2)) : nullptr;
    if (!rule)
        return answer(InvalidCommand);
    const auto value = normalisedValue(*rule, command.mid(3));
    if (!value || m_refusedCodes.contains(rule->code))
        return answer(Failed);
    m_stored.setValue(rule->code, *value);
    return answer(Accepted);
}

Outcome SimDevice::initialize(quint32 sender)
{
    if (!hasSession(sender))
        return answer(Denied);
    const QByteArray ip = m_stored.value("IP");
    m_stored = m_factory;
    m_stored.setValue("IP", ip);
    return answer(Accepted);
}

// --- Restarts ------------------------------------------------------------------------------------------

Outcome SimDevice::reboot(quint32 sender) const
{
    // A reboot is never answered; without a session it is ignored (an answer "D" would reach the manager
    // as the reply of its next command, since it does not wait for this one).
    Outcome outcome;
    outcome.reboot = m_loader || hasSession(sender);
    return outcome;
}

Outcome SimDevice::loader(quint32 sender)
{
    if (!hasSession(sender))
        return answer(Denied);
    m_loader = true;
    return answer(Accepted);
}

// --- Addressed by MAC ----------------------------------------------------------------------------------

bool SimDevice::macMatches(const QByteArray &mac) const
{
    const auto wanted = parseDotted(mac, 6);
    return wanted && joinDotted(*wanted) == runningMAC();
}

Outcome SimDevice::select(const QByteArray &mac)
{
    if (!macMatches(mac))
        return silence();
    m_selected = true;
    return answer(Accepted);
}

Outcome SimDevice::assignAddress(const QByteArray &value)
{
    // MAC "/" password "/" new IP; the password may itself hold "/", so the first and the last "/" cut.
    const qsizetype first = value.indexOf('/');
    const qsizetype last = value.lastIndexOf('/');
    if (first < 0 || first == last || !macMatches(value.left(first)))
        return silence();
    if (!passwordMatches(value.mid(first + 1, last - first - 1)))
        return answer(Denied);
    const auto ip = parseDotted(value.mid(last + 1), 4);
    if (!ip)
        return answer(Failed);
    const QByteArray newIP = joinDotted(*ip);
    Outcome outcome = answer(Accepted);
    outcome.addressChanged = newIP != runningIP();
    m_stored.setValue("IP", newIP);
    m_running.setValue("IP", newIP);
    return outcome;
}

// --- On-the-fly commands -------------------------------------------------------------------------------

Outcome SimDevice::onTheFly(const QByteArray &command, quint32 sender)
{
    if (m_running.number("RC") != 1)
        return answer(Rejected);
    if (m_running.number("OP") == 1 && !hasSession(sender))
        return answer(Denied);
    // The I/O pin commands have a one-letter name: "PG" + pin, "PS" + pin + state.
    if (command.size() >= 2 && (command.at(1) == 'G' || command.at(1) == 'S'))
        return onTheFlyPin(command.at(1), command.mid(2));
    if (command.size() < 3)
        return answer(InvalidCommand);
    return onTheFlySetting(command.mid(1, 2), command.mid(3));
}

Outcome SimDevice::onTheFlySetting(const QByteArray &name, const QByteArray &value)
{
    if (name == "CC" || name == "CA") {
        m_connection = '*';
        return answer(Accepted);
    }
    if (name == "CE") {
        const auto ip = parseDotted(value, 4);
        if (!ip)
            return answer(Failed);
        m_running.setValue("DI", joinDotted(*ip));
        m_connection = m_running.number("TP") == 1 ? 'C' : 'U';
        return answer(Accepted);
    }
    if (!OnTheFlySettings.contains(name))
        return answer(InvalidCommand);
    const auto normalised = normalisedValue(*findSettingRule(name), value);
    if (!normalised)
        return answer(Failed);
    m_running.setValue(name, *normalised);
    return answer(Accepted);
}

Outcome SimDevice::onTheFlyPin(char operation, const QByteArray &value)
{
    // The set command's last digit is the state; what comes before it is the pin number.
    const QByteArray pinText = operation == 'G' ? value : value.chopped(qMin<qsizetype>(1, value.size()));
    const auto pin = parseDecimal(pinText, PinCount - 1);
    if (!pin)
        return answer(Failed);
    const quint32 bit = 1u << *pin;
    if (operation == 'G')
        return answer(Accepted + ((m_pins & bit) ? "1" : "0"));
    const char state = value.back();
    if (state != '0' && state != '1')
        return answer(Failed);
    m_pins = state == '1' ? (m_pins | bit) : (m_pins & ~bit);
    return answer(Accepted);
}

} // namespace sim
