// The operations of the main window on one device, from scripts: buzz, initialize, reboot, and the change of
// the login password that the settings window makes. Each reports what the device answered: a command it
// refused or left unanswered is a failure, never a success.

#include "CommandLine.h"
#include "CommandLinePasswords.h"
#include "DeviceSession.h"
#include "PasswordSource.h"
#include "SharedAddressCheck.h"
#include "ucVaro.h"

namespace {

// The main window's question before an initialize, in its own words.
const QString InitializeQuestion = QStringLiteral("All Settings except IP-address will be restored to their default "
                                                  "factory values. Do you wish to continue?");

// The longest login password a device stores: what the settings window's new-password boxes take.
constexpr qsizetype LongestNewPassword = 6;
// How often the new password is asked on the terminal before the command gives up.
constexpr int NewPasswordRounds = 3;

const QString YesName = QStringLiteral("yes");
const QString NewPasswordFileName = QStringLiteral("new-password-file");

// The one device a command works on; an exit status when the arguments do not name one.
std::optional<int> takeOneDevice(const CommandParser &parser, Console &console, const QString &command, QString &ip)
{
    if (parser.positional().size() != 1)
        return parser.usageError(console, QStringLiteral("%1 takes one IP address").arg(command));
    QString error;
    const std::optional<QString> address = deviceAddress(parser.positional().first(), error);
    if (!address)
        return parser.usageError(console, error);
    ip = *address;
    return std::nullopt;
}

// Sends a command again while it times out, up to `tries` times in all: each of these commands does the same
// however often the device gets it.
template <typename Command> void sendWithTries(ucVaro &varo, int tries, Command command)
{
    for (int attempt = 1;; ++attempt) {
        command();
        if (varo.ErrCode() != ucVaro::ErrTimeout || attempt >= tries)
            return;
    }
}

// Why a command went wrong: a device that never answered is told with its tries, else what it answered.
QString commandFailure(const QString &what, const ucVaro &varo, int tries)
{
    if (varo.ErrCode() == ucVaro::ErrTimeout)
        return QStringLiteral("%1: no answer after %2 tries (%3)").arg(what).arg(tries).arg(varo.ErrorMessage());
    return QStringLiteral("%1 refused: %2").arg(what, varo.ErrorMessage());
}

// Why the login failed; a device that never answered is told as such, with its tries.
QString loginFailure(const DeviceSession &session)
{
    if (session.timedOut())
        return silentDeviceText(session.options().tries.login, session.timeoutMs());
    return session.error();
}

int deviceFailed(Console &console, const QString &command, const QString &ip, const QString &why)
{
    console.err(QStringLiteral("varo %1: ").arg(command) + aboutDevice(ip, why));
    return ExitDeviceFailed;
}

// Reboots the logged-in device, waits until it answers again and logs out. An exit status when it did not
// come back (the failure printed, after `doneBefore`: what the device had already done).
std::optional<int> rebootAndWait(Console &console, DeviceSession &session, const QString &command,
                                 const QString &doneBefore = {})
{
    console.progress(QStringLiteral("Rebooting") + u' ' + session.ip() + QStringLiteral(" ..."));
    const bool back = session.rebootAndWait();
    session.logout(DeviceSession::Logout::Always);
    if (back)
        return std::nullopt;
    return deviceFailed(console, command, session.ip(),
                        doneBefore + QStringLiteral("rebooted, but ") + session.error());
}

// The one password the device should take after its change, and no other.
class NewPassword final : public PasswordSource {
public:
    explicit NewPassword(QString password) : m_password(std::move(password)) {}
    QString firstPassword() override { return m_password; }
    std::optional<QString> passwordAfterDenial(int) override { return std::nullopt; }
    QString whyNoPassword(int) const override { return QStringLiteral("login with the new password: ACCESS_DENIED"); }

private:
    QString m_password;
};

// Why a device cannot store `password` as its login password; empty when it can. Never quotes the password.
QString whyNotStorable(const QString &password)
{
    if (!ucVaro::whyNotSendable(password).isEmpty())
        return QStringLiteral("the new password holds a character a device cannot store: it takes Western European "
                              "(Latin-1) characters only, and no TAB or line end");
    if (password.size() > LongestNewPassword)
        return QStringLiteral("the new password is too long: a device stores at most %1 characters")
            .arg(LongestNewPassword);
    return {};
}

// The new password typed twice on the terminal without echo; none (after saying why) when no usable one came.
std::optional<QString> askNewPassword(Console &console, const QString &ip)
{
    for (int round = 1; round <= NewPasswordRounds; ++round) {
        const std::optional<QString> typed = console.askPassword(
            QStringLiteral("New password for %1 (at most %2 characters): ").arg(ip).arg(LongestNewPassword));
        if (!typed)
            return std::nullopt;
        if (const QString why = whyNotStorable(*typed); !why.isEmpty()) {
            console.err(QStringLiteral("varo password: ") + why);
            continue;
        }
        const std::optional<QString> again = console.askPassword(QStringLiteral("Retype the new password: "));
        if (!again)
            return std::nullopt;
        if (*again != *typed) {
            console.err(QStringLiteral("varo password: the two passwords differ"));
            continue;
        }
        if (typed->isEmpty())
            console.err(QStringLiteral("varo password: the new password is empty: the device's password will be "
                                       "switched off"));
        return typed;
    }
    return std::nullopt;
}

// The new password from --new-password-file or the terminal, checked; an exit status when there is none to send.
std::optional<int> takeNewPassword(const CommandParser &parser, Console &console, const QString &ip, QString &password)
{
    if (parser.isSet(NewPasswordFileName)) {
        CommandLinePasswords file(console);
        if (const QString error = file.loadFile(parser.value(NewPasswordFileName)); !error.isEmpty())
            return parser.usageError(console, error);
        password = file.firstPassword();
    } else if (!Console::canAsk()) {
        return parser.usageError(console, QStringLiteral("password asks for the new password on a terminal; without "
                                                         "one, give --new-password-file FILE"));
    } else {
        const std::optional<QString> typed = askNewPassword(console, ip);
        if (!typed)
            return parser.usageError(console, QStringLiteral("no new password was given; nothing was sent"));
        password = *typed;
    }
    if (const QString why = whyNotStorable(password); !why.isEmpty())
        return parser.usageError(console, why);
    return std::nullopt;
}

// The question of the main window before an initialize; an exit status when the answer is not yes.
std::optional<int> confirmInitialize(const CommandParser &parser, Console &console)
{
    if (parser.isSet(YesName))
        return std::nullopt;
    if (!Console::canAsk())
        return parser.usageError(console, QStringLiteral("initialize asks before it restores the factory values; "
                                                         "without a terminal to ask on, give --yes"));
    const std::optional<QString> answer = console.askLine(InitializeQuestion + QStringLiteral(" [y/N] "));
    const QString word = answer.value_or(QString()).trimmed().toLower();
    if (word == QStringLiteral("y") || word == QStringLiteral("yes"))
        return std::nullopt;
    console.err(QStringLiteral("varo initialize: not confirmed; nothing was sent"));
    return ExitUsage;
}

} // namespace

