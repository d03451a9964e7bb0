#include "ucVaro.h"

#include "UdpDatagramSocket.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>

Q_LOGGING_CATEGORY(lcVaro, "varo.protocol")

namespace {

constexpr qint32 PollIntervalMs = 10;
constexpr int EventPassesPerPause = 6;
constexpr qsizetype WholeReplyLength = 20; // replies this long reach GetData with their status letter
// A settle waits this much beyond the slowest reply seen, and this much beyond the longest lag of a datagram
// that no command accounted for.
constexpr qint32 SettleMarginMs = 2;
constexpr qint32 QuietMarginMs = 5;

// What the log may show of a command: its letter and, for settings and on-the-fly commands, the setting's
// name. Values stay out, since logins and password settings carry passwords.
QByteArray commandForLog(const QByteArray &payload)
{
    const bool named = payload.startsWith('G') || payload.startsWith('S') || payload.startsWith('P');
    return payload.left(named ? 3 : 1);
}

// Milliseconds from `earlier` to `later` on the wrapping 32-bit tick counter.
qint32 ticksBetween(qint32 earlier, qint32 later)
{
    return qint32(quint32(later) - quint32(earlier));
}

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
    case ErrTextNotSendable:
        return QStringLiteral("VARO_ERR_TEXT_NOT_SENDABLE");
    case ErrReplyInDoubt:
        return QStringLiteral("VARO_ERR_REPLY_IN_DOUBT");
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
    // Only the text: SendCommand looks it up, with events flowing while a name is resolved.
    m_remoteHost = host;
}

QString ucVaro::whyNotSendable(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\t' || c == u'\r' || c == u'\n') {
            const char *name = c == u'\t' ? "a TAB (U+0009)" : c == u'\r' ? "a CR (U+000D)" : "an LF (U+000A)";
            return QStringLiteral("Cannot send %1 in a value: it would break the device's replies")
                .arg(QLatin1String(name));
        }
        if (c.unicode() > 0xFF) {
            const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
            const char32_t codePoint = pair ? QChar::surrogateToUcs4(c, text.at(i + 1)) : c.unicode();
            return QStringLiteral("Cannot send \"%1\" (U+%2): the device's texts are 8-bit (Latin-1)")
                .arg(text.mid(i, pair ? 2 : 1),
                     QString::number(quint32(codePoint), 16).toUpper().rightJustified(4, u'0'));
        }
    }
    return {};
}

void ucVaro::SendCommand(const QString &code, const QString &name, const QString &value, bool waitForReply,
                         qint32 preWait)
{
    BusyScope busy(m_busy);
    m_errorDetail.clear();
    m_lostReplies = 0;
    m_replyTaken = true; // nothing counts as this command's reply before it is sent
    const QString text = code + name + value;
    if (const QString why = whyNotSendable(text); !why.isEmpty()) {
        refuseText(why);
        return;
    }
    m_echoMode = code == QStringLiteral("X");
    const QByteArray payload = text.toLatin1();
    resolveRemoteHost();
    m_replyBuffer.clear();

    SendResult result;
    if (openExchange(payload, waitForReply, result)) {
        m_droppedBefore = m_socket->droppedDatagrams();
        m_replyTaken = !waitForReply;
        for (int attempt = 0; attempt < SendAttempts; ++attempt) {
            result = sendOnce(payload);
            if (result.ok)
                break;
        }
    }
    if (!result.ok) {
        m_replyTaken = true;
        reportSendFailure(result);
        return;
    }
    if (!waitForReply)
        return;
    Pause(preWait);
    WaitReply();
    m_lostReplies = qint32(qMin<quint64>(m_socket->droppedDatagrams() - m_droppedBefore, INT32_MAX));
    if (m_lostReplies > 0)
        qCWarning(lcVaro) << m_lostReplies << "datagrams lost: the receive buffer was full";
}

