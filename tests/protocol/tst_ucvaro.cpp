#include "EchoStatusReplies.h"
#include "FakeDatagramSocket.h"
#include "FakeTickClock.h"
#include "ucVaro.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <limits>

using Call = std::function<void(ucVaro &)>;
Q_DECLARE_METATYPE(Call)

namespace {

const QString Device = QStringLiteral("192.168.1.20");
const QString OtherDevice = QStringLiteral("192.168.1.99");
const QString Broadcast = QStringLiteral("255.255.255.255");
constexpr qint32 Untouched = 42; // an ErrCode no command produces

// A component on a fake socket and a virtual clock, with the fakes still reachable.
struct Rig {
    FakeDatagramSocket *socket;
    FakeTickClock *clock;
    ucVaro varo;

    explicit Rig(qint64 clockStart = 1000) : Rig(new FakeDatagramSocket, new FakeTickClock(clockStart)) {}

    // Every datagram sent is answered with `reply` from `sender`.
    void answerWith(const QByteArray &reply, const QString &sender = Device)
    {
        socket->onSend = [this, reply, sender](const SentDatagram &) { socket->queueReply(reply, sender); };
    }

private:
    Rig(FakeDatagramSocket *s, FakeTickClock *c)
        : socket(s), clock(c), varo(std::unique_ptr<DatagramSocket>(s), std::unique_ptr<TickClock>(c))
    {
    }
};

} // namespace

class TestUcVaro : public QObject {
    Q_OBJECT
private slots:
    void membersSendTheirDatagrams_data();
    void membersSendTheirDatagrams();
    void repliesSetErrCodeAndData_data();
    void repliesSetErrCodeAndData();
    void errorMessagesFollowErrCode_data();
    void errorMessagesFollowErrCode();
    void echoRecordsCollectEverySender();
    void echoErrorLetterInRecord();
    void copiesOfAReplyAreDropped_data();
    void copiesOfAReplyAreDropped();
    void equalRepliesInARowAreTakenAtOnce();
    void eachCommandLeavesFromAPortOfItsOwn();
    void lateReplyIsNotTakenForAnotherCommand_data();
    void lateReplyIsNotTakenForAnotherCommand();
    void whatReachesAnEarlierCommandsPortIsNoReply_data();
    void whatReachesAnEarlierCommandsPortIsNoReply();
    void aSecondDifferentAnswerPutsTheReplyInDoubt_data();
    void aSecondDifferentAnswerPutsTheReplyInDoubt();
    void replyRulesHoldAcrossTheCountersWholeRange_data();
    void replyRulesHoldAcrossTheCountersWholeRange();
    void getDataEmptiesTheBuffer();
    void lateReplyWaitsForNextGetData();
    void timeoutSetterIgnoresNonPositive();
    void pollCountFollowsTimeout_data();
    void pollCountFollowsTimeout();
    void replyAfterSomePollsEndsTheWait();
    void echoPreWaitOnlyForExactBroadcastText_data();
    void echoPreWaitOnlyForExactBroadcastText();
    void refusedSendsAreRetriedThenReported_data();
    void refusedSendsAreRetriedThenReported();
    void sendSucceedingOnLastAttemptGoesThrough();
    void streamProtocolReportsSendsAsFailed();
    void unresolvableHostIsReportedNotSent();
    void tickCounterWrapRestartsTheMeasurement();
    void senderCheck_data();
    void senderCheck();
    void spoofedReplyFromAnotherPortIsIgnored();
    void hostNameIsResolvedForTheSenderCheck();
    void addressTextIsReadStrictly_data();
    void addressTextIsReadStrictly();
    void hostNameLookUpIsBoundedByTheTimeout();
    void echoRecordIsOneDatagram();
    void textTheDeviceCannotTakeIsNotSent_data();
    void textTheDeviceCannotTakeIsNotSent();
    void latin1TextIsSentAsItsBytes();
    void droppedDatagramsAreReportedAsLostReplies();
    void thousandEchoRepliesAreKeptWhole();
    void busyWhileWaiting();
    void broadcastLeavesThroughEveryAdapter_data();
    void broadcastLeavesThroughEveryAdapter();
    void echoRepliesOfEveryAdapterMakeOneReply();
};

// --- Every member's datagram ----------------------------------------------------------------------------

