// The protocol component against the device simulator over real UDP, one device at a time on 127.0.0.x:
// nothing here broadcasts, so it runs on any machine.

#include "EchoStatusReplies.h"
#include "SimProcess.h"
#include "ucVaro.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QTest>
#include <QUdpSocket>

#include <algorithm>
#include <functional>

namespace {

// Each test plays its device at its own address, so that a lingering simulator cannot answer for another.
QStringList device(const QString &ip, const QStringList &more = {})
{
    return QStringList{QStringLiteral("--first-ip"), ip} + more;
}

// What a directed echo and a status request read; empty records when the reply cannot be read.
EchoReply echoOf(ucVaro &varo, const QString &ip)
{
    // The error code stays in varo after the call, so a caller can still check it. An unreadable
    // reply gives empty fields, which then fail the caller's comparison with the expected text.
    varo.C_Echo(ip);
    return ParseEchoReply(varo.GetData()).value.value_or(EchoReply{});
}

// Sends a status request, which needs no login: a test calls this right after a reboot has ended
// the session.
StatusReply statusOf(ucVaro &varo, const QString &ip)
{
    varo.C_Status(ip);
    return ParseStatusReply(varo.GetData()).value.value_or(StatusReply{});
}

// One datagram as it came, with the status letter still in front, unlike the text GetData returns.
struct Arrival {
    QByteArray payload;
    qint64 atMs; // after the datagrams went out
};

// A plain UDP client, for what the protocol component hides: every datagram a device sends, and when.
class PlainClient {
public:
    // Port 0 lets the system pick a free port. The socket keeps it for the client's lifetime, so a
    // stray datagram from one round is still seen by a later receive.
    PlainClient() { m_socket.bind(QHostAddress::LocalHost, 0); }

    // Sends the datagrams back to back and starts the clock of the arrivals.
    void send(const QString &ip, const QList<QByteArray> &datagrams)
    {
        // The clock starts before the first write, so sending time can only make an arrival look
        // later, never too early. Each send restarts it: something still on its way from an
        // earlier send would be timed from the new one.
        m_clock.start();
        for (const QByteArray &datagram : datagrams)
            m_socket.writeDatagram(datagram, QHostAddress(ip), 65535);
    }

    // What arrives until `count` datagrams have come or `waitMs` have passed.
    QList<Arrival> receive(qsizetype count, int waitMs)
    {
        QList<Arrival> arrivals;
        const QDeadlineTimer deadline(waitMs);
        // Stops as soon as enough has come, so a count of 0 returns at once without waiting. The
        // inner loop empties the socket, so more than `count` may be returned; callers compare the
        // size and so notice extra datagrams.
        while (arrivals.size() < count && !deadline.hasExpired()) {
            // Pending datagrams are checked first, since waitForReadyRead waits for new ones. The
            // wait is at least 1 ms even when the remaining time has just reached 0, and a wait
            // that brings nothing goes back to the deadline check.
            if (!m_socket.hasPendingDatagrams() &&
                !m_socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
                continue;
            // The time is taken on reading, so datagrams that were already waiting together get
            // almost the same time, possibly later than their real arrival.
            while (m_socket.hasPendingDatagrams())
                arrivals.append({m_socket.receiveDatagram().data(), m_clock.elapsed()});
        }
        return arrivals;
    }

private:
    QUdpSocket m_socket;
    QElapsedTimer m_clock;
};

// The least time a reply this late may be seen after its command: the clocks count whole milliseconds, and
// timers may fire slightly early.
qint64 leastMs(int lateMs)
{
    // Takes off a twentieth and 5 ms more: 300 gives 300 - 15 - 5 = 280, and 60 gives 60 - 3 - 5 =
    // 52. For 0 the result is -5, which every arrival meets.
    return lateMs - lateMs / 20 - 5;
}

// Counts replies, duplicates and late copies alike, since all of their lines start with "tx ".
qsizetype loggedSends(const QStringList &lines)
{
    return std::count_if(lines.cbegin(), lines.cend(), [](const QString &l) { return l.startsWith(u"tx "); });
}

// The lags of the sent datagrams the simulator logged as late copies, in the order they went out.
QList<int> loggedCopyLags(const QStringList &lines)
{
    // A line must start with "tx " and end with, for example, "(copy after 60 ms)", which gives
    // 60. Other sends do not match and are left out, so the list holds one number for each late
    // copy. Being static, the pattern is built only once.
    static const QRegularExpression Copy(QStringLiteral(R"(^tx .* \(copy after (\d+) ms\)$)"));
    QList<int> lags;
    for (const QString &line : lines) {
        if (const QRegularExpressionMatch match = Copy.match(line); match.hasMatch())
            lags.append(match.captured(1).toInt());
    }
    return lags;
}

} // namespace

// Each test starts a simulator with the options it needs, waits until it is ready and then sends
// commands. The wait matters because a datagram sent before the device listens is lost and would
// look like a time-out. QVERIFY and QCOMPARE leave the function on failure, so later lines may
// rely on what was checked before them, and the simulator object is destroyed on every way out.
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
    void lateCopyFollowsEachReply_data();
    void lateCopyFollowsEachReply();
    void randomLagsRepeatWithTheSeed();
    void lateReplyDelaysOnlyItsCommand_data();
    void lateReplyDelaysOnlyItsCommand();
    void badLagsAreRefused_data();
    void badLagsAreRefused();
};

