// The device operations of the windows on the command line, against varo-sim over real UDP: buzz,
// initialize, reboot and the change of the login password, each judged by what the simulated device received
// and what it holds afterwards; a refused or unanswered command is a failure; a new password the device cannot
// store, or an initialize nobody confirmed, sends nothing; on a terminal the questions and prompts name the
// device and a typed password is never shown.

#include "SimProcess.h"
#include "VaroProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Added to every varo run here so that an unanswered command fails quickly: each try waits 300 ms,
// and four tries take about 1.2 s. The silent-device test expects exactly this value, printed as
// "0.3 s each".
const QStringList Quick{QStringLiteral("--timeout"), QStringLiteral("300")};

// The file is closed when the QFile goes out of scope, so its bytes are on disk before varo is
// started with the path. They are written unchanged, "\r\n" included. If the file can't be opened
// the path is still returned, and the varo run that needs the file has to expose that. The path is
// good only while the caller's QTemporaryDir lives.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// The values `varo get --json` reads, as code -> value; empty when the read failed.
QMap<QString, QString> deviceSettings(const QStringList &arguments)
{
    // The arguments carry the address and the setting codes, and may end with a --password-file
    // pair, so the same helper reads with or without a login password.
    const VaroRun run = runVaro(QStringList{QStringLiteral("get"), QStringLiteral("--json")} + arguments + Quick);
    QMap<QString, QString> values;
    // Callers use an empty map as "varo could not read the device", which is how passwordIsChanged
    // tells whether a login worked.
    if (run.exitCode != 0)
        return values;
    // Output that isn't the expected JSON gives an empty array, and so an empty map, not a crash.
    // A value that isn't a JSON string is stored as an empty string.
    for (const QJsonValue &row : QJsonDocument::fromJson(run.out.toUtf8())["settings"].toArray())
        values.insert(row[QStringLiteral("code")].toString(), row[QStringLiteral("value")].toString());
    return values;
}

// The datagrams the simulator received, once its log has caught up with them (it comes through a pipe, after
// varo has ended): read when nothing new has come for a while.
QStringList receivedWhenQuiet(SimProcess &sim)
{
    QStringList commands = sim.receivedCommands();
    // One unchanged poll ends the wait once something has arrived, but an empty log must stay
    // empty for five polls, 1.5 s, before "nothing was sent" is believed. Example: polls of X,
    // then X B, then X B again set quiet to 0, 0 and 5, so the loop ends after 900 ms.
    for (int quiet = 0; quiet < 5;) {
        QTest::qWait(300);
        const QStringList now = sim.receivedCommands();
        quiet = now == commands ? quiet + (now.isEmpty() ? 1 : 5) : 0;
        commands = now;
    }
    return commands;
}

// What a command sent after the echo that asks who answers at the address (it comes first, alone); a missing
// echo shows as "no address check" at the front.
QStringList afterAddressCheck(QStringList commands)
{
    // value(0) gives an empty string for an empty list, so a device that received nothing also
    // ends in the "no address check" branch, with no out-of-range access. Only one echo is taken
    // off; a second one stays in the list and makes an exact comparison fail.
    if (commands.value(0) != QStringLiteral("X"))
        return QStringList{QStringLiteral("no address check")} + commands;
    commands.removeFirst();
    return commands;
}

// What came after the reboot: only echoes, while varo waited for the device, then the logout.
bool onlyEchoesThenLogout(const QStringList &commands)
{
    // last() below must not be called on an empty list.
    if (commands.isEmpty())
        return false;
    // What came before the reboot isn't judged here; callers check that part themselves.
    const qsizetype reboot = commands.indexOf(QStringLiteral("E"));
    if (reboot < 0 || commands.last() != QStringLiteral("O"))
        return false;
    // The bound leaves out the last entry, the logout already checked. For L***, I, E, X, X, O the
    // reboot is at 2 and entries 3 and 4 must be echoes. With O directly after E the loop has
    // nothing to check and the result is true; a second E would make it false.
    for (qsizetype i = reboot + 1; i + 1 < commands.size(); ++i) {
        if (commands[i] != QStringLiteral("X"))
            return false;
    }
    return true;
}

