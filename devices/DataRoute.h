#pragma once
// How this computer can reach a device's serial line: its data settings (Port Number, Transport Protocol,
// Routing Mode, Destination IP-address and Port, Data Login), read through a logged-in session, and the one
// way of connecting they allow from here, or the sentence that says why there is none. Only the device's
// own address is ever connected to; in client mode this computer listens, and only on its own address.

#include <QHostAddress>
#include <QList>
#include <QString>

#include <optional>

class DeviceSession;

struct DataSettings {
    quint16 port = 0;            // PN: the device's data port
    bool tcp = true;             // TP
    int routingMode = 0;         // RM: 0 server, 1 server and client, 2 client only
    QString destinationIP;       // DI
    quint16 destinationPort = 0; // DP
    bool dataLogin = false;      // DL: a TCP connection to the device begins with its password
};

enum class DataRouteKind {
    Connect, // to the device's data port
    Listen,  // on this computer, where the device connects out to
    None,
};

struct DataRoute {
    DataRouteKind kind = DataRouteKind::None;
    bool tcp = true;
    QString address; // the device's (Connect) or this computer's (Listen)
    QString device;  // the device's address: the only peer taken
    quint16 port = 0;
    bool dataLogin = false; // send the password first (Connect over TCP only)
    QString why;            // None: what the settings allow and why that is no way from here

    // "TCP connection to 198.18.0.10:1001", "UDP datagrams from 198.18.0.10 on 198.18.0.1:1001", ...
    QString description() const;
};

// The data settings read through a logged-in session; none with `error` set when one cannot be read or
// is no value of its setting, or when the session's stopRequested() asks it to end between two reads.
std::optional<DataSettings> readDataSettings(DeviceSession &session, QString &error);

// The way to the serial line of the device at `deviceIP`, whose settings are `settings`; `localAddresses`
// are this computer's own (the device may connect out only to one of them).
DataRoute chooseDataRoute(const DataSettings &settings, const QString &deviceIP,
                          const QList<QHostAddress> &localAddresses);