void TestSimDirected::echoIsReadAndParsed()
{
    const QString ip = QStringLiteral("127.0.0.20");
    // The simulator puts the device's number in place of %n, so the first device reports Lab1 and
    // Line1.
    SimProcess sim(device(ip, {"--owner", "Lab%n", "--name", "Line%n", "--connection-state", "U"}));
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    ucVaro varo;
    varo.C_Echo(ip);
    QCOMPARE(varo.ErrCode(), 0);
    const auto echo = ParseEchoReply(varo.GetData());
    // echo.value may be read only after this check, which also prints the parser's reason when it
    // fails.
    QVERIFY2(echo.ok(), qPrintable(echo.failure));
    QCOMPARE(echo.value->MAC, QStringLiteral("2.0.0.0.0.20"));
    QCOMPARE(echo.value->DataPort, QStringLiteral("1001"));
    QCOMPARE(echo.value->ConnectionState, QStringLiteral("U"));
    QCOMPARE(echo.value->OwnerName, QStringLiteral("Lab1"));
    QCOMPARE(echo.value->DeviceName, QStringLiteral("Line1"));
    // The sender's address is the last part of the echo text, and the parser of a single reply
    // leaves the line end on it.
    QCOMPARE(echo.value->SenderIP, ip + QStringLiteral("\r\n"));
}

