// The protocol component against the device simulator over real UDP, one device at a time on 127.0.0.x:
// nothing here broadcasts, so it runs on any machine.

#include "EchoStatusReplies.h"
#include "SimProcess.h"
#include "ucVaro.h"

#include <QTest>

namespace {

// Each test plays its device at its own address, so that a lingering simulator cannot answer for another.
QStringList device(const QString &ip, const QStringList &more = {})
{
    return QStringList{QStringLiteral("--first-ip"), ip} + more;
}

// What a directed echo and a status request read; empty records when the reply cannot be read.
EchoReply echoOf(ucVaro &varo, const QString &ip)
{
    varo.C_Echo(ip);
    return ParseEchoReply(varo.GetData()).value.value_or(EchoReply{});
}

StatusReply statusOf(ucVaro &varo, const QString &ip)
{
    varo.C_Status(ip);
    return ParseStatusReply(varo.GetData()).value.value_or(StatusReply{});
}

} // namespace

class TestSimDirected : public QObject {
    Q_OBJECT
private slots:
    void echoIsReadAndParsed();
    void statusIsReadAndParsed();
    void loginIsDeniedThenAccepted();
    void writtenNameTakesEffectAfterReboot();
    void writtenAddressTakesEffectAfterReboot();
    void onTheFlyCommandsNeedTheirSetting();
    void deviceJudgesCommands_data();
    void deviceJudgesCommands();
    void statusLetterSetsErrCode_data();
    void statusLetterSetsErrCode();
    void silentDeviceTimesOut();
    void replyFromAnotherAddressIsIgnored();
    void garbledEchoCannotBeRead();
    void faultsConcernOnlyTheNamedCommands_data();
    void faultsConcernOnlyTheNamedCommands();
    void duplicatedRepliesAreOneReply();
    void lateReplyIsNotTakenForTheNextCommand();
};

void TestSimDirected::echoIsReadAndParsed()
{
    const QString ip = QStringLiteral("127.0.0.20");
    SimProcess sim(device(ip, {"--owner", "Lab%n", "--name", "Line%n", "--connection-state", "U"}));
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    ucVaro varo;
    varo.C_Echo(ip);
    QCOMPARE(varo.ErrCode(), 0);
    const auto echo = ParseEchoReply(varo.GetData());
    QVERIFY2(echo.ok(), qPrintable(echo.failure));
    QCOMPARE(echo.value->MAC, QStringLiteral("2.0.0.0.0.20"));
    QCOMPARE(echo.value->DataPort, QStringLiteral("1001"));
    QCOMPARE(echo.value->ConnectionState, QStringLiteral("U"));
    QCOMPARE(echo.value->OwnerName, QStringLiteral("Lab1"));
    QCOMPARE(echo.value->DeviceName, QStringLiteral("Line1"));
    QCOMPARE(echo.value->SenderIP, ip + QStringLiteral("\r\n"));
}

void TestSimDirected::statusIsReadAndParsed()
{
    const QString ip = QStringLiteral("127.0.0.21");
    SimProcess sim(device(ip, {"--buffers", "12,5,7", "--lines", "TC"}));
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    ucVaro varo;
    varo.C_Status(ip);
    QCOMPARE(varo.ErrCode(), 0);
    const auto status = ParseStatusReply(varo.GetData());
    QVERIFY2(status.ok(), qPrintable(status.failure));
    const StatusReply &s = *status.value;
    QCOMPARE(s.RemoteIP, QStringLiteral("0.0.0.0"));
    QCOMPARE(s.RemotePort, QStringLiteral("1001"));
    const BufferFigureTexts buffers = BufferFigures(s);
    QCOMPARE(buffers.EthernetToSerial, QStringLiteral("12 / 8192"));
    QCOMPARE(buffers.SerialToEthernet, QStringLiteral("5 / 7 / 16384"));
    QCOMPARE(DescribeBaudrate(s.BaudrateCode), QStringLiteral("9600bps"));
    QCOMPARE(DescribePortState(s.PortState), QStringLiteral("Closed"));
    QCOMPARE(DescribeCommMode(s.CommMode), QStringLiteral("Full-duplex"));
    QCOMPARE(DescribeFlowControl(s.FlowControl), QStringLiteral("Disabled"));
    QCOMPARE(DescribeParity(s.Parity), QStringLiteral("None"));
    QCOMPARE(s.DataBits, QStringLiteral("8"));
    QCOMPARE(DescribeLine(s.Lines, u'T'), QStringLiteral("High"));
    QCOMPARE(DescribeLine(s.Lines, u'R'), QStringLiteral("Low"));
}