void TestUcVaro::membersSendTheirDatagrams_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("waits");

    const QString ip = Device;
    auto row = [](const char *name, Call call, const char *datagram, const QString &host, bool waits = true) {
        QTest::newRow(name) << call << QByteArray(datagram) << host << waits;
    };

    // Device commands
    row(
        "C_Echo", [](ucVaro &v) { v.C_Echo(); }, "X", Broadcast);
    row(
        "C_Echo directed", [ip](ucVaro &v) { v.C_Echo(ip); }, "X", ip);
    row(
        "C_AssignIP_Address", [](ucVaro &v) { v.C_AssignIP_Address("0.2.3.4.5.6", "10.0.0.7", "pw"); },
        "A0.2.3.4.5.6/pw/10.0.0.7", Broadcast);
    row(
        "C_AssignIP_Address no password", [](ucVaro &v) { v.C_AssignIP_Address("0.2.3.4.5.6", "10.0.0.7", ""); },
        "A0.2.3.4.5.6//10.0.0.7", Broadcast);
    row(
        "C_FirmwareVersion", [ip](ucVaro &v) { v.C_FirmwareVersion(ip); }, "V", ip);
    row(
        "C_Initialize", [ip](ucVaro &v) { v.C_Initialize(ip); }, "I", ip);
    row(
        "C_Reboot", [ip](ucVaro &v) { v.C_Reboot(ip); }, "E", ip, false);
    row(
        "C_Login", [ip](ucVaro &v) { v.C_Login(ip, "secret"); }, "Lsecret", ip);
    row(
        "C_Login empty", [ip](ucVaro &v) { v.C_Login(ip, ""); }, "L", ip);
    row(
        "C_Logout", [ip](ucVaro &v) { v.C_Logout(ip); }, "O", ip);
    row(
        "C_Status", [ip](ucVaro &v) { v.C_Status(ip); }, "U", ip);
    row(
        "C_Buzz", [ip](ucVaro &v) { v.C_Buzz(ip); }, "B", ip);
    row(
        "C_ResetOverflowFlags", [ip](ucVaro &v) { v.C_ResetOverflowFlags(ip); }, "R", ip);
    row(
        "C_SelectInBroadcastMode", [](ucVaro &v) { v.C_SelectInBroadcastMode("0.2.3.4.5.6"); }, "W0.2.3.4.5.6",
        Broadcast);
    row(
        "C_JumpToBootpad", [ip](ucVaro &v) { v.C_JumpToBootpad(ip); }, "N", ip);

    // Stored settings
    row(
        "G_OwerName", [ip](ucVaro &v) { v.G_OwerName(ip); }, "GON", ip);
    row(
        "S_OwerName", [ip](ucVaro &v) { v.S_OwerName(ip, "Lab 3"); }, "SONLab 3", ip);
    row(
        "G_DeviceName", [ip](ucVaro &v) { v.G_DeviceName(ip); }, "GDN", ip);
    row(
        "S_DeviceName", [ip](ucVaro &v) { v.S_DeviceName(ip, "Press/1"); }, "SDNPress/1", ip);
    row(
        "G_MAC_Address", [ip](ucVaro &v) { v.G_MAC_Address(ip); }, "GFE", ip);
    row(
        "S_MAC_Address", [ip](ucVaro &v) { v.S_MAC_Address(ip, "0.2.3.4.5.6"); }, "SFE0.2.3.4.5.6", ip);
    row(
        "G_DHCP", [ip](ucVaro &v) { v.G_DHCP(ip); }, "GDH", ip);
    row(
        "S_DHCP", [ip](ucVaro &v) { v.S_DHCP(ip, 1); }, "SDH1", ip);
    row(
        "G_IP_Address", [ip](ucVaro &v) { v.G_IP_Address(ip); }, "GIP", ip);
    row(
        "S_IP_Address", [ip](ucVaro &v) { v.S_IP_Address(ip, "10.0.0.8"); }, "SIP10.0.0.8", ip);
    row(
        "G_Port", [ip](ucVaro &v) { v.G_Port(ip); }, "GPN", ip);
    row(
        "S_Port", [ip](ucVaro &v) { v.S_Port(ip, "1001"); }, "SPN1001", ip);
    row(
        "G_TransportProtocol", [ip](ucVaro &v) { v.G_TransportProtocol(ip); }, "GTP", ip);
    row(
        "S_TransportProtocol", [ip](ucVaro &v) { v.S_TransportProtocol(ip, 0); }, "STP0", ip);
    row(
        "G_BroadcastUDP", [ip](ucVaro &v) { v.G_BroadcastUDP(ip); }, "GBU", ip);
    row(
        "S_BroadcastUDP", [ip](ucVaro &v) { v.S_BroadcastUDP(ip, 1); }, "SBU1", ip);
    row(
        "G_InbandCommands", [ip](ucVaro &v) { v.G_InbandCommands(ip); }, "GIB", ip);
    row(
        "S_InbandCommands", [ip](ucVaro &v) { v.S_InbandCommands(ip, 0); }, "SIB0", ip);
    row(
        "G_DataLogin", [ip](ucVaro &v) { v.G_DataLogin(ip); }, "GDL", ip);
    row(
        "S_DataLogin", [ip](ucVaro &v) { v.S_DataLogin(ip, 1); }, "SDL1", ip);
    row(
        "G_ConnectionTimeout", [ip](ucVaro &v) { v.G_ConnectionTimeout(ip); }, "GCT", ip);
    row(
        "S_ConnectionTimeout", [ip](ucVaro &v) { v.S_ConnectionTimeout(ip, -1); }, "SCT-1", ip);
    row(
        "G_RoutingMode", [ip](ucVaro &v) { v.G_RoutingMode(ip); }, "GRM", ip);
    row(
        "S_RoutingMode", [ip](ucVaro &v) { v.S_RoutingMode(ip, 2); }, "SRM2", ip);
    row(
        "G_ConnectionMode", [ip](ucVaro &v) { v.G_ConnectionMode(ip); }, "GCM", ip);
    row(
        "S_ConnectionMode", [ip](ucVaro &v) { v.S_ConnectionMode(ip, 3); }, "SCM3", ip);
    row(
        "G_RelaymateLogin", [ip](ucVaro &v) { v.G_RelaymateLogin(ip); }, "GTL", ip);
    row(
        "S_RelaymateLogin", [ip](ucVaro &v) { v.S_RelaymateLogin(ip, 1); }, "STL1", ip);
    row(
        "G_DestinationIP", [ip](ucVaro &v) { v.G_DestinationIP(ip); }, "GDI", ip);
    row(
        "S_DestinationIP", [ip](ucVaro &v) { v.S_DestinationIP(ip, "10.0.0.1"); }, "SDI10.0.0.1", ip);
    row(
        "G_DestinationPort", [ip](ucVaro &v) { v.G_DestinationPort(ip); }, "GDP", ip);
    row(
        "S_DestinationPort", [ip](ucVaro &v) { v.S_DestinationPort(ip, "65000"); }, "SDP65000", ip);
    row(
        "G_GetewayIP", [ip](ucVaro &v) { v.G_GetewayIP(ip); }, "GGI", ip);
    row(
        "S_GetewayIP", [ip](ucVaro &v) { v.S_GetewayIP(ip, "10.0.0.254"); }, "SGI10.0.0.254", ip);
    row(
        "G_Netmask", [ip](ucVaro &v) { v.G_Netmask(ip); }, "GNM", ip);
    row(
        "S_Netmask", [ip](ucVaro &v) { v.S_Netmask(ip, "255.255.255.0"); }, "SNM255.255.255.0", ip);
    row(
        "G_NotificationDestination", [ip](ucVaro &v) { v.G_NotificationDestination(ip); }, "GND", ip);
    row(
        "S_NotificationDestination", [ip](ucVaro &v) { v.S_NotificationDestination(ip, "1"); }, "SND1", ip);
    row(
        "G_Pasword", [ip](ucVaro &v) { v.G_Pasword(ip); }, "GPW", ip);
    row(
        "S_Password", [ip](ucVaro &v) { v.S_Password(ip, "n3w pw"); }, "SPWn3w pw", ip);
    row(
        "G_SerialInterface", [ip](ucVaro &v) { v.G_SerialInterface(ip); }, "GSI", ip);
    row(
        "S_SerialInterface", [ip](ucVaro &v) { v.S_SerialInterface(ip, 4); }, "SSI4", ip);
    row(
        "G_FlowControl", [ip](ucVaro &v) { v.G_FlowControl(ip); }, "GFC", ip);
    row(
        "S_FlowControl", [ip](ucVaro &v) { v.S_FlowControl(ip, 1); }, "SFC1", ip);
    row(
        "G_DTR_Mode", [ip](ucVaro &v) { v.G_DTR_Mode(ip); }, "GDT", ip);
    row(
        "S_DTR_Mode", [ip](ucVaro &v) { v.S_DTR_Mode(ip, 2); }, "SDT2", ip);
    row(
        "G_Baudrate", [ip](ucVaro &v) { v.G_Baudrate(ip); }, "GBR", ip);
    row(
        "S_Baudrate", [ip](ucVaro &v) { v.S_Baudrate(ip, 7); }, "SBR7", ip);
    row(
        "G_Parity", [ip](ucVaro &v) { v.G_Parity(ip); }, "GPR", ip);
    row(
        "S_Parity", [ip](ucVaro &v) { v.S_Parity(ip, 3); }, "SPR3", ip);
    row(
        "G_Bits", [ip](ucVaro &v) { v.G_Bits(ip); }, "GBB", ip);
    row(
        "S_Bits", [ip](ucVaro &v) { v.S_Bits(ip, 1); }, "SBB1", ip);
    row(
        "G_SoftEntry", [ip](ucVaro &v) { v.G_SoftEntry(ip); }, "GSE", ip);
    row(
        "S_SoftEntry", [ip](ucVaro &v) { v.S_SoftEntry(ip, 0); }, "SSE0", ip);
    row(
        "G_OnTheFly", [ip](ucVaro &v) { v.G_OnTheFly(ip); }, "GRC", ip);
    row(
        "S_OnTheFly", [ip](ucVaro &v) { v.S_OnTheFly(ip, 1); }, "SRC1", ip);
    row(
        "G_OnTheFlyPassword", [ip](ucVaro &v) { v.G_OnTheFlyPassword(ip); }, "GOP", ip);
    row(
        "S_OnTheFlyPassword", [ip](ucVaro &v) { v.S_OnTheFlyPassword(ip, 0); }, "SOP0", ip);
    row(
        "G_NotificationBitmask", [ip](ucVaro &v) { v.G_NotificationBitmask(ip); }, "GNB", ip);
    row(
        "S_NotificationBitmask", [ip](ucVaro &v) { v.S_NotificationBitmask(ip, 255); }, "SNB255", ip);
    row(
        "G_MaximumPacketLength", [ip](ucVaro &v) { v.G_MaximumPacketLength(ip); }, "GML", ip);
    row(
        "S_MaximumPacketLength", [ip](ucVaro &v) { v.S_MaximumPacketLength(ip, 255); }, "SML255", ip);
    row(
        "G_MaximumIntercharacterDelay", [ip](ucVaro &v) { v.G_MaximumIntercharacterDelay(ip); }, "GMD", ip);
    row(
        "S_MaximumIntercharacterDelay", [ip](ucVaro &v) { v.S_MaximumIntercharacterDelay(ip, 32767); }, "SMD32767", ip);
    row(
        "G_StartOnAnyCharacter", [ip](ucVaro &v) { v.G_StartOnAnyCharacter(ip); }, "GSA", ip);
    row(
        "S_StartOnAnyCharacter", [ip](ucVaro &v) { v.S_StartOnAnyCharacter(ip, 1); }, "SSA1", ip);
    row(
        "G_UseStartCharacter", [ip](ucVaro &v) { v.G_UseStartCharacter(ip); }, "GF1", ip);
    row(
        "S_UseStartCharacter", [ip](ucVaro &v) { v.S_UseStartCharacter(ip, 0); }, "SF10", ip);
    row(
        "G_StartCharacterCode", [ip](ucVaro &v) { v.G_StartCharacterCode(ip); }, "GS1", ip);
    row(
        "S_StartCharacterCode", [ip](ucVaro &v) { v.S_StartCharacterCode(ip, 2); }, "SS12", ip);
    row(
        "G_UseStopCharacter", [ip](ucVaro &v) { v.G_UseStopCharacter(ip); }, "GU1", ip);
    row(
        "S_UseStopCharacter", [ip](ucVaro &v) { v.S_UseStopCharacter(ip, 1); }, "SU11", ip);
    row(
        "G_StopCharacterCode", [ip](ucVaro &v) { v.G_StopCharacterCode(ip); }, "GE1", ip);
    row(
        "S_StopCharacterCode", [ip](ucVaro &v) { v.S_StopCharacterCode(ip, 13); }, "SE113", ip);
    row(
        "G_NumberOfPostCharacters", [ip](ucVaro &v) { v.G_NumberOfPostCharacters(ip); }, "GP1", ip);
    row(
        "S_NumberOfPostCharacters", [ip](ucVaro &v) { v.S_NumberOfPostCharacters(ip, -32768); }, "SP1-32768", ip);

    // On-the-fly commands
    row(
        "P_Baudrate", [ip](ucVaro &v) { v.P_Baudrate(ip, 11); }, "PBR11", ip);
    row(
        "P_Parity", [ip](ucVaro &v) { v.P_Parity(ip, 1); }, "PPR1", ip);
    row(
        "P_Bits", [ip](ucVaro &v) { v.P_Bits(ip, 3); }, "PBB3", ip);
    row(
        "P_FlowControl", [ip](ucVaro &v) { v.P_FlowControl(ip, 0); }, "PFC0", ip);
    row(
        "P_NotificationBitmask", [ip](ucVaro &v) { v.P_NotificationBitmask(ip, 12); }, "PNB12", ip);
    row(
        "P_TransportProtocol", [ip](ucVaro &v) { v.P_TransportProtocol(ip, 1); }, "PTP1", ip);
    row(
        "P_RoutingMode", [ip](ucVaro &v) { v.P_RoutingMode(ip, 0); }, "PRM0", ip);
    row(
        "P_DestinationIP", [ip](ucVaro &v) { v.P_DestinationIP(ip, "10.1.1.1"); }, "PDI10.1.1.1", ip);
    row(
        "P_DestinationPort", [ip](ucVaro &v) { v.P_DestinationPort(ip, "1001"); }, "PDP1001", ip);
    row(
        "P_EstablishConnection", [ip](ucVaro &v) { v.P_EstablishConnection(ip, "10.1.1.2"); }, "PCE10.1.1.2", ip);
    row(
        "P_CloseConnection", [ip](ucVaro &v) { v.P_CloseConnection(ip); }, "PCC", ip);
    row(
        "P_AbortConnection", [ip](ucVaro &v) { v.P_AbortConnection(ip); }, "PCA", ip);
    row(
        "P_IO_G_Status", [ip](ucVaro &v) { v.P_IO_G_Status(ip, 0); }, "PG0", ip);
    row(
        "P_IO_S_Status", [ip](ucVaro &v) { v.P_IO_S_Status(ip, 3, 1); }, "PS31", ip);
    row(
        "P_IO_S_Status pin 10", [ip](ucVaro &v) { v.P_IO_S_Status(ip, 10, 0); }, "PS100", ip);

    // Generic command
    row(
        "Z_ExecuteCommand like G_Baudrate", [ip](ucVaro &v) { v.Z_ExecuteCommand(ip, "G", "BR", ""); }, "GBR", ip);
    row(
        "Z_ExecuteCommand without ack", [ip](ucVaro &v) { v.Z_ExecuteCommand(ip, "S", "BR", "5", false); }, "SBR5", ip,
        false);
    row(
        "Z_ExecuteCommand broadcast", [](ucVaro &v) { v.Z_ExecuteCommand("255.255.255.255", "V", "", ""); }, "V",
        Broadcast);
}

