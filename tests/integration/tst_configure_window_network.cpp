// "Configure selected devices..." against thirty simulated devices over real UDP, in the private test network:
// the window's run writes five settings to all of them; the one that refuses a write and the one gone silent
// are reported as such, and every other device holds the values afterwards, as a separate `varo get` reads them.
// varo-sim refuses codes for every device it plays, so the refusing device is a simulator of its own.

#include "ScriptedToolkit.h"
#include "SimProcess.h"
#include "VaroProcess.h"
#include "WindowApplyOptions.h"
#include "frmZanvo_ConfigureRun.h"
#include "ucVaro.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// In the device's own form: 115200bps, Even, 10 minutes, Half-duplex, 100.
const QList<CodeValue> Wanted{{"BR", "7"}, {"PR", "1"}, {"CT", "10"}, {"SI", "1"}, {"ML", "100"}};
constexpr int Devices = 30;
constexpr int SilentIndex = 17;   // device 18 of the first simulator
constexpr int RefusingIndex = 29; // the second simulator's one device

QString ipOf(int index)
{
    return QStringLiteral("198.18.0.%1").arg(10 + index);
}

// What `varo get IP --json` reads from the device, as code -> value. The event loop turns meanwhile, so that the
// simulators' log is read and their output never blocks them.
QMap<QString, QString> readBack(const QString &ip)
{
    const VaroRun run = runVaroAmidEvents({QStringLiteral("get"), ip, QStringLiteral("--json")});
    QMap<QString, QString> values;
    const QJsonArray rows = QJsonDocument::fromJson(run.out.toUtf8()).object().value("settings").toArray();
    for (const QJsonValue &row : rows) {
        if (row.toObject().contains(QStringLiteral("value")))
            values.insert(row["code"].toString(), row["value"].toString());
    }
    if (values.size() != rows.size())
        qWarning().noquote() << run.describe();
    return values;
}

} // namespace

class TestConfigureWindowNetwork : public QObject {
    Q_OBJECT
private slots:
    void init();
    void thirtyDevicesInOneRun();
};

void TestConfigureWindowNetwork::init()
{
    if (!insideTestNetwork())
        QSKIP("needs the private test network (scripts/with-test-network)");
}

void TestConfigureWindowNetwork::thirtyDevicesInOneRun()
{
    SimProcess many({"--first-ip", ipOf(0), "--devices", QString::number(Devices - 1), "--reboot-ms", "300", "--silent",
                     "--fault-devices", QString::number(SilentIndex + 1)});
    SimProcess refusing({"--first-ip", ipOf(RefusingIndex), "--reboot-ms", "300", "--refuse-codes", "CT"});
    for (SimProcess *sim : {&many, &refusing})
        QVERIFY2(sim->waitForReady(), qPrintable(sim->diagnostics()));
    QStringList ips;
    for (int i = 0; i < Devices; ++i)
        ips.append(ipOf(i));
    ui::ScriptedToolkit toolkit;
    // The component every window of the device manager uses.
    frmZanvo_ConfigureRun run(
        toolkit, [] { return std::make_unique<ucVaro>(); }, ips, Wanted, windowApplyOptions());
    toolkit.modalHandlers = {[&run](QDialog &) {
        QTRY_VERIFY_WITH_TIMEOUT(run.HasEnded(), 120000);
        run.cmdClose->click();
    }};

    toolkit.showModal(run);

    QVERIFY(run.HasEnded());
    const auto cell = [&run](int row, int column) { return run.grdDevices->item(row, column)->text(); };
    QCOMPARE(cell(SilentIndex, frmZanvo_ConfigureRun::ColState), QStringLiteral("failed"));
    QVERIFY2(
        cell(SilentIndex, frmZanvo_ConfigureRun::ColDetail)
            .contains(QStringLiteral("did not answer (4 tries, 2 s each); check that it is on and at this address")),
        qPrintable(cell(SilentIndex, frmZanvo_ConfigureRun::ColDetail)));
    QCOMPARE(cell(RefusingIndex, frmZanvo_ConfigureRun::ColState), QStringLiteral("failed"));
    QVERIFY2(cell(RefusingIndex, frmZanvo_ConfigureRun::ColDetail)
                 .startsWith(QStringLiteral("CT refused: COMMAND_EXECUTION_FAILED (written: ")),
             qPrintable(cell(RefusingIndex, frmZanvo_ConfigureRun::ColDetail)));
    QCOMPARE(run.lblSummary->text(), QStringLiteral("28 written, 0 unchanged, 2 failed."));

    for (int i = 0; i < Devices; ++i) {
        if (i == SilentIndex)
            continue;
        QCOMPARE(cell(i, frmZanvo_ConfigureRun::ColState),
                 i == RefusingIndex ? QStringLiteral("failed") : QStringLiteral("written"));
        const QMap<QString, QString> values = readBack(ipOf(i));
        for (const CodeValue &cv : Wanted) {
            // The refusing device keeps its factory connection timeout and holds the rest.
            const QString expected =
                i == RefusingIndex && cv.code == QStringLiteral("CT") ? QStringLiteral("5") : cv.value;
            QVERIFY2(values.value(cv.code) == expected,
                     qPrintable(QStringLiteral("%1 %2: %3").arg(ipOf(i), cv.code, values.value(cv.code))));
        }
    }
}

QTEST_MAIN(TestConfigureWindowNetwork)
#include "tst_configure_window_network.moc"