// Makes one shell word of the text, because `script -c` hands its command to a shell as a single
// string. Inside single quotes only the quote itself is special, so it is written as close,
// escaped quote, reopen: it's becomes 'it'\''s'. An empty text becomes '' and still counts as an
// argument.
QString shellQuoted(const QString &text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

// Check `why` first: when it isn't empty, the exit code and the screen don't describe a complete
// run. An exit code of -1 stands for a run that did not start or did not end normally, and matches
// no code the tests expect.
struct TerminalRun {
    int exitCode = -1;
    QString screen; // all the terminal showed
    // The tests compare this with the exact text "script is not installed" to skip instead of
    // fail, so a change of that text must be made in both places.
    QString why;    // when the run could not be made
};

// varo on a terminal of its own (a pseudo-terminal that `script` makes), as a person would run it: each answer
// is typed once its prompt shows, a little later, as a person's typing comes after the prompt.
TerminalRun runOnTerminal(const QStringList &arguments, const QList<std::pair<QString, QByteArray>> &answers)
{
    TerminalRun run;
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty()) {
        run.why = QStringLiteral("script is not installed");
        return run;
    }
    QStringList command{shellQuoted(QStringLiteral(VARO_PATH))};
    for (const QString &argument : arguments)
        command.append(shellQuoted(argument));
    QProcess process;
    // Must come before start(), since the mode is applied when the process starts.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // -e makes script return varo's own exit code, which the tests compare; -q keeps script's own
    // messages off the screen; the transcript it would write goes to /dev/null.
    process.start(script, {QStringLiteral("-qec"), command.join(u' '), QStringLiteral("/dev/null")});
    if (!process.waitForStarted()) {
        run.why = QStringLiteral("script did not start");
        return run;
    }
    // Where the search for the next prompt begins, just behind the last one found. Without it a
    // prompt that is asked twice, such as the new password after a mismatch, would be found at its
    // first place and answered before it shows again.
    qsizetype seen = 0;
    for (const auto &[prompt, answer] : answers) {
        // Each prompt gets 30 s of its own; time spent on earlier prompts doesn't count against
        // it.
        const QDeadlineTimer deadline(30000);
        while (run.screen.indexOf(prompt, seen) < 0 && !deadline.hasExpired() && process.state() == QProcess::Running) {
            // The short wait lets the loop look at the deadline and the process state again even
            // when no output comes.
            process.waitForReadyRead(100);
            run.screen += QString::fromUtf8(process.readAll());
        }
        // The loop also ends on the deadline or when the process has ended, so the prompt has to
        // be looked for once more. The screen goes into the message to show what came instead.
        if (run.screen.indexOf(prompt, seen) < 0) {
            run.why = QStringLiteral("no prompt \"%1\" in: %2").arg(prompt, run.screen);
            break;
        }
        seen = run.screen.indexOf(prompt, seen) + prompt.size();
        QTest::qWait(300);
        // An empty answer types nothing, so an entry can also just wait for a text to appear, as
        // the one for "the two passwords differ" does.
        process.write(answer);
    }
    if (!run.why.isEmpty())
        process.kill(); // it would wait for an answer for ever
    // Long enough for what follows the last answer, such as a reboot and the wait for the device.
    // It is also needed after the kill above, so that the exit status read below is final.
    if (!process.waitForFinished(120000))
        process.kill();
    // What varo prints after the last answer, its result line included, is collected only here.
    run.screen += QString::fromUtf8(process.readAll());
    // exitCode() has a meaning only after a normal exit; a killed run reports -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

} // namespace

