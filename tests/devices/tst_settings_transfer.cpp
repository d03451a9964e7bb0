// The settings of one device put on others, as both faces do it: the plan of a restore (own backup or clone),
// the comparison of two sets, and one set written to many devices at once with the two-stage stop, against a
// fleet of simulated devices.

#include "ConfigureDevices.h"
#include "FakeDeviceFleet.h"
#include "RestorePlan.h"
#include "SettingsComparison.h"

#include <QtTest>

namespace {

SettingsCatalogue catalogue()
{
    SettingsCatalogue c;
    c.InitSettingTables();
    return c;
}

class NoPasswords final : public PasswordSource {
public:
    std::optional<QString> passwordAfterDenial(int) override { return std::nullopt; }
};

} // namespace

class TestSettingsTransfer : public QObject {
    Q_OBJECT

private slots:
    void restorePlan_data();
    void restorePlan();
    void comparisonTakesTheDevicesMeaning();
    void configureManyDevices();
    void firstStopLetsStartedDevicesFinish();
    void secondStopEndsAfterTheCurrentCommand();

private:
    ConfigureRun runOn(FakeDeviceFleet &fleet, const QStringList &ips, const QList<CodeValue> &wanted)
    {
        ConfigureRun run;
        run.ips = ips;
        run.wanted = wanted;
        run.makeVaro = fleet.factory();
        run.apply.stopCause = QStringLiteral("Cancel");
        run.passwordsFor = [](const QString &) { return std::make_unique<NoPasswords>(); };
        return run;
    }

    const SettingsCatalogue m_catalogue = catalogue();
};

void TestSettingsTransfer::restorePlan_data()
{
    QTest::addColumn<QString>("fileMac");
    QTest::addColumn<bool>("keepIdentity");
    QTest::addColumn<bool>("clone");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QStringList>("kept");

    // The device holds IP .10, DN "Press", BR 3, CT "010"; the file IP .20, DN "Mixer", BR 7, CT "10".
    QTest::newRow("own backup: the identity too")
        << "0.2.0.0.0.1" << false << false << QStringList{"IP", "DN", "BR"} << QStringList{};
    QTest::newRow("own backup in hex form")
        << "00:02:00:00:00:01" << false << false << QStringList{"IP", "DN", "BR"} << QStringList{};
    QTest::newRow("another device's: a clone keeps its identity")
        << "0.2.0.0.0.9" << true << true << QStringList{"BR"} << QStringList{"IP", "DN"};
    QTest::newRow("another device's, an exact copy")
        << "0.2.0.0.0.9" << false << true << QStringList{"IP", "DN", "BR"} << QStringList{};
    QTest::newRow("a file without MAC is a clone")
        << "" << true << true << QStringList{"BR"} << QStringList{"IP", "DN"};
}

void TestSettingsTransfer::restorePlan()
{
    QFETCH(QString, fileMac);
    QFETCH(bool, keepIdentity);
    QFETCH(bool, clone);
    QFETCH(QStringList, written);
    QFETCH(QStringList, kept);

    const QList<CodeValue> device{
        {"FE", "0.2.0.0.0.1"}, {"IP", "192.168.1.10"}, {"DN", "Press"}, {"BR", "3"}, {"CT", "010"}};
    SettingsFile file;
    file.mac = fileMac;
    file.settings = {{"IP", "192.168.1.20"}, {"DN", "Mixer"}, {"BR", "7"}, {"CT", "10"}};
    const RestoreTarget target = restoreTarget(m_catalogue, file, device);
    QCOMPARE(target.clone, clone);
    const RestorePlan plan = planRestore(m_catalogue, file, device, keepIdentity);
    QCOMPARE(codesOf(plan.toWrite), written);
    QStringList keptCodes;
    for (const RestoreRow &row : plan.rows) {
        if (row.kept)
            keptCodes.append(row.code);
    }
    QCOMPARE(keptCodes, kept);
}

void TestSettingsTransfer::comparisonTakesTheDevicesMeaning()
{
    const QList<CodeValue> left{{"BR", "3"}, {"CT", "010"}, {"DN", "Press"}, {"PR", "0"}};
    const QList<CodeValue> right{{"BR", "7"}, {"CT", "10"}, {"DN", "Press"}}; // a template without PR
    const QList<SettingComparison> differing = compareSettings(m_catalogue, left, right);
    QCOMPARE(differing.size(), 1);
    QCOMPARE(differing[0].code, QStringLiteral("BR"));
    QCOMPARE(differing[0].left, QStringLiteral("3"));
    QCOMPARE(differing[0].right, QStringLiteral("7"));
    const QList<SettingComparison> all = compareSettings(m_catalogue, left, right, true);
    QCOMPARE(all.size(), 3); // PR is on one side only: never compared
    for (const SettingComparison &row : all)
        QCOMPARE(row.differs, row.code == QStringLiteral("BR"));
}

