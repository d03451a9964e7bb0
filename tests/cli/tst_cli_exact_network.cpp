// `varo get`, `backup` and `set` against a simulated device that sends copies of its replies at a lag, or
// answers one setting long after its time-out: no value that is not the device's is ever shown or saved, no
// refused write is reported written, and a device that stopped answering is reported gone. Directed commands
// on 127.0.0.x; CTest runs it in the private test network all the same.

#include "SimProcess.h"
#include "VaroProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Ip = QStringLiteral("127.0.0.30");
// Distinct values, so that a value taken for another setting shows.
const QStringList Presets{"--preset", "BR=7",     "--preset",    "DP=5002", "--preset", "CT=33",  "--preset",
                          "ML=200",   "--preset", "DI=10.0.0.1", "--owner", "OWN",      "--name", "DEV"};

QMap<QString, QString> valuesOf(const QJsonValue &settings)
{
    QMap<QString, QString> values;
    if (settings.isArray()) {
        for (const QJsonValue &row : settings.toArray()) {
            if (!row[QStringLiteral("error")].isString())
                values.insert(row[QStringLiteral("code")].toString(), row[QStringLiteral("value")].toString());
        }
    } else {
        const QJsonObject object = settings.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            values.insert(it.key(), it.value().toString());
    }
    return values;
}

QMap<QString, QString> getJson(const VaroRun &run)
{
    return valuesOf(QJsonDocument::fromJson(run.out.toUtf8()).object().value(QStringLiteral("settings")));
}

// Every value shown must be the device's; says which is not.
QString wrongValue(const QMap<QString, QString> &shown, const QMap<QString, QString> &truth)
{
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        if (truth.value(it.key()) != it.value())
            return QStringLiteral("%1 shown as \"%2\", the device holds \"%3\"")
                .arg(it.key(), it.value(), truth.value(it.key()));
    }
    return {};
}

struct Row {
    QStringList faults;
    QString timeout;
    bool silentBR = false; // BR is answered after its time-outs: the device counts as gone at BR
};

} // namespace

Q_DECLARE_METATYPE(Row)

class TestCliExactNetwork : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void faults_data();
    void getShowsOnlyTheDevicesValues_data() { faults_data(); }
    void getShowsOnlyTheDevicesValues();
    void backupSavesOnlyTheDevicesValues_data() { faults_data(); }
    void backupSavesOnlyTheDevicesValues();
    void refusedWriteIsNeverReportedWritten_data() { faults_data(); }
    void refusedWriteIsNeverReportedWritten();
    void summaryAgreesWithEachSetting_data();
    void summaryAgreesWithEachSetting();
    void statusUnderLateEchoCopies();

private:
    QMap<QString, QString> m_truth;
};