// Every command goes out from a new local port. A command sent again after its earlier tries timed out (the
// same datagram to the same host) belongs with them: a late answer to an earlier try answers it too.
bool ucVaro::openExchange(const QByteArray &payload, bool waitsForReply, SendResult &failure)
{
    const Exchange *previous = currentExchange();
    quint16 port = m_socket->openNewPort(failure);
    if (port == 0 && closeRetiredPorts(previous ? previous->tries : 0)) // the system ran short of sockets
        port = m_socket->openNewPort(failure);
    m_currentPort = port;
    m_taken.reset();
    if (port == 0)
        return false;
    Exchange exchange;
    exchange.host = isDirected() ? dottedIPv4(m_remoteAddress) : QString();
    exchange.broadcast = m_acceptAnySender;
    exchange.command = payload;
    exchange.waitsForReply = waitsForReply;
    exchange.sentAt = m_clock->ticks();
    const bool sentAgain = previous && waitsForReply && previous->waitsForReply && !previous->host.isEmpty() &&
                           previous->host == exchange.host && previous->command == payload && !previous->firstFromHost;
    exchange.tries = sentAgain ? previous->tries : ++m_lastTries;
    m_exchanges.insert(port, exchange);
    m_portsInOrder.append(port);
    closeOldPorts();
    return true;
}

// A port stays open for a while after its command, so that what still reaches it is seen for what it is (a
// copy, a late reply, a contradiction) and the system cannot give its number to a new command meanwhile. The
// tries of the current command keep theirs.
void ucVaro::closeOldPorts()
{
    const quint64 currentTries = m_exchanges.value(m_currentPort).tries;
    for (qsizetype i = 0; m_portsInOrder.size() - i > KeptPorts && i < m_portsInOrder.size();) {
        const quint16 port = m_portsInOrder.at(i);
        if (m_exchanges.value(port).tries == currentTries) {
            ++i;
            continue;
        }
        m_socket->closePort(port);
        m_exchanges.remove(port);
        m_portsInOrder.removeAt(i);
    }
}

// Closes every port kept open but those of the tries of `keptTries`; true when one was closed.
bool ucVaro::closeRetiredPorts(quint64 keptTries)
{
    const qsizetype before = m_portsInOrder.size();
    m_portsInOrder.removeIf([this, keptTries](quint16 port) {
        if (m_exchanges.value(port).tries == keptTries)
            return false;
        m_socket->closePort(port);
        m_exchanges.remove(port);
        return true;
    });
    return m_portsInOrder.size() < before;
}

const ucVaro::Exchange *ucVaro::currentExchange() const
{
    const auto it = m_exchanges.constFind(m_currentPort);
    return it == m_exchanges.cend() ? nullptr : &*it;
}

// A text the device cannot take is not sent in a mangled form: the command fails before sending.
void ucVaro::refuseText(const QString &why)
{
    qCWarning(lcVaro).noquote() << "not sent to" << m_remoteHost << "-" << why;
    m_replyBuffer.clear();
    m_errCode = ErrTextNotSendable;
    m_errorDetail = why;
}

void ucVaro::resolveRemoteHost()
{
    m_lookUpTimedOut = false;
    if (const std::optional<QHostAddress> literal = ipv4Literal(m_remoteHost))
        m_remoteAddress = *literal;
    else // numbers in another form (127.1, 2130706433) are no address here, though the resolver would read one
        m_remoteAddress = looksLikeNumericAddress(m_remoteHost) ? QHostAddress() : lookUpHost(m_remoteHost);
    m_acceptAnySender = !m_remoteAddress.isNull() && m_socket->isBroadcastAddress(m_remoteAddress);
}

// Asks the name service and waits for its answer with events flowing, at most as long as a reply would be
// waited for: a name that cannot be resolved must not freeze the window.
QHostAddress ucVaro::lookUpHost(const QString &name)
{
    struct Answer {
        bool arrived = false;
        QList<QHostAddress> addresses;
    };
    const auto answer = std::make_shared<Answer>();
    const int id = m_socket->lookUpHost(name, [this, answer](const QList<QHostAddress> &addresses) {
        answer->arrived = true;
        answer->addresses = addresses;
        m_clock->wake();
    });
    if (!waitUpToTimeout([&answer] { return answer->arrived; })) {
        m_socket->abortLookUp(id);
        m_lookUpTimedOut = true;
        return {};
    }
    return answer->addresses.value(0);
}

bool ucVaro::isDirected() const
{
    return !m_remoteAddress.isNull() && !m_acceptAnySender;
}

// Lets events through until nothing has come from the host for `quietMs`; gives up after a few time-outs of a
// host that never falls quiet.
bool ucVaro::waitUntilQuiet(const QString &host, qint32 quietMs)
{
    if (quietMs <= 0)
        return true;
    const qint32 start = m_clock->ticks();
    const qint64 longest = qint64(quietMs) + 3 * qint64(m_timeout);
    for (;;) {
        const auto ledger = m_ledgers.constFind(host);
        if (ledger == m_ledgers.cend() || !ledger->heard)
            return true;
        const qint32 now = m_clock->ticks();
        const qint64 since = ticksBetween(ledger->lastHeardAt, now);
        // A host last heard more than half the counter's range ago shows as heard in the future: long quiet.
        if (since < 0 || since >= quietMs)
            return true;
        if (ticksBetween(start, now) >= longest || ticksBetween(start, now) < 0)
            return false;
        Pause(qint32(quietMs - since));
    }
}

