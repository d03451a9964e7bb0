#pragma once
// One device through one component, in the steps of the settings window (login with the password asked
// only when the device denies access, reads with four tries on a time-out, writes, reboot) and the steps
// the window leaves out: waiting until the rebooted device answers again, then logging in again to read
// what was written. Each step that fails says why in error(). A component runs one command at a time, so
// a session belongs to one thread.

#include "EchoStatusReplies.h"
#include "SettingsFile.h"

#include <QString>

#include <optional>

class PasswordSource;
class ucVaro;

class DeviceSession {
public:
    static constexpr int ReadTries = 4;
    static constexpr qint32 RebootGraceMs = 300; // the device stops answering before it is asked again
    static constexpr qint32 RebootPollTimeoutMs = 250;

    struct Options {
        qint32 rebootWaitMs = 30000; // how long a rebooted device may take to answer again
    };

    DeviceSession(ucVaro &varo, const QString &ip, PasswordSource &passwords, Options options);
    // Logs out when still logged in.
    ~DeviceSession();
    DeviceSession(const DeviceSession &) = delete;
    DeviceSession &operator=(const DeviceSession &) = delete;

    // The device's address: after a reboot that moved it, the new one.
    QString ip() const { return m_ip; }
    QString error() const { return m_error; }

    // Logs in (once; again after a reboot): with the file's password when one was given, else with none
    // and, when the device denies access, with the password typed on the terminal.
    bool login();
    void logout();

    // One setting's value as the device stores it; none when it could not be read (error() says why).
    std::optional<QString> read(const QString &code);
    bool write(const QString &code, const QString &value);

    // Sends the reboot, waits until the device answers its echo again (at `newIp` when it moves there),
    // and logs in again.
    bool rebootAndReconnect(const QString &newIp = {});

    // The device's echo reply; none when it does not answer or the reply cannot be read.
    std::optional<EchoReply> echo();
    // The device's status reply; none when it does not answer or the reply cannot be read.
    std::optional<StatusReply> status();
    // The firmware version text; empty when the device does not tell.
    QString firmwareVersion();

private:
    bool loginWith(const QString &password);
    // Sends a command that waits for a reply again while it times out, up to ReadTries times.
    template <typename Command> void withTries(Command command);
    void setFailure(const QString &what);

    ucVaro &m_varo;
    QString m_ip;
    PasswordSource &m_passwords;
    Options m_options;
    QString m_error;
    bool m_loggedIn = false;
    std::optional<QString> m_password; // the one the device took, for the login after a reboot
};

// The reply data of a short reply as a device sent it: the component hands a reply of 20 characters or
// more over with its status letter, which a value must not keep.
QString replyValue(const QString &getData);

// Lets events through for `ms` milliseconds on this thread (late datagrams land where they belong).
void pauseWithEvents(qint32 ms);