void TestSimDirected::statusIsReadAndParsed()
{
    const QString ip = QStringLiteral("127.0.0.21");
    // The three buffer numbers come back as 12 in the first figure and as 5 and 7 in the second.
    // TC names the lines that are high: T is in it and R is not.
    SimProcess sim(device(ip, {"--buffers", "12,5,7", "--lines", "TC"}));
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    ucVaro varo;
    varo.C_Status(ip);
    QCOMPARE(varo.ErrCode(), 0);
    const auto status = ParseStatusReply(varo.GetData());
    QVERIFY2(status.ok(), qPrintable(status.failure));
    // Refers into `status`, which therefore has to stay alive to the end of the test.
    const StatusReply &s = *status.value;
    QCOMPARE(s.RemoteIP, QStringLiteral("0.0.0.0"));
    QCOMPARE(s.RemotePort, QStringLiteral("1001"));
    const BufferFigureTexts buffers = BufferFigures(s);
    QCOMPARE(buffers.EthernetToSerial, QStringLiteral("12 / 8192"));
    QCOMPARE(buffers.SerialToEthernet, QStringLiteral("5 / 7 / 16384"));
    // No option sets the baud rate, port state, mode, flow control, parity or data bits, so these
    // checks also pin the simulator's defaults.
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
    // Without a login, even reading a setting is refused.
    varo.G_Baudrate(ip);
    QCOMPARE(varo.ErrCode(), qint32(ucVaro::ErrAccessDenied));
    varo.C_Login(ip, QString());
    QCOMPARE(varo.ErrCode(), qint32(ucVaro::ErrAccessDenied));
    QCOMPARE(varo.ErrorMessage(), QStringLiteral("ACCESS_DENIED"));
    // The same letters in upper case are refused, so the password is compared with regard to case.
    varo.C_Login(ip, QStringLiteral("OPN2"));
    QCOMPARE(varo.ErrCode(), qint32(ucVaro::ErrAccessDenied));

    varo.C_Login(ip, QStringLiteral("opn2"));
    QCOMPARE(varo.ErrCode(), 0);
    // The read that was denied at the start now succeeds, which shows that the login opened a
    // session and did not merely return success.
    varo.G_Baudrate(ip);
    QCOMPARE(varo.ErrCode(), 0);
    QCOMPARE(varo.GetData(), QStringLiteral("3"));

    varo.C_Logout(ip);
    QCOMPARE(varo.ErrCode(), 0);
    // Logging out closes the session: the same read is denied again.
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
    // Writing needs the session opened just before.
    varo.S_DeviceName(ip, QStringLiteral("After"));
    QCOMPARE(varo.ErrCode(), 0);
    // The device has accepted the new name but goes on reporting the old one until it restarts.
    QCOMPARE(echoOf(varo, ip).DeviceName, QStringLiteral("Before"));

    varo.C_Reboot(ip);
    // Waits until the device is back; an echo sent during the reboot could go unanswered.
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
    // The device still answers at the old address after this, so the reboot command below goes
    // there too.
    varo.S_IP_Address(ip, newIP);
    QCOMPARE(varo.ErrCode(), 0);
    varo.C_Reboot(ip);
    // The device comes up at its new address, so that is the one to wait for.
    QVERIFY2(sim.waitForLine(QStringLiteral("up ") + newIP), qPrintable(sim.diagnostics()));

    const EchoReply echo = echoOf(varo, newIP);
    QCOMPARE(varo.ErrCode(), 0);
    QCOMPARE(echo.MAC, QStringLiteral("2.0.0.0.0.24"));
    QCOMPARE(echo.SenderIP, newIP + QStringLiteral("\r\n"));

    // The last echo is expected to time out, so the wait is cut short. It comes after the
    // successful echo, which keeps the longer default.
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
    // Sent without a login, yet the expected answer is a rejection and not a denial: this kind of
    // command depends on the setting and not on a session.
    varo.P_Baudrate(ip, 7);
    QCOMPARE(varo.ErrCode(), qint32(ucVaro::ErrRejected));
    QCOMPARE(varo.ErrorMessage(), QStringLiteral("COMMAND_WAS_RECTJECTED_BY_THE_DS"));

    varo.C_Login(ip, QString());
    // This setting is a stored one: writing it needs the login, and it takes effect only after the
    // reboot.
    varo.S_OnTheFly(ip, 1);
    QCOMPARE(varo.ErrCode(), 0);
    varo.C_Reboot(ip);
    QVERIFY2(sim.waitForLine(QStringLiteral("up ") + ip), qPrintable(sim.diagnostics()));

    // The reboot ended the session and no login has followed, so the success comes from the
    // setting alone.
    varo.P_Baudrate(ip, 7);
    QCOMPARE(varo.ErrCode(), 0);
    QCOMPARE(statusOf(varo, ip).BaudrateCode, QStringLiteral("7"));
    // On the fly changes the running device only; the stored setting stays.
    varo.C_Login(ip, QString());
    // Reading the stored value needs the new login, while the status request above was answered
    // without one.
    varo.G_Baudrate(ip);
    QCOMPARE(varo.GetData(), QStringLiteral("3"));
}

void TestSimDirected::deviceJudgesCommands_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<qint32>("errCode");

    // A known setting with a value the device cannot take gives ErrExecutionFailed; a setting or
    // command it does not know gives ErrInvalidCommand, as in the later rows.
    QTest::newRow("baud-rate code past the last") << "S"
                                                  << "BR"
                                                  << "12" << qint32(ucVaro::ErrExecutionFailed);
    // Together with the eight-character row at the end this fixes the limit: 8 characters are
    // accepted and 9 are not.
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
    // The row that succeeds shows that the failures above come from the values, and not from the
    // login or from the way the command is sent.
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
    // Logging in first keeps a missing session from hiding the judgement each row is about.
    varo.C_Login(ip, QString());
    varo.Z_ExecuteCommand(ip, code, name, value);
    QCOMPARE(varo.ErrCode(), errCode);
}

