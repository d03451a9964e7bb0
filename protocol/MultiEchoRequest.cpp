#include "MultiEchoRequest.h"

#include "UdpDatagramSocket.h"
#include "ucVaro.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcMultiEcho, "varo.multiecho")

namespace {

constexpr qint32 PollIntervalMs = 10;

// Ticks from `from` to `to` on a 32-bit counter that may wrap in between.
qint32 ticksBetween(qint32 from, qint32 to)
{
    return qint32(quint32(to) - quint32(from));
}

} // namespace

MultiEchoRequest::MultiEchoRequest(QObject *parent)
    : MultiEchoRequest(std::make_unique<UdpDatagramSocket>(), std::make_unique<SystemTickClock>(), parent)
{
}

MultiEchoRequest::MultiEchoRequest(std::unique_ptr<DatagramSocket> socket, std::unique_ptr<TickClock> clock,
                                   QObject *parent)
    : QObject(parent), m_socket(std::move(socket)), m_clock(std::move(clock))
{
    connect(m_socket.get(), &DatagramSocket::datagramReceived, this, &MultiEchoRequest::onDatagramReceived);
    m_deadlineTimer.setInterval(PollIntervalMs);
    connect(&m_deadlineTimer, &QTimer::timeout, this, &MultiEchoRequest::checkDeadlines);
}

MultiEchoRequest::~MultiEchoRequest() = default;

void MultiEchoRequest::setTimeout(qint32 i_lTimeout)
{
    if (i_lTimeout > 0)
        m_timeout = i_lTimeout;
}

bool MultiEchoRequest::isDeviceAddress(const QHostAddress &address) const
{
    return !m_socket->isBroadcastAddress(address) && !sameIPv4Host(address, QHostAddress::AnyIPv4);
}

void MultiEchoRequest::start(const QStringList &hosts)
{
    m_targets.clear();
    m_results.clear();
    m_answered = 0;
    m_done = 0;
    m_pending = int(hosts.size());

    QList<int> unusable;
    for (int i = 0; i < hosts.size(); ++i) {
        m_results.append({hosts[i], ucVaro::ErrTimeout, {}, {}, {}});
        // Book entries are dotted addresses; a host name would need a look-up per entry, so it is not asked.
        const std::optional<QHostAddress> address = ipv4Literal(hosts[i]);
        if (!address || !isDeviceAddress(*address)) {
            unusable.append(i);
            continue;
        }
        auto same = std::find_if(m_targets.begin(), m_targets.end(),
                                 [&](const Target &t) { return sameIPv4Host(t.address, *address); });
        if (same == m_targets.end())
            m_targets.append({*address, {i}});
        else
            same->places.append(i);
    }
    for (int i : unusable) {
        m_results[i].ErrCode = ucVaro::ErrNetworkNotInstalled;
        --m_pending;
        ++m_done;
    }
    for (Target &target : m_targets)
        sendTo(target);
    if (m_pending == 0)
        emit finished();
    else
        m_deadlineTimer.start();
}

void MultiEchoRequest::sendTo(Target &target)
{
    // As the component does: the waits of a command end after a whole number of polls past the timeout.
    target.sentAt = m_clock->ticks();
    target.deadline = target.sentAt + (ucVaro::pollsForTimeout(m_timeout) + 1) * PollIntervalMs;
    SendResult result;
    for (int attempt = 0; attempt < ucVaro::SendAttempts; ++attempt) {
        result = m_socket->send(target.address, ucVaro::RemotePort, QByteArrayLiteral("X"));
        if (result.ok)
            return;
    }
    qCWarning(lcMultiEcho) << "echo to" << target.address.toString() << "failed:" << result.errorNumber
                           << result.description;
    complete(target, ucVaro::ErrNetworkNotInstalled, {});
}

void MultiEchoRequest::onDatagramReceived(const QByteArray &payload, const QHostAddress &sender, quint16 senderPort)
{
    if (senderPort != ucVaro::RemotePort)
        return;
    for (Target &target : m_targets) {
        if ((target.done && !target.listening) || !sameIPv4Host(target.address, sender))
            continue;
        const QString sent = dottedIPv4(sender);
        if (target.listening) {
            for (int place : target.places)
                m_results[place].furtherRecords.append(ucVaro::echoRecord(payload, sent));
            return;
        }
        // GetData's text as after C_Echo(host) (the datagram, "/", the sender, CR LF), and the record a
        // reader of echo lists takes, in which the datagram's own line ends cannot start records.
        const QString text = QString::fromLatin1(payload) + u'/' + sent + QStringLiteral("\r\n");
        complete(target, ucVaro::errCodeForStatusLetter(text.at(0)), ucVaro::replyTextForGetData(text),
                 ucVaro::echoRecord(payload, sent));
        return;
    }
    // Not asked, already answered (a copy), or too late: none of them is a reply.
}

void MultiEchoRequest::checkDeadlines()
{
    const qint32 now = m_clock->ticks();
    for (Target &target : m_targets) {
        if (ticksBetween(target.deadline, now) < 0)
            continue;
        if (target.listening)
            finish(target);
        else if (!target.done)
            complete(target, ucVaro::ErrTimeout, {});
    }
}

void MultiEchoRequest::complete(Target &target, qint32 errCode, const QString &data, const QString &record)
{
    target.done = true;
    for (int place : target.places) {
        m_results[place].ErrCode = errCode;
        m_results[place].data = data;
        m_results[place].record = record;
    }
    if (m_listenAfterReply > 0 && !record.isEmpty())
        listenOn(target);
    else
        finish(target);
}

void MultiEchoRequest::listenOn(Target &target)
{
    const qint32 now = m_clock->ticks();
    const qint32 replyTook = ticksBetween(target.sentAt, now);
    const qint32 listen = qMin(m_timeout, qMax(m_listenAfterReply, 2 * replyTook));
    target.listening = true;
    target.deadline = now + listen;
}

void MultiEchoRequest::finish(Target &target)
{
    target.listening = false;
    for (int place : target.places) {
        --m_pending;
        ++m_done;
        if (m_results[place].answered())
            ++m_answered;
    }
    emit progress(m_answered, m_done, hostCount());
    if (m_pending == 0) {
        m_deadlineTimer.stop();
        emit finished();
    }
}

void MultiEchoRequest::waitForFinished()
{
    while (!isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        checkDeadlines();
        if (isFinished())
            break;
        qint32 untilNext = PollIntervalMs;
        const qint32 now = m_clock->ticks();
        for (const Target &target : m_targets) {
            if (!target.done || target.listening)
                untilNext = qMin(untilNext, qMax(0, ticksBetween(now, target.deadline)));
        }
        m_clock->idle(qMax(untilNext, 1));
    }
}
