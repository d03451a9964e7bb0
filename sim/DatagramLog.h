#pragma once
// The simulator's output: the "ready" line, and with --log one line per datagram received or sent and per
// device event, flushed at once so that a test reading the output sees each line as it happens.
// Passwords are never printed: the value of a login, a password write, an assign-by-MAC and the reply to a
// password read are shown as "***".

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <optional>

namespace sim {

class DatagramLog {
public:
    explicit DatagramLog(bool enabled) : m_enabled(enabled) {}

    void received(const QHostAddress &at, const QHostAddress &from, quint16 port, const QByteArray &command);
    // copyAfterMs: a late copy of a reply, marked "(copy after N ms)" at the end of its line.
    void sent(const QHostAddress &from, const QHostAddress &to, quint16 port, const QByteArray &reply, bool secret,
              std::optional<int> copyAfterMs = std::nullopt);
    void note(const QString &text);

    // Printed whether or not the log is on.
    static void line(const QString &text);

    // Printable text of a datagram, in double quotes, with other bytes as \xNN; long ones cut short.
    static QString quoted(const QByteArray &payload);
    static QByteArray maskedCommand(const QByteArray &command);

private:
    bool m_enabled;
};

} // namespace sim