int runBuzz(CommandContext &context, const QStringList &arguments)
{
    CommandParser parser(QStringLiteral("buzz"), QStringLiteral("IP"),
                         QStringLiteral("Makes one device buzz, as the main window's Buzz! button does, so that it "
                                        "can be told apart from the others on the shelf. Needs no login."));
    parser.addArgument(QStringLiteral("IP"), QStringLiteral("The device's IPv4 address."));
    if (const auto end = parser.parse(arguments, context.console))
        return *end;
    QString ip;
    if (const auto end = takeOneDevice(parser, context.console, QStringLiteral("buzz"), ip))
        return *end;
    if (refuseSharedAddresses(context.console, QStringLiteral("buzz"), {ip}, parser.timeoutMs(), DeviceIntent::Signal))
        return ExitDeviceFailed;

    ucVaro varo;
    varo.setTimeout(parser.timeoutMs());
    const int tries = SessionTries{}.query;
    sendWithTries(varo, tries, [&] { varo.C_Buzz(ip); });
    varo.GetData(); // no reply data of its own: nothing may stay behind
    if (varo.ErrCode() == ucVaro::ErrTimeout)
        return deviceFailed(context.console, QStringLiteral("buzz"), ip, silentDeviceText(tries, parser.timeoutMs()));
    if (varo.ErrCode() != ucVaro::ErrSuccess)
        return deviceFailed(context.console, QStringLiteral("buzz"), ip,
                            commandFailure(QStringLiteral("buzz"), varo, tries));
    context.console.out(ip + QStringLiteral(": buzzed"));
    return ExitSuccess;
}

