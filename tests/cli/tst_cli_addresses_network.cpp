// varo against simulated devices in the private test network: address settings that would cut a device off
// the network are refused before anything is written (set and batch), an address at which another device
// answers needs --force, and a device's own odd address settings do not stop a write that leaves them alone.

#include "AddressRuleCases.h"
#include "SimProcess.h"
#include "VaroProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QStringList Quick{QStringLiteral("--timeout"), QStringLiteral("500")};

// The writes among them ("S" and a setting code), and the reboot, once the logouts that end varo's sessions so
// far have reached the simulator's log.
QStringList changes(SimProcess &sim, int sessions = 1)
{
    QElapsedTimer waited;
    waited.start();
    while (sim.receivedCommands().count(QStringLiteral("O")) < sessions && waited.elapsed() < 5000)
        QTest::qWait(20);
    QStringList sent;
    for (const QString &command : sim.receivedCommands()) {
        if ((command.startsWith(u'S') && command.size() > 1) || command == QStringLiteral("E"))
            sent.append(command);
    }
    return sent;
}

} // namespace

class TestCliAddressesNetwork : public QObject {
    Q_OBJECT

private slots:
    void init();
    void setChecksTheAddressRules_data();
    void setChecksTheAddressRules();
    void batchRefusesAMaskThatStrandsADevice();
    void anAddressInUseNeedsForce();
    void oddAddressesLeftAloneDoNotStopOtherWrites();
};

void TestCliAddressesNetwork::init()
{
    if (!insideTestNetwork())
        QSKIP("needs the private test network (scripts/with-test-network)");
}

void TestCliAddressesNetwork::setChecksTheAddressRules_data()
{
    addAddressRuleRows(true);
}

// The three address settings at once, without a reboot (the device stays where it is): a plan that breaks a
// rule writes nothing and says which rule; any other is written.
void TestCliAddressesNetwork::setChecksTheAddressRules()
{
    QFETCH(QString, ip);
    QFETCH(QString, netmask);
    QFETCH(QString, gateway);
    QFETCH(QString, words);
    SimProcess sim({"--first-ip", "198.18.0.60"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    const VaroRun run =
        runVaro(QStringList{"set", "198.18.0.60", "IP=" + ip, "NM=" + netmask, "GI=" + gateway, "--no-reboot"} + Quick);
    if (words.isEmpty()) {
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
        QVERIFY(!changes(sim).isEmpty());
        return;
    }
    QVERIFY2(run.exitCode == 1, qPrintable(run.describe()));
    QVERIFY2(run.err.contains(QStringLiteral("refused: ")) && run.err.contains(words), qPrintable(run.describe()));
    QVERIFY2(run.err.contains(QStringLiteral("nothing was written")), qPrintable(run.describe()));
    QCOMPARE(changes(sim), QStringList());
}

// A batch never moves a device, but its template may narrow the mask so that a device's own address becomes the
// broadcast address of its subnet: that device is refused, the other written.
void TestCliAddressesNetwork::batchRefusesAMaskThatStrandsADevice()
{
    SimProcess stranded({"--first-ip", "198.18.0.127"});
    SimProcess fine({"--first-ip", "198.18.0.126"});
    QVERIFY2(stranded.waitForReady(), qPrintable(stranded.diagnostics()));
    QVERIFY2(fine.waitForReady(), qPrintable(fine.diagnostics()));
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("t.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"settings": {"NM": "255.255.255.128"}})");
    file.close();

    const VaroRun run =
        runVaro(QStringList{"batch", file.fileName(), "198.18.0.127", "198.18.0.126", "--no-reboot"} + Quick);
    QVERIFY2(run.exitCode == 1, qPrintable(run.describe()));
    QVERIFY2(run.out.contains(QStringLiteral("198.18.0.127 is the broadcast address of its subnet 198.18.0.0/25")) ||
                 run.err.contains(QStringLiteral("198.18.0.127 is the broadcast address of its subnet 198.18.0.0/25")),
             qPrintable(run.describe()));
    QCOMPARE(changes(stranded), QStringList());
    QCOMPARE(changes(fine), QStringList{QStringLiteral("SNM255.255.255.128")});
}

// Another device answers at the new address: refused, unless --force.
void TestCliAddressesNetwork::anAddressInUseNeedsForce()
{
    SimProcess sims({"--first-ip", "198.18.0.61", "--devices", "2"});
    QVERIFY2(sims.waitForReady(), qPrintable(sims.diagnostics()));

    const VaroRun refused = runVaro(QStringList{"set", "198.18.0.61", "IP=198.18.0.62", "--no-reboot"} + Quick);
    QVERIFY2(refused.exitCode == 1, qPrintable(refused.describe()));
    QVERIFY2(refused.err.contains(QStringLiteral("another device already answers at 198.18.0.62: 2.0.0.18.0.62")),
             qPrintable(refused.describe()));
    QVERIFY2(refused.err.contains(QStringLiteral("--force")), qPrintable(refused.describe()));
    QCOMPARE(changes(sims), QStringList());

    const VaroRun forced =
        runVaro(QStringList{"set", "198.18.0.61", "IP=198.18.0.62", "--no-reboot", "--force"} + Quick);
    QVERIFY2(forced.exitCode == 0, qPrintable(forced.describe()));
    QCOMPARE(changes(sims, 2), QStringList{QStringLiteral("SIP198.18.0.62")});
}

// A device that already holds a gateway outside its subnet still takes a new baud rate: the rules look only at
// address settings that are being changed.
void TestCliAddressesNetwork::oddAddressesLeftAloneDoNotStopOtherWrites()
{
    SimProcess sim({"--first-ip", "198.18.0.63", "--preset", "GI=10.0.0.1"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    const VaroRun run = runVaro(QStringList{"set", "198.18.0.63", "BR=5", "--no-reboot"} + Quick);
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QCOMPARE(changes(sim), QStringList{QStringLiteral("SBR5")});

    // Changing the mask is checked with that gateway in force, and refused for it.
    const VaroRun mask = runVaro(QStringList{"set", "198.18.0.63", "NM=255.255.0.0", "--no-reboot"} + Quick);
    QVERIFY2(mask.exitCode == 1, qPrintable(mask.describe()));
    QVERIFY2(mask.err.contains(QStringLiteral("Gateway IP-address 10.0.0.1 is outside the subnet 198.18.0.0/16")),
             qPrintable(mask.describe()));
    QCOMPARE(changes(sim, 2), QStringList{QStringLiteral("SBR5")});
}

QTEST_GUILESS_MAIN(TestCliAddressesNetwork)
#include "tst_cli_addresses_network.moc"
