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

QTEST_GUILESS_MAIN(TestCliExactNetwork)
#include "tst_cli_exact_network.moc"
