#include "DeviceSession.h"

#include "PasswordSource.h"
#include "Printable.h"
#include "ucVaro.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

constexpr qsizetype WholeReplyLength = 20;

} // namespace

QString replyValue(const QString &getData)
{
    // No shorter reply reaches 20 characters once its letter is gone, so the length tells which of the two
    // forms arrived.
    return getData.size() >= WholeReplyLength ? getData.mid(1) : getData;
}

void pauseWithEvents(qint32 ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

DeviceSession::DeviceSession(ucVaro &varo, const QString &ip, PasswordSource &passwords, Options options)
    : m_varo(varo), m_ip(ip), m_passwords(passwords), m_options(std::move(options))
{
}

DeviceSession::~DeviceSession()
{
    if (m_options.logoutWhenDestroyed)
        logout();
}

bool DeviceSession::stopRequested() const
{
    return m_options.stopRequested && m_options.stopRequested();
}

template <typename Command> void DeviceSession::withTries(int tries, Command command)
{
    for (int attempt = 1;; ++attempt) {
        command();
        if (m_varo.ErrCode() != ucVaro::ErrTimeout || attempt >= tries || stopRequested())
            return;
    }
}

bool DeviceSession::loginWith(const QString &password)
{
    withTries(m_options.tries.login, [&] { m_varo.C_Login(m_ip, password); });
    m_varo.GetData(); // no reply data of its own: nothing may stay behind for a later reader
    m_timedOut = m_varo.ErrCode() == ucVaro::ErrTimeout;
    if (m_varo.ErrCode() == ucVaro::ErrSuccess) {
        m_loggedIn = true;
        m_password = password;
    }
    return m_loggedIn;
}

DeviceSession::LoginResult DeviceSession::loginFailure(const QString &what)
{
    m_error = what;
    return LoginResult::Failed;
}

DeviceSession::LoginResult DeviceSession::logIn()
{
    if (m_loggedIn)
        return LoginResult::LoggedIn;
    if (m_password) { // again after a reboot, with the password the device took before
        if (loginWith(*m_password))
            return LoginResult::LoggedIn;
        return loginFailure(QStringLiteral("login: ") + m_varo.ErrorMessage());
    }
    QString password = m_passwords.firstPassword();
    for (int denials = 0;;) {
        if (loginWith(password)) {
            m_passwords.passwordTaken(password);
            return LoginResult::LoggedIn;
        }
        if (stopRequested()) {
            m_error = QStringLiteral("login: stopped");
            return LoginResult::Stopped;
        }
        if (m_varo.ErrCode() != ucVaro::ErrAccessDenied)
            return loginFailure(QStringLiteral("login: ") + m_varo.ErrorMessage());
        ++denials;
        const std::optional<QString> next = m_passwords.passwordAfterDenial(denials);
        if (!next) {
            m_error = m_passwords.whyNoPassword(denials);
            return LoginResult::NoPassword;
        }
        password = *next;
    }
}

void DeviceSession::logout(Logout when)
{
    if (!m_loggedIn && when == Logout::IfLoggedIn)
        return;
    m_loggedIn = false;
    m_varo.C_Logout(m_ip);
    m_varo.GetData();
}

qint32 DeviceSession::timeoutMs() const
{
    return m_varo.Timeout();
}

bool DeviceSession::checksEachAnswer() const
{
    return m_varo.SurplusFrom(m_ip) > 0;
}

// A device that has never sent anything that no command accounts for is taken at its word at once (a
// sequence's end checks that it still has not). Every answer of a device that has is checked: it counts only
// when nothing but copies of it came to its command once the device has been quiet for longer than its lags;
// otherwise the command goes out again.
bool answerCertainly(ucVaro &varo, const QString &ip, const std::function<void()> &command,
                     const std::function<bool()> &stopRequested)
{
    for (int check = 1;; ++check) {
        const bool surplusSeen = varo.SurplusFrom(ip) > 0;
        command();
        const qint32 error = varo.ErrCode();
        const bool answered = error != ucVaro::ErrTimeout && error != ucVaro::ErrNetworkNotInstalled &&
                              error != ucVaro::ErrTextNotSendable;
        if (!answered || !surplusSeen)
            return true;
        if (varo.ConfirmReply())
            return true;
        if (check >= DeviceSession::ConfirmTries || (stopRequested && stopRequested())) {
            varo.GetData();
            varo.setErrCode(ucVaro::ErrReplyInDoubt);
            return false;
        }
    }
}

EchoAndStatusTexts readEchoAndStatus(ucVaro &varo, const QString &ip, const EchoAndStatusOptions &options)
{
    const std::function<bool()> &stopRequested = options.stopRequested;
    const auto withTries = [&](const std::function<void()> &command) {
        return [&varo, &stopRequested, tries = options.tries, command] {
            for (int attempt = 1;; ++attempt) {
                command();
                if (varo.ErrCode() != ucVaro::ErrTimeout || attempt >= tries || (stopRequested && stopRequested()))
                    return;
            }
        };
    };
    EchoAndStatusTexts texts;
    for (int round = 0; round < 2; ++round) {
        const quint64 surplusBefore = varo.SurplusFrom(ip);
        answerCertainly(varo, ip, withTries([&] { varo.C_Echo(ip); }), stopRequested);
        texts.echoError = varo.ErrCode();
        texts.echoText = varo.GetData();
        if (stopRequested && stopRequested()) {
            texts.stopped = true;
            return texts;
        }
        if (texts.echoError != ucVaro::ErrSuccess && !options.statusAfterFailedEcho)
            return texts;
        answerCertainly(varo, ip, withTries([&] { varo.C_Status(ip); }), stopRequested);
        texts.statusError = varo.ErrCode();
        texts.statusErrorMessage = varo.ErrorMessage();
        texts.statusText = varo.GetData();
        if (surplusBefore > 0 || texts.statusError != ucVaro::ErrSuccess)
            return texts; // checked one by one already, or nothing to show
        varo.Settle(ip);
        if (varo.SurplusFrom(ip) == surplusBefore)
            return texts;
    }
    return texts;
}

template <typename Command> bool DeviceSession::certainly(Command command)
{
    return answerCertainly(m_varo, m_ip, command, m_options.stopRequested);
}

std::optional<QString> DeviceSession::read(const QString &code)
{
    const Unchecked sent{code, {}, m_varo.SurplusFrom(m_ip)};
    const bool checked = checksEachAnswer();
    forget(m_uncheckedReads, code); // this read's answer is the one that counts
    certainly([&] {
        withTries(m_options.tries.read, [&] { m_varo.Z_ExecuteCommand(m_ip, QStringLiteral("G"), code, QString()); });
    });
    const qint32 error = m_varo.ErrCode();
    m_timedOut = error == ucVaro::ErrTimeout;
    if (!checked && error != ucVaro::ErrTimeout)
        m_uncheckedReads.append(sent);
    if (error == ucVaro::ErrSuccess)
        return replyValue(m_varo.GetData());
    m_varo.GetData();
    if (error == ucVaro::ErrTimeout)
        m_error = QStringLiteral("%1: no answer after %2 tries (VARO_ERR_TIMEOUT)").arg(code).arg(m_options.tries.read);
    else if (error == ucVaro::ErrReplyInDoubt)
        m_error = QStringLiteral("%1: the device sends more answers than it is asked for; none could be told to be "
                                 "its value (VARO_ERR_REPLY_IN_DOUBT)")
                      .arg(code);
    else
        m_error = QStringLiteral("%1: %2").arg(code, m_varo.ErrorMessage());
    return std::nullopt;
}

bool DeviceSession::write(const QString &code, const QString &value)
{
    const Unchecked sent{code, value, m_varo.SurplusFrom(m_ip)};
    const bool checked = checksEachAnswer();
    forget(m_uncheckedWrites, code); // a value written before is superseded: it must not be written again
    // A write is the same datagram however often it is sent, so a lost or doubtful answer may be asked for again.
    certainly([&] {
        withTries(m_options.tries.write, [&] { m_varo.Z_ExecuteCommand(m_ip, QStringLiteral("S"), code, value); });
    });
    m_varo.GetData();
    const qint32 error = m_varo.ErrCode();
    m_timedOut = error == ucVaro::ErrTimeout;
    if (!checked && error != ucVaro::ErrTimeout)
        m_uncheckedWrites.append(sent);
    if (error == ucVaro::ErrSuccess)
        return true;
    if (error == ucVaro::ErrReplyInDoubt)
        m_error = QStringLiteral("%1: the device sends more answers than it is asked for; whether it took the value "
                                 "could not be told (VARO_ERR_REPLY_IN_DOUBT)")
                      .arg(code);
    else
        m_error = QStringLiteral("%1 refused: %2").arg(code, m_varo.ErrorMessage());
    return false;
}

void DeviceSession::forget(QList<Unchecked> &taken, const QString &code)
{
    taken.removeIf([&code](const Unchecked &answer) { return answer.code == code; });
}

QList<DeviceSession::Unchecked> DeviceSession::inDoubt(QList<Unchecked> &taken)
{
    QList<Unchecked> doubtful;
    if (taken.isEmpty())
        return doubtful;
    m_varo.Settle(m_ip);
    const quint64 surplus = m_varo.SurplusFrom(m_ip);
    for (const Unchecked &answer : std::as_const(taken)) {
        if (answer.surplusBefore < surplus)
            doubtful.append(answer);
    }
    taken.clear();
    return doubtful;
}

QStringList DeviceSession::readsInDoubt()
{
    QStringList codes;
    for (const Unchecked &read : inDoubt(m_uncheckedReads))
        codes.append(read.code);
    return codes;
}

QList<std::pair<QString, QString>> DeviceSession::writesInDoubt()
{
    QList<std::pair<QString, QString>> writes;
    for (const Unchecked &write : inDoubt(m_uncheckedWrites))
        writes.append({write.code, write.value});
    return writes;
}

void DeviceSession::reboot()
{
    m_varo.C_Reboot(m_ip);
    m_loggedIn = false; // the reboot ends the device's session
}

bool DeviceSession::waitUntilBack()
{
    pauseWithEvents(RebootGraceMs);
    const qint32 timeout = m_varo.Timeout();
    m_varo.setTimeout(qMin(timeout, RebootPollTimeoutMs));
    QElapsedTimer waited;
    waited.start();
    bool back = false;
    // An owner that asks to stop (a closing window, a second Ctrl-C) ends the wait after the current echo.
    while (!back && waited.elapsed() < m_options.rebootWaitMs && !stopRequested()) {
        m_varo.C_Echo(m_ip);
        m_varo.GetData();
        back = m_varo.ErrCode() == ucVaro::ErrSuccess;
        if (!back && m_varo.ErrCode() != ucVaro::ErrTimeout)
            pauseWithEvents(RebootPollTimeoutMs); // nothing was sent: do not ask again at once
    }
    m_varo.setTimeout(timeout);
    if (!back && stopRequested()) {
        m_error = QStringLiteral("stopped while waiting for %1 to answer after its reboot").arg(m_ip);
    } else if (!back) {
        m_error = QStringLiteral("no answer from %1 within %2 s of its reboot")
                      .arg(m_ip)
                      .arg(double(m_options.rebootWaitMs) / 1000.0);
    }
    return back;
}

bool DeviceSession::rebootAndReconnect(const QString &newIp)
{
    return rebootAndWait(newIp) && login();
}

bool DeviceSession::rebootAndWait(const QString &newIp)
{
    reboot();
    if (!newIp.isEmpty())
        m_ip = newIp;
    return waitUntilBack();
}

// A query without login whose reply a reader turns into a record; `what` names it in error().
template <typename Reply, typename Command>
std::optional<Reply> DeviceSession::query(const QString &what, Command command,
                                          Parsed<Reply> (*read)(const QString &text))
{
    certainly([&] { withTries(m_options.tries.query, command); });
    const QString data = m_varo.GetData();
    m_timedOut = m_varo.ErrCode() == ucVaro::ErrTimeout;
    if (m_varo.ErrCode() != ucVaro::ErrSuccess) {
        m_error = what + QStringLiteral(": ") + m_varo.ErrorMessage();
        return std::nullopt;
    }
    const Parsed<Reply> reply = read(data);
    if (!reply.ok())
        m_error = printable(reply.failure.trimmed(), 80);
    return reply.value;
}

std::optional<EchoReply> DeviceSession::echo()
{
    std::optional<EchoReply> reply = query(
        QStringLiteral("echo"), [&] { m_varo.C_Echo(m_ip); }, ParseEchoReply);
    if (reply)
        reply->SenderIP = reply->SenderIP.trimmed();
    return reply;
}

std::optional<QString> DeviceSession::whoAnswersAt(const QString &ip, int tries)
{
    withTries(tries, [&] { m_varo.C_Echo(ip); });
    if (m_varo.ErrCode() != ucVaro::ErrSuccess)
        return std::nullopt;
    const QString data = m_varo.GetData();
    const Parsed<EchoReply> reply = ParseEchoReply(data);
    if (!reply.ok())
        return printable(data.trimmed(), 80);
    const QString names = reply.value->OwnerName + u'/' + reply.value->DeviceName;
    return printable(reply.value->MAC, 40) +
           (names == u'/' ? QString() : QStringLiteral(" (") + printable(names, 40) + u')');
}

std::optional<std::pair<EchoReply, StatusReply>> DeviceSession::echoAndStatus()
{
    const EchoAndStatusTexts texts =
        readEchoAndStatus(m_varo, m_ip, {m_options.tries.query, false, m_options.stopRequested});
    const auto failed = [this](const QString &what, qint32 error) {
        m_timedOut = error == ucVaro::ErrTimeout;
        m_varo.setErrCode(error);
        m_error = what + QStringLiteral(": ") + m_varo.ErrorMessage();
        return std::nullopt;
    };
    if (texts.echoError != ucVaro::ErrSuccess)
        return failed(QStringLiteral("echo"), texts.echoError);
    if (texts.stopped) {
        m_error = QStringLiteral("stopped");
        return std::nullopt;
    }
    if (texts.statusError != ucVaro::ErrSuccess)
        return failed(QStringLiteral("status"), texts.statusError);
    m_timedOut = false;
    const Parsed<EchoReply> echo = ParseEchoReply(texts.echoText);
    const Parsed<StatusReply> status = ParseStatusReply(texts.statusText);
    if (!echo.ok() || !status.ok()) {
        m_error = printable((echo.ok() ? status.failure : echo.failure).trimmed(), 80);
        return std::nullopt;
    }
    EchoReply echoReply = *echo.value;
    echoReply.SenderIP = echoReply.SenderIP.trimmed();
    return std::pair{echoReply, *status.value};
}

std::optional<StatusReply> DeviceSession::status()
{
    return query(
        QStringLiteral("status"), [&] { m_varo.C_Status(m_ip); }, ParseStatusReply);
}

QString DeviceSession::firmwareVersion()
{
    withTries(m_options.tries.query, [&] { m_varo.C_FirmwareVersion(m_ip); });
    const QString data = m_varo.GetData();
    return m_varo.ErrCode() == ucVaro::ErrSuccess ? replyValue(data) : QString();
}
