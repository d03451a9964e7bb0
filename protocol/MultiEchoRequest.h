#pragma once
// Asks many devices at once who they are: sends the directed echo "X" to every host of a list from one
// socket, takes each host's first datagram from its port 65535 as its reply, and gives up on a host when
// its own deadline passes. Results come in list order, in the form a one-by-one C_Echo would leave them
// (ErrCode and GetData text), so callers can apply them exactly as they would the sequence's.

#include "DatagramSocket.h"
#include "TickClock.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class MultiEchoRequest : public QObject {
    Q_OBJECT
public:
    // What one host's echo gave, as ErrCode and GetData would report it after C_Echo(host).
    struct Result {
        QString host;
        qint32 ErrCode = 0;
        QString data;
        // The reply as one record of an echo list (ucVaro::echoRecord), for readers of echo lists; empty
        // when no reply came.
        QString record;
        // With a listening time after the reply: the records of the host's further datagrams in that time, as
        // when several devices answer at one address (each with its own MAC) or one sends copies.
        QStringList furtherRecords;
        bool answered() const { return ErrCode != -1 && ErrCode != -6; }
    };

    // The real UDP socket and system clock.
    explicit MultiEchoRequest(QObject *parent = nullptr);
    // Any socket and clock (tests pass fakes); the request takes ownership.
    MultiEchoRequest(std::unique_ptr<DatagramSocket> socket, std::unique_ptr<TickClock> clock,
                     QObject *parent = nullptr);
    ~MultiEchoRequest() override;

    // How long each host has to answer, counted from its send; values of 0 or less are ignored.
    qint32 Timeout() const { return m_timeout; }
    void setTimeout(qint32 i_lTimeout);
    // How long a host is still heard after its reply: at least `minimumMs`, and twice as long as the reply
    // took, so that a second device at the same address, as far away as the first, is heard too (capped at the
    // time-out). 0, the default, ends each host's wait at its reply.
    void setListenAfterReply(qint32 minimumMs) { m_listenAfterReply = qMax(0, minimumMs); }

    // Sends the echoes and returns at once; progress() and finished() follow as replies and deadlines
    // come. A host listed twice is asked once and both places get its reply. A host that does not
    // resolve, or a broadcast or unspecified address (it would reach no single device), is not sent to:
    // its result is ErrCode -6 at once.
    void start(const QStringList &hosts);

    // Lets events through (sleeping while nothing happens) until every host has its result.
    void waitForFinished();

    bool isFinished() const { return m_pending == 0; }
    int answeredCount() const { return m_answered; }
    int hostCount() const { return int(m_results.size()); }
    // One result per host given to start(), in that order.
    QList<Result> results() const { return m_results; }

signals:
    // After each host that answered or ran out of time.
    void progress(int answered, int done, int total);
    void finished();

private:
    struct Target {
        QHostAddress address;
        QList<int> places;   // indexes into m_results
        qint32 deadline = 0; // clock ticks
        qint32 sentAt = 0;
        bool done = false;
        bool listening = false; // answered, still heard until the deadline
    };

    void sendTo(Target &target);
    void onDatagramReceived(const QByteArray &payload, const QHostAddress &sender, quint16 senderPort);
    void checkDeadlines();
    void complete(Target &target, qint32 errCode, const QString &data, const QString &record = {});
    void finish(Target &target);
    void listenOn(Target &target);
    bool isDeviceAddress(const QHostAddress &address) const;

    std::unique_ptr<DatagramSocket> m_socket;
    std::unique_ptr<TickClock> m_clock;
    QTimer m_deadlineTimer; // lets deadlines pass without anyone waiting
    qint32 m_timeout = 2000;
    qint32 m_listenAfterReply = 0;
    QList<Target> m_targets;
    QList<Result> m_results;
    int m_pending = 0;
    int m_answered = 0;
    int m_done = 0;
};