void TestSimDirected::statusLetterSetsErrCode_data()
{
    QTest::addColumn<QString>("letter");
    QTest::addColumn<qint32>("errCode");
    QTest::addColumn<QString>("message");

    // The codes are written as numbers here, and not as the ucVaro names used elsewhere, so a
    // change of a constant's value is caught. The messages are pinned in the same way.
    QTest::newRow("A") << "A" << qint32(0) << "SUCCESS";
    QTest::newRow("C") << "C" << qint32(-2) << "INVALID_COMMAND";
    QTest::newRow("F") << "F" << qint32(-3) << "COMMAND_EXECUTION_FAILED";
    QTest::newRow("D") << "D" << qint32(-4) << "ACCESS_DENIED";
    QTest::newRow("R") << "R" << qint32(-7) << "COMMAND_WAS_RECTJECTED_BY_THE_DS";
    // Letters are matched with regard to case: "a" is not "A" and ends up as unknown, with -5,
    // just like "Z".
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
    // Only the first letter of the reply changes from row to row: "Avaro-sim 1.0" becomes
    // "Fvaro-sim 1.0" and so on. The text after it must reach the caller even when the code is an
    // error.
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
    // After a time-out the data is empty, so a caller cannot mistake older text for an answer.
    QCOMPARE(varo.GetData(), QString());
    // The log line proves that the command reached the device and was left unanswered on purpose;
    // a datagram lost on the way would give the same time-out.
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
    // The command went to .29 and the reply comes from .129, so it is not accepted and the command
    // goes on waiting until its time runs out.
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
    // A code of 0 says only that the reply's letter was good. Whether the text can be read is a
    // separate question, so a caller has to check both.
    QVERIFY(!echo.ok());
    QCOMPARE(echo.failure, QStringLiteral("Unresolved Echo Value: ") + text);
}

// Every reply comes three times: each command reads its own reply once, never its predecessor's copies.
void TestSimDirected::duplicatedRepliesAreOneReply()
{
    const QString ip = QStringLiteral("127.0.0.31");
    // The number counts the extra copies: 2 means three datagrams for each reply.
    SimProcess sim(device(ip, {"--duplicate", "2"}));
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    ucVaro varo;
    varo.C_Login(ip, QString());
    QCOMPARE(varo.ErrCode(), 0);
    QCOMPARE(varo.GetData(), QString());
    varo.G_OwerName(ip);
    QCOMPARE(varo.ErrCode(), 0);
    // Had a leftover copy of the login's reply been taken, the data would be empty; in the same
    // way a copy of this reply would show as SIM in the next read instead of DS1.
    QCOMPARE(varo.GetData(), QStringLiteral("SIM"));
    varo.G_DeviceName(ip);
    QCOMPARE(varo.GetData(), QStringLiteral("DS1"));
    varo.C_Echo(ip);
    // One line end means one echo line: the copies were not appended to the first.
    QCOMPARE(varo.GetData().count(QStringLiteral("\r\n")), 1);
}