void TestSimDirected::loginIsDeniedThenAccepted()
{
    const QString ip = QStringLiteral("127.0.0.22");
    SimProcess sim(device(ip, {"--password", "opn2"}));
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    ucVaro varo;
    varo.G_Baudrate(ip);
    QCOMPARE(varo.ErrCode(), qint32(ucVaro::ErrAccessDenied));
    varo.C_Login(ip, QString());
    QCOMPARE(varo.ErrCode(), qint32(ucVaro::ErrAccessDenied));
    QCOMPARE(varo.ErrorMessage(), QStringLiteral("ACCESS_DENIED"));
    varo.C_Login(ip, QStringLiteral("OPN2"));
    QCOMPARE(varo.ErrCode(), qint32(ucVaro::ErrAccessDenied));

    varo.C_Login(ip, QStringLiteral("opn2"));
    QCOMPARE(varo.ErrCode(), 0);
    varo.G_Baudrate(ip);
    QCOMPARE(varo.ErrCode(), 0);
    QCOMPARE(varo.GetData(), QStringLiteral("3"));

    varo.C_Logout(ip);
    QCOMPARE(varo.ErrCode(), 0);
    varo.G_Baudrate(ip);
    QCOMPARE(varo.ErrCode(), qint32(ucVaro::ErrAccessDenied));
}

void TestSimDirected::writtenNameTakesEffectAfterReboot()
{
    const QString ip = QStringLiteral("127.0.0.23");
    SimProcess sim(device(ip, {"--name", "Before", "--reboot-ms", "200"}));
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    ucVaro varo;
    varo.C_Login(ip, QString());
    varo.S_DeviceName(ip, QStringLiteral("After"));
    QCOMPARE(varo.ErrCode(), 0);
    QCOMPARE(echoOf(varo, ip).DeviceName, QStringLiteral("Before"));

    varo.C_Reboot(ip);
    QVERIFY2(sim.waitForLine(QStringLiteral("up ") + ip), qPrintable(sim.diagnostics()));

    QCOMPARE(echoOf(varo, ip).DeviceName, QStringLiteral("After"));
    varo.G_DeviceName(ip); // the reboot ended the session
    QCOMPARE(varo.ErrCode(), qint32(ucVaro::ErrAccessDenied));
    varo.C_Login(ip, QString());
    varo.G_DeviceName(ip);
    QCOMPARE(varo.ErrCode(), 0);
    QCOMPARE(varo.GetData(), QStringLiteral("After"));
}

void TestSimDirected::writtenAddressTakesEffectAfterReboot()
{
    const QString ip = QStringLiteral("127.0.0.24");
    const QString newIP = QStringLiteral("127.0.0.124");
    SimProcess sim(device(ip, {"--reboot-ms", "200"}));
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    ucVaro varo;
    varo.C_Login(ip, QString());
    varo.S_IP_Address(ip, newIP);
    QCOMPARE(varo.ErrCode(), 0);
    varo.C_Reboot(ip);
    QVERIFY2(sim.waitForLine(QStringLiteral("up ") + newIP), qPrintable(sim.diagnostics()));

    const EchoReply echo = echoOf(varo, newIP);
    QCOMPARE(varo.ErrCode(), 0);
    QCOMPARE(echo.MAC, QStringLiteral("2.0.0.0.0.24"));
    QCOMPARE(echo.SenderIP, newIP + QStringLiteral("\r\n"));

    varo.setTimeout(300);
    varo.C_Echo(ip);
    QCOMPARE(varo.ErrCode(), qint32(ucVaro::ErrTimeout));
}

void TestSimDirected::onTheFlyCommandsNeedTheirSetting()
{
    const QString ip = QStringLiteral("127.0.0.25");
    SimProcess sim(device(ip, {"--reboot-ms", "200"}));
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    ucVaro varo;
    varo.P_Baudrate(ip, 7);
    QCOMPARE(varo.ErrCode(), qint32(ucVaro::ErrRejected));
    QCOMPARE(varo.ErrorMessage(), QStringLiteral("COMMAND_WAS_RECTJECTED_BY_THE_DS"));

    varo.C_Login(ip, QString());
    varo.S_OnTheFly(ip, 1);
    QCOMPARE(varo.ErrCode(), 0);
    varo.C_Reboot(ip);
    QVERIFY2(sim.waitForLine(QStringLiteral("up ") + ip), qPrintable(sim.diagnostics()));

    varo.P_Baudrate(ip, 7);
    QCOMPARE(varo.ErrCode(), 0);
    QCOMPARE(statusOf(varo, ip).BaudrateCode, QStringLiteral("7"));
    // On the fly changes the running device only; the stored setting stays.
    varo.C_Login(ip, QString());
    varo.G_Baudrate(ip);
    QCOMPARE(varo.GetData(), QStringLiteral("3"));
}

