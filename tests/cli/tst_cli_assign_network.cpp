// varo assign against simulated devices that all answer at one address, in the private test network: every
// device ends up alone at an address of its own, addresses in use are passed over, a dry run and a refused
// plan change nothing, a device's password is asked for, and devices that lie about their MAC or answer for
// others neither move a device unasked nor make the report say what did not happen.

#include "SimProcess.h"
#include "VaroProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {

const QString FactoryAddress = QStringLiteral("198.18.0.10");
const QStringList Quick{QStringLiteral("--timeout"), QStringLiteral("500")};

QJsonArray jsonList(const VaroRun &run)
{
    return QJsonDocument::fromJson(run.out.toUtf8()).array();
}

// Every device of a scan by address: the MACs that answered there.
QMultiHash<QString, QString> scanByAddress()
{
    const VaroRun scan = runVaro(QStringList{"scan", "--json"} + Quick);
    QMultiHash<QString, QString> at;
    for (const QJsonValue &device : jsonList(scan))
        at.insert(device["ip"].toString(), device["mac"].toString());
    return at;
}

QStringList assignmentsReceived(SimProcess &sim)
{
    QStringList sent;
    for (const QString &command : sim.receivedCommands()) {
        if (command.startsWith(u'A'))
            sent.append(command);
    }
    return sent;
}

} // namespace

class TestCliAssignNetwork : public QObject {
    Q_OBJECT

private slots:
    void init();
    void scanMarksDevicesAtOneAddress();
    void thirtyDevicesGetThirtyAddresses();
    void dryRunChangesNothing();
    void addressInUseIsPassedOverAndNamed();
    void refusedPlansSendNothing_data();
    void refusedPlansSendNothing();
    void passwordFromFile();
    void hostileDevices_data();
    void hostileDevices();
    void commandsRefuseTheSharedAddress();
};

void TestCliAssignNetwork::init()
{
    if (!insideTestNetwork())
        QSKIP("needs the private test network (scripts/with-test-network)");
}

// Text and JSON mark the three devices at one address, and leave the one at its own address alone.
void TestCliAssignNetwork::scanMarksDevicesAtOneAddress()
{
    SimProcess devices({"--same-ip", "3", "--first-ip", FactoryAddress});
    SimProcess single({"--first-ip", "198.18.0.20"});
    QVERIFY2(devices.waitForReady(), qPrintable(devices.diagnostics()));
    QVERIFY2(single.waitForReady(), qPrintable(single.diagnostics()));
    const QString why = QStringLiteral("3 devices answer at 198.18.0.10: give each its own address with varo assign");

    const VaroRun text = runVaro(QStringList{"scan"} + Quick);
    QVERIFY2(text.exitCode == 0, qPrintable(text.describe()));
    QCOMPARE(
        text.out.split(u'\n').filter(QRegularExpression("^!2\\.0\\.0\\.18\\.0\\.1[012] .* 198\\.18\\.0\\.10 ")).size(),
        3);
    QVERIFY2(text.out.contains(QRegularExpression("\n2\\.0\\.0\\.18\\.0\\.20 ")), qPrintable(text.out));
    QCOMPARE(text.err.trimmed(), QStringLiteral("varo scan: ! ") + why);

    const VaroRun json = runVaro(QStringList{"scan", "--json"} + Quick);
    QStringList conflicts;
    for (const QJsonValue &device : jsonList(json)) {
        conflicts.append(device["ip"].toString() + u' ' + device["conflict"].toString());
        QCOMPARE(device["adapter"].toString(), QStringLiteral("varo0, 198.18.0.1/15"));
    }
    QCOMPARE(conflicts, (QStringList{"198.18.0.10 " + why, "198.18.0.10 " + why, "198.18.0.10 " + why,
                                     QStringLiteral("198.18.0.20 ")}));
}