// The device answers 900 ms late, after a 500 ms time-out (400 ms apart, so that a loaded machine that
// runs the test late still sees the time-out first). The login's late "A" must not become the reply of the
// read that follows (which would show as success with no value): the read waits for it, then times out
// itself. Repeating the read with a longer time-out is answered by the late reply of the first read.
void TestSimDirected::lateReplyIsNotTakenForTheNextCommand()
{
    const QString ip = QStringLiteral("127.0.0.32");
    SimProcess sim(device(ip, {"--delay", "900"}));
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    ucVaro varo;
    varo.setTimeout(500);
    varo.C_Login(ip, QString());
    // The time-out is only the caller's view. The device does carry out the login, and without
    // that session the reads below would be denied.
    QCOMPARE(varo.ErrCode(), qint32(ucVaro::ErrTimeout));
    varo.G_Baudrate(ip);
    QCOMPARE(varo.ErrCode(), qint32(ucVaro::ErrTimeout));

    varo.setTimeout(2000);
    // The 2000 ms are well past the device's 900 ms, so this read can succeed. The value 3 then
    // shows that the reply belongs to the read, since the login's reply carries no value.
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
    // Only initialize gets the letter F, which shows as -3 in second place; the other three
    // commands keep 0.
    QTest::newRow("initialize fails, login works")
        << QStringList{"--fault-commands", "I", "--status-letter", "F"} << QList<int>{0, -3, 0, 0} << true << true;
    QTest::newRow("two letters") << QStringList{"--fault-commands", "IU", "--silent"} << QList<int>{0, -1, -1, 0}
                                 << true << false;
    // Garbling spares the status letter, so all four codes stay 0 and only the parser notices.
    QTest::newRow("status garbled only") << QStringList{"--fault-commands", "U", "--garble"} << QList<int>{0, 0, 0, 0}
                                         << true << false;
    // Buzz is a capital B on the wire, so a small b matches nothing that is sent here.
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
    // In the last row all five commands time out, so a short wait keeps the test quick.
    varo.setTimeout(500);
    QList<int> actual;
    varo.C_Login(ip, QString());
    actual << varo.ErrCode();
    varo.C_Initialize(ip);
    actual << varo.ErrCode();
    varo.C_Status(ip);
    actual << varo.ErrCode();
    // Has to be parsed now, because the next command replaces the data. The result is checked at
    // the end with that of the echo.
    const bool statusRead = ParseStatusReply(varo.GetData()).ok();
    varo.C_Buzz(ip);
    actual << varo.ErrCode();
    // The codes are compared only after the fourth command, so a wrong one does not keep the later
    // commands from being sent.
    QCOMPARE(actual, codes);
    varo.C_Echo(ip);
    QCOMPARE(ParseEchoReply(varo.GetData()).ok(), echoReads);
    QCOMPARE(statusRead, statusReads);
}

void TestSimDirected::lateCopyFollowsEachReply_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<int>("atOnce");      // datagrams at the reply's own time
    QTest::addColumn<int>("copies");      // late copies after them
    QTest::addColumn<int>("notBeforeMs"); // the reply's own time
    QTest::addColumn<int>("lagMinMs");
    QTest::addColumn<int>("lagMaxMs");

    QTest::newRow("copy 60 ms after") << QStringList{"--copy-after", "60"} << 1 << 1 << 0 << 60 << 60;
    QTest::newRow("copy 25 to 200 ms after")
        << QStringList{"--copy-after", "25-200", "--seed", "5"} << 1 << 1 << 0 << 25 << 200;
    QTest::newRow("copy at once") << QStringList{"--copy-after", "0"} << 1 << 1 << 0 << 0 << 0;
    // Three datagrams at once and one copy make four: the reply as a whole gets one late copy, not
    // one for each duplicate.
    QTest::newRow("copy after the duplicates")
        << QStringList{"--duplicate", "2", "--copy-after", "60"} << 3 << 1 << 0 << 60 << 60;
    // The lag counts from the reply and not from the command: the reply is due at 150 ms and its
    // copy at 150 + 60 = 210 ms.
    QTest::newRow("copy after the delay")
        << QStringList{"--delay", "150", "--copy-after", "60"} << 1 << 1 << 150 << 60 << 60;
    QTest::newRow("copy after a late reply")
        << QStringList{"--late", "V:150", "--copy-after", "60"} << 1 << 1 << 150 << 60 << 60;
    // The copy is of what was sent, not garbled anew.
    QTest::newRow("copy of the changed reply")
        << QStringList{"--status-letter", "F", "--garble", "--copy-after", "60"} << 1 << 1 << 0 << 60 << 60;
    // The test sends V, which X does not name, so the reply comes alone. The lags of this row only
    // set how long to watch for a copy that should not come.
    QTest::newRow("other commands only") << QStringList{"--fault-commands", "X", "--copy-after", "60"} << 1 << 0 << 0
                                         << 60 << 60;
    // The test asks the first device while the fault is set for the second, so no copy is due.
    QTest::newRow("other devices only") << QStringList{"--devices", "2", "--fault-devices", "2", "--copy-after", "60"}
                                        << 1 << 0 << 0 << 60 << 60;
    // With nothing to copy, no datagram at all is expected and the log must show no sends.
    QTest::newRow("no copy of a withheld reply")
        << QStringList{"--silent", "--copy-after", "60"} << 0 << 0 << 0 << 60 << 60;
}