void TestSimDirected::deviceJudgesCommands_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<qint32>("errCode");

    QTest::newRow("baud-rate code past the last") << "S"
                                                  << "BR"
                                                  << "12" << qint32(ucVaro::ErrExecutionFailed);
    QTest::newRow("name of nine characters") << "S"
                                             << "DN"
                                             << "ABCDEFGHI" << qint32(ucVaro::ErrExecutionFailed);
    QTest::newRow("address of three parts") << "S"
                                            << "IP"
                                            << "127.0.0" << qint32(ucVaro::ErrExecutionFailed);
    QTest::newRow("unknown setting") << "G"
                                     << "ZZ"
                                     << "" << qint32(ucVaro::ErrInvalidCommand);
    QTest::newRow("unknown command") << "Q"
                                     << ""
                                     << "" << qint32(ucVaro::ErrInvalidCommand);
    QTest::newRow("name of eight characters") << "S"
                                              << "DN"
                                              << "ABCDEFGH" << qint32(ucVaro::ErrSuccess);
}

void TestSimDirected::deviceJudgesCommands()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(qint32, errCode);
    const QString ip = QStringLiteral("127.0.0.26");
    SimProcess sim(device(ip));
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    ucVaro varo;
    varo.C_Login(ip, QString());
    varo.Z_ExecuteCommand(ip, code, name, value);
    QCOMPARE(varo.ErrCode(), errCode);
}

void TestSimDirected::statusLetterSetsErrCode_data()
{
    QTest::addColumn<QString>("letter");
    QTest::addColumn<qint32>("errCode");
    QTest::addColumn<QString>("message");

    QTest::newRow("A") << "A" << qint32(0) << "SUCCESS";
    QTest::newRow("C") << "C" << qint32(-2) << "INVALID_COMMAND";
    QTest::newRow("F") << "F" << qint32(-3) << "COMMAND_EXECUTION_FAILED";
    QTest::newRow("D") << "D" << qint32(-4) << "ACCESS_DENIED";
    QTest::newRow("R") << "R" << qint32(-7) << "COMMAND_WAS_RECTJECTED_BY_THE_DS";
    QTest::newRow("lower-case a") << "a" << qint32(-5) << "VARO_ERR_UKNOWN";
    QTest::newRow("Z") << "Z" << qint32(-5) << "VARO_ERR_UKNOWN";
}

void TestSimDirected::statusLetterSetsErrCode()
{
    QFETCH(QString, letter);
    QFETCH(qint32, errCode);
    QFETCH(QString, message);
    const QString ip = QStringLiteral("127.0.0.27");
    SimProcess sim(device(ip, {"--status-letter", letter}));
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    ucVaro varo;
    varo.C_FirmwareVersion(ip);
    QCOMPARE(varo.ErrCode(), errCode);
    QCOMPARE(varo.ErrorMessage(), message);
    QCOMPARE(varo.GetData(), QStringLiteral("varo-sim 1.0")); // short reply: the letter is dropped
}

void TestSimDirected::silentDeviceTimesOut()
{
    const QString ip = QStringLiteral("127.0.0.28");
    SimProcess sim(device(ip, {"--silent"}));
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    ucVaro varo;
    varo.C_Echo(ip);
    QCOMPARE(varo.ErrCode(), qint32(ucVaro::ErrTimeout));
    QCOMPARE(varo.ErrorMessage(), QStringLiteral("VARO_ERR_TIMEOUT"));
    QCOMPARE(varo.GetData(), QString());
    QVERIFY2(sim.waitForLine(QStringLiteral("silent ") + ip), qPrintable(sim.diagnostics()));
}

void TestSimDirected::replyFromAnotherAddressIsIgnored()
{
    const QString ip = QStringLiteral("127.0.0.29");
    const QString elsewhere = QStringLiteral("127.0.0.129");
    SimProcess sim(device(ip, {"--reply-from", elsewhere}));
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    ucVaro varo;
    varo.setTimeout(500);
    varo.C_Buzz(ip);
    QCOMPARE(varo.ErrCode(), qint32(ucVaro::ErrTimeout));
    QCOMPARE(varo.GetData(), QString());
    // The reply did go out, from the other address.
    QVERIFY2(sim.waitForLine(QStringLiteral("tx ") + elsewhere), qPrintable(sim.diagnostics()));
}

