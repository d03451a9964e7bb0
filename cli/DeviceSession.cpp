#include "DeviceSession.h"

#include "PasswordSource.h"
#include "ValueCheck.h"
#include "ucVaro.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

constexpr qsizetype WholeReplyLength = 20;

} // namespace

QString replyValue(const QString &getData)
{
    return getData.size() >= WholeReplyLength ? getData.mid(1) : getData;
}

void pauseWithEvents(qint32 ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

DeviceSession::DeviceSession(ucVaro &varo, const QString &ip, PasswordSource &passwords, Options options)
    : m_varo(varo), m_ip(ip), m_passwords(passwords), m_options(options)
{
}

DeviceSession::~DeviceSession()
{
    logout();
}

void DeviceSession::setFailure(const QString &what)
{
    m_error = what;
}

template <typename Command> void DeviceSession::withTries(Command command)
{
    for (int attempt = 1; attempt <= ReadTries; ++attempt) {
        command();
        if (m_varo.ErrCode() != ucVaro::ErrTimeout)
            return;
    }
}

bool DeviceSession::loginWith(const QString &password)
{
    withTries([&] { m_varo.C_Login(m_ip, password); });
    m_varo.GetData();
    if (m_varo.ErrCode() == ucVaro::ErrSuccess) {
        m_loggedIn = true;
        m_password = password;
    }
    return m_loggedIn;
}

bool DeviceSession::login()
{
    if (m_loggedIn)
        return true;
    if (m_password) { // again after a reboot, with the password the device took before
        if (loginWith(*m_password))
            return true;
        setFailure(QStringLiteral("login: ") + m_varo.ErrorMessage());
        return false;
    }

    const std::optional<QString> fromFile = m_passwords.filePassword();
    if (loginWith(fromFile.value_or(QString())))
        return true;
    if (m_varo.ErrCode() != ucVaro::ErrAccessDenied) {
        setFailure(QStringLiteral("login: ") + m_varo.ErrorMessage());
        return false;
    }
    if (fromFile) {
        setFailure(QStringLiteral("login: wrong password (ACCESS_DENIED)"));
        return false;
    }
    const std::optional<QString> typed = m_passwords.askedPassword();
    if (!typed) {
        setFailure(QStringLiteral("login: the device has a password (ACCESS_DENIED); give it with --password-file "
                                  "FILE, or run from a terminal to be asked"));
        return false;
    }
    if (loginWith(*typed))
        return true;
    setFailure(m_varo.ErrCode() == ucVaro::ErrAccessDenied ? QStringLiteral("login: wrong password (ACCESS_DENIED)")
                                                           : QStringLiteral("login: ") + m_varo.ErrorMessage());
    return false;
}

void DeviceSession::logout()
{
    if (!m_loggedIn)
        return;
    m_loggedIn = false;
    m_varo.C_Logout(m_ip);
    m_varo.GetData();
}

std::optional<QString> DeviceSession::read(const QString &code)
{
    withTries([&] { m_varo.Z_ExecuteCommand(m_ip, QStringLiteral("G"), code, QString()); });
    const QString data = m_varo.GetData();
    if (m_varo.ErrCode() == ucVaro::ErrSuccess)
        return replyValue(data);
    if (m_varo.ErrCode() == ucVaro::ErrTimeout)
        setFailure(QStringLiteral("%1: no answer after %2 tries (VARO_ERR_TIMEOUT)").arg(code).arg(ReadTries));
    else
        setFailure(QStringLiteral("%1: %2").arg(code, m_varo.ErrorMessage()));
    return std::nullopt;
}

bool DeviceSession::write(const QString &code, const QString &value)
{
    // A write is the same datagram however often it is sent, so a lost reply is asked for again.
    withTries([&] { m_varo.Z_ExecuteCommand(m_ip, QStringLiteral("S"), code, value); });
    m_varo.GetData();
    if (m_varo.ErrCode() == ucVaro::ErrSuccess)
        return true;
    setFailure(QStringLiteral("%1 refused: %2").arg(code, m_varo.ErrorMessage()));
    return false;
}

bool DeviceSession::rebootAndReconnect(const QString &newIp)
{
    m_varo.C_Reboot(m_ip);
    m_loggedIn = false; // the reboot ends the device's session
    if (!newIp.isEmpty())
        m_ip = newIp;
    pauseWithEvents(RebootGraceMs);

    const qint32 timeout = m_varo.Timeout();
    m_varo.setTimeout(qMin(timeout, RebootPollTimeoutMs));
    QElapsedTimer waited;
    waited.start();
    bool back = false;
    while (!back && waited.elapsed() < m_options.rebootWaitMs) {
        m_varo.C_Echo(m_ip);
        m_varo.GetData();
        back = m_varo.ErrCode() == ucVaro::ErrSuccess;
        if (!back && m_varo.ErrCode() != ucVaro::ErrTimeout)
            pauseWithEvents(RebootPollTimeoutMs); // nothing was sent: do not ask again at once
    }
    m_varo.setTimeout(timeout);
    if (!back) {
        setFailure(QStringLiteral("no answer from %1 within %2 s of its reboot")
                       .arg(m_ip)
                       .arg(double(m_options.rebootWaitMs) / 1000.0));
        return false;
    }
    return login();
}

std::optional<EchoReply> DeviceSession::echo()
{
    withTries([&] { m_varo.C_Echo(m_ip); });
    const QString data = m_varo.GetData();
    if (m_varo.ErrCode() != ucVaro::ErrSuccess) {
        setFailure(QStringLiteral("echo: ") + m_varo.ErrorMessage());
        return std::nullopt;
    }
    Parsed<EchoReply> reply = ParseEchoReply(data);
    if (!reply.ok()) {
        setFailure(printable(reply.failure.trimmed(), 80));
        return std::nullopt;
    }
    reply.value->SenderIP = reply.value->SenderIP.trimmed();
    return reply.value;
}

std::optional<StatusReply> DeviceSession::status()
{
    withTries([&] { m_varo.C_Status(m_ip); });
    const QString data = m_varo.GetData();
    if (m_varo.ErrCode() != ucVaro::ErrSuccess) {
        setFailure(QStringLiteral("status: ") + m_varo.ErrorMessage());
        return std::nullopt;
    }
    const Parsed<StatusReply> reply = ParseStatusReply(data);
    if (!reply.ok()) {
        setFailure(printable(reply.failure.trimmed(), 80));
        return std::nullopt;
    }
    return reply.value;
}

QString DeviceSession::firmwareVersion()
{
    withTries([&] { m_varo.C_FirmwareVersion(m_ip); });
    const QString data = m_varo.GetData();
    return m_varo.ErrCode() == ucVaro::ErrSuccess ? replyValue(data) : QString();
}
