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
// Copies of a datagram (a device or network that duplicates) follow it within moments; one that looks like a
// reply this recent may be such a copy.
constexpr qint32 CopyWindowMs = 20;
// A host that sends more than it is asked for must be quiet this much longer than its longest lag seen before
// the next command goes out; a settle waits this much beyond the slowest reply seen.
constexpr qint32 QuietMarginMs = 5;
constexpr qint32 SettleMarginMs = 2;
constexpr qint32 LateLagMarginMs = 20;
constexpr QLatin1String RebootCode("E");
constexpr qsizetype HeardKept = 64; // datagrams kept per host for the lag of a surplus one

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
    m_heldReply.reset();
    const QString text = code + name + value;
    if (const QString why = whyNotSendable(text); !why.isEmpty()) {
        refuseText(why);
        return;
    }
    m_echoMode = code == QStringLiteral("X");
    const QByteArray payload = text.toLatin1();
    resolveRemoteHost();
    const bool expectsReply = waitForReply && isDirected();
    if (expectsReply) {
        processPendingEvents(); // copies of the last reply that have arrived are dropped, not taken for this one's
        const bool quiet = letCopiesLand();
        const bool lateRepliesGivenUp = letLateRepliesLand(payload);
        m_ledgers[dottedIPv4(m_remoteAddress)].sentInStep = quiet && !lateRepliesGivenUp;
    }
    m_replyBuffer.clear();
    m_droppedBefore = m_socket->droppedDatagrams();
    if (expectsReply)
        expectReply(payload);
    else
        m_replyTaken = !waitForReply;

    SendResult result;
    for (int attempt = 0; attempt < SendAttempts; ++attempt) {
        result = sendOnce(payload);
        if (result.ok)
            break;
    }
    if (!result.ok) {
        if (expectsReply)
            forgetExpectedReply();
        m_replyTaken = true;
        reportSendFailure(result);
        return;
    }
    if (!waitForReply) {
        if (code == RebootCode && isDirected())
            m_ledgers[dottedIPv4(m_remoteAddress)].restarting = true;
        return;
    }
    Pause(preWait);
    WaitReply();
    if (expectsReply && m_errCode == ErrTimeout)
        noteUnanswered();
    m_lostReplies = qint32(qMin<quint64>(m_socket->droppedDatagrams() - m_droppedBefore, INT32_MAX));
    if (m_lostReplies > 0)
        qCWarning(lcVaro) << m_lostReplies << "datagrams lost: the receive buffer was full";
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

// After a command to this host timed out, its reply may still come and must not be taken for the reply of a
// different command: wait for it (discarding it) or for one more time-out, and from a host seen answering
// late, for as long as its late replies took. A repeat of the same command needs no such wait, since a late
// reply to it answers it. True when a reply was still owed and is given up: it may yet come, so the reply to
// the command that follows is not certain (DeviceSession asks again).
bool ucVaro::letLateRepliesLand(const QByteArray &payload)
{
    const QString host = dottedIPv4(m_remoteAddress);
    const auto owed = m_owed.constFind(host);
    if (owed == m_owed.cend() || owed->count == 0 || owed->command == payload)
        return false;
    qCInfo(lcVaro) << "waiting for the late reply of" << commandForLog(owed->command) << "from" << host
                   << "before sending" << commandForLog(payload);
    const auto allLanded = [this, &host] { return m_owed.value(host).count == 0; };
    bool landed = waitUpToTimeout(allLanded);
    // A host seen answering later than its tries' time-outs may still send the rest: up to its late lag after
    // the last try, with a margin for its unevenness.
    const HostLedger ledger = m_ledgers.value(host);
    const qint32 lateLag = ledger.lateReplyLagMs + qMax(LateLagMarginMs, ledger.lateReplyLagMs / 4);
    const qint32 stillDue = ledger.lateReplyLagMs > 0 ? lateLag - ticksBetween(ledger.lastSendAt, m_clock->ticks()) : 0;
    if (!landed && stillDue > 0)
        landed = Pause(stillDue, allLanded);
    if (!landed)
        qCInfo(lcVaro) << "no late reply from" << host << "within the time-out; sending" << commandForLog(payload);
    m_owed.remove(host); // whatever is still owed is given up
    return !landed;
}