void TestUcVaro::membersSendTheirDatagrams()
{
    QFETCH(Call, call);
    QFETCH(QByteArray, datagram);
    QFETCH(QString, host);
    QFETCH(bool, waits);

    Rig rig;
    rig.varo.setErrCode(Untouched);
    call(rig.varo);

    QCOMPARE(rig.socket->sent.size(), 1);
    QCOMPARE(rig.socket->sent[0].payload, datagram);
    QCOMPARE(rig.socket->sent[0].host, QHostAddress(host));
    QCOMPARE(rig.socket->sent[0].port, quint16(65535));
    // Nobody answers: a waiting command times out, one that does not wait leaves ErrCode alone.
    QCOMPARE(rig.varo.ErrCode(), waits ? ucVaro::ErrTimeout : Untouched);
    QCOMPARE(rig.clock->elapsed() > 0, waits);
}

// --- Replies -------------------------------------------------------------------------------------------

void TestUcVaro::repliesSetErrCodeAndData_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<qint32>("errCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("data");

    QTest::newRow("A alone") << QByteArray("A") << 0 << "SUCCESS"
                             << "";
    QTest::newRow("A and two digits") << QByteArray("A12") << 0 << "SUCCESS"
                                      << "12";
    QTest::newRow("19 characters") << QByteArray("A123456789012345678") << 0 << "SUCCESS"
                                   << "123456789012345678";
    QTest::newRow("20 characters") << QByteArray("A1234567890123456789") << 0 << "SUCCESS"
                                   << "A1234567890123456789";
    QTest::newRow("long") << QByteArray("A192.168.1.5/1001/0/0/1024/0/0/0/1024/3") << 0 << "SUCCESS"
                          << "A192.168.1.5/1001/0/0/1024/0/0/0/1024/3";
    QTest::newRow("C") << QByteArray("C") << -2 << "INVALID_COMMAND"
                       << "";
    QTest::newRow("F with data") << QByteArray("Fxy") << -3 << "COMMAND_EXECUTION_FAILED"
                                 << "xy";
    QTest::newRow("D") << QByteArray("D") << -4 << "ACCESS_DENIED"
                       << "";
    QTest::newRow("R") << QByteArray("R") << -7 << "COMMAND_WAS_RECTJECTED_BY_THE_DS"
                       << "";
    QTest::newRow("lower-case a") << QByteArray("a12") << -5 << "VARO_ERR_UKNOWN"
                                  << "12";
    QTest::newRow("other letter") << QByteArray("Z") << -5 << "VARO_ERR_UKNOWN"
                                  << "";
    QTest::newRow("byte above 127") << QByteArray("A\xe9") << 0 << "SUCCESS" << QString(QChar(0xe9));
}

void TestUcVaro::repliesSetErrCodeAndData()
{
    QFETCH(QByteArray, reply);
    QFETCH(qint32, errCode);
    QFETCH(QString, message);
    QFETCH(QString, data);

    Rig rig;
    rig.answerWith(reply);
    rig.varo.G_Baudrate(Device);
    QCOMPARE(rig.varo.ErrCode(), errCode);
    QCOMPARE(rig.varo.ErrorMessage(), message);
    QCOMPARE(rig.varo.GetData(), data);
    QCOMPARE(rig.clock->elapsed(), 0); // the wait ends with the reply, not at the next 10 ms poll
}