// Thirty devices out of the box, and a host at 198.18.0.101 already: each device gets one address of its own,
// the one in use is passed over, and a scan afterwards finds every device alone at its new address.
void TestCliAssignNetwork::thirtyDevicesGetThirtyAddresses()
{
    SimProcess devices({"--same-ip", "30", "--first-ip", FactoryAddress});
    SimProcess inUse({"--first-ip", "198.18.0.101"});
    QVERIFY2(devices.waitForReady(), qPrintable(devices.diagnostics()));
    QVERIFY2(inUse.waitForReady(), qPrintable(inUse.diagnostics()));

    const VaroRun run =
        runVaro(QStringList{"assign", "--json", "--from", "198.18.0.100", "--all-at", FactoryAddress} + Quick);
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    const QJsonArray outcomes = jsonList(run);
    QCOMPARE(outcomes.size(), 30);
    QStringList given;
    for (const QJsonValue &outcome : outcomes) {
        QVERIFY2(outcome["confirmed"].toBool(), qPrintable(outcome["result"].toString()));
        given.append(outcome["to"].toString());
    }
    QVERIFY(!given.contains(QStringLiteral("198.18.0.101")));
    QCOMPARE(given.first(), QStringLiteral("198.18.0.100"));
    QCOMPARE(given.last(), QStringLiteral("198.18.0.130"));

    const QMultiHash<QString, QString> at = scanByAddress();
    QVERIFY(!at.contains(FactoryAddress));
    for (int i = 0; i < outcomes.size(); ++i) {
        const QString ip = outcomes[i]["to"].toString();
        QCOMPARE(at.values(ip), QStringList{outcomes[i]["mac"].toString()});
    }
    // In MAC order: the first MAC of the box gets the first address.
    QCOMPARE(outcomes[0]["mac"].toString(), QStringLiteral("2.0.0.18.0.10"));
    // Each device moved once: no change went out twice to a device that had already moved.
    QVERIFY(devices.waitForLine(QStringLiteral("move 198.18.0.10 -> 198.18.0.130")));
    QCOMPARE(devices.lines().filter(QStringLiteral("move ")).size(), 30);
}

void TestCliAssignNetwork::dryRunChangesNothing()
{
    SimProcess devices({"--same-ip", "3", "--first-ip", FactoryAddress});
    QVERIFY2(devices.waitForReady(), qPrintable(devices.diagnostics()));

    const VaroRun run = runVaro(
        QStringList{"assign", "--dry-run", "--from", "198.18.0.100", "2.0.0.18.0.12", "02:00:00:12:00:0a"} + Quick);
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY2(run.out.contains(QStringLiteral("2.0.0.18.0.10  02:00:00:12:00:0a  198.18.0.10  198.18.0.100")),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("2.0.0.18.0.12  02:00:00:12:00:0c  198.18.0.10  198.18.0.101")),
             qPrintable(run.out));
    QCOMPARE(assignmentsReceived(devices), QStringList());
    QCOMPARE(scanByAddress().values(FactoryAddress).size(), 3);
}

// The message names the address first, as every message about one does, and says why in plain words.
void TestCliAssignNetwork::addressInUseIsPassedOverAndNamed()
{
    SimProcess devices({"--same-ip", "2", "--first-ip", FactoryAddress});
    QVERIFY2(devices.waitForReady(), qPrintable(devices.diagnostics()));
    SimProcess inUse({"--first-ip", "198.18.0.100"});
    QVERIFY2(inUse.waitForReady(), qPrintable(inUse.diagnostics()));

    const VaroRun run =
        runVaro(QStringList{"assign", "--dry-run", "--from", "198.18.0.100", "--all-at", FactoryAddress} + Quick);
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY2(run.err.contains(QStringLiteral("varo assign: skipped 198.18.0.100: a device answers there\n")),
             qPrintable(run.describe()));
    QVERIFY2(run.out.contains(QStringLiteral("198.18.0.101")) && run.out.contains(QStringLiteral("198.18.0.102")),
             qPrintable(run.out));
    QCOMPARE(assignmentsReceived(devices), QStringList());
}