class TestCliOperationsNetwork : public QObject {
    Q_OBJECT
private slots:
    void buzzMakesTheDeviceBuzz();
    void buzzOfASilentDeviceFails();
    void initializeRestoresTheFactoryValues_data();
    void initializeRestoresTheFactoryValues();
    void initializeTheDeviceDidNotTakeFails_data();
    void initializeTheDeviceDidNotTakeFails();
    void initializeAsksOnATerminal_data();
    void initializeAsksOnATerminal();
    void rebootRestartsTheDevice();
    void passwordIsChanged_data();
    void passwordIsChanged();
    void newPasswordTheDeviceCannotStoreSendsNothing_data();
    void newPasswordTheDeviceCannotStoreSendsNothing();
    void passwordTheDeviceRefusesIsNotChanged();
    void passwordsAreAskedOnATerminalNamingTheDevice();
};

void TestCliOperationsNetwork::buzzMakesTheDeviceBuzz()
{
    SimProcess sim({"--first-ip", "127.0.0.200", "--password", "secret"});
    // varo may start only after this: a datagram sent before the simulator listens would be lost,
    // and the retry would change the list of received commands.
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    const VaroRun run = runVaro(QStringList{"buzz", "127.0.0.200"} + Quick);
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QCOMPARE(run.out, QStringLiteral("127.0.0.200: buzzed\n"));
    // As the window does: the buzz alone, without a login, even to a device with a password.
    QCOMPARE(afterAddressCheck(receivedWhenQuiet(sim)), QStringList{"B"});
}