// --- Telling replies from contradictions -----------------------------------------------------------------

quint64 ucVaro::SurplusFrom(const QString &i_sIP) const
{
    const std::optional<QHostAddress> address = ipv4Literal(i_sIP);
    return address ? m_ledgers.value(dottedIPv4(*address)).surplus : 0;
}

// Long enough for a reply still on its way (as slow as the slowest seen) and for the host's surplus to show.
qint32 ucVaro::settleMs(const HostLedger &ledger) const
{
    const qint64 forReply = qint64(ledger.slowestReplyMs) + SettleMarginMs;
    const qint64 forSurplus = ledger.surplusLagMs > 0 ? qint64(ledger.surplusLagMs) + QuietMarginMs : 0;
    return qint32(qMin<qint64>(m_timeout, qMax(forReply, forSurplus)));
}

void ucVaro::Settle(const QString &i_sIP)
{
    const std::optional<QHostAddress> address = ipv4Literal(i_sIP);
    if (!address)
        return;
    BusyScope busy(m_busy);
    const QString host = dottedIPv4(*address);
    waitUntilQuiet(host, settleMs(m_ledgers.value(host)));
}

bool ucVaro::ConfirmReply()
{
    if (!isDirected() || !m_taken || m_errCode == ErrTimeout || m_errCode == ErrNetworkNotInstalled ||
        m_errCode == ErrTextNotSendable)
        return false;
    Settle(dottedIPv4(m_remoteAddress));
    return m_taken && !m_taken->contradicted;
}

void ucVaro::recordHeard(const QString &host)
{
    HostLedger &ledger = m_ledgers[host];
    ledger.heard = true;
    ledger.lastHeardAt = m_clock->ticks();
}

// A datagram no command accounts for. The host is waited for longer than this lag before an answer of it is
// confirmed, so that the next such datagram shows before the answer counts.
void ucVaro::countSurplus(const QString &host, qint32 lagMs)
{
    HostLedger &ledger = m_ledgers[host];
    ++ledger.surplus;
    ledger.surplusLagMs = qMax(ledger.surplusLagMs, qBound(0, lagMs, 3 * qMin(m_timeout, INT32_MAX / 3)));
    qCInfo(lcVaro) << host << "sent a datagram that no command accounts for," << ledger.surplus << "in all";
}

SendResult ucVaro::sendOnce(const QByteArray &payload)
{
    if (m_protocol == 0) // a stream socket that this component never connects
        return SendResult::failure(SocketError::NotConnected, QStringLiteral("Socket is not connected"));
    if (m_remoteAddress.isNull()) {
        QString text = QStringLiteral("Host not found: ") + m_remoteHost;
        if (m_lookUpTimedOut)
            text += QStringLiteral(" (no answer from the name service within %1 ms)").arg(m_timeout);
        return SendResult::failure(SocketError::HostNotFound, text);
    }
    if (sameIPv4Host(m_remoteAddress, QHostAddress::Broadcast))
        return sendBroadcast(payload);
    return m_socket->send(m_remoteAddress, RemotePort, payload);
}

QList<NetworkAdapter> ucVaro::Adapters() const
{
    return m_socket->adapters();
}

// The adapters a broadcast can leave through, one entry per adapter (a second address of an adapter would
// only send the same datagram out on the same cable again).
QList<NetworkAdapter> ucVaro::broadcastAdapters() const
{
    QList<NetworkAdapter> ways;
    for (const NetworkAdapter &adapter : m_socket->adapters()) {
        const bool known = std::any_of(ways.cbegin(), ways.cend(),
                                       [&adapter](const NetworkAdapter &w) { return w.index == adapter.index; });
        const bool chosen = m_broadcastAdapters.isEmpty() || m_broadcastAdapters.contains(adapter.index);
        if (adapter.canBroadcast && !known && chosen)
            ways.append(adapter);
    }
    return ways;
}