int runInitialize(CommandContext &context, const QStringList &arguments)
{
    CommandParser parser(
        QStringLiteral("initialize"), QStringLiteral("IP"),
        QStringLiteral("Restores every setting of one device but its IP-address to its factory value, as the main "
                       "window's Initialize button does. Asks first on a terminal (--yes answers for a script), "
                       "then logs in, initializes, reboots the device, waits until it answers again and logs out. "
                       "A device that refuses the initialize or leaves it unanswered is not rebooted. Exit "
                       "status: 0 done, 1 the device failed, 2 a usage error or no confirmation (nothing sent)."));
    parser.addPasswordFile();
    parser.addRebootWait();
    parser.addOption({YesName, QStringLiteral("Do not ask: restore the factory values (needed when standard input "
                                              "is not a terminal).")});
    parser.addArgument(QStringLiteral("IP"), QStringLiteral("The device's IPv4 address."));
    if (const auto end = parser.parse(arguments, context.console))
        return *end;
    QString ip;
    if (const auto end = takeOneDevice(parser, context.console, QStringLiteral("initialize"), ip))
        return *end;
    CommandLinePasswords passwords(context.console);
    if (const auto end = loadPasswordFile(parser, context.console, passwords))
        return *end;
    if (const auto end = confirmInitialize(parser, context.console))
        return *end;

    const QString command = QStringLiteral("initialize");
    if (refuseSharedAddresses(context.console, command, {ip}, parser.timeoutMs(), DeviceIntent::Write))
        return ExitDeviceFailed;
    ucVaro varo;
    varo.setTimeout(parser.timeoutMs());
    DevicePasswords devicePasswords(passwords, ip);
    DeviceSession session(varo, ip, devicePasswords, parser.sessionOptions());
    if (session.logIn() != DeviceSession::LoginResult::LoggedIn)
        return deviceFailed(context.console, command, ip, loginFailure(session));
    context.console.progress(QStringLiteral("Initializing") + u' ' + ip + QStringLiteral(" ..."));
    const int tries = session.options().tries.write;
    sendWithTries(varo, tries, [&] { varo.C_Initialize(ip); });
    varo.GetData();
    if (varo.ErrCode() != ucVaro::ErrSuccess) // without a good initialize there is nothing to restart into
        return deviceFailed(context.console, command, ip,
                            commandFailure(command, varo, tries) + QStringLiteral("; not rebooted"));
    if (const auto end = rebootAndWait(context.console, session, command, QStringLiteral("initialized and ")))
        return *end;
    context.console.out(ip + QStringLiteral(": initialized: every setting but the IP-address has its factory value; "
                                            "rebooted"));
    return ExitSuccess;
}