void TestCliOperationsNetwork::buzzOfASilentDeviceFails()
{
    SimProcess sim({"--first-ip", "127.0.0.201", "--silent"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    const VaroRun run = runVaro(QStringList{"buzz", "127.0.0.201"} + Quick);
    // Nothing may stand on the standard output, where a success is reported; the failure goes to
    // the error output only.
    QVERIFY2(run.exitCode == 1 && run.out.isEmpty(), qPrintable(run.describe()));
    QVERIFY2(run.err.startsWith(QStringLiteral("varo buzz: 127.0.0.201 did not answer (4 tries, 0.3 s each)")),
             qPrintable(run.err));
    // The first try and three repeats, the same count the error message gives. The address check
    // was sent once and isn't part of it.
    QCOMPARE(afterAddressCheck(receivedWhenQuiet(sim)), QStringList(4, QStringLiteral("B")));
}

// The two columns must agree: the file holds the password the simulator is started with. Its line
// end isn't part of that password, so the row passes only if varo drops it.
void TestCliOperationsNetwork::initializeRestoresTheFactoryValues_data()
{
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<QByteArray>("passwordFile"); // empty: none given
    QTest::newRow("device without a password") << QStringList{} << QByteArray();
    QTest::newRow("device with a password, from a file")
        << QStringList{"--password", "secret"} << QByteArray("secret\n");
}

void TestCliOperationsNetwork::initializeRestoresTheFactoryValues()
{
    QFETCH(QStringList, simOptions);
    QFETCH(QByteArray, passwordFile);
    // The presets differ from the factory values read at the end (BR 7 against 3, CT 9 against 5,
    // an owner against none), so those checks can't pass unless the initialize really took effect.
    SimProcess sim(QStringList{"--first-ip", "127.0.0.202", "--reboot-ms", "300", "--preset", "BR=7", "--preset",
                               "CT=9", "--owner", "Line4"} +
                   simOptions);
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    QTemporaryDir dir;
    QStringList password;
    if (!passwordFile.isEmpty())
        password = QStringList{"--password-file", writeFile(dir, "pw", passwordFile)};

    // --yes answers the confirmation in advance; the terminal test below leaves it out to get the
    // question.
    const VaroRun run = runVaro(QStringList{"initialize", "127.0.0.202", "--yes"} + password + Quick);
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QCOMPARE(run.out,
             QStringLiteral("127.0.0.202: initialized: every setting but the IP-address has its factory value; "
                            "rebooted\n"));
    QVERIFY(!(run.out + run.err).contains(QStringLiteral("secret")));
    // The window's sequence: login, initialize, reboot, and the logout once the device answers again.
    const QStringList commands = afterAddressCheck(receivedWhenQuiet(sim));
    // Login, initialize, reboot and logout make at least four commands. The size is tested first,
    // so first() isn't reached on an empty list. A login is expected in both rows, also for the
    // device without a password.
    QVERIFY2(commands.size() > 3 && commands.first().startsWith(u'L'), qPrintable(commands.join(u' ')));
    QCOMPARE(commands.count(QStringLiteral("I")), 1);
    // The reboot must follow the initialize directly: in L***, I, E, X, O they stand at 1 and 2.
    QVERIFY2(commands.indexOf(QStringLiteral("E")) == commands.indexOf(QStringLiteral("I")) + 1,
             qPrintable(commands.join(u' ')));
    QVERIFY2(onlyEchoesThenLogout(commands), qPrintable(commands.join(u' ')));

    // The factory values, the password among them: the device is read without one.
    const QMap<QString, QString> values = deviceSettings({"127.0.0.202", "BR", "CT", "ON", "IP"});
    QCOMPARE(values.value("BR"), QStringLiteral("3"));
    QCOMPARE(values.value("CT"), QStringLiteral("5"));
    // A code missing from the map would read as empty too; the BR and CT checks above have already
    // shown that the read worked.
    QCOMPARE(values.value("ON"), QString());
    QCOMPARE(values.value("IP"), QStringLiteral("127.0.0.202"));
}

// --fault-commands limits the fault to the initialize, so login and logout still work and the test
// can tell a failed initialize from a device that can't be reached.
void TestCliOperationsNetwork::initializeTheDeviceDidNotTakeFails_data()
{
    QTest::addColumn<QStringList>("fault");
    QTest::addColumn<QString>("why");
    QTest::newRow("refused") << QStringList{"--fault-commands", "I", "--status-letter", "F"}
                             << "varo initialize: 127.0.0.203: initialize refused: COMMAND_EXECUTION_FAILED; not "
                                "rebooted\n";
    QTest::newRow("unanswered") << QStringList{"--fault-commands", "I", "--silent"}
                                << "varo initialize: 127.0.0.203: initialize: no answer after 4 tries "
                                   "(VARO_ERR_TIMEOUT); not rebooted\n";
}

void TestCliOperationsNetwork::initializeTheDeviceDidNotTakeFails()
{
    QFETCH(QStringList, fault);
    QFETCH(QString, why);
    SimProcess sim(QStringList{"--first-ip", "127.0.0.203"} + fault);
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    const VaroRun run = runVaro(QStringList{"initialize", "127.0.0.203", "--yes"} + Quick);
    QVERIFY2(run.exitCode == 1, qPrintable(run.describe()));
    QCOMPARE(run.err, why);
    QVERIFY2(run.out.isEmpty(), qPrintable(run.out)); // never "initialized", let alone complete
    const QStringList commands = receivedWhenQuiet(sim);
    // After a failed initialize the device must not be rebooted, but the session is still closed:
    // the logout has to be the last command.
    QVERIFY2(!commands.contains(QStringLiteral("E")), qPrintable(commands.join(u' ')));
    QVERIFY(!commands.isEmpty());
    QCOMPARE(commands.last(), QStringLiteral("O"));
}

// Exit code 2 means that nothing was sent, unlike 1 for a device that refused or did not answer.
// Enter alone counts as no, as the capital N in the question says.
void TestCliOperationsNetwork::initializeAsksOnATerminal_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("yes") << QByteArray("y\n") << 0;
    QTest::newRow("no") << QByteArray("n\n") << 2;
    QTest::newRow("just Enter") << QByteArray("\n") << 2;
}

void TestCliOperationsNetwork::initializeAsksOnATerminal()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, exitCode);
    SimProcess sim({"--first-ip", "127.0.0.204", "--reboot-ms", "300"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    // runOnTerminal looks for this text character by character, so any change of the wording makes
    // the test fail with "no prompt".
    const QString question = QStringLiteral("All Settings except IP-address will be restored to their default factory "
                                            "values. Do you wish to continue? [y/N] ");
    const TerminalRun run = runOnTerminal(QStringList{"initialize", "127.0.0.204"} + Quick, {{question, answer}});
    if (run.why == QStringLiteral("script is not installed"))
        QSKIP("script is not installed");
    QVERIFY2(run.why.isEmpty(), qPrintable(run.why));
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.screen));
    if (exitCode == 0) {
        QVERIFY(receivedWhenQuiet(sim).contains(QStringLiteral("I")));
    } else {
        QVERIFY2(run.screen.contains(QStringLiteral("varo initialize: not confirmed; nothing was sent")),
                 qPrintable(run.screen));
        // Not even the echo of the address check may go out before the confirmation, hence the
        // whole list is compared without afterAddressCheck.
        QCOMPARE(receivedWhenQuiet(sim), QStringList());
    }
}

