#pragma once
// One device through one component: the login with its password loop, reading a setting with tries,
// writing, the reboot, the logout, and the echo and status reads. The settings window and the command line
// both work a device through it, so each of these sequences is written once; a face only says how often a
// command is sent again after a time-out and where a password comes from. Each step that fails says why in
// error(). A component runs one command at a time, so a session belongs to one thread.

#include "EchoStatusReplies.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class PasswordSource;
class ucVaro;

// How often a session's command goes out in all while it times out.
struct SessionTries {
    int login = 4;
    int read = 4;
    int write = 4;
    int query = 4; // echo, status and firmware version
};

struct SessionOptions {
    SessionTries tries;
    qint32 rebootWaitMs = 30000; // how long a rebooted device may take to answer again
    // Asked after a command that failed: true ends the sequence there (a window that is closing).
    std::function<bool()> stopRequested;
    // False for an owner that sends the logout itself on every way out (a window, whose parts may be gone
    // by the time the session is destroyed).
    bool logoutWhenDestroyed = true;
};

class DeviceSession {
public:
    static constexpr qint32 RebootGraceMs = 300; // the device stops answering before it is asked again
    static constexpr qint32 RebootPollTimeoutMs = 250;
    static constexpr int ConfirmTries = 4; // a command whose answer is in doubt is sent again up to this often

    using Tries = SessionTries;
    using Options = SessionOptions;

    enum class LoginResult {
        LoggedIn,
        Failed,     // the device answered with an error other than a denial, or not at all
        NoPassword, // denied, and the password source had none (more) to try
        Stopped,    // stopRequested() ended it
    };

    enum class Logout {
        IfLoggedIn,
        Always, // also when no login is known to have worked: its reply may have been lost
    };

    DeviceSession(ucVaro &varo, const QString &ip, PasswordSource &passwords, Options options = {});
    // Logs out when still logged in (unless the options say otherwise).
    ~DeviceSession();
    DeviceSession(const DeviceSession &) = delete;
    DeviceSession &operator=(const DeviceSession &) = delete;

    // The device's address: after a reboot that moved it, the new one.
    QString ip() const { return m_ip; }
    QString error() const { return m_error; }
    const SessionOptions &options() const { return m_options; }
    qint32 timeoutMs() const;
    // Whether the last login, read, write or query failed because every try timed out.
    bool timedOut() const { return m_timedOut; }
    bool isLoggedIn() const { return m_loggedIn; }
    // The password the device took at the last login (the empty one when it has none); the data login
    // of a terminal uses it, so that the user is not asked twice.
    QString acceptedPassword() const { return m_password.value_or(QString()); }

    // Logs in (once; again after a reboot, with the password the device took before). The first try uses
    // the source's first password; while the device denies access, the source is asked for another.
    LoginResult logIn();
    bool login() { return logIn() == LoginResult::LoggedIn; }
    void logout(Logout when = Logout::IfLoggedIn);

    // One setting's value as the device stores it; none when it could not be read (the component's
    // ErrCode and error() say why). From a device that has sent more than it was asked for, the value is
    // taken only once it is certain (asked again while it is not; ErrReplyInDoubt when it never is).
    std::optional<QString> read(const QString &code);
    // Writes one setting: true when the device took it. From a device that has sent more than it was asked
    // for, its answer counts only once it is certain (the same write is sent again while it is not).
    bool write(const QString &code, const QString &value);

    // A sequence of reads or writes ends with these: they let the device fall quiet and hand back the codes
    // whose answers came while the device seemed in step but are in doubt now, because it has since sent more
    // than it was asked for. Reading or writing them again (now checked one by one) gives the certain answer.
    // Each call starts the next sequence.
    QStringList readsInDoubt();
    QList<std::pair<QString, QString>> writesInDoubt(); // code, value

    // Sends the reboot; the device's session ends with it.
    void reboot();
    // Sends the reboot, waits until the device answers its echo again (at `newIp` when it moves there),
    // and logs in again.
    bool rebootAndReconnect(const QString &newIp = {});
    // The same without the login: for a device whose password the reboot has changed.
    bool rebootAndWait(const QString &newIp = {});