void TestCliAssignNetwork::refusedPlansSendNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("words");

    QTest::newRow("network address") << QStringList{"--from", "198.18.0.0", "--all-at", FactoryAddress}
                                     << "network address";
    QTest::newRow("broadcast address") << QStringList{"--from", "198.19.255.255", "--all-at", FactoryAddress}
                                       << "broadcast address";
    QTest::newRow("outside every subnet")
        << QStringList{"--from", "10.0.0.10", "--all-at", FactoryAddress} << "--outside-subnets allows it";
    QTest::newRow("own address only") << QStringList{"--from",     "198.18.0.1", "--to",
                                                     "198.18.0.1", "--all-at",   FactoryAddress}
                                      << "varo assign: only 0 free addresses";
    QTest::newRow("unknown MAC") << QStringList{"--from", "198.18.0.100", "2.0.0.99.0.1"} << "did not answer the scan";
    QTest::newRow("nobody there") << QStringList{"--from", "198.18.0.100", "--all-at", "198.18.0.77"}
                                  << "no device answered at 198.18.0.77";
    QTest::newRow("MACs and --all-at") << QStringList{"--from", "198.18.0.100", "--all-at", FactoryAddress,
                                                      "2.0.0.18.0.10"}
                                       << "either MACs or --all-at";
    QTest::newRow("no --from") << QStringList{"--all-at", FactoryAddress} << "needs --from";
    QTest::newRow("--all-at not an address") << QStringList{"--from", "198.18.0.100", "--all-at", "198.18.10"}
                                             << "--all-at: \"198.18.10\" is not an IPv4 address";
    QTest::newRow("not a MAC") << QStringList{"--from", "198.18.0.100", "2.0.0.18.0"} << "is not a MAC address";
}

void TestCliAssignNetwork::refusedPlansSendNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, words);

    SimProcess devices({"--same-ip", "2", "--first-ip", FactoryAddress});
    QVERIFY2(devices.waitForReady(), qPrintable(devices.diagnostics()));
    const VaroRun run = runVaro(QStringList{"assign"} + arguments + Quick);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(words), qPrintable(run.describe()));
    QCOMPARE(assignmentsReceived(devices), QStringList());
}

// The password of the file goes with every change; without it (and no terminal to ask) each device fails.
void TestCliAssignNetwork::passwordFromFile()
{
    SimProcess devices({"--same-ip", "2", "--first-ip", FactoryAddress, "--password", "s3cret"});
    QVERIFY2(devices.waitForReady(), qPrintable(devices.diagnostics()));

    const VaroRun refused =
        runVaro(QStringList{"assign", "--from", "198.18.0.100", "--all-at", FactoryAddress} + Quick);
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.out.contains(QStringLiteral("ACCESS_DENIED")), qPrintable(refused.describe()));

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("pw")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("s3cret\n");
    file.close();
    const VaroRun run = runVaro(QStringList{"assign", "--password-file", file.fileName(), "--from", "198.18.0.100",
                                            "--all-at", FactoryAddress} +
                                Quick);
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QCOMPARE(scanByAddress().size(), 2);
    QCOMPARE(scanByAddress().values(QStringLiteral("198.18.0.101")), QStringList{"2.0.0.18.0.11"});
}

// Three devices that lie: a forger at the factory address whose echo names the MAC of a production device at
// .50 (that device was moved to .100 and the forger reported as moved), two devices with one MAC at the
// factory address (reported moved while the MAC still answered there), and a device that denies every other
// device's change before that device answers (reported "wrong password" while the device moved). A MAC heard
// in more than one place is refused with nothing sent; the result of a change is what the rescan finds.
void TestCliAssignNetwork::hostileDevices_data()
{
    QTest::addColumn<QList<QStringList>>("simulators");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // on standard error when refused, else the result line
    QTest::addColumn<QStringList>("scanAfter");
    QTest::addColumn<bool>("changesSent");

    const QString cannotTell = QStringLiteral(": a change by its MAC cannot tell which device it moves");
    QTest::newRow("a forger names a production device's MAC")
        << QList<QStringList>{{"--first-ip", FactoryAddress, "--fault-commands", "X", "--reply-text",
                               "A2.0.0.18.0.50/1001/N****/0/SIM/DS1"},
                              {"--first-ip", "198.18.0.50"}}
        << 2 << "varo assign: 2.0.0.18.0.50 answers at 198.18.0.10 and at 198.18.0.50" + cannotTell
        << QStringList{"198.18.0.10 2.0.0.18.0.50", "198.18.0.50 2.0.0.18.0.50"} << false;
    QTest::newRow("two devices with one MAC")
        << QList<QStringList>{{"--same-ip", "2", "--first-ip", FactoryAddress, "--preset", "FE=2.0.0.18.0.10"}} << 2
        << "varo assign: 2.0.0.18.0.10 answers twice at 198.18.0.10" + cannotTell
        << QStringList{"198.18.0.10 2.0.0.18.0.10"} << false;
    QTest::newRow("another device denies the change first")
        << QList<QStringList>{{"--devices", "2", "--first-ip", "198.18.0.9", "--fault-devices", "1",
                               "--answer-other-macs", "D"}}
        << 0
        << "2.0.0.18.0.10  198.18.0.10  198.18.0.100  answers at 198.18.0.100, though its change was reported "
           "failed (ACCESS_DENIED)"
        << QStringList{"198.18.0.100 2.0.0.18.0.10", "198.18.0.9 2.0.0.18.0.9"} << true;
}

