// The real main window on the real UDP socket, against three simulated device servers. Broadcasts, so it
// runs only inside the private test network of scripts/with-test-network (CTest starts it so).

#include "ScriptedToolkit.h"
#include "SimProcess.h"
#include "frmZanvo_Main.h"

#include <QNetworkInterface>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

// Each test starts its own simulator process and then a real main window, whose first-load timer
// begins the scan from the event loop. The tests never call the scan themselves: they wait until
// the status text has its final wording and only then read the device list, because rows read
// earlier could belong to an unfinished scan.
class TestMainWindowOnNetwork : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void scanListsTheThreeDevices();
    void scanStatusSaysWhatWasLeftOut_data();
    void scanStatusSaysWhatWasLeftOut();
};

void TestMainWindowOnNetwork::initTestCase()
{
    // A skip raised here in initTestCase skips the other test functions too, so nothing is
    // broadcast outside the private network.
    if (!insideTestNetwork())
        QSKIP("broadcasts only inside scripts/with-test-network");
}

void TestMainWindowOnNetwork::scanListsTheThreeDevices()
{
    SimProcess sim({"--devices", "3", "--first-ip", "198.18.0.10", "--owner", "Hall %n", "--name", "Saw %n"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    // Declared before the window, which is constructed with it, so that it is destroyed after the
    // window.
    ui::ScriptedToolkit toolkit;
    frmZanvo_Main window(toolkit, [] { return std::make_unique<ucVaro>(); });
    QCOMPARE(window.windowTitle(), QStringLiteral("Connection Settings (Local IP: 198.18.0.1)"));
    window.show();
    // The first-load timer starts the scan; it ends after the two-second wait for every device.
    QTRY_COMPARE_WITH_TIMEOUT(window.statusText(), QStringLiteral("Scan completed!"), 10000);

    const QTreeWidget &list = *window.lvw;
    QCOMPARE(list.topLevelItemCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const QTreeWidgetItem *row = list.topLevelItem(i);
        const QString n = QString::number(i + 1);
        QCOMPARE(row->text(0), QStringLiteral("2.0.0.18.0.%1").arg(10 + i));
        QCOMPARE(row->text(1), QStringLiteral("198.18.0.%1").arg(10 + i));
        QCOMPARE(row->text(2), QStringLiteral("Hall %1/Saw %1").arg(n));
    }
    QVERIFY(toolkit.messages.isEmpty());
}

void TestMainWindowOnNetwork::scanStatusSaysWhatWasLeftOut_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("status");
    // One extra copy from each of three devices makes three duplicates, and the list still holds
    // one row per device.
    QTest::newRow("duplicates") << QStringList{"--duplicate", "1"} << 3
                                << "Scan completed! (3 duplicate replies left out)";
    QTest::newRow("first device answers with an error letter")
        << QStringList{"--status-letter", "F", "--fault-devices", "1"} << 2
        << "Scan completed! (1 reply could not be read)";
    // With no readable reply the status changes its opening words but still counts what was left
    // out.
    QTest::newRow("every device garbled")
        << QStringList{"--garble"} << 0 << "No available devices found! (3 replies could not be read)";
}

void TestMainWindowOnNetwork::scanStatusSaysWhatWasLeftOut()
{
    QFETCH(QStringList, faults);
    QFETCH(int, rows);
    QFETCH(QString, status);
    SimProcess sim(QStringList{"--devices", "3", "--first-ip", "198.18.0.10"} + faults);
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    ui::ScriptedToolkit toolkit;
    frmZanvo_Main window(toolkit, [] { return std::make_unique<ucVaro>(); });
    window.show();
    // The whole text is compared, so a wrong count or a missing plural fails here as a time-out.
    QTRY_COMPARE_WITH_TIMEOUT(window.statusText(), status, 10000);
    QCOMPARE(window.lvw->topLevelItemCount(), rows);
}

QTEST_MAIN(TestMainWindowOnNetwork)
#include "tst_main_window_network.moc"