// The device's values, read from it while it plays no fault.
void TestCliExactNetwork::initTestCase()
{
    SimProcess sim(QStringList{"--first-ip", Ip} + Presets);
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    const VaroRun run = runVaro({"get", Ip, "--json", "--timeout", "500"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    m_truth = getJson(run);
    QCOMPARE(m_truth.size(), 37);
    QCOMPARE(m_truth.value(QStringLiteral("DP")), QStringLiteral("5002"));
}

void TestCliExactNetwork::faults_data()
{
    QTest::addColumn<Row>("row");
    QTest::newRow("copies 28 ms late") << Row{{"--copy-after", "28"}, "500", false};
    QTest::newRow("copies 25 to 200 ms late") << Row{{"--copy-after", "25-200", "--seed", "3"}, "500", false};
    QTest::newRow("BR answered 1100 ms late") << Row{{"--late", "GBR:1100"}, "200", true};
    QTest::newRow("copies 25 ms late, BR 1100 ms late")
        << Row{{"--copy-after", "25", "--late", "GBR:1100"}, "200", true};
    // Copies later than a slow answer to the next command, the answer within its time-out.
    QTest::newRow("login copied 20 ms late, reads answered after 60 ms")
        << Row{{"--fault-commands", "L", "--copy-after", "20", "--late", "G:60"}, "500", false};
    QTest::newRow("reads copied 60 ms late, BR read after 300 ms")
        << Row{{"--fault-commands", "G", "--copy-after", "60", "--late", "GBR:300"}, "500", false};
    QTest::newRow("writes copied 60 ms late, PR refused after 650 ms and read after 400 ms") << Row{
        {"--fault-commands", "S", "--copy-after", "60", "--late", "SPR:650", "--late", "GPR:400"}, "1000", false};
}

void TestCliExactNetwork::getShowsOnlyTheDevicesValues()
{
    QFETCH(Row, row);
    SimProcess sim(QStringList{"--first-ip", Ip} + Presets + row.faults);
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    const VaroRun run = runVaro({"get", Ip, "--json", "--timeout", row.timeout});
    QVERIFY2(run.finished, qPrintable(run.describe()));
    const QMap<QString, QString> shown = getJson(run);
    const QString wrong = wrongValue(shown, m_truth);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong + u'\n' + run.describe()));
    if (row.silentBR) {
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("no answer from 127.0.0.30 since setting BR (4 tries of 0.2 s)")),
                 qPrintable(run.describe()));
    } else {
        QVERIFY2(run.exitCode == 0 ? shown.size() == 37 : shown.size() < 37, qPrintable(run.describe()));
    }
}