void TestCliAssignNetwork::hostileDevices()
{
    QFETCH(QList<QStringList>, simulators);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QFETCH(QStringList, scanAfter);
    QFETCH(bool, changesSent);

    std::vector<std::unique_ptr<SimProcess>> sims;
    for (const QStringList &arguments : simulators) {
        sims.push_back(std::make_unique<SimProcess>(arguments));
        QVERIFY2(sims.back()->waitForReady(), qPrintable(sims.back()->diagnostics()));
    }
    const VaroRun run = runVaro(QStringList{"assign", "--from", "198.18.0.100", "--all-at", FactoryAddress} + Quick);
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.describe()));
    QVERIFY2((exitCode == 2 ? run.err : run.out).contains(said), qPrintable(run.describe()));

    QStringList found;
    const QMultiHash<QString, QString> at = scanByAddress();
    for (auto it = at.cbegin(); it != at.cend(); ++it)
        found.append(it.key() + u' ' + it.value());
    found.sort();
    QCOMPARE(found, scanAfter);
    // Waiting for a move also reads the simulators' logs up to now, so that no change they received is missed.
    bool moved = false;
    QStringList changes;
    for (const auto &sim : sims) {
        moved = sim->waitForLine(QStringLiteral("move "), 1000) || moved;
        changes += assignmentsReceived(*sim);
    }
    QCOMPARE(moved, changesSent);
    QCOMPARE(!changes.isEmpty(), changesSent);
}

// Five devices at one address, in the network where a write also asks by broadcast: set, get, status and
// backup refuse the address at once (a backup took a minute and then failed twice in doubt before), and no
// device is written.
void TestCliAssignNetwork::commandsRefuseTheSharedAddress()
{
    const QString shared = QStringLiteral("198.18.0.254");
    SimProcess devices({"--same-ip", "5", "--first-ip", shared, "--log"});
    QVERIFY2(devices.waitForReady(), qPrintable(devices.diagnostics()));
    QTemporaryDir dir;
    const QString why = QStringLiteral("varo %1: 5 devices answer at 198.18.0.254: give each its own address with "
                                       "varo assign. Nothing was %2.");
    const struct {
        QStringList arguments;
        QString spared;
    } runs[] = {{{"set", shared, "BR=115200bps"}, "written"},
                {{"get", shared}, "read"},
                {{"status", shared}, "read"},
                {{"backup", shared, "-o", dir.path()}, "read"}};
    for (const auto &run : runs) {
        const VaroRun result = runVaro(run.arguments + Quick);
        QVERIFY2(result.exitCode == 1, qPrintable(result.describe()));
        // backup reports each device in its table on standard output; the others say it on standard error
        const QString command = run.arguments.first();
        const QString said = command == QStringLiteral("backup") ? result.out : result.err;
        QVERIFY2(said.contains(why.arg(command, run.spared).section(QStringLiteral(": "), 1)),
                 qPrintable(result.describe()));
    }
    QVERIFY2(devices.waitForLine(QStringLiteral("tx ")), qPrintable(devices.diagnostics())); // its answers to the echo
    QStringList heard = devices.receivedCommands();
    heard.removeDuplicates();
    QCOMPARE(heard, QStringList{"X"});
    QVERIFY(QDir(dir.path()).isEmpty());
}

QTEST_GUILESS_MAIN(TestCliAssignNetwork)
#include "tst_cli_assign_network.moc"