// The system sends a datagram to 255.255.255.255 out through one adapter only, the route's, so devices on
// the cable of another adapter would never hear it: with several adapters it goes out once through each.
// The command counts as sent when one of them took it.
SendResult ucVaro::sendBroadcast(const QByteArray &payload)
{
    const QList<NetworkAdapter> ways = broadcastAdapters();
    // One way out is the route's, unless the broadcast is limited to adapters and the route's may be another.
    const bool throughChosenOnly = !m_broadcastAdapters.isEmpty() && m_socket->canChooseAdapter();
    if (ways.size() < 2 && !throughChosenOnly)
        return m_socket->send(m_remoteAddress, RemotePort, payload);
    if (!m_socket->canChooseAdapter()) {
        if (!m_toldAdapterCannotBeChosen)
            qCWarning(lcVaro) << ways.size() << "network adapters, but this system cannot send through a chosen one:"
                              << "broadcasts leave through the route's adapter only";
        m_toldAdapterCannotBeChosen = true;
        return m_socket->send(m_remoteAddress, RemotePort, payload);
    }
    std::optional<SendResult> failure;
    bool sent = false;
    for (const NetworkAdapter &adapter : ways) {
        const SendResult result = m_socket->sendThrough(m_remoteAddress, RemotePort, payload, adapter.index);
        if (result.ok) {
            sent = true;
        } else {
            qCInfo(lcVaro) << "broadcast through" << adapter.describe() << "failed:" << result.errorNumber
                           << result.description;
            failure = result;
        }
    }
    return sent || !failure ? SendResult::success() : *failure;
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

// Lets events through for `milliseconds`, sleeping between them; returns true as soon as `done` holds.
bool ucVaro::Pause(qint32 milliseconds, const std::function<bool()> &done)
{
    try {
        qint32 start = m_clock->ticks();
        for (;;) {
            processPendingEvents();
            if (done && done())
                return true;
            const qint32 now = m_clock->ticks();
            if (now < start) // the tick counter wrapped: measure again from here
                start = now;
            const qint64 elapsed = qint64(now) - start;
            if (elapsed >= milliseconds)
                return false;
            m_clock->idle(qint32(milliseconds - elapsed));
        }
    } catch (const std::exception &e) {
        showMessage(QString::fromLocal8Bit(e.what()), QString());
    }
    return false;
}

// Waits until `done` holds or the time-out has passed, counted in 10 ms polls as a reply is waited for.
bool ucVaro::waitUpToTimeout(const std::function<bool()> &done)
{
    if (done())
        return true;
    for (qint32 pollsLeft = pollsForTimeout(m_timeout);; --pollsLeft) {
        if (Pause(PollIntervalMs, done))
            return true;
        if (pollsLeft == 0)
            return false;
    }
}

void ucVaro::WaitReply()
{
    try {
        m_errCode = ErrSuccess;
        waitUpToTimeout([this] { return !m_replyBuffer.isEmpty(); });
        QString reply;
        if (!m_replyBuffer.isEmpty())
            reply = m_replyBuffer;
        else
            m_errCode = ErrTimeout;
        if (m_errCode == ErrSuccess)
            m_errCode = errCodeForStatusLetter(reply.at(0));
        m_replyBuffer = replyTextForGetData(reply);
    } catch (const std::exception &e) {
        showMessage(QString::fromLocal8Bit(e.what()), QStringLiteral("0"));
    }
}

// --- Receiving ---------------------------------------------------------------------------------------

void ucVaro::onDatagramReceived(const QByteArray &payload, const QHostAddress &sender, quint16 senderPort,
                                quint16 localPort)
{
    const QString from = dottedIPv4(sender);
    if (senderPort != RemotePort) { // devices answer from their command port; anything else is not theirs
        qCInfo(lcVaro) << "dropped a datagram from" << from << "port" << senderPort;
        return;
    }
    const auto exchange = m_exchanges.find(localPort);
    if (exchange == m_exchanges.end()) {
        qCDebug(lcVaro) << "dropped a datagram from" << from << "at a port of no command";
        return;
    }
    if (exchange->broadcast) {
        recordHeard(from);
        if (localPort == m_currentPort)
            takeBroadcastReply(payload, from, localPort);
        else
            qCDebug(lcVaro) << "dropped a late echo of an earlier broadcast from" << from;
        return;
    }
    if (exchange->host.isEmpty()) // the command could not go out: nobody was asked
        return;
    if (from != exchange->host) { // a host answers where it was asked; this one was not asked here
        qCInfo(lcVaro) << "dropped a datagram from" << from << "at the port of a command to" << exchange->host;
        recordHeard(from);
        countSurplus(from, ticksBetween(exchange->sentAt, m_clock->ticks()));
        return;
    }
    recordHeard(from);
    takeDirectedDatagram(payload, from, *exchange);
}

// After a broadcast every device's datagram counts, as one record each in echo mode.
void ucVaro::takeBroadcastReply(const QByteArray &payload, const QString &sender, quint16 localPort)
{
    Q_UNUSED(localPort);
    const bool first = m_replyBuffer.isEmpty();
    m_replyBuffer += storedText(payload, sender);
    if (first && !m_replyBuffer.isEmpty())
        m_clock->wake();
}

// The first datagram from the addressed host at the current command's port (or at the port of an earlier try of
// it) is the reply; what comes after it is checked against it. What reaches an earlier command's port is no
// reply of the current one.
void ucVaro::takeDirectedDatagram(const QByteArray &payload, const QString &sender, Exchange &exchange)
{
    const Exchange *current = currentExchange();
    const bool ofCurrent = current && exchange.tries == current->tries;
    const bool firstHere = !exchange.firstFromHost;
    if (firstHere)
        exchange.firstFromHost = payload;
    if (!ofCurrent) {
        noteLateDatagram(payload, sender, exchange, firstHere);
        return;
    }
    if (!m_replyTaken && !payload.isEmpty()) {
        takeReply(payload, sender, exchange);
        return;
    }
    if (m_taken)
        checkAgainstReply(payload, sender);
    else if (!firstHere && payload != *exchange.firstFromHost) // a command that expects no reply: two answers
        countSurplus(sender, ticksBetween(exchange.sentAt, m_clock->ticks()));
}

void ucVaro::takeReply(const QByteArray &payload, const QString &sender, const Exchange &at)
{
    HostLedger &ledger = m_ledgers[sender];
    const qint32 now = m_clock->ticks();
    if (m_busy) // a reply that lands after its command gave up says nothing of how fast the host answers
        ledger.slowestReplyMs = qMax(ledger.slowestReplyMs, qMax(0, ticksBetween(at.sentAt, now)));
    m_replyTaken = true;
    m_taken = TakenReply{payload, now, false};
    m_replyBuffer = storedText(payload, sender);
    m_clock->wake();
}

// A copy of the reply says nothing new; anything else means the host answered one command twice, differently,
// and the reply taken is in doubt.
void ucVaro::checkAgainstReply(const QByteArray &payload, const QString &sender)
{
    if (payload == m_taken->payload) {
        qCDebug(lcVaro) << "dropped a copy of the reply from" << sender;
        return;
    }
    qCInfo(lcVaro) << sender << "answered" << commandForLog(currentExchange()->command)
                   << "a second time, differently: the reply taken is in doubt";
    m_taken->contradicted = true;
    countSurplus(sender, ticksBetween(m_taken->at, m_clock->ticks()));
}

// What reaches the port of an earlier command: its late reply, a copy of what came there before, or a second,
// different answer to it, which is surplus.
void ucVaro::noteLateDatagram(const QByteArray &payload, const QString &sender, const Exchange &exchange,
                              bool firstHere)
{
    if (firstHere) {
        qCInfo(lcVaro) << "discarded a late reply to" << commandForLog(exchange.command) << "from" << sender
                       << "with status letter" << payload.left(1) << "and" << payload.size() << "bytes";
        return;
    }
    if (payload == *exchange.firstFromHost) {
        qCDebug(lcVaro) << "dropped a late copy of the reply to" << commandForLog(exchange.command) << "from" << sender;
        return;
    }
    qCInfo(lcVaro) << sender << "answered" << commandForLog(exchange.command) << "a second time, differently";
    countSurplus(sender, ticksBetween(exchange.sentAt, m_clock->ticks()));
}

QString ucVaro::echoRecord(const QByteArray &payload, const QString &sender)
{
    QString text = QString::fromLatin1(payload);
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    return text + u'/' + sender + QStringLiteral("\r\n");
}

// In echo mode a datagram becomes one record, so every listed address is one that sent, and a name with a
// line end in it still reaches the window, as a blank.
QString ucVaro::storedText(const QByteArray &payload, const QString &sender) const
{
    return m_echoMode ? echoRecord(payload, sender) : QString::fromLatin1(payload);
}

void ucVaro::showMessage(const QString &text, const QString &title)
{
    qCWarning(lcVaro).noquote() << "message:" << title << text;
    emit messageBox(text, title);
}
