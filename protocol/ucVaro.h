#pragma once
// The protocol component: the one way the program talks to device servers. Each command member sends one
// text datagram to UDP port 65535 and, for most commands, waits for the reply while events keep flowing.
// Results are values: read ErrCode (and ErrorMessage), then GetData for the reply text.
//
// Which datagram is the reply: the protocol carries no request number, so the component guards itself. A
// directed command takes only datagrams from the addressed host's port 65535, the first one is its reply and
// copies are dropped; after a directed command timed out, a different command to that host first lets the
// late reply land (and discards it) or waits one more time-out. A broadcast takes datagrams from any device
// (from port 65535); each one becomes one echo record.

#include "DatagramSocket.h"
#include "TickClock.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ucVaro;

// How a window gets the component instance it owns: the program makes real ones, tests make them on a
// fake socket.
using VaroFactory = std::function<std::unique_ptr<ucVaro>()>;

class ucVaro : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 RemotePort = 65535;
    static constexpr qint32 DefaultTimeout = 2000;
    static constexpr qint32 EchoPreWait = 2000;
    static constexpr int SendAttempts = 11;
    static inline const QString BroadcastHost = QStringLiteral("255.255.255.255");

    // ErrCode values.
    enum Error : qint32 {
        ErrSuccess = 0,
        ErrTimeout = -1,
        ErrInvalidCommand = -2,
        ErrExecutionFailed = -3,
        ErrAccessDenied = -4,
        ErrUnknownReply = -5,
        ErrNetworkNotInstalled = -6, // the datagram could not be sent (socket refused it, host not found)
        ErrRejected = -7,
        // The command's text holds a character the device cannot take: one outside Latin-1 (its texts are
        // 8-bit), or a TAB, CR or LF (they break its replies). Nothing was sent; ErrorDetail names it.
        ErrTextNotSendable = -8,
        // The reply could not be told from a copy or a late reply to another command: the host has sent
        // more than it was asked for. Nothing of it is the device's word.
        ErrReplyInDoubt = -9,
    };

    // ErrCode for the first character of a reply.
    static qint32 errCodeForStatusLetter(QChar letter);
    // What GetData hands over for a whole reply: short replies lose their status letter.
    static QString replyTextForGetData(const QString &reply);
    // One datagram of an echo as one record of an echo list: its text with every CR and LF made a blank (so
    // that it cannot make records of its own), "/", the sender's dotted address and CR LF.
    static QString echoRecord(const QByteArray &payload, const QString &sender);
    // Number of 10 ms polls after the first that a timeout allows (halves to the even neighbour).
    static qint32 pollsForTimeout(qint32 timeoutMs);
    // Why a command text cannot go to a device (naming the first character it cannot take), or empty.
    static QString whyNotSendable(const QString &text);

    // The real UDP socket and system clock.
    explicit ucVaro(QObject *parent = nullptr);
    // Any socket and clock (tests pass fakes); the component takes ownership.
    ucVaro(std::unique_ptr<DatagramSocket> socket, std::unique_ptr<TickClock> clock, QObject *parent = nullptr);
    ~ucVaro() override;

    // --- Properties -------------------------------------------------------------------------------
    qint32 Protocol() const { return m_protocol; }
    void setProtocol(qint32 i_Protocol);
    qint32 Timeout() const { return m_timeout; }
    void setTimeout(qint32 i_lTimeout);
    qint32 ErrCode() const { return m_errCode; }
    void setErrCode(qint32 i_lErrCode) { m_errCode = i_lErrCode; }
    QString ErrorMessage() const;
    // A sentence on the last command's failure that the code's text cannot say (which character could not
    // be sent); empty when there is nothing to add.
    QString ErrorDetail() const { return m_errorDetail; }
    // Datagrams the system had to drop during the last command because the receive buffer was full: replies
    // that were lost, not silently.
    qint32 LostReplies() const { return m_lostReplies; }
    QString LocalIP() const;
    // The computer's IPv4 network adapters (up, not the loopback); a broadcast goes out through each of them
    // that can broadcast.
    QList<NetworkAdapter> Adapters() const;
    // Limits this instance's broadcasts to the adapters of these system indexes (empty: every adapter), for a
    // question that concerns one subnet only.
    void setBroadcastAdapters(const QList<int> &adapterIndexes) { m_broadcastAdapters = adapterIndexes; }

    // Hands over the whole reply buffer and empties it.
    void GetData(QString &o_sData);
    QString GetData();

    // True while a command is sending or waiting: windows use it to avoid starting a second one.
    bool isBusy() const { return m_busy; }

    // --- Telling replies from copies -------------------------------------------------------------------
    // Datagrams a host has sent beyond what it was asked for (copies, or replies too late to be told from the
    // next command's), counted for the component's life. While the count stays, every reply taken from the
    // host is the one it sent to its command; once it grows, the replies taken since are in doubt.
    quint64 SurplusFrom(const QString &i_sIP) const;
    // Lets events through until the host has been quiet for longer than any lag it has shown, and long
    // enough for a reply still on its way, so that whatever it still sends has arrived and been counted.
    void Settle(const QString &i_sIP);
    // After a directed command that got its reply: settles the host, then tells whether the reply is
    // certain: the command went out while the host owed no other reply and had been quiet for its lags, and
    // nothing but copies of the reply came after it.
    bool ConfirmReply();
    // False when the last directed command went out while the host still owed the reply to a different
    // command (given up after waiting) or had not fallen quiet: the reply it took may be that older one.
    bool SentInStep() const;

    // --- Device commands --------------------------------------------------------------------------
    void C_Echo(const QString &i_sRemoteHost = BroadcastHost);
    void C_AssignIP_Address(const QString &i_sMAC_Address, const QString &i_sNewIP, const QString &i_sPassword);
    void C_FirmwareVersion(const QString &i_sIP);
    void C_Initialize(const QString &i_sIP);
    void C_Reboot(const QString &i_sIP);
    void C_Login(const QString &i_sIP, const QString &i_sPassword);
    void C_Logout(const QString &i_sIP);
    void C_Status(const QString &i_sIP);
    void C_Buzz(const QString &i_sIP);
    void C_ResetOverflowFlags(const QString &i_sIP);
    void C_SelectInBroadcastMode(const QString &i_sMAC_Address);
    void C_JumpToBootpad(const QString &i_sIP);

    // --- Stored settings: "G" + code reads, "S" + code + value writes ---------------------------------
    void G_OwerName(const QString &i_sIP);
    void S_OwerName(const QString &i_sIP, const QString &i_sOwnerName);
    void G_DeviceName(const QString &i_sIP);
    void S_DeviceName(const QString &i_sIP, const QString &i_sDeviceName);
    void G_MAC_Address(const QString &i_sIP);
    void S_MAC_Address(const QString &i_sIP, const QString &i_sMAC_Address);
    void G_DHCP(const QString &i_sIP);
    void S_DHCP(const QString &i_sIP, qint16 i_iEnabled);
    void G_IP_Address(const QString &i_sIP);
    void S_IP_Address(const QString &i_sIP, const QString &i_iOwnIP);
    void G_Port(const QString &i_sIP);
    void S_Port(const QString &i_sIP, const QString &i_sPort);
    void G_TransportProtocol(const QString &i_sIP);
    void S_TransportProtocol(const QString &i_sIP, qint16 i_iTransportProtocol);
    void G_BroadcastUDP(const QString &i_sIP);
    void S_BroadcastUDP(const QString &i_sIP, qint16 i_iBroadcastUDP);
    void G_InbandCommands(const QString &i_sIP);
    void S_InbandCommands(const QString &i_sIP, qint16 i_iInbandCommands);
    void G_DataLogin(const QString &i_sIP);
    void S_DataLogin(const QString &i_sIP, qint16 i_iDataLogin);
    void G_ConnectionTimeout(const QString &i_sIP);
    void S_ConnectionTimeout(const QString &i_sIP, qint16 i_iTimeout);
    void G_RoutingMode(const QString &i_sIP);
    void S_RoutingMode(const QString &i_sIP, qint16 i_iRoutingMode);
    void G_ConnectionMode(const QString &i_sIP);
    void S_ConnectionMode(const QString &i_sIP, qint16 i_iConnectionMode);
    void G_RelaymateLogin(const QString &i_sIP);
    void S_RelaymateLogin(const QString &i_sIP, qint16 i_iRelaymateLogin);
    void G_DestinationIP(const QString &i_sIP);
    void S_DestinationIP(const QString &i_sIP, const QString &i_sDesIP);
    void G_DestinationPort(const QString &i_sIP);
    void S_DestinationPort(const QString &i_sIP, const QString &i_sDesPort);
    void G_GetewayIP(const QString &i_sIP);
    void S_GetewayIP(const QString &i_sIP, const QString &i_sGatewayIP);
    void G_Netmask(const QString &i_sIP);
    void S_Netmask(const QString &i_sIP, const QString &i_sNetmask);
    void G_NotificationDestination(const QString &i_sIP);
    void S_NotificationDestination(const QString &i_sIP, const QString &i_sNotificationDestination);
    void G_Pasword(const QString &i_sIP);
    void S_Password(const QString &i_sIP, const QString &i_sPassword);
    void G_SerialInterface(const QString &i_sIP);
    void S_SerialInterface(const QString &i_sIP, qint16 i_iSerialInterface);
    void G_FlowControl(const QString &i_sIP);
    void S_FlowControl(const QString &i_sIP, qint16 i_iFlowControl);
    void G_DTR_Mode(const QString &i_sIP);
    void S_DTR_Mode(const QString &i_sIP, qint16 i_iDTR_Mode);
    void G_Baudrate(const QString &i_sIP);
    void S_Baudrate(const QString &i_sIP, qint16 i_iBaudrate);
    void G_Parity(const QString &i_sIP);
    void S_Parity(const QString &i_sIP, qint16 i_iParity);
    void G_Bits(const QString &i_sIP);
    void S_Bits(const QString &i_sIP, qint16 i_iBits);
    void G_SoftEntry(const QString &i_sIP);
    void S_SoftEntry(const QString &i_sIP, qint16 i_iSoftEntry);
    void G_OnTheFly(const QString &i_sIP);
    void S_OnTheFly(const QString &i_sIP, qint16 i_iEnable);
    void G_OnTheFlyPassword(const QString &i_sIP);
    void S_OnTheFlyPassword(const QString &i_sIP, qint16 i_iOnTheFlyPassword);
    void G_NotificationBitmask(const QString &i_sIP);
    void S_NotificationBitmask(const QString &i_sIP, qint16 i_iNotificationBitmask);
    void G_MaximumPacketLength(const QString &i_sIP);
    void S_MaximumPacketLength(const QString &i_sIP, qint16 i_iMaximumPacketLength);
    void G_MaximumIntercharacterDelay(const QString &i_sIP);
    void S_MaximumIntercharacterDelay(const QString &i_sIP, qint16 i_iMaximumIntercharacterDelay);
    void G_StartOnAnyCharacter(const QString &i_sIP);
    void S_StartOnAnyCharacter(const QString &i_sIP, qint16 i_iStartOnAnyCharacter);
    void G_UseStartCharacter(const QString &i_sIP);
    void S_UseStartCharacter(const QString &i_sIP, qint16 i_iUseStartCharacter);
    void G_StartCharacterCode(const QString &i_sIP);
    void S_StartCharacterCode(const QString &i_sIP, qint16 i_iStartCharacterCode);
    void G_UseStopCharacter(const QString &i_sIP);
    void S_UseStopCharacter(const QString &i_sIP, qint16 i_iUseStopCharacter);
    void G_StopCharacterCode(const QString &i_sIP);
    void S_StopCharacterCode(const QString &i_sIP, qint16 i_iStopCharacterCode);
    void G_NumberOfPostCharacters(const QString &i_sIP);
    void S_NumberOfPostCharacters(const QString &i_sIP, qint16 i_iNumberOfPostCharacters);

    // --- On-the-fly commands: "P" + name + value, acted on at once by a running device --------------
    void P_Baudrate(const QString &i_sIP, qint16 i_iBaudrate);
    void P_Parity(const QString &i_sIP, qint16 i_iParity);
    void P_Bits(const QString &i_sIP, qint16 i_iBits);
    void P_FlowControl(const QString &i_sIP, qint16 i_iFlowControl);
    void P_NotificationBitmask(const QString &i_sIP, qint16 i_iNotificationBitmask);
    void P_TransportProtocol(const QString &i_sIP, qint16 i_iTransportProtocol);
    void P_RoutingMode(const QString &i_sIP, qint16 i_iRoutingMode);
    void P_DestinationIP(const QString &i_sIP, const QString &i_sDesIP);
    void P_DestinationPort(const QString &i_sIP, const QString &i_sDesPort);
    void P_EstablishConnection(const QString &i_sIP, const QString &i_sDesIP);
    void P_CloseConnection(const QString &i_sIP);
    void P_AbortConnection(const QString &i_sIP);
    void P_IO_G_Status(const QString &i_sIP, qint16 i_iIO_Number);
    void P_IO_S_Status(const QString &i_sIP, qint16 i_iIO_Number, qint16 i_iStatus);

    // --- Any command given by its parts ---------------------------------------------------------------
    void Z_ExecuteCommand(const QString &i_sIP, const QString &i_sCode, const QString &i_sName, const QString &i_sValue,
                          bool i_blnNeedAck = true, qint32 i_lDelay = 0);