void TestSimDirected::garbledEchoCannotBeRead()
{
    const QString ip = QStringLiteral("127.0.0.30");
    SimProcess sim(device(ip, {"--garble"}));
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    ucVaro varo;
    varo.C_Echo(ip);
    QCOMPARE(varo.ErrCode(), 0); // the status letter survives
    const QString text = varo.GetData();
    const auto echo = ParseEchoReply(text);
    QVERIFY(!echo.ok());
    QCOMPARE(echo.failure, QStringLiteral("Unresolved Echo Value: ") + text);
}

// Every reply comes three times: each command reads its own reply once, never its predecessor's copies.
void TestSimDirected::duplicatedRepliesAreOneReply()
{
    const QString ip = QStringLiteral("127.0.0.31");
    SimProcess sim(device(ip, {"--duplicate", "2"}));
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    ucVaro varo;
    varo.C_Login(ip, QString());
    QCOMPARE(varo.ErrCode(), 0);
    QCOMPARE(varo.GetData(), QString());
    varo.G_OwerName(ip);
    QCOMPARE(varo.ErrCode(), 0);
    QCOMPARE(varo.GetData(), QStringLiteral("SIM"));
    varo.G_DeviceName(ip);
    QCOMPARE(varo.GetData(), QStringLiteral("DS1"));
    varo.C_Echo(ip);
    QCOMPARE(varo.GetData().count(QStringLiteral("\r\n")), 1);
}

// The device answers 700 ms late, after a 500 ms time-out. The login's late "A" must not become the reply
// of the read that follows (which would show as success with no value): the read waits for it, then times
// out itself. Repeating the read with a longer time-out is answered by the late reply of the first read.
void TestSimDirected::lateReplyIsNotTakenForTheNextCommand()
{
    const QString ip = QStringLiteral("127.0.0.32");
    SimProcess sim(device(ip, {"--delay", "700"}));
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    ucVaro varo;
    varo.setTimeout(500);
    varo.C_Login(ip, QString());
    QCOMPARE(varo.ErrCode(), qint32(ucVaro::ErrTimeout));
    varo.G_Baudrate(ip);
    QCOMPARE(varo.ErrCode(), qint32(ucVaro::ErrTimeout));

    varo.setTimeout(1500);
    varo.G_Baudrate(ip);
    QCOMPARE(varo.ErrCode(), 0);
    QCOMPARE(varo.GetData(), QStringLiteral("3"));
}

void TestSimDirected::faultsConcernOnlyTheNamedCommands_data()
{
    QTest::addColumn<QStringList>("faults");
    // ErrCode after login, initialize, status and buzz, in this order; then whether echo and status read.
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<bool>("echoReads");
    QTest::addColumn<bool>("statusReads");
    QTest::newRow("initialize fails, login works")
        << QStringList{"--fault-commands", "I", "--status-letter", "F"} << QList<int>{0, -3, 0, 0} << true << true;
    QTest::newRow("two letters") << QStringList{"--fault-commands", "IU", "--silent"} << QList<int>{0, -1, -1, 0}
                                 << true << false;
    QTest::newRow("status garbled only") << QStringList{"--fault-commands", "U", "--garble"} << QList<int>{0, 0, 0, 0}
                                         << true << false;
    QTest::newRow("lower case is another command")
        << QStringList{"--fault-commands", "b", "--silent"} << QList<int>{0, 0, 0, 0} << true << true;
    QTest::newRow("without the option every command")
        << QStringList{"--silent"} << QList<int>{-1, -1, -1, -1} << false << false;
}

void TestSimDirected::faultsConcernOnlyTheNamedCommands()
{
    QFETCH(QStringList, faults);
    QFETCH(QList<int>, codes);
    QFETCH(bool, echoReads);
    QFETCH(bool, statusReads);
    const QString ip = QStringLiteral("127.0.0.33");
    SimProcess sim(device(ip, faults));
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    ucVaro varo;
    varo.setTimeout(500);
    QList<int> actual;
    varo.C_Login(ip, QString());
    actual << varo.ErrCode();
    varo.C_Initialize(ip);
    actual << varo.ErrCode();
    varo.C_Status(ip);
    actual << varo.ErrCode();
    const bool statusRead = ParseStatusReply(varo.GetData()).ok();
    varo.C_Buzz(ip);
    actual << varo.ErrCode();
    QCOMPARE(actual, codes);
    varo.C_Echo(ip);
    QCOMPARE(ParseEchoReply(varo.GetData()).ok(), echoReads);
    QCOMPARE(statusRead, statusReads);
}

QTEST_GUILESS_MAIN(TestSimDirected)
#include "tst_sim_directed.moc"