// Copies of a host's last reply follow it within moments. Once this command has gone out, a copy that came
// late could only be told from its reply by waiting for a different datagram, and a device slowed down for
// longer than those moments would have its copy taken for the reply. So a host seen sending copies has the
// moments after its last datagram pass before the next command goes out, and a host that has sent more than
// it was asked for is left quiet for longer than the longest lag it has shown: its copies land as copies.
// False when the host did not fall quiet in time.
bool ucVaro::letCopiesLand()
{
    const QString host = dottedIPv4(m_remoteAddress);
    qint32 quiet = m_ledgers.value(host).quietMs;
    if (m_copyHabits.value(host).sendsCopies)
        quiet = qMax(quiet, CopyWindowMs);
    const bool quietEnough = waitUntilQuiet(host, quiet);
    m_ledgers[host].quietHonoured = quietEnough ? m_ledgers.value(host).quietMs : 0;
    return quietEnough;
}

// Lets events through until nothing has come from the host for `quietMs`; gives up after a few time-outs of a
// host that never falls quiet.
bool ucVaro::waitUntilQuiet(const QString &host, qint32 quietMs)
{
    if (quietMs <= 0)
        return true;
    const qint32 start = m_clock->ticks();
    const qint32 longest = quietMs + 3 * m_timeout;
    for (;;) {
        const auto ledger = m_ledgers.constFind(host);
        if (ledger == m_ledgers.cend() || !ledger->heard)
            return true;
        const qint32 now = m_clock->ticks();
        const qint32 since = ticksBetween(ledger->lastHeardAt, now);
        if (since >= quietMs)
            return true;
        if (ticksBetween(start, now) >= longest)
            return false;
        Pause(quietMs - since);
    }
}

// --- Telling replies from copies -------------------------------------------------------------------

quint64 ucVaro::SurplusFrom(const QString &i_sIP) const
{
    const std::optional<QHostAddress> address = ipv4Literal(i_sIP);
    return address ? m_ledgers.value(dottedIPv4(*address)).surplus : 0;
}

// Long enough for a reply still on its way (as slow as the slowest seen) and for the host's copies.
qint32 ucVaro::settleMs(const HostLedger &ledger) const
{
    return qMax(ledger.quietMs, qMin(m_timeout, ledger.slowestReplyMs + SettleMarginMs));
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
    if (!isDirected() || m_errCode == ErrTimeout || m_errCode == ErrNetworkNotInstalled ||
        m_errCode == ErrTextNotSendable)
        return false;
    const QString host = dottedIPv4(m_remoteAddress);
    Settle(host);
    const HostLedger ledger = m_ledgers.value(host);
    return ledger.sentInStep && ledger.onlyCopiesSinceReply;
}

bool ucVaro::SentInStep() const
{
    return !isDirected() || m_ledgers.value(dottedIPv4(m_remoteAddress)).sentInStep;
}

// A command that timed out may still be answered late, unless the host is restarting: a device that is
// restarting drops what it is sent, so the next command need not wait for a reply that cannot come (after
// Initialize, the logout that follows the reboot would otherwise hold up the next command by a time-out).
// Should the device answer after all, its reply is surplus and puts what follows in doubt.
void ucVaro::noteUnanswered()
{
    HostLedger &ledger = m_ledgers[dottedIPv4(m_remoteAddress)];
    if (ledger.restarting) {
        forgetExpectedReply();
        return;
    }
    ledger.unansweredSendAt = ledger.lastSendAt;
}

void ucVaro::recordHeard(const QString &host, const QByteArray &payload)
{
    HostLedger &ledger = m_ledgers[host];
    const qint32 now = m_clock->ticks();
    ledger.restarting = false;
    ledger.heard = true;
    ledger.lastHeardAt = now;
    ledger.heardRecently.append({host, payload, now});
    if (ledger.heardRecently.size() > HeardKept)
        ledger.heardRecently.removeFirst();
}