void TestUcVaro::errorMessagesFollowErrCode_data()
{
    QTest::addColumn<qint32>("errCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("0") << 0 << "SUCCESS";
    QTest::newRow("-1") << -1 << "VARO_ERR_TIMEOUT";
    QTest::newRow("-6") << -6 << "VARO_ERR_NETWORK_NOT_INSTALLED";
    QTest::newRow("-8") << -8 << "VARO_ERR_TEXT_NOT_SENDABLE";
    QTest::newRow("-9") << -9 << "VARO_ERR_REPLY_IN_DOUBT";
    QTest::newRow("1") << 1 << "VARO_ERR_UKNOWN_EXCEPTION";
    QTest::newRow("-10") << -10 << "VARO_ERR_UKNOWN_EXCEPTION";
}

void TestUcVaro::errorMessagesFollowErrCode()
{
    QFETCH(qint32, errCode);
    QFETCH(QString, message);
    Rig rig;
    rig.varo.setErrCode(errCode);
    QCOMPARE(rig.varo.ErrCode(), errCode);
    QCOMPARE(rig.varo.ErrorMessage(), message);
}

void TestUcVaro::echoRecordsCollectEverySender()
{
    Rig rig;
    rig.socket->onSend = [&](const SentDatagram &) {
        rig.socket->queueReply("A0.2.3.4.5.6/1001/....*/x/Own/Dev", "192.168.1.20");
        rig.clock->schedule(700, [&] { rig.socket->deliver("A0.2.3.4.5.7/1001/....U/x//", "192.168.1.21"); });
        rig.clock->schedule(1900, [&] { rig.socket->deliver("A0.2.3.4.5.8/1001/....C/x/O/", "192.168.1.5"); });
    };
    rig.varo.C_Echo();
    QCOMPARE(rig.varo.ErrCode(), 0);
    QCOMPARE(rig.varo.GetData(), QStringLiteral("A0.2.3.4.5.6/1001/....*/x/Own/Dev/192.168.1.20\r\n"
                                                "A0.2.3.4.5.7/1001/....U/x///192.168.1.21\r\n"
                                                "A0.2.3.4.5.8/1001/....C/x/O//192.168.1.5\r\n"));
    QCOMPARE(rig.clock->elapsed(), 2000); // the whole pre-wait, then they are the reply
}

void TestUcVaro::echoErrorLetterInRecord()
{
    Rig rig;
    rig.answerWith("C", "10.0.0.3");
    rig.varo.C_Echo();
    QCOMPARE(rig.varo.ErrCode(), ucVaro::ErrInvalidCommand);
    QCOMPARE(rig.varo.GetData(), QStringLiteral("/10.0.0.3\r\n"));
}

// A device (or the network) that sends every reply three times: the first is the reply, the copies are
// neither glued to it nor taken for the reply of the next command, also when they arrive after the next
// command went out (copies follow their original within moments).
void TestUcVaro::copiesOfAReplyAreDropped_data()
{
    QTest::addColumn<QList<int>>("copiesAfterMs"); // when each copy follows its reply
    QTest::addColumn<int>("pauseMs");              // between the two commands
    QTest::addColumn<int>("replyAfterMs");         // when each reply follows its command
    QTest::newRow("with the reply") << QList<int>{0, 0} << 0 << 10;
    QTest::newRow("after the next command went out") << QList<int>{2, 8} << 0 << 10;
    QTest::newRow("between the commands") << QList<int>{20, 500} << 1000 << 10;
    // A device slowed down (a loaded machine) answers the next command after its copies' moments are over.
    QTest::newRow("before a slow reply to the next command") << QList<int>{0, 3} << 0 << 60;
}

void TestUcVaro::copiesOfAReplyAreDropped()
{
    QFETCH(QList<int>, copiesAfterMs);
    QFETCH(int, pauseMs);
    QFETCH(int, replyAfterMs);
    Rig rig;
    rig.socket->onSend = [&](const SentDatagram &d) {
        const QByteArray reply = d.payload == "GON" ? "ASIM" : d.payload == "GDN" ? "FDS1" : "A";
        const quint16 port = d.localPort; // copies go where the command came from, like the reply
        rig.clock->schedule(replyAfterMs, [&rig, reply, port] { rig.socket->deliver(reply, Device, 65535, port); });
        for (int after : copiesAfterMs)
            rig.clock->schedule(replyAfterMs + after,
                                [&rig, reply, port] { rig.socket->deliver(reply, Device, 65535, port); });
    };
    rig.varo.G_OwerName(Device);
    QCOMPARE(rig.varo.ErrCode(), 0);
    QCOMPARE(rig.varo.GetData(), QStringLiteral("SIM"));
    rig.clock->idle(pauseMs);
    QCOMPARE(rig.varo.GetData(), QString());
    rig.varo.G_DeviceName(Device);
    QCOMPARE(rig.varo.ErrCode(), ucVaro::ErrExecutionFailed);
    QCOMPARE(rig.varo.GetData(), QStringLiteral("DS1"));
    QCOMPARE(rig.socket->sent.size(), 2);
}

void TestUcVaro::getDataEmptiesTheBuffer()
{
    Rig rig;
    rig.answerWith("A7");
    rig.varo.G_Baudrate(Device);
    QString first;
    QString second = QStringLiteral("stale");
    rig.varo.GetData(first);
    rig.varo.GetData(second);
    QCOMPARE(first, QStringLiteral("7"));
    QCOMPARE(second, QString());
}

void TestUcVaro::lateReplyWaitsForNextGetData()
{
    Rig rig;
    rig.varo.G_Baudrate(Device);
    QCOMPARE(rig.varo.ErrCode(), ucVaro::ErrTimeout);
    QCOMPARE(rig.varo.GetData(), QString());

    rig.socket->deliver("A3", Device); // arrives after the command gave up
    QCOMPARE(rig.varo.GetData(), QStringLiteral("A3"));

    rig.socket->deliver("A4", Device);
    rig.varo.G_Parity(Device); // a send empties the buffer
    QCOMPARE(rig.varo.GetData(), QString());
}

// Copies of a reply reach the port of the command they answer, so a reply equal to the one before is taken at
// once, from a device that copies as from one that never does.
void TestUcVaro::equalRepliesInARowAreTakenAtOnce()
{
    Rig rig;
    int sends = 0;
    rig.socket->onSend = [&](const SentDatagram &d) {
        ++sends;
        const quint16 port = d.localPort;
        rig.clock->schedule(2, [&rig, port] { rig.socket->deliver("A0", Device, 65535, port); });
        if (sends % 2 == 1) // every other reply comes again, once at once and once after the next command
            for (int lag : {3, 30})
                rig.clock->schedule(lag, [&rig, port] { rig.socket->deliver("A0", Device, 65535, port); });
    };
    for (int i = 0; i < 4; ++i) {
        rig.clock->resetElapsed();
        rig.varo.G_InbandCommands(Device);
        QCOMPARE(rig.varo.ErrCode(), 0);
        QCOMPARE(rig.varo.GetData(), QStringLiteral("0"));
        QCOMPARE(rig.clock->elapsed(), 2);
    }
    rig.clock->idle(100);
    QCOMPARE(sends, 4);
    QCOMPARE(rig.varo.SurplusFrom(Device), quint64(0)); // copies are accounted for
    QVERIFY(rig.varo.ConfirmReply());
}

// Each command leaves from a new port (a command sent again too); the ports of recent commands stay open for
// what still comes to them, and the oldest close once more than ucVaro::KeptPorts are open.
void TestUcVaro::eachCommandLeavesFromAPortOfItsOwn()
{
    Rig rig;
    rig.answerWith("A3");
    rig.varo.G_Baudrate(Device);
    rig.varo.C_Echo();
    rig.varo.C_Reboot(Device);
    rig.socket->onSend = nullptr;
    rig.varo.G_Parity(Device); // times out, and is sent again
    rig.varo.G_Parity(Device);
    QSet<quint16> ports;
    for (const SentDatagram &d : std::as_const(rig.socket->sent))
        ports.insert(d.localPort);
    QCOMPARE(ports.size(), rig.socket->sent.size());
    QCOMPARE(rig.socket->openPorts, ports);

    rig.answerWith("A3");
    for (int i = 0; i < int(ucVaro::KeptPorts) + 10; ++i)
        rig.varo.G_Baudrate(Device);
    QCOMPARE(rig.socket->openPorts.size(), qsizetype(ucVaro::KeptPorts));
    QVERIFY(rig.socket->openPorts.contains(rig.socket->sent.last().localPort));
    QVERIFY(!rig.socket->openPorts.contains(rig.socket->sent.first().localPort));
}

// The device answers the first command late (after its 3 s time-out) and later ones after 100 ms. The late
// reply reaches the first command's port: a different command goes out at once and takes its own reply; a
// repeat of the same command also goes out at once, and the late reply to its earlier try answers it.
void TestUcVaro::lateReplyIsNotTakenForAnotherCommand_data()
{
    QTest::addColumn<Call>("first");
    QTest::addColumn<int>("firstReplyAfterMs"); // -1: never
    QTest::addColumn<Call>("second");
    QTest::addColumn<QString>("data");
    QTest::addColumn<quint64>("surplus");

    const Call login = [](ucVaro &v) { v.C_Login(Device, ""); };
    const Call readBaudrate = [](ucVaro &v) { v.G_Baudrate(Device); };
    const Call readBaudrateElsewhere = [](ucVaro &v) { v.G_Baudrate(OtherDevice); };
    const Call reboot = [](ucVaro &v) { v.C_Reboot(Device); };
    // A late "A" taken for the read would show "OK!" with no value.
    QTest::newRow("different command, the late reply during its wait")
        << login << 3050 << readBaudrate << "3" << quint64(0);
    QTest::newRow("different command, no late reply") << login << -1 << readBaudrate << "3" << quint64(0);
    // This device then answers the second try with another value: two answers to one read, one of them surplus.
    QTest::newRow("the same command again, answered by the late reply")
        << readBaudrate << 3050 << readBaudrate << "9" << quint64(1);
    QTest::newRow("another host") << login << 3050 << readBaudrateElsewhere << "3" << quint64(0);
    // A device that is restarting drops the logout; the command after it is not held up either.
    QTest::newRow("after a reboot") << Call([reboot, login](ucVaro &v) {
        reboot(v);
        login(v);
    }) << -1 << readBaudrate << "3" << quint64(0);
}

void TestUcVaro::lateReplyIsNotTakenForAnotherCommand()
{
    QFETCH(Call, first);
    QFETCH(int, firstReplyAfterMs);
    QFETCH(Call, second);
    QFETCH(QString, data);
    QFETCH(quint64, surplus);

    Rig rig;
    rig.varo.setTimeout(3000);
    QList<qint64> sentAt;
    rig.socket->onSend = [&](const SentDatagram &d) {
        if (d.payload == "E")
            return;
        sentAt.append(rig.clock->elapsed());
        const bool isFirst = sentAt.size() == 1;
        const QByteArray reply = d.payload == "GBR" ? (isFirst ? "A9" : "A3") : "A";
        const QString from = d.host.toString();
        const quint16 port = d.localPort;
        const int after = isFirst ? firstReplyAfterMs : 100;
        if (after >= 0)
            rig.clock->schedule(after, [&rig, reply, from, port] { rig.socket->deliver(reply, from, 65535, port); });
    };

    first(rig.varo);
    QCOMPARE(rig.varo.ErrCode(), ucVaro::ErrTimeout);
    const qint64 firstEnded = rig.clock->elapsed();
    second(rig.varo);

    QCOMPARE(sentAt.size(), 2);
    QCOMPARE(sentAt[1], firstEnded); // nothing to wait for: the late reply cannot reach the second command
    QCOMPARE(rig.varo.ErrCode(), 0);
    QCOMPARE(rig.varo.GetData(), data);
    rig.clock->idle(5000);
    QCOMPARE(rig.varo.SurplusFrom(Device), surplus); // a late reply is accounted for
}

// Timelines of a device that copies its replies late and answers the next command more slowly than the copy
// comes: whatever reaches an earlier command's port, late or copied, is never the reply of the current one.
void TestUcVaro::whatReachesAnEarlierCommandsPortIsNoReply_data()
{
    QTest::addColumn<Call>("first");
    QTest::addColumn<QByteArray>("firstReply");
    QTest::addColumn<int>("firstReplyAfterMs");
    QTest::addColumn<int>("copyAfterMs"); // after the first reply; -1: none
    QTest::addColumn<Call>("second");
    QTest::addColumn<QByteArray>("secondReply");
    QTest::addColumn<int>("secondReplyAfterMs");
    QTest::addColumn<qint32>("errCode");
    QTest::addColumn<QString>("data");

    const Call login = [](ucVaro &v) { v.C_Login(Device, ""); };
    const Call readBR = [](ucVaro &v) { v.G_Baudrate(Device); };
    const Call readCT = [](ucVaro &v) { v.G_ConnectionTimeout(Device); };
    const Call writeBR = [](ucVaro &v) { v.S_Baudrate(Device, 3); };
    const Call writePR = [](ucVaro &v) { v.S_Parity(Device, 3); };
    const Call writeCT = [](ucVaro &v) { v.S_ConnectionTimeout(Device, 20); };
    const Call echo = [](ucVaro &v) { v.C_Echo(Device); };
    const Call status = [](ucVaro &v) { v.C_Status(Device); };
    const QByteArray echoReply = "A2.0.0.0.0.142/1001/....*/x/Own/Dev";
    const QByteArray statusReply = "A0/0/0/0/0.0.0.0/0/0/0/0/0/0/0/0";
    // A login's "A" would show the read as an empty choice.
    QTest::newRow("login copied 20 ms late, BR read after 60 ms")
        << login << QByteArray("A") << 2 << 20 << readBR << QByteArray("A5") << 60 << 0 << "5";
    QTest::newRow("CT read copied 60 ms late, BR read after 300 ms")
        << readCT << QByteArray("A17") << 2 << 60 << readBR << QByteArray("A5") << 300 << 0 << "5";
    // A write of BR copied late must not make PR's refusal a success.
    QTest::newRow("BR write copied 60 ms late, PR refused after 650 ms")
        << writeBR << QByteArray("A") << 2 << 60 << writePR << QByteArray("F") << 650
        << qint32(ucVaro::ErrExecutionFailed) << "";
    // ... nor a copy of a refusal make a write that was done a refusal.
    QTest::newRow("PR refusal copied 60 ms late, CT written after 300 ms")
        << writePR << QByteArray("F") << 2 << 60 << writeCT << QByteArray("A") << 300 << 0 << "";
    // A refusal after the write's time-out must not answer the echo that waits for the reboot.
    QTest::newRow("PR refused after its time-out, echo answered after 600 ms")
        << writePR << QByteArray("F") << 2500 << -1 << echo << echoReply << 600 << 0
        << QString::fromLatin1(echoReply) + u'/' + Device + QStringLiteral("\r\n");
    QTest::newRow("echo copied 30 ms late, status after 300 ms")
        << echo << echoReply << 2 << 30 << status << statusReply << 300 << 0 << QString::fromLatin1(statusReply);
}

void TestUcVaro::whatReachesAnEarlierCommandsPortIsNoReply()
{
    QFETCH(Call, first);
    QFETCH(QByteArray, firstReply);
    QFETCH(int, firstReplyAfterMs);
    QFETCH(int, copyAfterMs);
    QFETCH(Call, second);
    QFETCH(QByteArray, secondReply);
    QFETCH(int, secondReplyAfterMs);
    QFETCH(qint32, errCode);
    QFETCH(QString, data);

    Rig rig;
    int sends = 0;
    rig.socket->onSend = [&](const SentDatagram &d) {
        const bool isFirst = ++sends == 1;
        const QByteArray reply = isFirst ? firstReply : secondReply;
        const int after = isFirst ? firstReplyAfterMs : secondReplyAfterMs;
        const quint16 port = d.localPort;
        rig.clock->schedule(after, [&rig, reply, port] { rig.socket->deliver(reply, Device, 65535, port); });
        if (isFirst && copyAfterMs >= 0)
            rig.clock->schedule(after + copyAfterMs,
                                [&rig, reply, port] { rig.socket->deliver(reply, Device, 65535, port); });
    };
    first(rig.varo);
    second(rig.varo);
    QCOMPARE(rig.varo.ErrCode(), errCode);
    QCOMPARE(rig.varo.GetData(), data);
    QVERIFY(rig.varo.ConfirmReply());
    QCOMPARE(rig.varo.SurplusFrom(Device), quint64(0));
}

// What the device sends after the reply it answered with: a copy confirms it; a different datagram at the
// command's port contradicts it; one at an earlier command's port contradicts that command's answer (the
// device is then checked from now on, but the current reply stands); a datagram from another host at the
// command's port is that host's surplus.
void TestUcVaro::aSecondDifferentAnswerPutsTheReplyInDoubt_data()
{
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("atEarlierPort");
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<quint64>("surplus");
    QTest::addColumn<quint64>("otherSurplus");
    QTest::newRow("a copy") << QByteArray("A5") << false << Device << true << quint64(0) << quint64(0);
    QTest::newRow("a different answer") << QByteArray("F") << false << Device << false << quint64(1) << quint64(0);
    QTest::newRow("a different answer to the earlier command")
        << QByteArray("F") << true << Device << true << quint64(1) << quint64(0);
    QTest::newRow("a copy of the earlier reply")
        << QByteArray("A") << true << Device << true << quint64(0) << quint64(0);
    QTest::newRow("another host") << QByteArray("F") << false << OtherDevice << true << quint64(0) << quint64(1);
}

void TestUcVaro::aSecondDifferentAnswerPutsTheReplyInDoubt()
{
    QFETCH(QByteArray, after);
    QFETCH(bool, atEarlierPort);
    QFETCH(QString, from);
    QFETCH(bool, confirmed);
    QFETCH(quint64, surplus);
    QFETCH(quint64, otherSurplus);
    Rig rig;
    QList<quint16> ports;
    rig.socket->onSend = [&](const SentDatagram &d) {
        ports.append(d.localPort);
        const QByteArray reply = d.payload == "GBR" ? "A5" : "A";
        rig.clock->schedule(3, [&rig, reply, port = d.localPort] { rig.socket->deliver(reply, Device, 65535, port); });
    };
    rig.varo.C_Login(Device, "");
    rig.varo.G_Baudrate(Device);
    QCOMPARE(rig.varo.GetData(), QStringLiteral("5"));
    // Within the moments a settle waits for a device that answers in 3 ms.
    rig.clock->schedule(2, [&] { rig.socket->deliver(after, from, 65535, ports.at(atEarlierPort ? 0 : 1)); });
    QCOMPARE(rig.varo.ConfirmReply(), confirmed);
    QCOMPARE(rig.varo.SurplusFrom(Device), surplus);
    QCOMPARE(rig.varo.SurplusFrom(OtherDevice), otherSurplus);
}

// The tick counter is 32 bits and wraps; a program that runs for weeks meets every value of it, and a device
// may send its surplus at any moment. Every lag and wait of the reply rules is computed without overflow: the
// rules give the same answers and every wait ends within its time-outs.
void TestUcVaro::replyRulesHoldAcrossTheCountersWholeRange_data()
{
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("gapMs"); // from the reply to a datagram that contradicts it
    const qint64 top = std::numeric_limits<qint32>::max();
    const QList<std::pair<const char *, qint64>> starts{{"below the top", top - 2},
                                                        {"at the signed wrap", top + 1},
                                                        {"below the unsigned wrap", (qint64(1) << 32) - 2}};
    const QList<std::pair<const char *, qint64>> gaps{{"2 ms", 2},
                                                      {"half the range", top - 3},
                                                      {"past half the range", top + 7},
                                                      {"the whole range", (qint64(1) << 32) - 1}};
    for (const auto &[startName, start] : starts)
        for (const auto &[gapName, gap] : gaps)
            QTest::addRow("%s, contradicted after %s", startName, gapName) << start << gap;
}

void TestUcVaro::replyRulesHoldAcrossTheCountersWholeRange()
{
    QFETCH(qint64, start);
    QFETCH(qint64, gapMs);
    Rig rig(start);
    quint16 port = 0;
    rig.socket->onSend = [&](const SentDatagram &d) {
        port = d.localPort;
        rig.clock->schedule(3, [&rig, p = d.localPort] { rig.socket->deliver("A5", Device, 65535, p); });
    };
    rig.varo.G_Baudrate(Device);
    QCOMPARE(rig.varo.GetData(), QStringLiteral("5"));
    rig.clock->schedule(gapMs, [&] { rig.socket->deliver("F", Device, 65535, port); });
    for (qint64 left = gapMs; left > 0;) { // the fake clock idles at most the counter's half range at a time
        const qint32 step = qint32(qMin<qint64>(left, std::numeric_limits<qint32>::max()));
        rig.clock->idle(step);
        left -= step;
    }
    const qint64 longest = 4 * qint64(rig.varo.Timeout());
    rig.clock->resetElapsed();
    QVERIFY(!rig.varo.ConfirmReply());
    QVERIFY(rig.clock->elapsed() <= longest);
    QCOMPARE(rig.varo.SurplusFrom(Device), quint64(1));

    for (int i = 0; i < 2; ++i) {
        rig.clock->resetElapsed();
        rig.varo.G_Baudrate(Device);
        QCOMPARE(rig.varo.ErrCode(), 0);
        QCOMPARE(rig.varo.GetData(), QStringLiteral("5"));
        QVERIFY(rig.varo.ConfirmReply());
        QVERIFY2(rig.clock->elapsed() <= longest, qPrintable(QString::number(rig.clock->elapsed())));
    }
}

// --- Timing --------------------------------------------------------------------------------------------

void TestUcVaro::timeoutSetterIgnoresNonPositive()
{
    Rig rig;
    QCOMPARE(rig.varo.Timeout(), 2000);
    rig.varo.setTimeout(0);
    rig.varo.setTimeout(-5);
    QCOMPARE(rig.varo.Timeout(), 2000);
    rig.varo.setTimeout(3000);
    QCOMPARE(rig.varo.Timeout(), 3000);
}

void TestUcVaro::pollCountFollowsTimeout_data()
{
    QTest::addColumn<qint32>("timeout");
    QTest::addColumn<int>("polls");
    QTest::newRow("5: a half goes down to 0") << 5 << 1;
    QTest::newRow("15: a half goes up to 2") << 15 << 3;
    QTest::newRow("2000") << 2000 << 201;
    QTest::newRow("2005") << 2005 << 201;
    QTest::newRow("2015") << 2015 << 203;
    QTest::newRow("3000") << 3000 << 301;
}

void TestUcVaro::pollCountFollowsTimeout()
{
    QFETCH(qint32, timeout);
    QFETCH(int, polls);
    Rig rig;
    rig.varo.setTimeout(timeout);
    rig.varo.C_Buzz(Device);
    QCOMPARE(rig.varo.ErrCode(), ucVaro::ErrTimeout);
    QCOMPARE(rig.clock->elapsed(), qint64(polls) * 10);
}

void TestUcVaro::replyAfterSomePollsEndsTheWait()
{
    Rig rig;
    rig.socket->onSend = [&](const SentDatagram &) {
        rig.clock->schedule(235, [&] { rig.socket->deliver("A", Device); });
    };
    rig.varo.C_Buzz(Device);
    QCOMPARE(rig.varo.ErrCode(), 0);
    QCOMPARE(rig.clock->elapsed(), 235); // the reply ends the wait at once
}

void TestUcVaro::echoPreWaitOnlyForExactBroadcastText_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<qint64>("elapsed");
    QTest::newRow("limited broadcast") << "255.255.255.255" << qint64(2000);
    QTest::newRow("device") << Device << qint64(0);
    QTest::newRow("subnet broadcast") << "192.168.1.255" << qint64(0);
}

