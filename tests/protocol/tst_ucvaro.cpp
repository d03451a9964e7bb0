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
    void identicalRepliesInARowAreReplies();
    void repliesAreHeldOnlyFromHostsThatMayCopy_data();
    void repliesAreHeldOnlyFromHostsThatMayCopy();
    void lateReplyIsNotTakenForAnotherCommand_data();
    void lateReplyIsNotTakenForAnotherCommand();
    void commandsToARestartingDeviceOweNoReply();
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
        rig.clock->schedule(replyAfterMs, [&rig, reply] { rig.socket->deliver(reply, Device); });
        for (int after : copiesAfterMs)
            rig.clock->schedule(replyAfterMs + after, [&rig, reply] { rig.socket->deliver(reply, Device); });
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

// A datagram equal to the reply just taken may be a late copy of it: it is held for the moments in which
// copies arrive, then taken as the reply when nothing else came.
void TestUcVaro::identicalRepliesInARowAreReplies()
{
    Rig rig;
    rig.socket->onSend = [&](const SentDatagram &) {
        rig.clock->schedule(2, [&] { rig.socket->deliver("A0", Device); });
    };
    rig.varo.G_DHCP(Device);
    QCOMPARE(rig.varo.GetData(), QStringLiteral("0"));
    QCOMPARE(rig.clock->elapsed(), 2);
    rig.varo.G_BroadcastUDP(Device);
    QCOMPARE(rig.varo.ErrCode(), 0);
    QCOMPARE(rig.varo.GetData(), QStringLiteral("0"));
    QVERIFY2(rig.clock->elapsed() <= 2 + 20 + 10, qPrintable(QString::number(rig.clock->elapsed())));
    rig.clock->idle(100);
    rig.clock->resetElapsed();
    rig.varo.G_InbandCommands(Device); // a while later it is no copy: taken at once
    QCOMPARE(rig.varo.GetData(), QStringLiteral("0"));
    QCOMPARE(rig.clock->elapsed(), 2);
}

// Holding costs time, so a host whose first reply came without copies is taken at its word once its copies
// would have shown: equal replies in a row then end their commands at once. A host that has been seen sending
// a copy, at any time, has such replies held from then on.
void TestUcVaro::repliesAreHeldOnlyFromHostsThatMayCopy_data()
{
    QTest::addColumn<bool>("copyFirstReply");
    QTest::addColumn<bool>("copyLaterReply");
    QTest::addColumn<bool>("heldAfterwards");
    QTest::newRow("never copies") << false << false << false;
    QTest::newRow("copies its first reply") << true << false << true;
    QTest::newRow("copies a later reply") << false << true << true;
}

void TestUcVaro::repliesAreHeldOnlyFromHostsThatMayCopy()
{
    QFETCH(bool, copyFirstReply);
    QFETCH(bool, copyLaterReply);
    QFETCH(bool, heldAfterwards);
    Rig rig;
    int sends = 0;
    rig.socket->onSend = [&](const SentDatagram &) {
        ++sends;
        const bool copy = (sends == 1 && copyFirstReply) || (sends == 2 && copyLaterReply);
        rig.clock->schedule(2, [&] { rig.socket->deliver("A0", Device); });
        if (copy)
            rig.clock->schedule(3, [&] { rig.socket->deliver("A0", Device); });
    };
    rig.varo.G_DHCP(Device);
    rig.clock->idle(50); // past the moments in which the first reply's copies arrive
    rig.varo.G_BroadcastUDP(Device);
    QCOMPARE(rig.varo.GetData(), QStringLiteral("0"));
    rig.clock->idle(50); // a copy of this reply arrives between the commands
    for (int i = 0; i < 3; ++i) {
        rig.clock->resetElapsed();
        rig.varo.G_InbandCommands(Device);
        QCOMPARE(rig.varo.ErrCode(), 0);
        QCOMPARE(rig.varo.GetData(), QStringLiteral("0"));
        if (heldAfterwards && i > 0) // the first comes long after the reply before it: no copy of that
            QVERIFY2(rig.clock->elapsed() > 2, qPrintable(QString::number(rig.clock->elapsed())));
        else
            QCOMPARE(rig.clock->elapsed(), 2);
    }
    QCOMPARE(sends, 5);
}

