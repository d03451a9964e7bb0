// The command line varo against simulated devices over real UDP, as a script would run it: each command's
// main path and JSON shape, a backup restored onto a device with factory settings, a batch over ten
// devices of which two are silent and one refuses a value, a wrong password, and input that must not
// reach any device. The broadcast scan needs the private test network, so CTest starts this program in it.

#include "SimProcess.h"
#include "VaroProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Short waits: the simulators answer at once, and the silent ones need not cost seconds each.
const QString Timeout = QStringLiteral("500");
const QStringList Quick{QStringLiteral("--timeout"), Timeout};

QJsonDocument jsonOf(const VaroRun &run)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        qWarning().noquote() << "not JSON:" << run.describe();
    return document;
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// The settings a `get --json` or a backup file holds, as code -> value.
QMap<QString, QString> settingsOf(const QJsonObject &root)
{
    QMap<QString, QString> values;
    const QJsonValue settings = root.value(QStringLiteral("settings"));
    if (settings.isArray()) {
        for (const QJsonValue &row : settings.toArray())
            values.insert(row[QStringLiteral("code")].toString(), row[QStringLiteral("value")].toString());
    } else {
        const QJsonObject object = settings.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            values.insert(it.key(), it.value().toString());
    }
    return values;
}

QMap<QString, QString> deviceSettings(const QString &ip, const QStringList &extra = {})
{
    const VaroRun run = runVaro(QStringList{QStringLiteral("get"), ip, QStringLiteral("--json")} + Quick + extra);
    return settingsOf(jsonOf(run).object());
}

// The datagrams one device of a simulator received.
QStringList commandsTo(SimProcess &sim, const QString &ip)
{
    QStringList commands;
    for (const QString &line : sim.lines()) {
        if (line.startsWith(QStringLiteral("rx %1 ").arg(ip)))
            commands.append(line.section(u'"', 1, 1));
    }
    return commands;
}

// Waits until the simulator's devices have received `command` `times` times in all.
bool waitForCommand(SimProcess &sim, const QString &command, int times = 1)
{
    const QDeadlineTimer deadline(SimProcess::EventTimeoutMs);
    while (sim.receivedCommands().count(command) < times) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

QStringList ipRange(int first, int count)
{
    QStringList ips;
    for (int i = 0; i < count; ++i)
        ips.append(QStringLiteral("127.0.0.%1").arg(first + i));
    return ips;
}

} // namespace

class TestCliNetwork : public QObject {
    Q_OBJECT
private slots:
    void scanListsTheDevices_data();
    void scanListsTheDevices();
    void statusShowsTheWindowsRows();
    void getShowsCaptionsAndDisplayTexts();
    void setWritesRebootsAndReadsBack();
    void setOfTheAddressWaitsForTheDeviceThere();
    void backupRestoredOntoAFactoryDeviceClonesIt();
    void diffShowsTheDifferingSettings();
    void diffExitStatusSaysWhetherSettingsDiffer_data();
    void diffExitStatusSaysWhetherSettingsDiffer();
    void silentDeviceIsToldWithItsTries_data();
    void silentDeviceIsToldWithItsTries();
    void batchReportsEachDevice();
    void batchTakesTheAddressBook();
    void statusShowsTheDevicesTextsEscaped();
    void restoreOfAnotherDevicesFileKeepsItsIdentity_data();
    void restoreOfAnotherDevicesFileKeepsItsIdentity();
    void backupOfAValueOutsideTheCatalogueRestoresAndCompares();
    void macsAreShownAndTakenInHex();
    void ctrlCOnceFinishesTheDevicesInProgress();
    void ctrlCTwiceStopsAfterTheCurrentCommand_data();
    void ctrlCTwiceStopsAfterTheCurrentCommand();
    void wrongPasswordIsReportedAndNeverShown();
    void badInputReachesNoDevice_data();
    void badInputReachesNoDevice();
    void addressSharedByDevicesIsRefused_data();
    void addressSharedByDevicesIsRefused();
};

// The devices at 127.0.0.x lie in none of the test network's subnets: each scan's `outside` mark says how
// that scan reached them.
void TestCliNetwork::scanListsTheDevices_data()
{
    QTest::addColumn<QStringList>("how");
    QTest::addColumn<int>("first"); // device number of the first listed
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("reached");
    const QString byBroadcast = QStringLiteral("it answered the broadcast, but nothing else reaches it");
    const QString byEcho = QStringLiteral("a directed echo reached it through a route beyond them");
    QTest::newRow("broadcast") << QStringList{} << 1 << 3 << byBroadcast;
    QTest::newRow("range") << QStringList{"--range", "127.0.0.8-127.0.0.14"} << 1 << 3 << byEcho;
    QTest::newRow("one address") << QStringList{"--range", "127.0.0.11"} << 2 << 1 << byEcho;
}