void TestUcVaro::echoPreWaitOnlyForExactBroadcastText()
{
    QFETCH(QString, host);
    QFETCH(qint64, elapsed);
    Rig rig;
    rig.answerWith("A0.2.3.4.5.6/1001/....*/x/Own/Dev");
    rig.varo.C_Echo(host);
    QCOMPARE(rig.varo.ErrCode(), 0);
    QCOMPARE(rig.clock->elapsed(), elapsed);
}

// --- Send failures -------------------------------------------------------------------------------------

void TestUcVaro::refusedSendsAreRetriedThenReported_data()
{
    QTest::addColumn<qint32>("errorNumber");
    QTest::addColumn<int>("messages");
    QTest::newRow("socket type not supported") << 10044 << 0;
    QTest::newRow("network unreachable") << 10051 << 1;
}

void TestUcVaro::refusedSendsAreRetriedThenReported()
{
    QFETCH(qint32, errorNumber);
    QFETCH(int, messages);
    Rig rig;
    rig.varo.setErrCode(0); // a previous success must not show through a failed send
    QSignalSpy boxes(&rig.varo, &ucVaro::messageBox);
    rig.socket->refuseSends(1000, errorNumber, QStringLiteral("Network is unreachable"));

    rig.varo.C_Buzz(Device);

    QCOMPARE(rig.socket->sendAttempts, 11);
    QCOMPARE(rig.varo.ErrCode(), ucVaro::ErrNetworkNotInstalled);
    QCOMPARE(rig.clock->elapsed(), 0); // no wait after a failed send
    QCOMPARE(boxes.size(), messages);
    if (messages > 0) {
        QCOMPARE(boxes[0][0].toString(), QStringLiteral("Network is unreachable"));
        QCOMPARE(boxes[0][1].toString(), QString::number(errorNumber));
    }
}