// A datagram beyond what the host was asked for. Its lag is measured from the latest earlier datagram equal to
// it (the original it copies), else from the send whose reply timed out, else from the last send; the host is
// left quiet for longer than that before each command from now on.
void ucVaro::countSurplus(const QString &host, const QByteArray &payload)
{
    HostLedger &ledger = m_ledgers[host];
    ++ledger.surplus;
    const bool copyOfReply = payload == ledger.lastReply;
    if (!copyOfReply)
        ledger.onlyCopiesSinceReply = false;
    const qint32 now = m_clock->ticks();
    std::optional<qint32> lag;
    for (auto h = ledger.heardRecently.crbegin(); h != ledger.heardRecently.crend() && !lag; ++h) {
        if (h->payload == payload)
            lag = ticksBetween(h->at, now);
    }
    if (!lag && ledger.unansweredSendAt)
        lag = ticksBetween(*ledger.unansweredSendAt, now);
    if (!lag)
        lag = ticksBetween(ledger.lastSendAt, now);
    qint32 quiet = qMax(ledger.quietMs, *lag + QuietMarginMs);
    // After the host was left quiet for its lags, a datagram other than a copy of the reply means it lags
    // longer than measured: at least twice as long, so that a short measure cannot repeat for long.
    if (ledger.quietHonoured > 0 && !copyOfReply)
        quiet = qMax(quiet, 2 * ledger.quietHonoured);
    quiet = qMin(quiet, 3 * m_timeout);
    qCDebug(lcVaro) << host << "sent more than it was asked for:" << ledger.surplus << "datagrams in all";
    if (quiet != ledger.quietMs)
        qCInfo(lcVaro) << host << "sends more than it is asked for: it is left quiet" << quiet
                       << "ms before each command";
    ledger.quietMs = quiet;
}

void ucVaro::expectReply(const QByteArray &payload)
{
    m_ledgers[dottedIPv4(m_remoteAddress)].lastSendAt = m_clock->ticks();
    OwedReplies &owed = m_owed[dottedIPv4(m_remoteAddress)];
    if (owed.command != payload || owed.count == 0)
        owed = {payload, 0, m_clock->ticks()};
    ++owed.count;
    m_replyTaken = false;
}