void TestCliNetwork::scanListsTheDevices()
{
    QFETCH(QStringList, how);
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(QString, reached);
    SimProcess sim({"--first-ip", "127.0.0.10", "--devices", "3", "--owner", "Line1", "--name", "DS%n"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    const VaroRun json = runVaro(QStringList{"scan", "--json"} + how);
    QVERIFY2(json.exitCode == 0, qPrintable(json.describe()));
    const QJsonArray devices = jsonOf(json).array();
    QCOMPARE(devices.size(), count);
    for (int i = 0; i < count; ++i) {
        const QJsonObject d = devices[i].toObject();
        const int n = first + i;
        QCOMPARE(d["ip"].toString(), QStringLiteral("127.0.0.%1").arg(9 + n));
        QCOMPARE(d["mac"].toString(), QStringLiteral("2.0.0.0.0.%1").arg(9 + n));
        QCOMPARE(d["mac_hex"].toString(), QStringLiteral("02:00:00:00:00:%1").arg(9 + n, 2, 16, QChar(u'0')));
        QCOMPARE(d["owner"].toString(), QStringLiteral("Line1"));
        QCOMPARE(d["device"].toString(), QStringLiteral("DS%1").arg(n));
        QCOMPARE(d["names"].toString(), QStringLiteral("Line1/DS%1").arg(n));
        QCOMPARE(d["port"].toString(), QStringLiteral("1001"));
        QCOMPARE(d["state"].toString(), QStringLiteral("Closed"));
        QVERIFY2(d["outside"].toString().contains(reached), qPrintable(d["outside"].toString()));
    }

    const VaroRun text = runVaro(QStringList{"scan"} + how);
    QVERIFY2(text.exitCode == 0, qPrintable(text.describe()));
    const QStringList lines = text.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1 + count);
    QVERIFY(lines[0].startsWith(QStringLiteral("MAC")));
    QCOMPARE(lines[2 - first + 1].simplified(), // the line of device 2, after the header
             QStringLiteral("2.0.0.0.0.11 02:00:00:00:00:0b 127.0.0.11 Closed Line1/DS2"));
}

void TestCliNetwork::statusShowsTheWindowsRows()
{
    SimProcess sim({"--first-ip", "127.0.0.20", "--buffers", "12,3,5", "--lines", "TC"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    const VaroRun json = runVaro({"status", "127.0.0.20", "--json"});
    QVERIFY2(json.exitCode == 0, qPrintable(json.describe()));
    const QJsonObject root = jsonOf(json).object();
    QCOMPARE(root["ip"].toString(), QStringLiteral("127.0.0.20"));
    const QJsonArray rows = root["rows"].toArray();
    QCOMPARE(rows.size(), 16); // the window's 19 rows less its 3 section titles
    const QJsonObject first = rows[0].toObject();
    // The command line spells its own words right, whatever the window's caption says.
    QCOMPARE(first["section"].toString(), QStringLiteral("Routing Buffers"));
    QCOMPARE(first["caption"].toString(), QStringLiteral("Ethernet->Serial (data/capacity)"));
    QCOMPARE(first["value"].toString(), QStringLiteral("12 / 8192"));
    QCOMPARE(rows[1]["value"].toString(), QStringLiteral("3 / 5 / 16384"));
    QCOMPARE(rows[12]["caption"].toString(), QStringLiteral("CTS"));
    QCOMPARE(rows[12]["section"].toString(), QStringLiteral("Serial Port"));
    QCOMPARE(rows[12]["value"].toString(), QStringLiteral("High"));
    QCOMPARE(rows[13]["value"].toString(), QStringLiteral("Low"));

    const VaroRun text = runVaro({"status", "127.0.0.20"});
    QVERIFY2(text.exitCode == 0, qPrintable(text.describe()));
    QVERIFY2(text.out.startsWith(QStringLiteral("Routing Buffers\n")), qPrintable(text.out));
    QVERIFY(!text.out.contains(QStringLiteral("Rounting")));
    QVERIFY2(text.out.contains(QRegularExpression(QStringLiteral("\n  Baudrate +9600bps\n"))), qPrintable(text.out));
}

void TestCliNetwork::getShowsCaptionsAndDisplayTexts()
{
    SimProcess sim({"--first-ip", "127.0.0.25", "--preset", "CT=0", "--owner", "Line1"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    const VaroRun json = runVaro({"get", "127.0.0.25", "--json"});
    QVERIFY2(json.exitCode == 0, qPrintable(json.describe()));
    const QJsonObject root = jsonOf(json).object();
    QCOMPARE(root["ip"].toString(), QStringLiteral("127.0.0.25"));
    const QJsonArray settings = root["settings"].toArray();
    QCOMPARE(settings.size(), 37);
    QCOMPARE(settings[0].toObject(),
             (QJsonObject{{"code", "ON"}, {"caption", "Owner Name"}, {"value", "Line1"}, {"text", "Line1"}}));
    QCOMPARE(settings[7]["caption"].toString(), QStringLiteral("Broadcast UDP")); // no indenting blanks
    QCOMPARE(settings.last()["code"].toString(), QStringLiteral("P1"));

    const VaroRun text = runVaro({"get", "127.0.0.25", "br", "CT"});
    QVERIFY2(text.exitCode == 0, qPrintable(text.describe()));
    const QStringList lines = text.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].simplified(), QStringLiteral("BR Baudrate 3 - 9600bps"));
    QCOMPARE(lines[1].simplified(), QStringLiteral("CT Connection Timeout 0 - Disabled"));

    // A number whose scale the caption hides has its unit beside it, as the catalogue's help text gives it; JSON
    // keeps the device's value alone.
    const VaroRun units = runVaro({"get", "127.0.0.25", "MD", "ML", "PN"});
    QVERIFY2(units.exitCode == 0, qPrintable(units.describe()));
    QCOMPARE(units.out.split(u'\n', Qt::SkipEmptyParts).replaceInStrings(QRegularExpression(" +"), " "),
             (QStringList{"MD Maximum Intercharacter Delay 1 (x 10 ms)", "ML Maximum Packet Length 255 (bytes)",
                          "PN Port Number 1001"}));
    for (const QJsonValue &row : settings) {
        if (row["code"].toString() == QStringLiteral("MD"))
            QCOMPARE(row.toObject(),
                     (QJsonObject{
                         {"code", "MD"}, {"caption", "Maximum Intercharacter Delay"}, {"value", "1"}, {"text", "1"}}));
    }
}

void TestCliNetwork::setWritesRebootsAndReadsBack()
{
    SimProcess sim({"--first-ip", "127.0.0.27", "--reboot-ms", "300"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    const VaroRun set =
        runVaro(QStringList{"set", "127.0.0.27", "BR=115200bps", "CT=disabled", "ON=Line 9", "PR=0"} + Quick);
    QVERIFY2(set.exitCode == 0, qPrintable(set.describe()));
    QVERIFY2(set.out.contains(QStringLiteral("Rebooted; every written value reads back as written.")),
             qPrintable(set.out));
    QVERIFY2(set.out.contains(QRegularExpression(QStringLiteral("PR +Parity +0 - None -> 0 - None +unchanged"))),
             qPrintable(set.out));
    QVERIFY(sim.waitForLine(QStringLiteral("reboot 127.0.0.27")));
    // The values are written once, the reboot comes after them, and the reads back after the reboot.
    const QStringList commands = sim.receivedCommands();
    const qsizetype reboot = commands.indexOf(QStringLiteral("E"));
    QVERIFY(reboot > commands.indexOf(QStringLiteral("SBR7")));
    QVERIFY(commands.lastIndexOf(QStringLiteral("GBR")) > reboot);
    QVERIFY(!commands.contains(QStringLiteral("SPR0")));

    const QMap<QString, QString> after = deviceSettings(QStringLiteral("127.0.0.27"));
    QCOMPARE(after.value("BR"), QStringLiteral("7"));
    QCOMPARE(after.value("CT"), QStringLiteral("0"));
    QCOMPARE(after.value("ON"), QStringLiteral("Line 9"));

    // The same values again: nothing to write, no reboot.
    const VaroRun again = runVaro(QStringList{"set", "127.0.0.27", "BR=7", "--no-reboot"} + Quick);
    QVERIFY2(again.exitCode == 0, qPrintable(again.describe()));
    QVERIFY(again.out.contains(QStringLiteral("unchanged")));
    QCOMPARE(sim.receivedCommands().count(QStringLiteral("E")), 1);
}

void TestCliNetwork::setOfTheAddressWaitsForTheDeviceThere()
{
    SimProcess sim({"--first-ip", "198.18.0.30", "--reboot-ms", "300"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    const VaroRun set = runVaro(QStringList{"set", "198.18.0.30", "IP=198.18.0.31", "BR=5"} + Quick);
    QVERIFY2(set.exitCode == 0, qPrintable(set.describe()));
    QVERIFY(sim.waitForLine(QStringLiteral("up 198.18.0.31")));
    QCOMPARE(deviceSettings(QStringLiteral("198.18.0.31")).value("BR"), QStringLiteral("5"));
}

void TestCliNetwork::backupRestoredOntoAFactoryDeviceClonesIt()
{
    SimProcess original({"--first-ip",  "127.0.0.40", "--owner",        "Line1",    "--name",
                         "Press",       "--preset",   "BR=7",           "--preset", "PR=2",
                         "--preset",    "CT=10",      "--preset",       "ML=100",   "--preset",
                         "DI=10.0.0.5", "--preset",   "NM=255.255.0.0", "--preset", "GI=10.0.0.1"});
    SimProcess factory({"--first-ip", "127.0.0.41", "--reboot-ms", "300"});
    QVERIFY2(original.waitForReady(), qPrintable(original.diagnostics()));
    QVERIFY2(factory.waitForReady(), qPrintable(factory.diagnostics()));
    QTemporaryDir dir;

    const VaroRun backup = runVaro({"backup", "127.0.0.40", "-o", dir.path()});
    QVERIFY2(backup.exitCode == 0, qPrintable(backup.describe()));
    const QString path = dir.filePath(QStringLiteral("127.0.0.40_2.0.0.0.0.40.json"));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(backup.describe()));
    const QByteArray bytes = file.readAll();
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    QCOMPARE(root["mac"].toString(), QStringLiteral("2.0.0.0.0.40"));
    QCOMPARE(root["ip"].toString(), QStringLiteral("127.0.0.40"));
    QCOMPARE(root["owner"].toString(), QStringLiteral("Line1"));
    QCOMPARE(root["device"].toString(), QStringLiteral("Press"));
    QCOMPARE(root["firmware"].toString(), QStringLiteral("varo-sim 1.0"));
    QVERIFY(QDateTime::fromString(root["time"].toString(), Qt::ISODate).isValid());
    const QMap<QString, QString> kept = settingsOf(root);
    QCOMPARE(kept.size(), 37);
    QVERIFY(!kept.contains(QStringLiteral("PW")));
    QCOMPARE(kept.value("BR"), QStringLiteral("7"));

    // A dry run writes nothing and shows the identity as kept.
    const VaroRun dry = runVaro({"restore", path, "127.0.0.41", "--dry-run"});
    QVERIFY2(dry.exitCode == 0, qPrintable(dry.describe()));
    for (const char *code : {"FE", "IP", "NM", "GI", "DN"})
        QVERIFY2(dry.out.contains(QRegularExpression(QStringLiteral("\n%1 .*kept").arg(code))), qPrintable(dry.out));
    QVERIFY2(
        dry.out.contains(QRegularExpression(QStringLiteral("\nBR +Baudrate +3 - 9600bps +7 - 115200bps +to write"))),
        qPrintable(dry.out));
    for (const QString &command : factory.receivedCommands())
        QVERIFY2(!command.startsWith(u'S') && command != QStringLiteral("E"), qPrintable(command));

    const VaroRun restore = runVaro({"restore", path, "127.0.0.41"});
    QVERIFY2(restore.exitCode == 0, qPrintable(restore.describe()));
    QMap<QString, QString> clone = deviceSettings(QStringLiteral("127.0.0.41"));
    QCOMPARE(clone.value("FE"), QStringLiteral("2.0.0.0.0.41"));
    QCOMPARE(clone.value("IP"), QStringLiteral("127.0.0.41"));
    QCOMPARE(clone.value("NM"), QStringLiteral("255.255.255.0"));
    QCOMPARE(clone.value("GI"), QStringLiteral("0.0.0.0"));
    QCOMPARE(clone.value("DN"), QStringLiteral("DS1")); // its own name: two devices of one name cannot be told apart
    QMap<QString, QString> expected = kept;
    for (const char *code : {"FE", "IP", "NM", "GI", "DH", "DN"})
        expected.insert(QString::fromLatin1(code), clone.value(QString::fromLatin1(code)));
    QCOMPARE(clone, expected);

    // Onto the device it came from: nothing differs, nothing is written.
    const VaroRun same = runVaro({"restore", path, "127.0.0.40"});
    QVERIFY2(same.exitCode == 0 && same.out.contains(QStringLiteral("No setting differs")),
             qPrintable(same.describe()));
    QVERIFY(!original.receivedCommands().contains(QStringLiteral("E")));
}

void TestCliNetwork::diffShowsTheDifferingSettings()
{
    SimProcess sims({"--first-ip", "127.0.0.45", "--devices", "2", "--preset", "BR=7"});
    SimProcess other({"--first-ip", "127.0.0.47"});
    QVERIFY2(sims.waitForReady(), qPrintable(sims.diagnostics()));
    QVERIFY2(other.waitForReady(), qPrintable(other.diagnostics()));

    const VaroRun devices = runVaro({"diff", "127.0.0.45", "127.0.0.47", "--json"});
    QVERIFY2(devices.exitCode == 1, qPrintable(devices.describe())); // settings differ
    const QJsonObject root = jsonOf(devices).object();
    QCOMPARE(root["left"].toString(), QStringLiteral("127.0.0.45"));
    QCOMPARE(root["right"].toString(), QStringLiteral("127.0.0.47"));
    QStringList codes;
    for (const QJsonValue &d : root["differences"].toArray())
        codes.append(d["code"].toString());
    QCOMPARE(codes, (QStringList{"FE", "IP", "BR"})); // both are named DS1
    const QJsonObject baudrate = root["differences"].toArray().last().toObject();
    QCOMPARE(baudrate, (QJsonObject{{"code", "BR"},
                                    {"caption", "Baudrate"},
                                    {"left", "7"},
                                    {"right", "3"},
                                    {"leftText", "7 - 115200bps"},
                                    {"rightText", "3 - 9600bps"}}));

    QTemporaryDir dir;
    const QString file = writeFile(dir, "t.json", R"({"settings": {"BR": "115200bps", "PR": "None"}})");
    const VaroRun fromFile = runVaro({"diff", file, "127.0.0.46"});
    QVERIFY2(fromFile.exitCode == 0, qPrintable(fromFile.describe()));
    QVERIFY2(fromFile.out.contains(QStringLiteral("No setting differs")), qPrintable(fromFile.out));
    const VaroRun againstFactory = runVaro({"diff", file, "127.0.0.47"});
    QVERIFY2(againstFactory.exitCode == 1, qPrintable(againstFactory.describe()));
    QVERIFY2(
        againstFactory.out.contains(QRegularExpression(QStringLiteral("\nBR +Baudrate +7 - 115200bps +3 - 9600bps\n"))),
        qPrintable(againstFactory.describe()));
}

void TestCliNetwork::diffExitStatusSaysWhetherSettingsDiffer_data()
{
    // %s stands for a file holding BR=7 (as the preset device), %d for one holding BR=3, %u for one that is no
    // settings file.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");

    QTest::newRow("file and device the same") << QStringList{"diff", "%s", "127.0.0.145"} << 0;
    QTest::newRow("file and device differ") << QStringList{"diff", "%d", "127.0.0.145"} << 1;
    QTest::newRow("two devices differ") << QStringList{"diff", "127.0.0.145", "127.0.0.147"} << 1;
    QTest::newRow("two devices differ, JSON") << QStringList{"diff", "--json", "127.0.0.145", "127.0.0.147"} << 1;
    QTest::newRow("unreadable file") << QStringList{"diff", "%u", "127.0.0.145"} << 2;
    QTest::newRow("missing file") << QStringList{"diff", "/no/such/file.json", "127.0.0.145"} << 2;
    QTest::newRow("silent device") << QStringList{"diff", "%s", "127.0.0.149"} << 2;
}

void TestCliNetwork::diffExitStatusSaysWhetherSettingsDiffer()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    SimProcess preset({"--first-ip", "127.0.0.145", "--preset", "BR=7"});
    SimProcess factory({"--first-ip", "127.0.0.147"});
    SimProcess silent({"--first-ip", "127.0.0.149", "--silent"});
    for (SimProcess *sim : {&preset, &factory, &silent})
        QVERIFY2(sim->waitForReady(), qPrintable(sim->diagnostics()));
    QTemporaryDir dir;
    const QString same = writeFile(dir, "same.json", R"({"settings": {"BR": "7"}})");
    const QString differing = writeFile(dir, "differing.json", R"({"settings": {"BR": "3"}})");
    const QString unreadable = writeFile(dir, "unreadable.json", R"({"settings": )");
    for (QString &argument : arguments)
        argument.replace("%s", same).replace("%d", differing).replace("%u", unreadable);

    const VaroRun run = runVaro(arguments + Quick);
    QVERIFY2(run.exitCode == status, qPrintable(run.describe()));
    QVERIFY2(status == 2 ? !run.err.isEmpty() : run.err.isEmpty(), qPrintable(run.describe()));
}

void TestCliNetwork::silentDeviceIsToldWithItsTries_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("command");
    QTest::newRow("get") << QStringList{"get", "127.0.0.149"} << "get";
    QTest::newRow("status") << QStringList{"status", "127.0.0.149"} << "status";
    QTest::newRow("set") << QStringList{"set", "127.0.0.149", "BR=7"} << "set";
}

void TestCliNetwork::silentDeviceIsToldWithItsTries()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, command);
    SimProcess silent({"--first-ip", "127.0.0.149", "--silent"});
    QVERIFY2(silent.waitForReady(), qPrintable(silent.diagnostics()));

    const VaroRun run = runVaro(arguments + Quick);
    QVERIFY2(run.exitCode == 1, qPrintable(run.describe()));
    const QString expected = QStringLiteral("varo %1: 127.0.0.149 did not answer (4 tries, 0.5 s each); check the "
                                            "address or raise --timeout\n")
                                 .arg(command);
    QVERIFY2(run.err == expected, qPrintable(run.describe()));
}

void TestCliNetwork::batchReportsEachDevice()
{
    // Ten devices: seven that take everything, two switched off, one that refuses every value.
    SimProcess good({"--first-ip", "127.0.0.50", "--devices", "7", "--reboot-ms", "300"});
    SimProcess silent({"--first-ip", "127.0.0.57", "--devices", "2", "--silent"});
    SimProcess refusing({"--first-ip", "127.0.0.59", "--fault-commands", "S", "--status-letter", "F"});
    for (SimProcess *sim : {&good, &silent, &refusing})
        QVERIFY2(sim->waitForReady(), qPrintable(sim->diagnostics()));
    QTemporaryDir dir;
    const QString templ = writeFile(dir, "t.json", R"({"settings": {"BR": "115200bps", "PR": "Even", "CT": 10,
                                                      "IP": "10.9.9.9", "FE": "1.2.3.4.5.6"}})");

    const VaroRun run = runVaro(QStringList{"batch", templ, "--json"} + ipRange(50, 10) + Quick);
    QVERIFY2(run.exitCode == 1, qPrintable(run.describe()));
    QVERIFY2(run.err.contains(QStringLiteral("IP of the template is left out")), qPrintable(run.err));
    // Standard error is no terminal here: it holds the messages, never a progress line.
    QVERIFY2(!run.err.contains(QStringLiteral("devices done")), qPrintable(run.err));
    const QJsonObject root = jsonOf(run).object();
    QCOMPARE(root["written"].toInt(), 7);
    QCOMPARE(root["failed"].toInt(), 3);
    const QJsonArray devices = root["devices"].toArray();
    QCOMPARE(devices.size(), 10);
    for (int i = 0; i < 7; ++i) {
        const QJsonObject d = devices[i].toObject();
        QCOMPARE(d["ip"].toString(), QStringLiteral("127.0.0.%1").arg(50 + i));
        QCOMPARE(d["outcome"].toString(), QStringLiteral("written"));
        QCOMPARE(d["written"].toArray(), (QJsonArray{"CT", "BR", "PR"}));
        QCOMPARE(d["rebooted"].toBool(), true);
    }
    for (int i = 7; i < 9; ++i) {
        QCOMPARE(devices[i]["outcome"].toString(), QStringLiteral("failed"));
        QVERIFY2(devices[i]["failures"][0].toString().contains(
                     QStringLiteral("did not answer (4 tries, 0.5 s each); check the address or raise --timeout")),
                 qPrintable(run.out));
    }
    QCOMPARE(devices[9]["outcome"].toString(), QStringLiteral("failed"));
    QVERIFY2(devices[9]["failures"][0].toString().contains(QStringLiteral("CT refused: COMMAND_EXECUTION_FAILED")),
             qPrintable(run.out));
    QCOMPARE(devices[9]["rebooted"].toBool(), false);

    QCOMPARE(deviceSettings(QStringLiteral("127.0.0.53")).value("BR"), QStringLiteral("7"));
    QCOMPARE(deviceSettings(QStringLiteral("127.0.0.53")).value("IP"), QStringLiteral("127.0.0.53"));
    // A device that refused its values is not rebooted.
    QVERIFY(!refusing.receivedCommands().contains(QStringLiteral("E")));

    // The text report of a second run: nothing left to write on the seven.
    const VaroRun second = runVaro(QStringList{"batch", templ} + ipRange(50, 7) + Quick);
    QVERIFY2(second.exitCode == 0, qPrintable(second.describe()));
    QVERIFY2(second.out.contains(QRegularExpression(QStringLiteral("^127.0.0.50 +unchanged\n"))),
             qPrintable(second.out));
    QVERIFY(second.out.endsWith(QStringLiteral("0 written, 7 unchanged, 0 failed.\n")));
}