// Each reply to the version request is checked alone: all its datagrams carry the same text, the copy comes
// about its lag after the reply and nothing more comes.
void TestSimDirected::lateCopyFollowsEachReply()
{
    QFETCH(QStringList, faults);
    QFETCH(int, atOnce);
    QFETCH(int, copies);
    QFETCH(int, notBeforeMs);
    QFETCH(int, lagMinMs);
    QFETCH(int, lagMaxMs);
    constexpr int Rounds = 5;
    const QString ip = QStringLiteral("127.0.0.34");
    SimProcess sim(device(ip, faults));
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    PlainClient client;
    for (int round = 0; round < Rounds; ++round) {
        client.send(ip, {"V"});
        // The wait is generous because it ends as soon as the expected number has come; for a 150
        // ms delay and a 60 ms lag it is at most 150 + 60 + 3000 = 3210 ms. With nothing expected
        // it returns at once, and the check after the loop does the watching.
        const QList<Arrival> arrivals = client.receive(atOnce + copies, notBeforeMs + lagMaxMs + 3000);
        QCOMPARE(arrivals.size(), atOnce + copies);
        // The row without replies ends each round here, since front() needs at least one arrival.
        if (arrivals.isEmpty())
            continue;
        for (const Arrival &arrival : arrivals)
            QCOMPARE(arrival.payload, arrivals.front().payload);
        QVERIFY2(arrivals.front().atMs >= leastMs(notBeforeMs), qPrintable(QString::number(arrivals.front().atMs)));
        if (copies == 0)
            continue;
        const qint64 copyAt = arrivals.back().atMs;
        // Measured from the last datagram sent at once: with duplicates that is index 2, and the
        // copy is index 3.
        const qint64 gap = copyAt - arrivals.at(atOnce - 1).atMs;
        QVERIFY2(copyAt >= leastMs(notBeforeMs + lagMinMs), qPrintable(QString::number(copyAt)));
        // Looser than the check on copyAt, because both ends are timed when they are read: a reply
        // that is read late makes the gap look shorter. For a lag of 60 ms anything from 45 to
        // 1560 ms passes.
        QVERIFY2(gap >= lagMinMs * 3 / 4 && gap <= lagMaxMs + 1500, qPrintable(QString::number(gap)));
    }
    // Catches anything beyond the expected number, from whichever round, by watching for longer
    // than the largest lag.
    QCOMPARE(client.receive(1, lagMaxMs + 300).size(), 0);

    // The log shows every datagram, the late copies marked with their lags.
    const qsizetype sends = Rounds * (atOnce + copies);
    // The log follows the datagrams with some delay, so the test first waits for enough lines. The
    // exact comparison after it then fails if there are too many.
    QVERIFY(QTest::qWaitFor([&] { return loggedSends(sim.lines()) >= sends; }, SimProcess::EventTimeoutMs));
    QCOMPARE(loggedSends(sim.lines()), sends);
    const QList<int> lags = loggedCopyLags(sim.lines());
    QCOMPARE(lags.size(), Rounds * copies);
    for (int lag : lags)
        QVERIFY2(lag >= lagMinMs && lag <= lagMaxMs, qPrintable(QString::number(lag)));
    // Looks for two neighbours that differ; reaching the end would mean that all five lags are
    // equal, as if one had been drawn for the whole run. The fixed seed keeps the outcome from
    // changing between runs.
    if (lagMinMs < lagMaxMs) // drawn for each reply
        QVERIFY2(std::adjacent_find(lags.cbegin(), lags.cend(), std::not_equal_to<>()) != lags.cend(),
                 qPrintable(sim.diagnostics()));
}

