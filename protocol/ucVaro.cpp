#include "ucVaro.h"

#include "UdpDatagramSocket.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <exception>
#include <utility>

Q_LOGGING_CATEGORY(lcVaro, "varo.protocol")

namespace {

constexpr qint32 PollIntervalMs = 10;
constexpr int EventPassesPerPause = 6;
constexpr qsizetype WholeReplyLength = 20; // replies this long reach GetData with their status letter

// Marks the component busy for the length of a command and restores the previous state afterwards, so
// that a command started from inside another's wait does not clear the outer one's flag.
class BusyScope {
public:
    explicit BusyScope(bool &flag) : m_flag(flag), m_previous(flag) { m_flag = true; }
    ~BusyScope() { m_flag = m_previous; }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    bool &m_flag;
    bool m_previous;
};

} // namespace

ucVaro::ucVaro(QObject *parent)
    : ucVaro(std::make_unique<UdpDatagramSocket>(), std::make_unique<SystemTickClock>(), parent)
{
}

ucVaro::ucVaro(std::unique_ptr<DatagramSocket> socket, std::unique_ptr<TickClock> clock, QObject *parent)
    : QObject(parent), m_socket(std::move(socket)), m_clock(std::move(clock))
{
    connect(m_socket.get(), &DatagramSocket::datagramReceived, this, &ucVaro::onDatagramReceived);
}

ucVaro::~ucVaro() = default;

void ucVaro::setProtocol(qint32 i_Protocol)
{
    m_protocol = i_Protocol;
}

void ucVaro::setTimeout(qint32 i_lTimeout)
{
    if (i_lTimeout > 0)
        m_timeout = i_lTimeout;
}

QString ucVaro::ErrorMessage() const
{
    switch (m_errCode) {
    case ErrSuccess:
        return QStringLiteral("SUCCESS");
    case ErrTimeout:
        return QStringLiteral("VARO_ERR_TIMEOUT");
    case ErrInvalidCommand:
        return QStringLiteral("INVALID_COMMAND");
    case ErrExecutionFailed:
        return QStringLiteral("COMMAND_EXECUTION_FAILED");
    case ErrAccessDenied:
        return QStringLiteral("ACCESS_DENIED");
    case ErrUnknownReply:
        return QStringLiteral("VARO_ERR_UKNOWN");
    case ErrNetworkNotInstalled:
        return QStringLiteral("VARO_ERR_NETWORK_NOT_INSTALLED");
    case ErrRejected:
        return QStringLiteral("COMMAND_WAS_RECTJECTED_BY_THE_DS");
    default:
        return QStringLiteral("VARO_ERR_UKNOWN_EXCEPTION");
    }
}

QString ucVaro::LocalIP() const
{
    return m_socket->localIP();
}

void ucVaro::GetData(QString &o_sData)
{
    o_sData = std::exchange(m_replyBuffer, QString());
}

QString ucVaro::GetData()
{
    QString data;
    GetData(data);
    return data;
}

qint32 ucVaro::errCodeForStatusLetter(QChar letter)
{
    switch (letter.unicode()) {
    case u'A':
        return ErrSuccess;
    case u'C':
        return ErrInvalidCommand;
    case u'F':
        return ErrExecutionFailed;
    case u'D':
        return ErrAccessDenied;
    case u'R':
        return ErrRejected;
    default:
        return ErrUnknownReply;
    }
}

QString ucVaro::replyTextForGetData(const QString &reply)
{
    if (reply.size() <= 1)
        return {};
    if (reply.size() < WholeReplyLength)
        return reply.mid(1);
    return reply;
}

qint32 ucVaro::pollsForTimeout(qint32 timeoutMs)
{
    qint32 polls = timeoutMs / PollIntervalMs;
    const qint32 rest = timeoutMs % PollIntervalMs;
    if (rest > PollIntervalMs / 2 || (rest == PollIntervalMs / 2 && polls % 2 != 0))
        ++polls;
    return polls;
}

// --- Sending -----------------------------------------------------------------------------------------

void ucVaro::setRemoteHost(const QString &host)
{
    m_remoteHost = host;
    // Resolved once per command: the send uses it, and so does the check of who may answer.
    m_remoteAddresses = m_socket->resolve(host);
    m_acceptAnySender = std::any_of(m_remoteAddresses.cbegin(), m_remoteAddresses.cend(),
                                    [this](const QHostAddress &a) { return m_socket->isBroadcastAddress(a); });
}