void TestUcVaro::sendSucceedingOnLastAttemptGoesThrough()
{
    Rig rig;
    QSignalSpy boxes(&rig.varo, &ucVaro::messageBox);
    rig.socket->refuseSends(10, 10051, QStringLiteral("busy"));
    rig.answerWith("A");
    rig.varo.C_Buzz(Device);
    QCOMPARE(rig.socket->sendAttempts, 11);
    QCOMPARE(rig.socket->sent.size(), 1);
    QCOMPARE(rig.varo.ErrCode(), 0);
    QCOMPARE(boxes.size(), 0);
}

void TestUcVaro::streamProtocolReportsSendsAsFailed()
{
    Rig rig;
    QSignalSpy boxes(&rig.varo, &ucVaro::messageBox);
    rig.varo.setProtocol(0);
    QCOMPARE(rig.varo.Protocol(), 0);
    rig.varo.C_Buzz(Device);
    QCOMPARE(rig.socket->sent.size(), 0);
    QCOMPARE(rig.varo.ErrCode(), ucVaro::ErrNetworkNotInstalled);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0][1].toString(), QStringLiteral("10057"));

    rig.varo.setProtocol(1);
    rig.answerWith("A");
    rig.varo.C_Buzz(Device);
    QCOMPARE(rig.varo.ErrCode(), 0);
}

void TestUcVaro::unresolvableHostIsReportedNotSent()
{
    Rig rig;
    QSignalSpy boxes(&rig.varo, &ucVaro::messageBox);
    rig.varo.C_Buzz(QStringLiteral("192.168.1.300"));
    QCOMPARE(rig.socket->sent.size(), 0);
    QCOMPARE(rig.varo.ErrCode(), ucVaro::ErrNetworkNotInstalled);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0][1].toString(), QStringLiteral("11001"));
}

void TestUcVaro::tickCounterWrapRestartsTheMeasurement()
{
    // The counter passes from its largest value to its smallest 20 ms into a 50 ms pre-wait: the
    // measurement starts again there, so the pre-wait lasts 20 + 50 ms; the reply is in by then.
    Rig rig(qint64(std::numeric_limits<qint32>::max()) - 20);
    rig.answerWith("A");
    rig.varo.Z_ExecuteCommand(Device, "B", "", "", true, 50);
    QCOMPARE(rig.varo.ErrCode(), 0);
    QCOMPARE(rig.clock->elapsed(), 50 + 50);
}

// --- Who may answer ------------------------------------------------------------------------------------

void TestUcVaro::senderCheck_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<quint16>("port");
    QTest::addColumn<bool>("accepted");
    const quint16 devicePort = 65535;
    QTest::newRow("the device itself") << Device << Device << devicePort << true;
    QTest::newRow("another device") << Device << OtherDevice << devicePort << false;
    QTest::newRow("the device's address, another port") << Device << Device << quint16(40000) << false;
    QTest::newRow("limited broadcast, anyone") << Broadcast << OtherDevice << devicePort << true;
    QTest::newRow("limited broadcast, another port") << Broadcast << OtherDevice << quint16(65534) << false;
    QTest::newRow("subnet broadcast, anyone") << "192.168.1.255" << OtherDevice << devicePort << true;
    QTest::newRow("IPv4-mapped sender") << Device << "::ffff:192.168.1.20" << devicePort << true;
}

void TestUcVaro::senderCheck()
{
    QFETCH(QString, host);
    QFETCH(QString, sender);
    QFETCH(quint16, port);
    QFETCH(bool, accepted);
    Rig rig;
    rig.socket->onSend = [&](const SentDatagram &) { rig.socket->queueReply("A5", sender, port); };
    rig.varo.Z_ExecuteCommand(host, "G", "BR", "");
    QCOMPARE(rig.varo.ErrCode(), accepted ? ucVaro::ErrSuccess : ucVaro::ErrTimeout);
    QCOMPARE(rig.varo.GetData(), accepted ? QStringLiteral("5") : QString());
}

