#pragma once
// One simulated device server: its stored and running settings, login sessions and serial-port state, and
// its answer to each command datagram. No sockets here: the Simulator carries datagrams to and fro.

#include "DataSide.h"
#include "DeviceSettings.h"

#include <QByteArray>
#include <QSet>

#include <optional>

namespace sim {

// What the status reply reports besides the settings, while the data side has nothing of its own to tell.
struct PortFigures {
    QByteArray e2sData = "0";
    QByteArray e2sCapacity = "8192";
    QByteArray s2eCommitted = "0";
    QByteArray s2eData = "0";
    QByteArray s2eCapacity = "16384";
    QByteArray lines = "RT";    // letters of the serial lines that are high
    char connectionState = '*'; // data connection state at power-up
};

class SimDevice {
public:
    struct Outcome {
        std::optional<QByteArray> reply; // nothing: the device stays silent
        bool reboot = false;             // go silent for the downtime, then restart()
        bool addressChanged = false;     // the running IP address changed now: answer from the new one
    };

    static constexpr int PinCount = 16;
    static constexpr const char *VersionText = "varo-sim 1.0";

    // `unknownCodes`: setting codes this device does not know, answered "C" to "G" and "S" (as an older
    // firmware would).
    SimDevice(const DeviceSettings &startup, const DeviceSettings &factory, const PortFigures &figures,
              const QSet<QByteArray> &unknownCodes = {}, const QSet<QByteArray> &refusedCodes = {});

    // The device's answer to one datagram from `sender` (an IPv4 address).
    Outcome handle(const QByteArray &datagram, quint32 sender);

    // End of a reboot: the stored settings become the running ones; sessions and on-the-fly changes end.
    // True when the IP address changed.
    bool restart();

    QByteArray runningIP() const { return m_running.value("IP"); }
    QByteArray runningMAC() const { return m_running.value("FE"); }
    const DeviceSettings &running() const { return m_running; }

    // The data side's connection and buffers, as the next echo and status replies report them. `figures`:
    // its buffer figures replace the fixed ones (a serial end is playing).
    void setDataLink(const DataLinkState &link, bool figures);

    // Reverts the running IP address, when the simulator could not take the new one.
    void keepAddress(const QByteArray &ip);

private:
    Outcome echo() const;
    Outcome status() const;
    Outcome login(const QByteArray &password, quint32 sender);
    Outcome logout(quint32 sender);
    Outcome getSetting(const QByteArray &command, quint32 sender) const;
    Outcome setSetting(const QByteArray &command, quint32 sender);
    Outcome initialize(quint32 sender);
    Outcome reboot(quint32 sender) const;
    Outcome loader(quint32 sender);
    Outcome select(const QByteArray &mac);
    Outcome assignAddress(const QByteArray &value);
    Outcome onTheFly(const QByteArray &command, quint32 sender);
    Outcome onTheFlySetting(const QByteArray &name, const QByteArray &value);
    Outcome onTheFlyPin(char operation, const QByteArray &value);

    bool hasSession(quint32 sender) const { return m_sessions.contains(sender); }
    const SettingRule *knownSettingRule(const QByteArray &code) const;
    bool passwordMatches(const QByteArray &password) const;
    bool macMatches(const QByteArray &mac) const;
    QByteArray stateString() const;
    QByteArray portStateString() const;
    char connectionState() const;

    DeviceSettings m_stored;  // what G reads and S writes
    DeviceSettings m_running; // what the device works with until the next reboot
    DeviceSettings m_factory;
    PortFigures m_figures;
    QSet<QByteArray> m_unknownCodes;
    QSet<QByteArray> m_refusedCodes;
    QSet<quint32> m_sessions; // sender addresses that logged in
    char m_connection;
    std::optional<DataLinkState> m_link;
    bool m_linkFigures = false;
    quint32 m_pins = 0;
    bool m_loader = false;
    bool m_selected = false;
};

} // namespace sim