void TestSimDirected::randomLagsRepeatWithTheSeed()
{
    const QString ip = QStringLiteral("127.0.0.34");
    QList<QList<int>> runs;
    for (int run = 0; run < 2; ++run) {
        // Lives only for one pass of the loop, so the first simulator is gone before the second
        // takes the same address with the same seed.
        SimProcess sim(device(ip, {"--copy-after", "25-200", "--seed", "11"}));
        QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
        PlainClient client;
        for (int round = 0; round < 6; ++round) {
            client.send(ip, {"B"});
            // Waiting for the reply and its copy before the next command keeps the lags in the
            // same order in both runs.
            QCOMPARE(client.receive(2, 5000).size(), 2);
        }
        // The last copy's line may still be on its way. Without the wait, a run could be stored
        // with five lags and differ for that reason alone.
        QVERIFY(QTest::qWaitFor([&] { return loggedCopyLags(sim.lines()).size() >= 6; }, SimProcess::EventTimeoutMs));
        runs.append(loggedCopyLags(sim.lines()));
    }
    QCOMPARE(runs.at(0), runs.at(1));
}

void TestSimDirected::lateReplyDelaysOnlyItsCommand_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QList<QByteArray>>("commands"); // sent back to back after a login
    QTest::addColumn<QList<QByteArray>>("replies");  // in the order they arrive
    QTest::addColumn<QList<int>>("lateMs");          // of each reply: the least time after the commands went out

    // Raw datagrams keep the status letter, so the version starts with A here, and the value 3
    // arrives as "A3".
    const QByteArray version = "Avaro-sim 1.0";
    // GBR is sent first but answered last: while its reply is held back for 300 ms, the device
    // goes on to answer V at once.
    QTest::newRow("read of BR late") << QStringList{"--late", "GBR:300"} << QList<QByteArray>{"GBR", "V"}
                                     << QList<QByteArray>{version, "A3"} << QList<int>{0, 300};
    // GBR fits both options and the longer one wins, so it is due at 300 ms. GDN fits only G and
    // is due at 600 ms, and V fits neither, so the replies arrive in the reverse order of the
    // commands.
    QTest::newRow("longest CMD counts") << QStringList{"--late", "G:600", "--late", "GBR:300"}
                                        << QList<QByteArray>{"GDN", "GBR", "V"}
                                        << QList<QByteArray>{version, "A3", "ADS1"} << QList<int>{0, 300, 600};
    // V is named by no --late option and takes the general delay of 100 ms, while GBR is due from
    // 300 ms on.
    QTest::newRow("in place of the delay")
        << QStringList{"--delay", "100", "--late", "GBR:300"} << QList<QByteArray>{"GBR", "V"}
        << QList<QByteArray>{version, "A3"} << QList<int>{100, 300};
    // The letter F replaces the A in both replies, the late one included.
    QTest::newRow("other faults still apply")
        << QStringList{"--status-letter", "F", "--late", "GBR:300"} << QList<QByteArray>{"GBR", "V"}
        << QList<QByteArray>{"Fvaro-sim 1.0", "F3"} << QList<int>{0, 300};
    // V is the command named for the silence and gets no reply. GBR is not named there and is
    // still late, so one datagram is expected for two commands.
    QTest::newRow("fault commands do not restrict it")
        << QStringList{"--fault-commands", "V", "--silent", "--late", "GBR:300"} << QList<QByteArray>{"GBR", "V"}
        << QList<QByteArray>{"A3"} << QList<int>{300};
    // Late for device 2 only: device 1 answers long before such a lag.
    QTest::newRow("other devices answer at once")
        << QStringList{"--devices", "2", "--fault-devices", "2", "--late", "GBR:5000", "--late", "V:5000"}
        << QList<QByteArray>{"GBR", "V"} << QList<QByteArray>{"A3", version} << QList<int>{0, 0};
}