int runReboot(CommandContext &context, const QStringList &arguments)
{
    CommandParser parser(QStringLiteral("reboot"), QStringLiteral("IP"),
                         QStringLiteral("Restarts one device: logs in (a device takes the reboot only from a login), "
                                        "reboots it, waits until it answers again and logs out. Values written with "
                                        "--no-reboot take effect then."));
    parser.addPasswordFile();
    parser.addRebootWait();
    parser.addArgument(QStringLiteral("IP"), QStringLiteral("The device's IPv4 address."));
    if (const auto end = parser.parse(arguments, context.console))
        return *end;
    QString ip;
    if (const auto end = takeOneDevice(parser, context.console, QStringLiteral("reboot"), ip))
        return *end;
    CommandLinePasswords passwords(context.console);
    if (const auto end = loadPasswordFile(parser, context.console, passwords))
        return *end;

    const QString command = QStringLiteral("reboot");
    if (refuseSharedAddresses(context.console, command, {ip}, parser.timeoutMs(), DeviceIntent::Write))
        return ExitDeviceFailed;
    ucVaro varo;
    varo.setTimeout(parser.timeoutMs());
    DevicePasswords devicePasswords(passwords, ip);
    DeviceSession session(varo, ip, devicePasswords, parser.sessionOptions());
    if (session.logIn() != DeviceSession::LoginResult::LoggedIn)
        return deviceFailed(context.console, command, ip, loginFailure(session));
    if (const auto end = rebootAndWait(context.console, session, command))
        return *end;
    context.console.out(ip + QStringLiteral(": rebooted; it answers again"));
    return ExitSuccess;
}

int runPassword(CommandContext &context, const QStringList &arguments)
{
    CommandParser parser(
        QStringLiteral("password"), QStringLiteral("IP"),
        QStringLiteral("Changes the login password of one device, as the settings window's Password button does. "
                       "The new password is asked twice on the terminal without echo, or read from the first line "
                       "of --new-password-file FILE; it is checked before anything is sent: at most 6 Western "
                       "European (Latin-1) characters, no TAB or line end. An empty one switches the device's "
                       "password off. varo logs in with the current password (--password-file, or asked), writes "
                       "the new one, reboots the device so that it takes effect, and logs in with the new one to "
                       "confirm it. No password is ever printed."));
    parser.addPasswordFile();
    parser.addRebootWait();
    parser.addOption({NewPasswordFileName,
                      QStringLiteral("Take the new password from the first line of FILE instead of asking."),
                      QStringLiteral("FILE")});
    parser.addArgument(QStringLiteral("IP"), QStringLiteral("The device's IPv4 address."));
    if (const auto end = parser.parse(arguments, context.console))
        return *end;
    QString ip;
    if (const auto end = takeOneDevice(parser, context.console, QStringLiteral("password"), ip))
        return *end;
    CommandLinePasswords passwords(context.console);
    if (const auto end = loadPasswordFile(parser, context.console, passwords))
        return *end;
    QString newPassword;
    if (const auto end = takeNewPassword(parser, context.console, ip, newPassword))
        return *end;

    const QString command = QStringLiteral("password");
    if (refuseSharedAddresses(context.console, command, {ip}, parser.timeoutMs(), DeviceIntent::Write))
        return ExitDeviceFailed;
    ucVaro varo;
    varo.setTimeout(parser.timeoutMs());
    passwords.setPromptWord(QStringLiteral("Current password"));
    DevicePasswords devicePasswords(passwords, ip);
    DeviceSession session(varo, ip, devicePasswords, parser.sessionOptions());
    if (session.logIn() != DeviceSession::LoginResult::LoggedIn)
        return deviceFailed(context.console, command, ip, loginFailure(session));
    if (!session.write(QStringLiteral("PW"), newPassword))
        return deviceFailed(context.console, command, ip, QStringLiteral("not changed: ") + session.error());
    // The device works with the new password from its next start on.
    context.console.progress(QStringLiteral("Rebooting") + u' ' + ip + QStringLiteral(" ..."));
    if (!session.rebootAndWait())
        return deviceFailed(context.console, command, ip,
                            QStringLiteral("the device took the new password and was rebooted, but ") +
                                session.error());
    NewPassword onlyTheNewOne(newPassword);
    DeviceSession check(varo, ip, onlyTheNewOne, parser.sessionOptions());
    if (check.logIn() != DeviceSession::LoginResult::LoggedIn)
        return deviceFailed(context.console, command, ip,
                            QStringLiteral("the device took the new password, but after its reboot it does not log "
                                           "in with it: ") +
                                loginFailure(check));
    context.console.out(ip + (newPassword.isEmpty()
                                  ? QStringLiteral(": password switched off; the device logs in without one")
                                  : QStringLiteral(": password changed; the device logs in with the new one")));
    return ExitSuccess;
}