void TestCliOperationsNetwork::rebootRestartsTheDevice()
{
    SimProcess sim({"--first-ip", "127.0.0.205", "--reboot-ms", "300", "--password", "secret"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    QTemporaryDir dir;
    const VaroRun run =
        runVaro(QStringList{"reboot", "127.0.0.205", "--password-file", writeFile(dir, "pw", "secret\n")} + Quick);
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QCOMPARE(run.out, QStringLiteral("127.0.0.205: rebooted; it answers again\n"));
    // The simulator's own word that the device came up again, independent of what varo printed.
    QVERIFY(sim.waitForLine(QStringLiteral("up 127.0.0.205")));
    const QStringList commands = afterAddressCheck(receivedWhenQuiet(sim));
    // The device takes the reboot only from a login: the file's password is the first one tried.
    QCOMPARE(commands.first(), QStringLiteral("L***"));
    QCOMPARE(commands.indexOf(QStringLiteral("E")), 1);
    QVERIFY2(onlyEchoesThenLogout(commands), qPrintable(commands.join(u' ')));
}

// The rows go from no password to one, from one to another, and from one to none. A new-password
// file with only a line end switches the password off.
void TestCliOperationsNetwork::passwordIsChanged_data()
{
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<QByteArray>("oldFile"); // empty: none given
    QTest::addColumn<QByteArray>("newFile");
    QTest::addColumn<QString>("said");
    QTest::newRow("device without a password")
        << QStringList{} << QByteArray() << QByteArray("n3w!\n")
        << "127.0.0.206: password changed; the device logs in with the new one\n";
    // "Neu6ch" has exactly six characters, the most a device stores, and its file ends in "\r\n",
    // so both the upper limit and a Windows line end are covered.
    QTest::newRow("device with a password")
        << QStringList{"--password", "old1"} << QByteArray("old1\n") << QByteArray("Neu6ch\r\n")
        << "127.0.0.206: password changed; the device logs in with the new one\n";
    QTest::newRow("switched off") << QStringList{"--password", "old1"} << QByteArray("old1\n") << QByteArray("\n")
                                  << "127.0.0.206: password switched off; the device logs in without one\n";
}

void TestCliOperationsNetwork::passwordIsChanged()
{
    QFETCH(QStringList, simOptions);
    QFETCH(QByteArray, oldFile);
    QFETCH(QByteArray, newFile);
    QFETCH(QString, said);
    SimProcess sim(QStringList{"--first-ip", "127.0.0.206", "--reboot-ms", "300"} + simOptions);
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    QTemporaryDir dir;
    // Kept in a variable because the same file serves as the login password when the device is
    // read afterwards.
    const QString newPath = writeFile(dir, "new", newFile);
    QStringList old;
    if (!oldFile.isEmpty())
        old = QStringList{"--password-file", writeFile(dir, "old", oldFile)};

    const VaroRun run = runVaro(QStringList{"password", "127.0.0.206", "--new-password-file", newPath} + old + Quick);
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QCOMPARE(run.out, said);
    // The password as varo should take it from the file: "Neu6ch\r\n" gives "Neu6ch" and "\n"
    // gives an empty one.
    const QString newPassword = QString::fromUtf8(newFile).trimmed();
    // Neither password may show in the output. Empty ones are left out, since every text contains
    // the empty string and the check would fail.
    for (const QByteArray &secret : {oldFile.trimmed(), newFile.trimmed()}) {
        if (!secret.isEmpty())
            QVERIFY2(!(run.out + run.err).contains(QString::fromUtf8(secret)), qPrintable(run.describe()));
    }
    // The settings window's write, then the reboot that puts it in force.
    const QStringList commands = receivedWhenQuiet(sim);
    // The simulator's log masks a written password as ***, and an empty one leaves the bare SPW.
    // The address check is still in this list, so the write can't be at 0; a missing write gives
    // -1 and fails the same test.
    const qsizetype write = commands.indexOf(newPassword.isEmpty() ? QStringLiteral("SPW") : QStringLiteral("SPW***"));
    QVERIFY2(write > 0 && commands.indexOf(QStringLiteral("E")) == write + 1, qPrintable(commands.join(u' ')));

    // The device really has the new password: it logs in with it, and no longer with the old one.
    QVERIFY(!deviceSettings({"127.0.0.206", "BR", "--password-file", newPath}).isEmpty());
    // The old password can be refused only where there was one and the device still asks for one,
    // which of the three rows is the second alone.
    if (!oldFile.isEmpty() && !newPassword.isEmpty()) {
        const VaroRun withOld =
            runVaro(QStringList{"get", "127.0.0.206", "BR", "--password-file", dir.filePath("old")} + Quick);
        QVERIFY2(withOld.exitCode == 1 && withOld.err.contains(QStringLiteral("wrong password")),
                 qPrintable(withOld.describe()));
    }
    // With the password switched off, a read that names no password file must work too.
    if (newPassword.isEmpty())
        QVERIFY(!deviceSettings({"127.0.0.206", "BR"}).isEmpty());
}

// Seven characters are one more than the device stores. The TAB is refused with the same Latin-1
// message as a character outside that set.
void TestCliOperationsNetwork::newPasswordTheDeviceCannotStoreSendsNothing_data()
{
    QTest::addColumn<QByteArray>("newFile");
    QTest::addColumn<QString>("why");
    QTest::newRow("seven characters") << QByteArray("abcdefg\n") << "too long: a device stores at most 6 characters";
    QTest::newRow("a TAB") << QByteArray("ab\tc\n") << "Latin-1";
    // The bytes are the euro sign in UTF-8, which Latin-1 doesn't have. The literal is split
    // because the 1 would otherwise be read as part of the hex escape before it.
    QTest::newRow("beyond Latin-1") << QByteArray("\xe2\x82\xac"
                                                  "1\n")
                                    << "Latin-1";
}

void TestCliOperationsNetwork::newPasswordTheDeviceCannotStoreSendsNothing()
{
    QFETCH(QByteArray, newFile);
    QFETCH(QString, why);
    SimProcess sim({"--first-ip", "127.0.0.207"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    QTemporaryDir dir;
    const VaroRun run =
        runVaro(QStringList{"password", "127.0.0.207", "--new-password-file", writeFile(dir, "new", newFile)} + Quick);
    // Exit code 2 again, as for the unconfirmed initialize: varo decides this itself, before any
    // datagram.
    QVERIFY2(run.exitCode == 2 && run.out.isEmpty(), qPrintable(run.describe()));
    QVERIFY2(run.err.startsWith(QStringLiteral("varo password: the new password ")) && run.err.contains(why),
             qPrintable(run.err));
    // The message says what is wrong with the new password without repeating it.
    QVERIFY2(!run.err.contains(QString::fromUtf8(newFile.trimmed())), qPrintable(run.err));
    QCOMPARE(receivedWhenQuiet(sim), QStringList());
}

void TestCliOperationsNetwork::passwordTheDeviceRefusesIsNotChanged()
{
    // The device refuses only the write of PW. "abc" is a password it could store, so varo's own
    // check passes and the refusal really comes from the device.
    SimProcess sim({"--first-ip", "127.0.0.208", "--refuse-codes", "PW"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    QTemporaryDir dir;
    const VaroRun run =
        runVaro(QStringList{"password", "127.0.0.208", "--new-password-file", writeFile(dir, "new", "abc\n")} + Quick);
    QVERIFY2(run.exitCode == 1 && run.out.isEmpty(), qPrintable(run.describe()));
    QVERIFY2(run.err.startsWith(QStringLiteral("varo password: 127.0.0.208: not changed: PW refused")),
             qPrintable(run.err));
    const QStringList commands = receivedWhenQuiet(sim);
    // Without a stored password there is nothing for a reboot to put in force, so none may be
    // sent; the session still ends with the logout.
    QVERIFY2(!commands.contains(QStringLiteral("E")), qPrintable(commands.join(u' ')));
    QVERIFY(!commands.isEmpty());
    QCOMPARE(commands.last(), QStringLiteral("O"));
}

// On a terminal: the new password twice, then the device's current one, each prompt naming the device, and
// nothing typed shows.
void TestCliOperationsNetwork::passwordsAreAskedOnATerminalNamingTheDevice()
{
    SimProcess sim({"--first-ip", "127.0.0.209", "--reboot-ms", "300", "--password", "old1"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    // The first pair differs on purpose: varo must say so and start again with the new password,
    // not just the retyping. The current password is asked for only once the two agree. The entry
    // with the empty answer waits for the message and types nothing.
    const TerminalRun run = runOnTerminal(QStringList{"password", "127.0.0.209"} + Quick,
                                          {{"New password for 127.0.0.209 (at most 6 characters): ", "new1\n"},
                                           {"Retype the new password: ", "new2\n"},
                                           {"varo password: the two passwords differ", ""},
                                           {"New password for 127.0.0.209 (at most 6 characters): ", "new1\n"},
                                           {"Retype the new password: ", "new1\n"},
                                           {"Current password for 127.0.0.209: ", "old1\n"}});
    if (run.why == QStringLiteral("script is not installed"))
        QSKIP("script is not installed");
    QVERIFY2(run.why.isEmpty(), qPrintable(run.why));
    QVERIFY2(run.exitCode == 0, qPrintable(run.screen));
    QVERIFY2(run.screen.contains(QStringLiteral("127.0.0.209: password changed")), qPrintable(run.screen));
    QVERIFY2(!run.screen.contains(QStringLiteral("new1")) && !run.screen.contains(QStringLiteral("old1")),
             qPrintable(run.screen));

    // Any command's prompt names the device it logs in to.
    const TerminalRun get =
        runOnTerminal(QStringList{"get", "127.0.0.209", "BR"} + Quick, {{"Password for 127.0.0.209: ", "new1\n"}});
    QVERIFY2(get.why.isEmpty(), qPrintable(get.why));
    QVERIFY2(get.exitCode == 0 && get.screen.contains(QStringLiteral("BR  Baudrate")), qPrintable(get.screen));
}

// A main with a QCoreApplication: the processes and waits need its event handling, but no display.
// The moc output is included below because the class with Q_OBJECT is declared in a source file,
// not in a header.
QTEST_GUILESS_MAIN(TestCliOperationsNetwork)
#include "tst_cli_operations_network.moc"