void TestCliNetwork::batchTakesTheAddressBook()
{
    SimProcess sims({"--first-ip", "127.0.0.65", "--devices", "2", "--reboot-ms", "300"});
    QVERIFY2(sims.waitForReady(), qPrintable(sims.diagnostics()));
    QTemporaryDir dir;
    const QString templ = writeFile(dir, "t.json", R"({"settings": {"SI": "Half-duplex"}})");
    const QString book = writeFile(dir, "address_book.txt",
                                   "press\t127.0.0.65\tSIM/DS1\r\nwelder\t127.0.0.66\t\r\nall\t255.255.255.255\t\r\n");

    const VaroRun run = runVaro(QStringList{"batch", templ, "--book-file", book} + Quick);
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY(run.err.contains(QStringLiteral("entry left out: 255.255.255.255")));
    QVERIFY(run.out.contains(QRegularExpression(QStringLiteral("127.0.0.65 +written +SI\n127.0.0.66 +written +SI\n"))));
}

void TestCliNetwork::statusShowsTheDevicesTextsEscaped()
{
    // Remote address, data port and a buffer figure carrying a terminal's escape sequence.
    SimProcess sim({"--first-ip", "127.0.0.78", "--fault-commands", "U", "--reply-text",
                    "A10.0.0.1\x1b[2J/10\x1b"
                    "01/1\x1b]0;x\x07"
                    "2/1024/0/5/512/7/OH*E8/TC"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    const VaroRun status = runVaro(QStringList{"status", "127.0.0.78"} + Quick);
    QVERIFY2(status.exitCode == 0, qPrintable(status.describe()));
    QVERIFY2(!status.out.contains(QChar(0x1b)) && !status.out.contains(QChar(0x07)), qPrintable(status.out));
    QVERIFY2(status.out.contains(QRegularExpression(QStringLiteral("Remote IP +10\\.0\\.0\\.1\\\\x1b\\[2J\n"))),
             qPrintable(status.out));
    QVERIFY2(status.out.contains(QStringLiteral("10\\x1b01")), qPrintable(status.out));
    QVERIFY2(status.out.contains(QStringLiteral("1\\x1b]0;x\\x072 / 1024")), qPrintable(status.out));
}

void TestCliNetwork::restoreOfAnotherDevicesFileKeepsItsIdentity_data()
{
    QTest::addColumn<QString>("headerMac"); // "" leaves the header without its MAC; %target is the target's
    QTest::addColumn<bool>("all");

    QTest::newRow("the other device's MAC in header and settings") << "2.0.0.18.0.81" << false;
    QTest::newRow("no MAC in the header, the other's in the settings") << "" << false;
    QTest::newRow("the target's MAC in the header, the other's in the settings") << "%target" << false;
    QTest::newRow("--all: the identity too") << "2.0.0.18.0.81" << true;
}

void TestCliNetwork::restoreOfAnotherDevicesFileKeepsItsIdentity()
{
    QFETCH(QString, headerMac);
    QFETCH(bool, all);
    // Addresses of the private test network: a full clone moves the target to the original's address, which
    // must be one a device may have (no loopback address) and free (the original is gone by then).
    if (!insideTestNetwork())
        QSKIP("needs the private test network (scripts/with-test-network)");
    auto original =
        std::make_unique<SimProcess>(QStringList{"--first-ip", "198.18.0.81", "--name", "Press", "--preset", "BR=7"});
    SimProcess target({"--first-ip", "198.18.0.82", "--name", "Welder", "--reboot-ms", "300"});
    QVERIFY2(original->waitForReady(), qPrintable(original->diagnostics()));
    QVERIFY2(target.waitForReady(), qPrintable(target.diagnostics()));
    QTemporaryDir dir;
    const VaroRun backup = runVaro(QStringList{"backup", "198.18.0.81", "-o", dir.path()} + Quick);
    QVERIFY2(backup.exitCode == 0, qPrintable(backup.describe()));
    QFile saved(dir.filePath(QStringLiteral("198.18.0.81_2.0.0.18.0.81.json")));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(saved.readAll()).object();
    if (headerMac.isEmpty())
        root.remove(QStringLiteral("mac"));
    else
        root.insert(QStringLiteral("mac"), QString(headerMac).replace(QStringLiteral("%target"), "2.0.0.18.0.82"));
    const QString path = writeFile(dir, "edited.json", QJsonDocument(root).toJson());
    if (all)
        original.reset(); // the device the clone replaces

    const VaroRun restore =
        runVaro(QStringList{"restore", path, "198.18.0.82"} + Quick + (all ? QStringList{"--all"} : QStringList{}));
    QVERIFY2(restore.exitCode == 0, qPrintable(restore.describe()));
    QVERIFY2(restore.out.contains(QStringLiteral("cloning")), qPrintable(restore.out));
    QVERIFY2(restore.out.contains(QStringLiteral(
                 "is of 2.0.0.18.0.81 (02:00:00:12:00:51), 198.18.0.82 is 2.0.0.18.0.82 (02:00:00:12:00:52)")),
             qPrintable(restore.out));
    QVERIFY2(restore.out.contains(
                 QRegularExpression(QStringLiteral("\nDN .*Welder +Press +%1").arg(all ? "to write" : "kept"))),
             qPrintable(restore.out));
    const QMap<QString, QString> after =
        deviceSettings(all ? QStringLiteral("198.18.0.81") : QStringLiteral("198.18.0.82"));
    QCOMPARE(after.value("BR"), QStringLiteral("7"));
    QCOMPARE(after.value("DN"), all ? QStringLiteral("Press") : QStringLiteral("Welder"));
    QCOMPARE(after.value("FE"), all ? QStringLiteral("2.0.0.18.0.81") : QStringLiteral("2.0.0.18.0.82"));
}

void TestCliNetwork::backupOfAValueOutsideTheCatalogueRestoresAndCompares()
{
    SimProcess sim({"--first-ip", "127.0.0.83", "--preset", "BR=12", "--preset", "PR=2", "--reboot-ms", "300"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    QTemporaryDir dir;
    const VaroRun backup = runVaro(QStringList{"backup", "127.0.0.83", "-o", dir.path()} + Quick);
    QVERIFY2(backup.exitCode == 0, qPrintable(backup.describe()));
    const QString path = dir.filePath(QStringLiteral("127.0.0.83_2.0.0.0.0.83.json"));
    const QString warning = QStringLiteral(R"(BR (Baudrate) holds "12", a value outside the catalogue)");

    const VaroRun same = runVaro(QStringList{"diff", path, "127.0.0.83"} + Quick);
    QVERIFY2(same.exitCode == 0 && same.out.contains(QStringLiteral("No setting differs")),
             qPrintable(same.describe()));
    QVERIFY2(same.err.contains(warning), qPrintable(same.err));

    const VaroRun set = runVaro(QStringList{"set", "127.0.0.83", "PR=0", "--no-reboot"} + Quick);
    QVERIFY2(set.exitCode == 0, qPrintable(set.describe()));
    const VaroRun restore = runVaro(QStringList{"restore", path, "127.0.0.83"} + Quick);
    QVERIFY2(restore.exitCode == 0, qPrintable(restore.describe()));
    QVERIFY2(restore.err.contains(warning), qPrintable(restore.err));
    QVERIFY2(restore.out.contains(QRegularExpression(QStringLiteral("\nPR +Parity +0 - None +2 - Odd +to write\n"))),
             qPrintable(restore.out));
    QVERIFY(!restore.out.contains(QStringLiteral("\nBR ")));
    const QMap<QString, QString> after = deviceSettings(QStringLiteral("127.0.0.83"));
    QCOMPARE(after.value("PR"), QStringLiteral("2"));
    QCOMPARE(after.value("BR"), QStringLiteral("12"));

    // Typed by a person, the same value stays refused.
    const VaroRun typed = runVaro(QStringList{"set", "127.0.0.83", "BR=12"} + Quick);
    QVERIFY2(typed.exitCode == 2 && typed.err.contains(QStringLiteral("does not take")), qPrintable(typed.describe()));
}

void TestCliNetwork::macsAreShownAndTakenInHex()
{
    SimProcess sim({"--first-ip", "127.0.0.84", "--reboot-ms", "300"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    const VaroRun json = runVaro(QStringList{"get", "127.0.0.84", "FE", "--json"} + Quick);
    QVERIFY2(json.exitCode == 0, qPrintable(json.describe()));
    const QJsonObject row = jsonOf(json).object()["settings"].toArray().first().toObject();
    QCOMPARE(row["value"].toString(), QStringLiteral("2.0.0.0.0.84"));
    QCOMPARE(row["mac_hex"].toString(), QStringLiteral("02:00:00:00:00:54"));
    const VaroRun text = runVaro(QStringList{"get", "127.0.0.84", "FE"} + Quick);
    QVERIFY2(text.out.contains(
                 QRegularExpression(QStringLiteral("^FE +MAC-address +2.0.0.0.0.84 \\(02:00:00:00:00:54\\)\n"))),
             qPrintable(text.describe()));

    // The backup keeps its name and the device's form, with the hex form beside it.
    QTemporaryDir dir;
    const VaroRun backup = runVaro(QStringList{"backup", "127.0.0.84", "-o", dir.path()} + Quick);
    QVERIFY2(backup.exitCode == 0, qPrintable(backup.describe()));
    QFile saved(dir.filePath(QStringLiteral("127.0.0.84_2.0.0.0.0.84.json")));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(saved.readAll()).object();
    QCOMPARE(root["mac"].toString(), QStringLiteral("2.0.0.0.0.84"));
    QCOMPARE(root["mac_hex"].toString(), QStringLiteral("02:00:00:00:00:54"));

    // A file whose MACs a person wrote in hex is still the device's own: no clone.
    root.insert(QStringLiteral("mac"), QStringLiteral("02-00-00-00-00-54"));
    QJsonObject settings = root["settings"].toObject();
    settings.insert(QStringLiteral("FE"), QStringLiteral("02:00:00:00:00:54"));
    settings.insert(QStringLiteral("BR"), QStringLiteral("7"));
    root.insert(QStringLiteral("settings"), settings);
    const QString edited = writeFile(dir, "edited.json", QJsonDocument(root).toJson());
    const VaroRun dry = runVaro(QStringList{"restore", edited, "127.0.0.84", "--dry-run"} + Quick);
    QVERIFY2(dry.exitCode == 0 && !dry.out.contains(QStringLiteral("cloning")), qPrintable(dry.describe()));
    QVERIFY2(!dry.out.contains(QStringLiteral("\nFE ")), qPrintable(dry.out));
    QVERIFY2(dry.out.contains(QStringLiteral("\nBR ")), qPrintable(dry.out));

    // A MAC typed in hex goes to the device in its own form.
    const VaroRun set = runVaro(QStringList{"set", "127.0.0.84", "FE=02-00-00-12-00-0A", "--no-reboot"} + Quick);
    QVERIFY2(set.exitCode == 0, qPrintable(set.describe()));
    QVERIFY2(waitForCommand(sim, QStringLiteral("SFE2.0.0.18.0.10")), qPrintable(sim.diagnostics()));
    QCOMPARE(deviceSettings(QStringLiteral("127.0.0.84")).value("FE"), QStringLiteral("2.0.0.18.0.10"));
}

void TestCliNetwork::ctrlCOnceFinishesTheDevicesInProgress()
{
    // Two devices at a time; each write is answered late, so that Ctrl-C comes amid the first two.
    SimProcess sims({"--first-ip", "127.0.0.90", "--devices", "5", "--reboot-ms", "300", "--late", "SBR:1500"});
    QVERIFY2(sims.waitForReady(), qPrintable(sims.diagnostics()));
    QTemporaryDir dir;
    const QString templ = writeFile(dir, "t.json", R"({"settings": {"BR": "115200bps"}})");
    VaroInBackground batch(QStringList{"batch", templ, "--jobs", "2"} + ipRange(90, 5));
    QVERIFY(batch.started());
    QVERIFY(waitForCommand(sims, QStringLiteral("SBR7")));
    batch.pressCtrlC();
    const VaroRun run = batch.finish();

    QVERIFY2(run.exitCode == 130, qPrintable(run.describe()));
    QVERIFY2(run.err.contains(QStringLiteral("finishing the devices in progress; Ctrl-C again to stop after the "
                                             "current command")),
             qPrintable(run.err));
    QVERIFY2(run.out.contains(QRegularExpression(QStringLiteral("^127.0.0.90 +written +BR\n127.0.0.91 +written +BR\n"
                                                                "127.0.0.92 +not started\n127.0.0.93 +not started\n"
                                                                "127.0.0.94 +not started\n"))),
             qPrintable(run.out));
    QVERIFY2(
        run.out.contains(QStringLiteral("2 written, 0 unchanged, 0 failed, 3 not started.\nInterrupted by Ctrl-C.")),
        qPrintable(run.out));
    // The two in progress went through reboot and read-back (and logged out); the others heard nothing but the
    // echo that asked, before the run, whether one device answers at each address.
    QVERIFY(waitForCommand(sims, QStringLiteral("O"), 2));
    for (const QString &ip : {QStringLiteral("127.0.0.90"), QStringLiteral("127.0.0.91")}) {
        const QStringList commands = commandsTo(sims, ip);
        QVERIFY2(commands.lastIndexOf(QStringLiteral("GBR")) > commands.indexOf(QStringLiteral("E")) &&
                     commands.contains(QStringLiteral("E")),
                 qPrintable(commands.join(u' ')));
    }
    for (int i = 92; i <= 94; ++i)
        QCOMPARE(commandsTo(sims, QStringLiteral("127.0.0.%1").arg(i)), QStringList{"X"});
}

void TestCliNetwork::ctrlCTwiceStopsAfterTheCurrentCommand_data()
{
    QTest::addColumn<QStringList>("arguments"); // %t: a template with BR and PR
    QTest::addColumn<int>("devices");

    QTest::newRow("batch") << QStringList{"batch", "%t", "127.0.0.95", "127.0.0.96"} << 2;
    QTest::newRow("set") << QStringList{"set", "127.0.0.95", "BR=115200bps", "PR=Even"} << 1;
    QTest::newRow("restore") << QStringList{"restore", "%t", "127.0.0.95"} << 1;
}

void TestCliNetwork::ctrlCTwiceStopsAfterTheCurrentCommand()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, devices);
    SimProcess sims({"--first-ip", "127.0.0.95", "--devices", QString::number(devices), "--reboot-ms", "300", "--late",
                     "SBR:1500"});
    QVERIFY2(sims.waitForReady(), qPrintable(sims.diagnostics()));
    QTemporaryDir dir;
    const QString templ = writeFile(dir, "t.json", R"({"settings": {"BR": "115200bps", "PR": "Even"}})");
    for (QString &argument : arguments)
        argument.replace(QStringLiteral("%t"), templ);
    VaroInBackground varo(arguments);
    QVERIFY(varo.started());
    // While every device waits for the answer to its first write:
    QVERIFY(waitForCommand(sims, QStringLiteral("SBR7"), devices));
    varo.pressCtrlC();
    QVERIFY(varo.waitForError(QStringLiteral("finishing the devices in progress")));
    varo.pressCtrlC();
    const VaroRun run = varo.finish();

    QVERIFY2(run.exitCode == 130, qPrintable(run.describe()));
    QVERIFY2(run.err.contains(QStringLiteral("Ctrl-C again: stopping after the current command and logging out")),
             qPrintable(run.err));
    for (int i = 0; i < devices; ++i) {
        const QString ip = QStringLiteral("127.0.0.%1").arg(95 + i);
        // The write under way was answered and counted; nothing followed it but the logout.
        QVERIFY(sims.waitForLine(QStringLiteral("tx %1").arg(ip)) &&
                waitForCommand(sims, QStringLiteral("O"), devices));
        const QStringList commands = commandsTo(sims, ip);
        QVERIFY2(commands.size() >= 2 && commands.last() == QStringLiteral("O") &&
                     commands.at(commands.size() - 2) == QStringLiteral("SBR7"),
                 qPrintable(commands.join(u' ')));
        QVERIFY2((run.out + run.err).contains(QStringLiteral("written but not rebooted: BR")),
                 qPrintable(run.describe()));
        QCOMPARE(deviceSettings(ip).value("BR"), QStringLiteral("7"));
    }
    if (devices > 1)
        QVERIFY2(run.out.contains(QStringLiteral("Written but not rebooted (the new values take effect at the next "
                                                 "reboot): 127.0.0.95, 127.0.0.96.")),
                 qPrintable(run.out));
}

void TestCliNetwork::wrongPasswordIsReportedAndNeverShown()
{
    SimProcess sim({"--first-ip", "127.0.0.62", "--password", "secret"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    QTemporaryDir dir;
    const QString wrong = writeFile(dir, "wrong", "guess1\n");
    const QString right = writeFile(dir, "right", "secret\r\n");

    const VaroRun denied = runVaro(QStringList{"get", "127.0.0.62", "BR", "--password-file", wrong} + Quick);
    QVERIFY2(denied.exitCode == 1, qPrintable(denied.describe()));
    QVERIFY2(denied.err.contains(QStringLiteral("wrong password")), qPrintable(denied.describe()));
    QVERIFY(!(denied.out + denied.err).contains(QStringLiteral("guess1")));

    const VaroRun noFile = runVaro(QStringList{"set", "127.0.0.62", "BR=7"} + Quick, "secret\n");
    QVERIFY2(noFile.exitCode == 1, qPrintable(noFile.describe()));
    QVERIFY2(noFile.err.contains(QStringLiteral("--password-file")), qPrintable(noFile.describe()));

    const VaroRun batch =
        runVaro(QStringList{"backup", "127.0.0.62", "-o", dir.path(), "--password-file", wrong} + Quick);
    QVERIFY2(batch.exitCode == 1 && batch.out.contains(QStringLiteral("wrong password")), qPrintable(batch.describe()));

    const VaroRun allowed = runVaro(QStringList{"backup", "127.0.0.62", "-o", dir.path(), "--password-file", right});
    QVERIFY2(allowed.exitCode == 0, qPrintable(allowed.describe()));
    QFile backup(dir.filePath(QStringLiteral("127.0.0.62_2.0.0.0.0.62.json")));
    QVERIFY(backup.open(QIODevice::ReadOnly));
    QVERIFY(!backup.readAll().contains("secret"));
    QVERIFY(!(allowed.out + allowed.err).contains(QStringLiteral("secret")));
    QVERIFY(!sim.receivedCommands().contains(QStringLiteral("GPW")));
}

void TestCliNetwork::badInputReachesNoDevice_data()
{
    QTest::addColumn<QStringList>("arguments"); // %1: a file holding `file`
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");

    const QString ip = QStringLiteral("127.0.0.70");
    QTest::newRow("unknown code") << QStringList{"set", ip, "BR=7", "QQ=1"} << QByteArray()
                                  << "\"QQ\" is not a setting code";
    QTest::newRow("refused choice") << QStringList{"set", ip, "BR=12"} << QByteArray() << "BR (Baudrate) does not take";
    QTest::newRow("refused name") << QStringList{"set", ip, "ON=Ninechars"} << QByteArray() << "at most 8 characters";
    QTest::newRow("refused port") << QStringList{"set", ip, "PN=70000"} << QByteArray() << "from 0 to 65535";
    QTest::newRow("unreadable file") << QStringList{"restore", "%1/missing.json", ip} << QByteArray() << "cannot read";
    QTest::newRow("not JSON") << QStringList{"restore", "%1", ip} << QByteArray("settings: BR=7")
                              << "not readable JSON";
    QTest::newRow("hostile template") << QStringList{"batch", "%1", ip}
                                      << QByteArray(R"({"settings": {"BR": "7", "PW": "x"}})") << "not a setting code";
    QTest::newRow("template value refused")
        << QStringList{"batch", "%1", ip} << QByteArray(R"({"settings": {"CT": 300}})") << "CT (Connection Timeout)";
    QTest::newRow("backup with a list inside")
        << QStringList{"restore", "%1", ip} << QByteArray(R"({"settings": {"BR": ["7"]}})")
        << "a text or a whole number";
    QTest::newRow("diff of a hostile file")
        << QStringList{"diff", "%1", ip} << QByteArray(R"({"settings": {"ON": "\u001b[31mred"}})") << "does not take";
}

void TestCliNetwork::badInputReachesNoDevice()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    SimProcess sim({"--first-ip", "127.0.0.70"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    QTemporaryDir dir;
    const QString path = file.isEmpty() ? dir.path() : writeFile(dir, "f.json", file);
    for (QString &argument : arguments)
        argument.replace(QStringLiteral("%1"), path);

    const VaroRun run = runVaro(arguments);
    QVERIFY2(run.exitCode == 2, qPrintable(run.describe()));
    QVERIFY2(run.err.contains(error), qPrintable(run.describe()));
    QVERIFY(!run.err.contains(QChar(0x1b)));

    // A command after it reaches the device; it is the first the device hears (its address check's echo, then
    // its own echo and status).
    const VaroRun status = runVaro({"status", "127.0.0.70"});
    QVERIFY2(status.exitCode == 0, qPrintable(status.describe()));
    QVERIFY(sim.waitForLine(QStringLiteral("tx 127.0.0.70")));
    QTRY_COMPARE(sim.receivedCommands(), (QStringList{"X", "X", "U"}));
}

// Three devices answer at one address, as new devices out of the box do: every command that would log in
// there refuses it at once with the reason and the way out, and no device receives anything but the echo
// that found them.
void TestCliNetwork::addressSharedByDevicesIsRefused_data()
{
    QTest::addColumn<QStringList>("arguments"); // %ip the shared address, %file a template, %dir a folder,
                                                // %pw a new password's file
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("spared");

    const QString read = QStringLiteral(". Nothing was read.");
    const QString written = QStringLiteral(". Nothing was written.");
    QTest::newRow("get") << QStringList{"get", "%ip", "BR"} << 1 << read;
    QTest::newRow("status") << QStringList{"status", "%ip"} << 1 << read;
    QTest::newRow("set") << QStringList{"set", "%ip", "BR=115200bps"} << 1 << written;
    QTest::newRow("backup") << QStringList{"backup", "%ip", "-o", "%dir"} << 1 << read;
    QTest::newRow("diff") << QStringList{"diff", "%file", "%ip"} << 2 << read;
    QTest::newRow("restore") << QStringList{"restore", "%file", "%ip"} << 1 << written;
    QTest::newRow("batch") << QStringList{"batch", "%file", "127.0.0.161", "%ip"} << 1 << written;
    QTest::newRow("term") << QStringList{"term", "%ip", "--for", "1"} << 1 << read;
    QTest::newRow("buzz") << QStringList{"buzz", "%ip"} << 1 << QStringLiteral(". Nothing was done.");
    QTest::newRow("initialize") << QStringList{"initialize", "%ip", "--yes"} << 1 << written;
    QTest::newRow("reboot") << QStringList{"reboot", "%ip"} << 1 << written;
    QTest::newRow("password") << QStringList{"password", "%ip", "--new-password-file", "%pw"} << 1 << written;
}

void TestCliNetwork::addressSharedByDevicesIsRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, spared);
    const QString ip = QStringLiteral("127.0.0.160");
    SimProcess shared({"--first-ip", ip, "--same-ip", "3", "--log"});
    SimProcess single({"--first-ip", "127.0.0.161", "--log"});
    QVERIFY2(shared.waitForReady(), qPrintable(shared.diagnostics()));
    QVERIFY2(single.waitForReady(), qPrintable(single.diagnostics()));
    QTemporaryDir dir;
    const QString file = writeFile(dir, QStringLiteral("template.json"), R"({"settings": {"BR": "7"}})");
    arguments.replaceInStrings(QStringLiteral("%ip"), ip);
    arguments.replaceInStrings(QStringLiteral("%file"), file);
    arguments.replaceInStrings(QStringLiteral("%dir"), dir.path());
    arguments.replaceInStrings(QStringLiteral("%pw"), writeFile(dir, QStringLiteral("new-password"), "abc\n"));

    const VaroRun run = runVaro(arguments + Quick);
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.describe()));
    const QString why = QStringLiteral("3 devices answer at 127.0.0.160: give each its own address with varo assign");
    QVERIFY2((run.err + run.out).contains(why + spared), qPrintable(run.describe()));
    QVERIFY2(shared.waitForLine(QStringLiteral("tx ")), qPrintable(shared.diagnostics())); // its answers to the echo
    QStringList heard = shared.receivedCommands();
    heard.removeDuplicates();
    QCOMPARE(heard, QStringList{"X"});
    QVERIFY2(!commandsTo(single, QStringLiteral("127.0.0.161")).contains(QStringLiteral("SBR7")),
             "a batch with a shared address writes to no device");
}

QTEST_GUILESS_MAIN(TestCliNetwork)
#include "tst_cli_network.moc"
