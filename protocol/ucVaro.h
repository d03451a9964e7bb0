#pragma once
// The protocol component: the one way the program talks to device servers. Each command member sends one
// text datagram to UDP port 65535 and, for most commands, waits for the reply while events keep flowing.
// Results are values: read ErrCode (and ErrorMessage), then GetData for the reply text.
//
// Which datagram is the reply: the protocol carries no request number, and devices answer the port a command
// came from. So every command goes out from a local port of its own: a late reply or a copy meant for an
// earlier command reaches that command's port and can never be taken for the reply of the next. A directed
// command takes the first datagram from the addressed host's port 65535 at its port (or, when it repeats a
// command that timed out, at the port of an earlier try); copies of it are dropped; a different datagram
// after it contradicts it and puts it in doubt. A broadcast takes datagrams from any device (from port
// 65535); each one becomes one echo record.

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
    // The ports of this many recent commands stay open (the tries of the current one besides).
    static constexpr qsizetype KeptPorts = 16;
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

    // --- Telling replies from contradictions ----------------------------------------------------------
    // Datagrams a host has sent that no command can account for, counted for the component's life: one that
    // differs from the reply already taken at a command's port, one sent to a port no command to it left
    // from, or a second answer to the tries of one command that differs from the first. Copies of a reply
    // and late replies to commands that timed out are accounted for and not counted. While the count stays,
    // every reply taken from the host is the one it sent to its command.
    quint64 SurplusFrom(const QString &i_sIP) const;
    // Lets events through until the host has been quiet for longer than any lag it has shown, and long
    // enough for a reply still on its way, so that whatever it still sends has arrived and been counted.
    void Settle(const QString &i_sIP);
    // After a directed command that got its reply: settles the host, then tells whether the reply is
    // certain: nothing but copies of it reached the command's ports.
    bool ConfirmReply();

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

    // One command as it went out, from a local port of its own.
    struct Exchange {
        QString host;           // the dotted address it went to; empty for a broadcast
        bool broadcast = false; // any device may answer
        QByteArray command;
        quint64 tries = 0; // the tries of one command, sent again after time-outs, share this number
        bool waitsForReply = false;
        qint32 sentAt = 0;
        std::optional<QByteArray> firstFromHost; // the first datagram the host sent to this port
    };
    // What the component knows of one host's datagrams.
    struct HostLedger {
        quint64 surplus = 0;
        qint32 slowestReplyMs = 0; // the longest it took to answer
        qint32 surplusLagMs = 0;   // the longest a datagram of its surplus came after what it follows
        bool heard = false;
        qint32 lastHeardAt = 0;
    };
    // The reply the current command took, and whether anything has contradicted it since.
    struct TakenReply {
        QByteArray payload;
        qint32 at = 0;
        bool contradicted = false;
    };

    void SendCommand(const QString &code, const QString &name, const QString &value, bool waitForReply, qint32 preWait);
    void refuseText(const QString &why);
    void resolveRemoteHost();
    QHostAddress lookUpHost(const QString &name);
    bool isDirected() const;
    bool openExchange(const QByteArray &payload, bool waitsForReply, SendResult &failure);
    void closeOldPorts();
    bool closeRetiredPorts(quint64 keptTries);
    const Exchange *currentExchange() const;
    bool waitUntilQuiet(const QString &host, qint32 quietMs);
    qint32 settleMs(const HostLedger &ledger) const;
    void recordHeard(const QString &host);
    void countSurplus(const QString &host, qint32 lagMs);
    SendResult sendOnce(const QByteArray &payload);
    SendResult sendBroadcast(const QByteArray &payload);
    QList<NetworkAdapter> broadcastAdapters() const;
    void reportSendFailure(const SendResult &failure);
    void WaitReply();
    bool waitUpToTimeout(const std::function<bool()> &done);
    bool Pause(qint32 milliseconds, const std::function<bool()> &done = {});
    void processPendingEvents();
    void onDatagramReceived(const QByteArray &payload, const QHostAddress &sender, quint16 senderPort,
                            quint16 localPort);
    void takeBroadcastReply(const QByteArray &payload, const QString &sender, quint16 localPort);
    void takeDirectedDatagram(const QByteArray &payload, const QString &sender, Exchange &exchange);
    void takeReply(const QByteArray &payload, const QString &sender, const Exchange &at);
    void checkAgainstReply(const QByteArray &payload, const QString &sender);
    void noteLateDatagram(const QByteArray &payload, const QString &sender, const Exchange &exchange, bool firstHere);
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
    bool m_busy = false;
    bool m_toldAdapterCannotBeChosen = false; // the log says it once per instance
    QList<int> m_broadcastAdapters;           // empty: every adapter

    QString m_remoteHost = BroadcastHost;
    QHostAddress m_remoteAddress;         // what m_remoteHost stands for in this command; null when not found
    bool m_lookUpTimedOut = false;        // the name service did not answer within the time-out
    bool m_acceptAnySender = true;        // the remote host is a broadcast address
    QHash<quint16, Exchange> m_exchanges; // by local port, for every port still open
    QList<quint16> m_portsInOrder;        // the open ports, oldest first; the last is the current command's
    quint16 m_currentPort = 0;            // 0 before the first command, or when its port could not be opened
    quint64 m_lastTries = 0;
    bool m_replyTaken = true; // the current command has its reply (or expects none)
    std::optional<TakenReply> m_taken;
    QHash<QString, HostLedger> m_ledgers; // by dotted host address
};