    // The device's echo reply; none when it does not answer or the reply cannot be read.
    std::optional<EchoReply> echo();
    // Whoever answers a directed echo at another address, asked up to `tries` times: "2.0.0.18.0.11 (O2/N2)",
    // or the reply itself when it cannot be read; none when nobody answers. Before a device is moved there.
    std::optional<QString> whoAnswersAt(const QString &ip, int tries);
    // The device's status reply; none when it does not answer or the reply cannot be read.
    std::optional<StatusReply> status();
    // Both, read together as readEchoAndStatus() reads them; none when either fails (error() says why).
    std::optional<std::pair<EchoReply, StatusReply>> echoAndStatus();
    // The firmware version text; empty when the device does not tell.
    QString firmwareVersion();

private:
    bool loginWith(const QString &password);
    LoginResult loginFailure(const QString &what);
    // Sends a command again while it times out, up to `tries` times in all, unless a stop is requested.
    template <typename Command> void withTries(int tries, Command command);
    template <typename Reply, typename Command>
    std::optional<Reply> query(const QString &what, Command command, Parsed<Reply> (*read)(const QString &text));
    bool stopRequested() const;
    // Whether the device has ever sent more than it was asked for: then each answer is checked at once.
    bool checksEachAnswer() const;
    // Sends a command (with its tries) until its answer is certain, up to ConfirmTries times.
    template <typename Command> bool certainly(Command command);
    struct Unchecked {
        QString code;
        QString value;             // written
        quint64 surplusBefore = 0; // the device's surplus count when the command went out
    };
    QList<Unchecked> inDoubt(QList<Unchecked> &taken);
    static void forget(QList<Unchecked> &taken, const QString &code);
    bool waitUntilBack();

    ucVaro &m_varo;
    QString m_ip;
    PasswordSource &m_passwords;
    Options m_options;
    QString m_error;
    bool m_loggedIn = false;
    bool m_timedOut = false;
    std::optional<QString> m_password; // the one the device took, for the login after a reboot
    // Answers taken without a check since the last sequence ended.
    QList<Unchecked> m_uncheckedReads;
    QList<Unchecked> m_uncheckedWrites;
};

// Sends a command (through `command`, which may try it several times) until its answer is certain: from a
// device that has sent something no command accounts for, the answer counts only once it is confirmed, and
// the command goes out again while it is not, up to DeviceSession::ConfirmTries times; then ErrCode is
// ErrReplyInDoubt. False when no answer could be told certain. A device that never has is taken at its word.
bool answerCertainly(ucVaro &varo, const QString &ip, const std::function<void()> &command,
                     const std::function<bool()> &stopRequested = {});

// The device's echo and status replies as read together by the status window and `varo status`: each is sent
// once (with its confirmation, see answerCertainly), and when the device turns out to have sent more than it
// was asked for meanwhile, both are asked again, now confirmed one by one.
struct EchoAndStatusTexts {
    qint32 echoError = 0;
    QString echoText; // GetData after the echo
    qint32 statusError = 0;
    QString statusErrorMessage;
    QString statusText;   // GetData after the status command
    bool stopped = false; // stopRequested() ended it before the status command went out
};
struct EchoAndStatusOptions {
    int tries = 1;                     // each command goes out this often in all while it times out
    bool statusAfterFailedEcho = true; // the window shows the status command's error, not the echo's
    std::function<bool()> stopRequested;
};
EchoAndStatusTexts readEchoAndStatus(ucVaro &varo, const QString &ip, const EchoAndStatusOptions &options = {});

// The reply data of a short reply as a device sent it: the component hands a reply of 20 characters or
// more over with its status letter, which a value must not keep.
QString replyValue(const QString &getData);

// Lets events through for `ms` milliseconds on this thread (late datagrams land where they belong).
void pauseWithEvents(qint32 ms);