void TestCliExactNetwork::backupSavesOnlyTheDevicesValues()
{
    QFETCH(Row, row);
    SimProcess sim(QStringList{"--first-ip", Ip} + Presets + row.faults);
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    QTemporaryDir dir;
    const VaroRun run = runVaro({"backup", Ip, "-o", dir.path(), "--timeout", row.timeout});
    QVERIFY2(run.finished, qPrintable(run.describe()));
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    if (run.exitCode != 0) {
        QVERIFY2(files.isEmpty(), qPrintable(run.describe())); // nothing saved of a reading that failed
        QVERIFY2(!row.silentBR ||
                     (run.out + run.err).contains(QStringLiteral("no answer from 127.0.0.30 since setting BR")),
                 qPrintable(run.describe()));
        return;
    }
    QVERIFY(!row.silentBR);
    QCOMPARE(files.size(), 1);
    QFile file(dir.filePath(files.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QMap<QString, QString> saved =
        valuesOf(QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("settings")));
    QVERIFY(saved.size() >= 36); // every setting but the password
    const QString wrong = wrongValue(saved, m_truth);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestCliExactNetwork::refusedWriteIsNeverReportedWritten()
{
    QFETCH(Row, row);
    SimProcess sim(QStringList{"--first-ip", Ip, "--refuse-codes", "PR", "--reboot-ms", "300"} + Presets + row.faults);
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    const VaroRun run = runVaro({"set", Ip, "BR=3", "PR=3", "--timeout", row.timeout});
    QVERIFY2(run.finished, qPrintable(run.describe()));
    QCOMPARE(run.exitCode, 1);
    // PR is never written; when the device went silent at BR, nothing is. What was written reads back as
    // written, and only then may the output say so.
    for (const QString &line : run.out.split(u'\n')) {
        if (line.startsWith(QStringLiteral("PR ")) || (row.silentBR && line.startsWith(QStringLiteral("BR "))))
            QVERIFY2(line.endsWith(QStringLiteral("not written")), qPrintable(run.describe()));
    }
    if (row.silentBR)
        QVERIFY2(run.err.contains(QStringLiteral("no answer from 127.0.0.30 since setting BR")),
                 qPrintable(run.describe()));
}

// Each setting's line says what the device holds after the write: "written" only for a value it reads back,
// a refusal only for a value it refused; the summary line never claims more than the lines above it.
void TestCliExactNetwork::summaryAgreesWithEachSetting_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QStringList>("set");
    QTest::newRow("PR refused 60 ms late after a login copied 20 ms late, not rebooted")
        << QStringList{"--refuse-codes", "PR", "--copy-after", "20", "--fault-commands", "L", "--late", "SPR:60"}
        << QStringList{"PR=1", "--no-reboot"};
    QTest::newRow("PR refusal copied 60 ms late, CT written after 300 ms")
        << QStringList{"--refuse-codes", "PR", "--fault-commands", "S", "--copy-after", "60", "--late", "SCT:300"}
        << QStringList{"PR=3", "CT=20"};
    // A device that says "A" to a value it does not store.
    QTest::newRow("PR acknowledged, not stored, not rebooted")
        << QStringList{"--refuse-codes", "PR", "--fault-commands", "S", "--status-letter", "A"}
        << QStringList{"PR=1", "CT=20", "--no-reboot"};
    QTest::newRow("PR acknowledged, not stored")
        << QStringList{"--refuse-codes", "PR", "--fault-commands", "S", "--status-letter", "A"}
        << QStringList{"PR=1", "CT=20"};
}

void TestCliExactNetwork::summaryAgreesWithEachSetting()
{
    QFETCH(QStringList, faults);
    QFETCH(QStringList, set);
    SimProcess sim(QStringList{"--first-ip", Ip, "--reboot-ms", "300"} + Presets + faults);
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    const VaroRun run = runVaro(QStringList{"set", Ip} + set + QStringList{"--timeout", "1000"});
    QVERIFY2(run.finished, qPrintable(run.describe()));
    const VaroRun after = runVaro({"get", Ip, "PR", "CT", "--json", "--timeout", "1000"});
    const QMap<QString, QString> held = getJson(after);
    QVERIFY2(held.size() == 2, qPrintable(after.describe()));

    bool allTakenHeld = true; // every value the device answered "A" to is one it holds
    for (const QString &assignment : set) {
        if (assignment.startsWith(QStringLiteral("--")))
            continue;
        const QString code = assignment.section(u'=', 0, 0);
        const QString wanted = assignment.section(u'=', 1);
        const QStringList lines = run.out.split(u'\n').filter(QRegularExpression(u'^' + code + u' '));
        QVERIFY2(lines.size() == 1, qPrintable(run.describe()));
        const bool holds = held.value(code) == wanted;
        allTakenHeld = allTakenHeld && (holds || lines.first().endsWith(QStringLiteral("not written")));
        QVERIFY2(lines.first().endsWith(QStringLiteral("written")) !=
                         lines.first().endsWith(QStringLiteral("not written"))
                     ? holds
                     : true,
                 qPrintable(code + QStringLiteral(" reported written, the device holds ") + held.value(code) + u'\n' +
                            run.describe()));
        if (holds)
            QVERIFY2(!run.err.contains(code + QStringLiteral(" refused")), qPrintable(run.describe()));
    }
    if (!allTakenHeld) {
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(!run.out.contains(QStringLiteral("read back as written")) &&
                     !run.out.contains(QStringLiteral("reads back as written")),
                 qPrintable(run.describe()));
    }
}

// A device that copies its echo reply later than it answers the status command.
void TestCliExactNetwork::statusUnderLateEchoCopies()
{
    SimProcess sim(QStringList{"--first-ip", Ip, "--fault-commands", "X", "--copy-after", "30-300", "--late", "U:400"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    for (int run = 0; run < 3; ++run) {
        const VaroRun status = runVaro({"status", Ip, "--json"});
        QVERIFY2(status.exitCode == 0, qPrintable(status.describe()));
        QVERIFY2(status.out.contains(QStringLiteral("\"Connection State\"")) || status.out.contains(u'{'),
                 qPrintable(status.describe()));
    }
}

QTEST_GUILESS_MAIN(TestCliExactNetwork)
#include "tst_cli_exact_network.moc"