// Someone on the network answers first from the device's address but not from its command port.
void TestUcVaro::spoofedReplyFromAnotherPortIsIgnored()
{
    Rig rig;
    rig.socket->onSend = [&](const SentDatagram &) {
        rig.socket->queueReply("AEVIL", Device, 40000);
        rig.clock->schedule(30, [&] { rig.socket->deliver("AOwner", Device); });
    };
    rig.varo.G_OwerName(Device);
    QCOMPARE(rig.varo.ErrCode(), 0);
    QCOMPARE(rig.varo.GetData(), QStringLiteral("Owner"));
}

void TestUcVaro::hostNameIsResolvedForTheSenderCheck()
{
    Rig rig;
    rig.socket->hostNames.insert(QStringLiteral("press-line.local"), QHostAddress(Device));
    rig.answerWith("A5", Device);
    rig.varo.G_Baudrate(QStringLiteral("press-line.local"));
    QCOMPARE(rig.socket->sent[0].host, QHostAddress(Device));
    QCOMPARE(rig.varo.ErrCode(), 0);
}

// The name service reads numeric texts the way the system does (shorthand, hex, leading zero as octal); the
// fake's plays it. A dotted address never reaches it, and a numeric text that is no address is refused
// rather than handed to it: either would send to another device than the one meant.
void TestUcVaro::addressTextIsReadStrictly_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("target"); // empty: nothing is sent

    QTest::newRow("leading zero is decimal") << "127.0.0.040"
                                             << "127.0.0.40";
    QTest::newRow("leading zeros in two parts") << "192.168.001.010"
                                                << "192.168.1.10";
    QTest::newRow("two parts") << "127.1"
                               << "";
    QTest::newRow("hex part") << "0x7f.0.0.1"
                              << "";
    QTest::newRow("one number") << "2130706433"
                                << "";
    QTest::newRow("host name still looked up") << "press-line.local" << Device;
}

void TestUcVaro::addressTextIsReadStrictly()
{
    QFETCH(QString, host);
    QFETCH(QString, target);
    Rig rig;
    const QHostAddress loopback(QStringLiteral("127.0.0.1"));
    rig.socket->hostNames = {{QStringLiteral("127.0.0.040"), QHostAddress(QStringLiteral("127.0.0.32"))},
                             {QStringLiteral("192.168.001.010"), QHostAddress(QStringLiteral("192.168.1.8"))},
                             {QStringLiteral("127.1"), loopback},
                             {QStringLiteral("0x7f.0.0.1"), loopback},
                             {QStringLiteral("2130706433"), loopback},
                             {QStringLiteral("press-line.local"), QHostAddress(Device)}};
    rig.answerWith("A0.2.3.4.5.6/1001/1234*/x/Own/Dev", target.isEmpty() ? Device : target);

    rig.varo.C_Echo(host);

    if (target.isEmpty()) {
        QCOMPARE(rig.socket->sent.size(), 0);
        QCOMPARE(rig.varo.ErrCode(), ucVaro::ErrNetworkNotInstalled);
    } else {
        QCOMPARE(rig.socket->sent.size(), 1);
        QCOMPARE(rig.socket->sent[0].host, QHostAddress(target));
        QCOMPARE(rig.varo.ErrCode(), ucVaro::ErrSuccess);
    }
}

// A name the name service does not answer for: the window must not freeze, so the look-up is waited for
// with events flowing and at most one time-out; then one message names the host.
void TestUcVaro::hostNameLookUpIsBoundedByTheTimeout()
{
    Rig rig;
    rig.varo.setTimeout(3000);
    rig.socket->unansweredHostNames.insert(QStringLiteral("nosuchhost"));
    QSignalSpy boxes(&rig.varo, &ucVaro::messageBox);
    qint64 eventHandledAt = -1;
    rig.clock->schedule(1000, [&] {
        QMetaObject::invokeMethod(
            &rig.varo, [&] { eventHandledAt = rig.clock->elapsed(); }, Qt::QueuedConnection);
    });

    rig.varo.G_Baudrate(QStringLiteral("nosuchhost"));

    QCOMPARE(eventHandledAt, qint64(1000)); // events flowed during the look-up
    QCOMPARE(rig.clock->elapsed(), 3010);
    QCOMPARE(rig.socket->abortedLookUps.size(), 1);
    QVERIFY(rig.socket->sent.isEmpty());
    QCOMPARE(rig.varo.ErrCode(), ucVaro::ErrNetworkNotInstalled);
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0][0].toString().startsWith(QStringLiteral("Host not found: nosuchhost")),
             qPrintable(boxes[0][0].toString()));
    QCOMPARE(boxes[0][1].toString(), QStringLiteral("11001"));
}

// A device's text cannot make records of its own: a CR or LF ends the datagram's text, so the record's
// last field is always the address the datagram came from.
void TestUcVaro::echoRecordIsOneDatagram()
{
    Rig rig;
    rig.socket->onSend = [&](const SentDatagram &) {
        rig.socket->queueReply("A0.2.3.4.5.6/1001/....*/x/Own/Dev/10.0.0.99\r\nA0.9.9.9.9.9/1/....*/x/Fake/Dev",
                               "192.168.1.20");
        rig.socket->queueReply("A0.2.3.4.5.7/1001/....*/x/Own/Dev\nA0.9.9.9.9.8/1/....*/x/Fake/Dev", "192.168.1.21");
    };
    rig.varo.C_Echo();
    const QString text = rig.varo.GetData();
    QCOMPARE(text,
             QStringLiteral("A0.2.3.4.5.6/1001/....*/x/Own/Dev/10.0.0.99  A0.9.9.9.9.9/1/....*/x/Fake/Dev/"
                            "192.168.1.20\r\n"
                            "A0.2.3.4.5.7/1001/....*/x/Own/Dev A0.9.9.9.9.8/1/....*/x/Fake/Dev/192.168.1.21\r\n"));
    const EchoScan scan = ParseEchoScan(text);
    QCOMPARE(scan.devices.size(), 2);
    QCOMPARE(scan.devices[0].SenderIP, QStringLiteral("192.168.1.20"));
    QCOMPARE(scan.devices[1].SenderIP, QStringLiteral("192.168.1.21"));
}

void TestUcVaro::textTheDeviceCannotTakeIsNotSent_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<QString>("detail");
    const QString ip = Device;
    QTest::newRow("owner name beyond Latin-1")
        << Call([ip](ucVaro &v) { v.S_OwerName(ip, QString::fromUtf8("\u00dcn\u00ef\u65e5\u672c\u8a9e\u20ac")); })
        << QString::fromUtf8("Cannot send \"\u65e5\" (U+65E5): the device's texts are 8-bit (Latin-1)");
    QTest::newRow("euro sign in a password")
        << Call([ip](ucVaro &v) { v.C_Login(ip, QString::fromUtf8("pa\u20ac")); })
        << QString::fromUtf8("Cannot send \"\u20ac\" (U+20AC): the device's texts are 8-bit (Latin-1)");
    QTest::newRow("character outside the basic plane")
        << Call([ip](ucVaro &v) { v.S_DeviceName(ip, QString::fromUtf8("ok\U0001F600")); })
        << QString::fromUtf8("Cannot send \"\U0001F600\" (U+1F600): the device's texts are 8-bit (Latin-1)");
    QTest::newRow("TAB in a name") << Call([ip](ucVaro &v) { v.S_DeviceName(ip, "a\tb"); })
                                   << "Cannot send a TAB (U+0009) in a value: it would break the device's replies";
    QTest::newRow("CR in a generic command")
        << Call([ip](ucVaro &v) { v.Z_ExecuteCommand(ip, "S", "ON", "x\r"); })
        << "Cannot send a CR (U+000D) in a value: it would break the device's replies";
    QTest::newRow("LF, without waiting") << Call([ip](ucVaro &v) {
        v.Z_ExecuteCommand(ip, "S", "ON", "\nx", false);
    }) << "Cannot send an LF (U+000A) in a value: it would break the device's replies";
}

// Refused before sending: no datagram, no success, and a detail that names the character.
void TestUcVaro::textTheDeviceCannotTakeIsNotSent()
{
    QFETCH(Call, call);
    QFETCH(QString, detail);
    Rig rig;
    rig.varo.setErrCode(ucVaro::ErrSuccess);
    rig.socket->deliver("Astale", Device); // an earlier reply still waiting for GetData
    call(rig.varo);
    QVERIFY(rig.socket->sent.isEmpty());
    QCOMPARE(rig.varo.ErrCode(), ucVaro::ErrTextNotSendable);
    QCOMPARE(rig.varo.ErrorMessage(), QStringLiteral("VARO_ERR_TEXT_NOT_SENDABLE"));
    QCOMPARE(rig.varo.ErrorDetail(), detail);
    QCOMPARE(rig.varo.GetData(), QString());

    rig.answerWith("A");
    rig.varo.C_Buzz(Device); // the next command starts clean
    QCOMPARE(rig.varo.ErrCode(), 0);
    QCOMPARE(rig.varo.ErrorDetail(), QString());
}