// The device answers the first command late (after its 3 s time-out) and later ones after 100 ms. A
// different command to the same host waits for the late reply (discarding it) or one more time-out before
// it is sent; a repeat of the same command is sent at once, and the late reply answers it.
void TestUcVaro::lateReplyIsNotTakenForAnotherCommand_data()
{
    QTest::addColumn<Call>("first");
    QTest::addColumn<int>("firstReplyAfterMs"); // -1: never
    QTest::addColumn<Call>("second");
    QTest::addColumn<qint64>("secondSentAt");
    QTest::addColumn<qint32>("errCode");
    QTest::addColumn<QString>("data");

    const Call login = [](ucVaro &v) { v.C_Login(Device, ""); };
    const Call readBaudrate = [](ucVaro &v) { v.G_Baudrate(Device); };
    const Call readBaudrateElsewhere = [](ucVaro &v) { v.G_Baudrate(OtherDevice); };
    // A late "A" taken for the read would show "OK!" with no value.
    QTest::newRow("different command: waits for the late reply")
        << login << 3500 << readBaudrate << qint64(3500) << 0 << "3";
    QTest::newRow("different command: no late reply, one more time-out")
        << login << -1 << readBaudrate << qint64(3010 + 3010) << 0 << "3";
    QTest::newRow("the same command again: sent at once, answered by the late reply")
        << readBaudrate << 3050 << readBaudrate << qint64(3010) << 0 << "9";
    QTest::newRow("another host: sent at once") << login << 3500 << readBaudrateElsewhere << qint64(3010) << 0 << "3";
}

void TestUcVaro::lateReplyIsNotTakenForAnotherCommand()
{
    QFETCH(Call, first);
    QFETCH(int, firstReplyAfterMs);
    QFETCH(Call, second);
    QFETCH(qint64, secondSentAt);
    QFETCH(qint32, errCode);
    QFETCH(QString, data);

    Rig rig;
    rig.varo.setTimeout(3000);
    QList<qint64> sentAt;
    rig.socket->onSend = [&](const SentDatagram &d) {
        sentAt.append(rig.clock->elapsed());
        const bool isFirst = sentAt.size() == 1;
        const QByteArray reply = d.payload == "GBR" ? (isFirst ? "A9" : "A3") : "A";
        const QString from = d.host.toString();
        if (!isFirst)
            rig.clock->schedule(100, [&rig, reply, from] { rig.socket->deliver(reply, from); });
        else if (firstReplyAfterMs >= 0)
            rig.clock->schedule(firstReplyAfterMs, [&rig, reply, from] { rig.socket->deliver(reply, from); });
    };

    first(rig.varo);
    QCOMPARE(rig.varo.ErrCode(), ucVaro::ErrTimeout);
    second(rig.varo);

    QCOMPARE(sentAt.size(), 2);
    QCOMPARE(sentAt[1], secondSentAt);
    QCOMPARE(rig.varo.ErrCode(), errCode);
    QCOMPARE(rig.varo.GetData(), data);
}

// After the reboot command the device drops what it is sent until it is back. The logout that follows the
// reboot (as Initialize sends it) times out, and the next command must go out at once, not a time-out later
// as if a late reply to the logout were still on its way. Once the device is heard again, the usual rule holds.
void TestUcVaro::commandsToARestartingDeviceOweNoReply()
{
    Rig rig;
    bool back = false;
    QList<qint64> sentAt;
    rig.socket->onSend = [&](const SentDatagram &d) {
        sentAt.append(rig.clock->elapsed());
        if (back)
            rig.clock->schedule(30, [&rig, reply = d.payload == "GBR" ? QByteArray("A3") : QByteArray("A"),
                                     from = d.host.toString()] { rig.socket->deliver(reply, from); });
    };

    rig.varo.C_Reboot(Device);
    rig.varo.C_Logout(Device);
    QCOMPARE(rig.varo.ErrCode(), ucVaro::ErrTimeout);
    const qint64 logoutEnded = rig.clock->elapsed();
    back = true;
    rig.varo.G_Baudrate(Device);
    QCOMPARE(sentAt.size(), 3);
    QCOMPARE(sentAt[2], logoutEnded); // not held for a reply to "O"
    QCOMPARE(rig.varo.ErrCode(), ucVaro::ErrSuccess);
    QCOMPARE(rig.varo.GetData(), QStringLiteral("3"));

    // Back and heard: a command that now times out owes its reply again.
    back = false;
    rig.varo.C_Logout(Device);
    QCOMPARE(rig.varo.ErrCode(), ucVaro::ErrTimeout);
    const qint64 secondLogoutEnded = rig.clock->elapsed();
    back = true;
    rig.varo.G_Baudrate(Device);
    QCOMPARE(sentAt.size(), 5);
    QVERIFY2(sentAt[4] >= secondLogoutEnded + 2000, "a command after an unanswered one waits for its late reply");
    QCOMPARE(rig.varo.GetData(), QStringLiteral("3"));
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