void TestSimDirected::lateReplyDelaysOnlyItsCommand()
{
    QFETCH(QStringList, faults);
    QFETCH(QList<QByteArray>, commands);
    QFETCH(QList<QByteArray>, replies);
    QFETCH(QList<int>, lateMs);
    const QString ip = QStringLiteral("127.0.0.36");
    SimProcess sim(device(ip, faults));
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    PlainClient client;
    // Reading BR needs a session.
    client.send(ip, {"L"});
    // The login's reply has to be taken off the socket first, or it would be counted among the
    // replies to the commands.
    QCOMPARE(client.receive(1, 5000).size(), 1);
    // Restarts the clock, so the times below count from these commands and not from the login.
    client.send(ip, commands);
    const QList<Arrival> arrivals = client.receive(replies.size(), 5000);
    QList<QByteArray> payloads;
    for (const Arrival &arrival : arrivals)
        payloads.append(arrival.payload);
    // Checks the order as well as the contents. Past this line there are as many arrivals as
    // replies, so the loop can use the same index for both and for lateMs.
    QCOMPARE(payloads, replies);
    for (qsizetype i = 0; i < arrivals.size(); ++i) {
        const qint64 at = arrivals.at(i).atMs;
        // For a lag of 300 ms an arrival from 280 to 2300 ms passes. The 2000 ms leave room for a
        // busy machine and still tell an immediate reply from one held back for 5000 ms.
        QVERIFY2(at >= leastMs(lateMs.at(i)) && at <= lateMs.at(i) + 2000,
                 qPrintable(QStringLiteral("%1 after %2 ms").arg(QString::fromLatin1(replies.at(i))).arg(at)));
    }
    // No further datagram may follow, such as a second reply or one that should have been
    // withheld.
    QCOMPARE(client.receive(1, 400).size(), 0);
}

void TestSimDirected::badLagsAreRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    const QString copyAfter = QStringLiteral("--copy-after takes MS or MIN-MAX, e.g. 25 or 25-200");
    const QString late = QStringLiteral("--late takes CMD:MS, e.g. GBR:1100");
    QTest::newRow("lag no number") << QStringList{"--copy-after", "soon"} << copyAfter;
    QTest::newRow("lag negative") << QStringList{"--copy-after", "-60"} << copyAfter;
    // The limit is 600000 ms, and this is the first value past it; the row for --late tests the
    // same limit.
    QTest::newRow("lag past ten minutes") << QStringList{"--copy-after", "600001"} << copyAfter;
    QTest::newRow("range backwards") << QStringList{"--copy-after", "200-25"} << copyAfter;
    // A dash promises a second number, so "25-" is refused and not read as a plain 25.
    QTest::newRow("range open") << QStringList{"--copy-after", "25-"} << copyAfter;
    QTest::newRow("range of three") << QStringList{"--copy-after", "25-100-200"} << copyAfter;
    QTest::newRow("late without lag") << QStringList{"--late", "GBR"} << late;
    QTest::newRow("late without command") << QStringList{"--late", ":300"} << late;
    QTest::newRow("late lag no number") << QStringList{"--late", "GBR:soon"} << late;
    QTest::newRow("late lag past ten minutes") << QStringList{"--late", "GBR:600001"} << late;
    // "U" has no colon and no lag. One bad value is enough to refuse the start, even with a good
    // one before it.
    QTest::newRow("one bad late among good") << QStringList{"--late", "GBR:300", "--late", "U"} << late;
}

void TestSimDirected::badLagsAreRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    SimProcess sim(device(QStringLiteral("127.0.0.38"), arguments));
    // The simulator must not start with such arguments, so here not becoming ready is the success.
    QVERIFY(!sim.waitForReady());
    QCOMPARE(sim.waitForExit(), 2);
    // Read only after the process has ended, so that its message has been written by then.
    const QString diagnostics = sim.diagnostics();
    // Looks for the message anywhere in the text, because the diagnostics may hold more than that.
    QVERIFY2(diagnostics.contains(QStringLiteral("varo-sim: ") + message), qPrintable(diagnostics));
}

// The class with Q_OBJECT is defined in this source and not in a header, so the generated moc code
// has to be included after it.
QTEST_GUILESS_MAIN(TestSimDirected)
#include "tst_sim_directed.moc"