signals:
    // A message box the component wants shown: text, and a title ("" for the application's own).
    // Windows connect it to their toolkit; without a listener the message only goes to the log.
    void messageBox(const QString &text, const QString &title);

private:
    void setRemoteHost(const QString &host);
    void getSetting(const QString &i_sIP, const QString &code);
    void setSetting(const QString &i_sIP, const QString &code, const QString &value);
    void onTheFly(const QString &i_sIP, const QString &name, const QString &value);
    void deviceCommand(const QString &host, const QString &code, const QString &value = {});

    // Replies a host still owes: to which command, and how many sends of it went unanswered.
    struct OwedReplies {
        QByteArray command;
        int count = 0;
        qint32 firstSendAt = 0; // the first try still owed an answer
    };
    // A datagram from a host taken as a reply (or discarded as a late one), and when.
    struct Consumed {
        QString sender;
        QByteArray payload;
        qint32 at = 0;
    };
    // What a host has shown of sending its replies more than once.
    struct CopyHabit {
        qint32 firstReplyAt = 0; // when its first reply was taken
        bool sendsCopies = false;
    };
    // What the component knows of one host's datagrams against the commands it was sent.
    struct HostLedger {
        quint64 surplus = 0;
        qint32 quietMs = 0;        // how long it must have been quiet before a command: its longest lag seen
        qint32 quietHonoured = 0;  // how long it had been quiet before the last command went out
        qint32 slowestReplyMs = 0; // the longest it took to answer
        // The longest from the first unanswered try of a command to the reply that answered it: a host slower
        // than the time-out answers every try that late, so its replies to given-up tries may take this long.
        qint32 lateReplyLagMs = 0;
        bool heard = false;
        qint32 lastHeardAt = 0;
        qint32 lastSendAt = 0;
        std::optional<qint32> unansweredSendAt; // the last send that timed out: its reply may still come
        bool sentInStep = true;                 // the last command went out with nothing else owed, after quiet
        // The reboot command went out and nothing has come from the host since: it is restarting, and drops
        // whatever it is sent until it is back, so a command that times out now owes no late reply.
        bool restarting = false;
        QByteArray lastReply;
        bool onlyCopiesSinceReply = true; // nothing but copies of lastReply came after it
        QList<Consumed> heardRecently;    // its last datagrams, for the lag of a surplus one
    };
    // A datagram that may be a copy of a reply just consumed, waiting to see whether the real reply follows.
    struct HeldReply {
        QByteArray payload;
        QString sender;
        qint32 until = 0;
    };

    void SendCommand(const QString &code, const QString &name, const QString &value, bool waitForReply, qint32 preWait);
    void refuseText(const QString &why);
    void resolveRemoteHost();
    QHostAddress lookUpHost(const QString &name);
    bool isDirected() const;
    bool letCopiesLand();
    bool letLateRepliesLand(const QByteArray &payload);
    bool waitUntilQuiet(const QString &host, qint32 quietMs);
    qint32 settleMs(const HostLedger &ledger) const;
    void noteUnanswered();
    void recordHeard(const QString &host, const QByteArray &payload);
    void countSurplus(const QString &host, const QByteArray &payload);
    void expectReply(const QByteArray &payload);
    void forgetExpectedReply();
    SendResult sendOnce(const QByteArray &payload);
    SendResult sendBroadcast(const QByteArray &payload);
    QList<NetworkAdapter> broadcastAdapters() const;
    void reportSendFailure(const SendResult &failure);
    void WaitReply();
    bool waitUpToTimeout(const std::function<bool()> &done);
    bool Pause(qint32 milliseconds, const std::function<bool()> &done = {});
    void processPendingEvents();
    void onDatagramReceived(const QByteArray &payload, const QHostAddress &sender, quint16 senderPort);
    void takeBroadcastReply(const QByteArray &payload, const QString &sender);
    void takeDirectedReply(const QByteArray &payload, const QString &sender);
    void takeReply(const QByteArray &payload, const QString &sender, bool arrivedNow = true);
    void takeHeldReplyWhenDue(bool timedOut);
    void rememberConsumed(const QString &sender, const QByteArray &payload);
    std::optional<qint32> recentlyConsumed(const QString &sender, const QByteArray &payload) const;
    bool maySendCopies(const QString &sender) const;
    void noteCopyFrom(const QString &sender);
    void noteDatagramFromElsewhere(const QByteArray &payload, const QString &sender);
    QString storedText(const QByteArray &payload, const QString &sender) const;
    void showMessage(const QString &text, const QString &title);

    std::unique_ptr<DatagramSocket> m_socket;
    std::unique_ptr<TickClock> m_clock;

    qint32 m_protocol = 1;
    qint32 m_timeout = DefaultTimeout;
    qint32 m_errCode = ErrSuccess;
    QString m_errorDetail;
    qint32 m_lostReplies = 0;
    quint64 m_droppedBefore = 0; // the socket's drop count when the command was sent
    bool m_echoMode = false;
    QString m_replyBuffer;
    bool m_replyTaken = true; // a directed command has its reply (or expects none): what comes now is no reply
    bool m_busy = false;
    bool m_toldAdapterCannotBeChosen = false; // the log says it once per instance
    QList<int> m_broadcastAdapters;           // empty: every adapter

    QString m_remoteHost = BroadcastHost;
    QHostAddress m_remoteAddress;       // what m_remoteHost stands for in this command; null when not found
    bool m_lookUpTimedOut = false;      // the name service did not answer within the time-out
    bool m_acceptAnySender = true;      // the remote host is a broadcast address
    QHash<QString, OwedReplies> m_owed; // by dotted host address
    QList<Consumed> m_recent;           // of the last moments, to recognise copies
    std::optional<HeldReply> m_heldReply;
    QHash<QString, CopyHabit> m_copyHabits; // by dotted host address
    QHash<QString, HostLedger> m_ledgers;   // by dotted host address
};