void ucVaro::forgetExpectedReply()
{
    const auto owed = m_owed.find(dottedIPv4(m_remoteAddress));
    if (owed != m_owed.end() && --owed->count <= 0)
        m_owed.erase(owed);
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
        const bool arrived = waitUpToTimeout([this] {
            takeHeldReplyWhenDue(false);
            return !m_replyBuffer.isEmpty();
        });
        if (!arrived)
            takeHeldReplyWhenDue(true);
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

void ucVaro::onDatagramReceived(const QByteArray &payload, const QHostAddress &sender, quint16 senderPort)
{
    const QString from = dottedIPv4(sender);
    if (senderPort != RemotePort) { // devices answer from their command port; anything else is not theirs
        qCInfo(lcVaro) << "dropped a datagram from" << from << "port" << senderPort;
        return;
    }
    if (m_acceptAnySender) {
        takeBroadcastReply(payload, from);
        return;
    }
    if (!m_remoteAddress.isNull() && sameIPv4Host(sender, m_remoteAddress))
        takeDirectedReply(payload, from);
    else
        noteDatagramFromElsewhere(payload, from);
    recordHeard(from, payload);
}

// After a broadcast every device's datagram counts, as one record each in echo mode.
void ucVaro::takeBroadcastReply(const QByteArray &payload, const QString &sender)
{
    const bool first = m_replyBuffer.isEmpty();
    m_replyBuffer += storedText(payload, sender);
    if (first && !m_replyBuffer.isEmpty())
        m_clock->wake();
}

// The first datagram from the addressed host is the reply; copies of it are dropped. A reply owed by an
// earlier send that arrives once this command has its reply is discarded. A datagram equal to one that host
// sent moments ago may be a copy of it that arrived after this command went out: it is held until those
// moments have passed, and a different datagram arriving meanwhile is the reply instead.
void ucVaro::takeDirectedReply(const QByteArray &payload, const QString &sender)
{
    const auto owed = m_owed.find(sender);
    if (owed == m_owed.end() || owed->count == 0) {
        qCDebug(lcVaro) << "dropped a copy from" << sender;
        noteCopyFrom(sender);
        countSurplus(sender, payload);
        return;
    }
    if (payload.isEmpty())
        return;
    if (m_replyTaken) {
        --owed->count;
        rememberConsumed(sender, payload);
        qCInfo(lcVaro) << "discarded a late reply from" << sender << "with status letter" << payload.left(1) << "and"
                       << payload.size() << "bytes";
        if (owed->count == 0)
            m_clock->wake();
        return;
    }
    if (m_heldReply) // two datagrams for one command: the held one was a copy, or this one is
        noteCopyFrom(sender);
    // Held only while a command waits, which resolves it; a late reply between commands lands at once.
    const bool mayBeCopy = m_busy && maySendCopies(sender);
    if (const std::optional<qint32> at = mayBeCopy ? recentlyConsumed(sender, payload) : std::nullopt) {
        if (!m_heldReply)
            m_heldReply = HeldReply{payload, sender, *at + CopyWindowMs};
        else
            countSurplus(sender, payload); // a second copy while the first is held
        return;
    }
    if (m_heldReply)
        countSurplus(m_heldReply->sender, m_heldReply->payload); // this one is the reply: the held one was more
    takeReply(payload, sender);
}

void ucVaro::takeReply(const QByteArray &payload, const QString &sender, bool arrivedNow)
{
    HostLedger &ledger = m_ledgers[sender];
    ledger.lastReply = payload;
    ledger.onlyCopiesSinceReply = true;
    if (arrivedNow)
        ledger.slowestReplyMs = qMax(ledger.slowestReplyMs, ticksBetween(ledger.lastSendAt, m_clock->ticks()));
    const auto owed = m_owed.find(sender);
    if (arrivedNow && owed != m_owed.end() && owed->count > 1) // an earlier try went unanswered: it may be that one's
        ledger.lateReplyLagMs = qMax(ledger.lateReplyLagMs, ticksBetween(owed->firstSendAt, m_clock->ticks()));
    if (owed != m_owed.end() && owed->count > 0)
        --owed->count;
    m_replyTaken = true;
    m_heldReply.reset();
    m_replyBuffer = storedText(payload, sender);
    rememberConsumed(sender, payload);
    if (!m_copyHabits.contains(sender))
        m_copyHabits.insert(sender, CopyHabit{m_clock->ticks(), false});
    m_clock->wake();
}

// A held datagram becomes the reply once nothing else came while its original's copies could still arrive.
void ucVaro::takeHeldReplyWhenDue(bool timedOut)
{
    if (m_heldReply && (timedOut || ticksBetween(m_heldReply->until, m_clock->ticks()) >= 0)) {
        const HeldReply held = *m_heldReply;
        takeReply(held.payload, held.sender, false);
    }
}

void ucVaro::rememberConsumed(const QString &sender, const QByteArray &payload)
{
    const qint32 now = m_clock->ticks();
    m_recent.removeIf([now](const Consumed &c) { return ticksBetween(c.at, now) > CopyWindowMs; });
    m_recent.append({sender, payload, now});
}

std::optional<qint32> ucVaro::recentlyConsumed(const QString &sender, const QByteArray &payload) const
{
    // The latest such datagram: its copies are the last to come.
    const qint32 now = m_clock->ticks();
    for (auto c = m_recent.crbegin(); c != m_recent.crend(); ++c) {
        if (c->sender == sender && c->payload == payload && ticksBetween(c->at, now) <= CopyWindowMs)
            return c->at;
    }
    return std::nullopt;
}

// Holding a reply costs a command up to CopyWindowMs, so it is done only for hosts that may send copies: one
// that has sent one, or one whose first reply is too recent for its copies to have shown. A host that
// answered once and sent no copy within that window is taken at its word from then on.
bool ucVaro::maySendCopies(const QString &sender) const
{
    const auto habit = m_copyHabits.constFind(sender);
    return habit == m_copyHabits.cend() || habit->sendsCopies ||
           ticksBetween(habit->firstReplyAt, m_clock->ticks()) <= CopyWindowMs;
}

void ucVaro::noteCopyFrom(const QString &sender)
{
    CopyHabit &habit = m_copyHabits[sender];
    if (!habit.sendsCopies)
        qCInfo(lcVaro) << sender << "sends copies of its replies: a reply equal to the one before is held a moment";
    habit.sendsCopies = true;
}

// A host that owes a reply to a command that timed out may send it while the component talks to another.
void ucVaro::noteDatagramFromElsewhere(const QByteArray &payload, const QString &sender)
{
    const auto owed = m_owed.find(sender);
    if (owed != m_owed.end() && owed->count > 0) {
        --owed->count;
        qCInfo(lcVaro) << "discarded a late reply from" << sender << "while talking to" << m_remoteHost;
        return;
    }
    qCDebug(lcVaro) << "dropped a datagram from" << sender << "while talking to" << m_remoteHost;
    countSurplus(sender, payload);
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