void TestSettingsTransfer::configureManyDevices()
{
    FakeDeviceFleet fleet;
    fleet.addDevice("192.168.1.10", "0.2.0.0.0.1");
    fleet.addDevice("192.168.1.11", "0.2.0.0.0.2", {{"BR", "7"}, {"CT", "10"}});
    fleet.addDevice("192.168.1.12", "0.2.0.0.0.3", {}, {"BR"});
    fleet.addDevice("192.168.1.13", "0.2.0.0.0.4");
    fleet.setSilent("192.168.1.13", true);
    const QList<CodeValue> wanted{{"BR", "7"}, {"CT", "10"}};
    ConfigureRun run = runOn(fleet, fleet.ips(), wanted);
    QList<int> reported;
    run.done = [&](int i, const ConfigureTally &, const DeviceOutcome &) { reported.append(i); };
    TwoStageStop stop;
    const QList<DeviceOutcome> outcomes = configureDevices(run, m_catalogue, stop);

    QCOMPARE(reported.size(), 4);
    QCOMPARE(outcomes[0].outcome(), QStringLiteral("written"));
    QVERIFY(outcomes[0].report.rebooted && outcomes[0].report.readBack);
    QCOMPARE(fleet.value("192.168.1.10", "BR"), QStringLiteral("7"));
    QCOMPARE(fleet.value("192.168.1.10", "CT"), QStringLiteral("10"));
    QCOMPARE(outcomes[1].outcome(), QStringLiteral("unchanged"));
    QCOMPARE(fleet.reboots("192.168.1.11"), 0);
    QCOMPARE(fleet.commands("192.168.1.11", "S"), 0);
    // The refusing device took CT and is said to have failed for BR only.
    QCOMPARE(outcomes[2].outcome(), QStringLiteral("failed"));
    QCOMPARE(codesOf(outcomes[2].report.written), QStringList{"CT"});
    QVERIFY2(outcomes[2].report.failures.join(' ').contains("BR"), qPrintable(outcomes[2].report.failures.join(';')));
    QCOMPARE(fleet.value("192.168.1.12", "BR"), QStringLiteral("3"));
    QCOMPARE(outcomes[3].outcome(), QStringLiteral("failed"));
    QVERIFY(outcomes[3].report.written.isEmpty());
    ConfigureTally tally;
    for (const DeviceOutcome &outcome : outcomes)
        tally.count(outcome);
    QCOMPARE(tally.text(), QStringLiteral("1 written, 1 unchanged, 2 failed"));
}

void TestSettingsTransfer::firstStopLetsStartedDevicesFinish()
{
    FakeDeviceFleet fleet(3);
    ConfigureRun run = runOn(fleet, fleet.ips(), {{"BR", "7"}});
    run.limit = 1;
    TwoStageStop stop;
    run.started = [&stop](int) { stop.press(); };
    const QList<DeviceOutcome> outcomes = configureDevices(run, m_catalogue, stop);
    QCOMPARE(outcomes[0].outcome(), QStringLiteral("written"));
    QVERIFY(outcomes[0].report.rebooted && outcomes[0].report.readBack);
    for (int i : {1, 2}) {
        QCOMPARE(outcomes[i].outcome(), QStringLiteral("not started"));
        QCOMPARE(fleet.commands(fleet.ips()[i], ""), 0);
    }
}

void TestSettingsTransfer::secondStopEndsAfterTheCurrentCommand()
{
    FakeDeviceFleet fleet(2);
    ConfigureRun run = runOn(fleet, fleet.ips(), {{"BR", "7"}});
    run.limit = 1;
    TwoStageStop stop;
    run.started = [&stop](int) {
        stop.press();
        stop.press();
    };
    const QList<DeviceOutcome> outcomes = configureDevices(run, m_catalogue, stop);
    QCOMPARE(outcomes[0].outcome(), QStringLiteral("stopped"));
    QVERIFY(outcomes[0].report.failures.join(' ').contains("stopped by Cancel after its current command"));
    QCOMPARE(fleet.commands(fleet.ips()[0], "S"), 0);
    QCOMPARE(fleet.value(fleet.ips()[0], "BR"), QStringLiteral("3"));
    QCOMPARE(outcomes[1].outcome(), QStringLiteral("not started"));
}

QTEST_GUILESS_MAIN(TestSettingsTransfer)
#include "tst_settings_transfer.moc"