void TestUcVaro::latin1TextIsSentAsItsBytes()
{
    Rig rig;
    rig.answerWith("A");
    rig.varo.S_OwerName(Device, QString::fromUtf8("\u00dcn\u00ef \u00ff"));
    QCOMPARE(rig.varo.ErrCode(), 0);
    QCOMPARE(rig.socket->sent.value(0).payload, QByteArray("SON\xdcn\xef \xff"));
}

// Datagrams the system had no room for are not lost silently: the command says how many.
void TestUcVaro::droppedDatagramsAreReportedAsLostReplies()
{
    Rig rig;
    rig.socket->dropped = 7; // before this command: not its loss
    rig.socket->onSend = [&](const SentDatagram &) {
        rig.socket->queueReply("A0.2.3.4.5.6/1001/....*/x/Own/Dev", "192.168.1.20");
        rig.clock->schedule(500, [&] { rig.socket->dropped += 3; });
    };
    rig.varo.C_Echo();
    QCOMPARE(rig.varo.ErrCode(), 0);
    QCOMPARE(rig.varo.LostReplies(), 3);
    rig.answerWith("A");
    rig.varo.C_Buzz(Device);
    QCOMPARE(rig.varo.LostReplies(), 0);
}

// --- Size and re-entry ---------------------------------------------------------------------------------

void TestUcVaro::thousandEchoRepliesAreKeptWhole()
{
    Rig rig;
    QString expected;
    rig.socket->onSend = [&](const SentDatagram &) {
        for (int i = 0; i < 1000; ++i) {
            const QString ip = QStringLiteral("10.0.%1.%2").arg(i / 200).arg(10 + i % 200);
            const QByteArray reply =
                QStringLiteral("A0.2.3.4.%1.%2/1001/....*/x/Owner%3/Dev%3").arg(i / 256).arg(i % 256).arg(i).toLatin1();
            expected += QString::fromLatin1(reply) + u'/' + ip + QStringLiteral("\r\n");
            rig.socket->queueReply(reply, ip);
        }
    };
    QSignalSpy boxes(&rig.varo, &ucVaro::messageBox);
    rig.varo.C_Echo();
    QVERIFY(expected.size() > 32767);
    QCOMPARE(rig.varo.ErrCode(), 0);
    const QString got = rig.varo.GetData();
    const QStringList gotLines = got.split(QStringLiteral("\r\n"));
    const QStringList expectedLines = expected.split(QStringLiteral("\r\n"));
    QCOMPARE(gotLines.size(), expectedLines.size());
    for (int i = 0; i < gotLines.size(); ++i)
        QCOMPARE(gotLines[i], expectedLines[i]);
    QCOMPARE(boxes.size(), 0);
}

void TestUcVaro::busyWhileWaiting()
{
    Rig rig;
    bool busyDuringWait = false;
    rig.socket->onSend = [&](const SentDatagram &) {
        rig.clock->schedule(50, [&] {
            busyDuringWait = rig.varo.isBusy();
            rig.socket->deliver("A", Device);
        });
    };
    QVERIFY(!rig.varo.isBusy());
    rig.varo.C_Buzz(Device);
    QVERIFY(busyDuringWait);
    QVERIFY(!rig.varo.isBusy());
}

QTEST_GUILESS_MAIN(TestUcVaro)
// --- Several network adapters ------------------------------------------------------------------------

namespace {

NetworkAdapter adapter(const QString &name, int index, const QString &ip, int prefix, bool canBroadcast = true)
{
    return {name, index, QHostAddress(ip), prefix, canBroadcast};
}

const NetworkAdapter Office = adapter(QStringLiteral("eth0"), 2, QStringLiteral("192.168.1.50"), 24);
const NetworkAdapter Machines = adapter(QStringLiteral("eth1"), 3, QStringLiteral("192.168.5.2"), 24);

} // namespace

using Adapters = QList<NetworkAdapter>;
using Indexes = QList<int>;

// Each datagram to 255.255.255.255 goes out once through every adapter that can broadcast, with the same
// text and port; with one adapter, or where the adapter cannot be chosen, it is sent once as the system
// routes it (-1). Directed commands never choose an adapter.
void TestUcVaro::broadcastLeavesThroughEveryAdapter_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<Adapters>("adapters");
    QTest::addColumn<bool>("canChoose");
    QTest::addColumn<Indexes>("sentThrough");

    const Call echo = [](ucVaro &v) { v.C_Echo(); };
    const Adapters two{Office, Machines};
    QTest::newRow("echo, two adapters") << echo << QByteArray("X") << two << true << Indexes{2, 3};
    QTest::newRow("assign IP by MAC, two adapters")
        << Call([](ucVaro &v) { v.C_AssignIP_Address("0.2.3.4.5.6", "192.168.5.7", ""); })
        << QByteArray("A0.2.3.4.5.6//192.168.5.7") << two << true << Indexes{2, 3};
    QTest::newRow("select by MAC, two adapters") << Call([](ucVaro &v) { v.C_SelectInBroadcastMode("0.2.3.4.5.6"); })
                                                 << QByteArray("W0.2.3.4.5.6") << two << true << Indexes{2, 3};
    QTest::newRow("generic command to the broadcast address")
        << Call([](ucVaro &v) { v.Z_ExecuteCommand(Broadcast, "V", "", "", false); }) << QByteArray("V") << two << true
        << Indexes{2, 3};
    QTest::newRow("one adapter") << echo << QByteArray("X") << Adapters{Machines} << true << Indexes{-1};
    QTest::newRow("no adapter") << echo << QByteArray("X") << Adapters{} << true << Indexes{-1};
    QTest::newRow("adapter cannot be chosen") << echo << QByteArray("X") << two << false << Indexes{-1};
    QTest::newRow("second address and an adapter without broadcast")
        << echo << QByteArray("X")
        << Adapters{Office, adapter("eth0", 2, "10.9.9.9", 8), adapter("ppp0", 7, "10.64.0.1", 32, false), Machines}
        << true << Indexes{2, 3};
    QTest::newRow("directed command") << Call([](ucVaro &v) { v.C_Buzz(Device); }) << QByteArray("B") << two << true
                                      << Indexes{-1};
}

void TestUcVaro::broadcastLeavesThroughEveryAdapter()
{
    QFETCH(Call, call);
    QFETCH(QByteArray, datagram);
    QFETCH(Adapters, adapters);
    QFETCH(bool, canChoose);
    QFETCH(Indexes, sentThrough);

    Rig rig;
    rig.socket->networkAdapters = adapters;
    rig.socket->adapterCanBeChosen = canChoose;
    call(rig.varo);

    Indexes through;
    for (const SentDatagram &sent : rig.socket->sent) {
        through.append(sent.adapterIndex);
        QCOMPARE(sent.payload, datagram);
        QCOMPARE(sent.port, quint16(65535));
    }
    QCOMPARE(through, sentThrough);
}

// Devices behind each adapter answer the one echo; a send refused by one adapter leaves the other's devices
// in the reply, and the command is not a failure.
void TestUcVaro::echoRepliesOfEveryAdapterMakeOneReply()
{
    Rig rig;
    rig.socket->networkAdapters = {Office, Machines};
    rig.socket->refuseSends(1, 10051, QStringLiteral("Network is unreachable"));
    QSignalSpy messages(&rig.varo, &ucVaro::messageBox);
    rig.socket->onSend = [&](const SentDatagram &sent) {
        if (sent.adapterIndex == Machines.index) {
            rig.socket->queueReply("A0.2.3.4.5.6/1001/N****/0/Own/Dev", "192.168.5.20");
            rig.socket->queueReply("A0.2.3.4.5.7/1001/N****/0/Own/Dev", "10.1.1.1");
        }
    };
    rig.varo.C_Echo();
    QCOMPARE(rig.varo.ErrCode(), ucVaro::ErrSuccess);
    QCOMPARE(rig.varo.GetData(), QStringLiteral("A0.2.3.4.5.6/1001/N****/0/Own/Dev/192.168.5.20\r\n"
                                                "A0.2.3.4.5.7/1001/N****/0/Own/Dev/10.1.1.1\r\n"));
    QCOMPARE(messages.count(), 0);
    QCOMPARE(rig.clock->elapsed(), 2000);

    // Refused by every adapter, the broadcast is tried again and then reported as a send failure.
    rig.socket->refuseSends(2 * ucVaro::SendAttempts, 10051, QStringLiteral("Network is unreachable"));
    rig.varo.C_Echo();
    QCOMPARE(rig.varo.ErrCode(), ucVaro::ErrNetworkNotInstalled);
    QCOMPARE(messages.count(), 1);
}

#include "tst_ucvaro.moc"