void ucVaro::SendCommand(const QString &code, const QString &name, const QString &value, bool waitForReply,
                         qint32 preWait)
{
    BusyScope busy(m_busy);
    m_echoMode = code == QStringLiteral("X");
    const QByteArray payload = (code + name + value).toLatin1();
    m_replyBuffer.clear();

    SendResult result;
    for (int attempt = 0; attempt < SendAttempts; ++attempt) {
        result = sendOnce(payload);
        if (result.ok)
            break;
    }
    if (!result.ok) {
        reportSendFailure(result);
        return;
    }
    if (!waitForReply)
        return;
    Pause(preWait);
    WaitReply();
}

SendResult ucVaro::sendOnce(const QByteArray &payload)
{
    if (m_protocol == 0) // a stream socket that this component never connects
        return SendResult::failure(SocketError::NotConnected, QStringLiteral("Socket is not connected"));
    if (m_remoteAddresses.isEmpty())
        return SendResult::failure(SocketError::HostNotFound, QStringLiteral("Host not found: ") + m_remoteHost);
    return m_socket->send(m_remoteAddresses.first(), RemotePort, payload);
}

void ucVaro::reportSendFailure(const SendResult &failure)
{
    qCWarning(lcVaro) << "send to" << m_remoteHost << "failed:" << failure.errorNumber << failure.description;
    if (failure.errorNumber != SocketError::SocketTypeNotSupported)
        showMessage(failure.description, QString::number(failure.errorNumber));
    // Also after the message: the command did not reach the device, and the previous command's code
    // (possibly "SUCCESS") must not be mistaken for this one's.
    m_errCode = ErrNetworkNotInstalled;
}

// --- Waiting -----------------------------------------------------------------------------------------

void ucVaro::processPendingEvents()
{
    for (int pass = 0; pass < EventPassesPerPause; ++pass)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void ucVaro::Pause(qint32 milliseconds)
{
    try {
        qint32 start = m_clock->ticks();
        for (;;) {
            processPendingEvents();
            const qint32 now = m_clock->ticks();
            if (now < start) // the tick counter wrapped: measure again from here
                start = now;
            const qint64 elapsed = qint64(now) - start;
            if (elapsed >= milliseconds)
                return;
            m_clock->idle(qint32(milliseconds - elapsed));
        }
    } catch (const std::exception &e) {
        showMessage(QString::fromLocal8Bit(e.what()), QString());
    }
}

void ucVaro::WaitReply()
{
    try {
        qint32 pollsLeft = pollsForTimeout(m_timeout);
        m_errCode = ErrSuccess;
        QString reply;
        for (;;) {
            Pause(PollIntervalMs);
            if (!m_replyBuffer.isEmpty()) {
                reply = m_replyBuffer;
                break;
            }
            if (pollsLeft == 0) {
                m_errCode = ErrTimeout;
                break;
            }
            --pollsLeft;
        }
        if (m_errCode == ErrSuccess)
            m_errCode = errCodeForStatusLetter(reply.at(0));
        m_replyBuffer = replyTextForGetData(reply);
    } catch (const std::exception &e) {
        showMessage(QString::fromLocal8Bit(e.what()), QStringLiteral("0"));
    }
}

// --- Receiving ---------------------------------------------------------------------------------------

bool ucVaro::acceptsSender(const QHostAddress &sender) const
{
    if (m_acceptAnySender)
        return true;
    return std::any_of(m_remoteAddresses.cbegin(), m_remoteAddresses.cend(),
                       [&sender](const QHostAddress &a) { return sameIPv4Host(a, sender); });
}

void ucVaro::onDatagramReceived(const QByteArray &payload, const QHostAddress &sender)
{
    if (!acceptsSender(sender)) {
        qCDebug(lcVaro) << "dropped a datagram from" << sender.toString() << "while talking to" << m_remoteHost;
        return;
    }
    const QString text = QString::fromLatin1(payload);
    if (m_echoMode)
        m_replyBuffer += text + u'/' + dottedIPv4(sender) + QStringLiteral("\r\n");
    else
        m_replyBuffer += text;
}

void ucVaro::showMessage(const QString &text, const QString &title)
{
    qCWarning(lcVaro).noquote() << "message:" << title << text;
    emit messageBox(text, title);
}
