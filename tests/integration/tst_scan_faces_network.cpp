// The device manager's scan and `varo scan` (broadcast and --range) against the same simulated devices under
// the faults a scan meets: copies, garbled and one-byte replies, a reply that carries a line end and an
// address of its own, oversized replies. Both faces read replies through one scan, so they must list the
// same devices (MAC, address, names) and say the same about what they left out. Broadcasts, so it runs only
// inside the private test network of scripts/with-test-network (CTest starts it so).

#include "ManagerWindow.h"
#include "SimProcess.h"
#include "VaroProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QTest>

namespace {

// One listed device as both faces can show it.
using Listed = QStringList; // MAC, IP, owner/device names

QList<Listed> sorted(QList<Listed> devices)
{
    std::sort(devices.begin(), devices.end());
    return devices;
}

QList<Listed> managerList(const Manager &manager)
{
    QList<Listed> devices;
    for (int i = 0; i < manager.window.lvw->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = manager.window.lvw->topLevelItem(i);
        devices.append({row->text(0), row->text(1), row->text(2)});
    }
    return sorted(devices);
}

QList<Listed> cliList(const VaroRun &run)
{
    QList<Listed> devices;
    const QJsonArray list = QJsonDocument::fromJson(run.out.toUtf8()).array();
    for (const QJsonValue &device : list)
        devices.append({device["mac"].toString(), device["ip"].toString(), device["names"].toString()});
    return sorted(devices);
}

// What `varo scan` said it left out ("" when it said nothing).
QString cliLeftOut(const VaroRun &run)
{
    const QString prefix = QStringLiteral("varo scan: ");
    for (const QString &line : run.err.split(u'\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    return {};
}

// The same from the manager's status text: "Scan completed! (...)".
QString managerLeftOut(const Manager &manager)
{
    const QString text = manager.window.statusText();
    const qsizetype open = text.indexOf(QStringLiteral(" ("));
    return open < 0 ? QString() : text.mid(open + 2).chopped(1);
}

// The number in front of `what` in a left-out text, 0 when it is not there.
int countOf(const QString &leftOut, const QString &what)
{
    for (const QString &note : leftOut.split(QStringLiteral(", "))) {
        if (note.contains(what))
            return note.section(u' ', 0, 0).toInt();
    }
    return 0;
}

const QString Mac10 = QStringLiteral("2.0.0.18.0.10");
const QString Mac11 = QStringLiteral("2.0.0.18.0.11");
const QString Mac12 = QStringLiteral("2.0.0.18.0.12");
const QString Ip10 = QStringLiteral("198.18.0.10");
const QString Ip11 = QStringLiteral("198.18.0.11");
const QString Ip12 = QStringLiteral("198.18.0.12");
const QString SecondEcho = QStringLiteral("A2.0.0.18.0.11/1001/N****/0/SIM/DS2"); // device 2's echo reply

} // namespace

class TestScanFaces : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void bothFacesListTheSame_data();
    void bothFacesListTheSame();
};

void TestScanFaces::initTestCase()
{
    if (!insideTestNetwork())
        QSKIP("broadcasts only inside scripts/with-test-network");
}

void TestScanFaces::bothFacesListTheSame_data()
{
    QTest::addColumn<QStringList>("faults"); // for varo-sim, on top of three devices at .10 to .12
    QTest::addColumn<QList<Listed>>("expected");
    QTest::addColumn<QString>("leftOut"); // by the broadcast

    const Listed d10{Mac10, Ip10, "SIM/DS1"};
    const Listed d11{Mac11, Ip11, "SIM/DS2"};
    const Listed d12{Mac12, Ip12, "SIM/DS3"};
    const QStringList second{"--fault-devices", "2"};
    const QStringList echoOfSecond{"--fault-devices", "2", "--fault-commands", "X"};

    QTest::newRow("no fault") << QStringList{} << QList<Listed>{d10, d11, d12} << "";
    QTest::newRow("every reply three times")
        << QStringList{"--duplicate", "2"} << QList<Listed>{d10, d11, d12} << "6 duplicate replies left out";
    QTest::newRow("garbled") << QStringList{"--garble"} + second << QList<Listed>{d10, d12}
                             << "1 reply could not be read";
    QTest::newRow("one-byte reply") << QStringList{"--reply-text", "A"} + echoOfSecond << QList<Listed>{d10, d12}
                                    << "1 reply could not be read";
    QTest::newRow("a MAC that is no MAC") << QStringList{"--reply-text", "Ahello"} + echoOfSecond
                                          << QList<Listed>{d10, d12} << "1 reply could not be read";
    // The reply's own line end cannot start a record of its own, so it cannot name the address it came from:
    // the device is listed at the address that sent it, with what stood before the line end as its names.
    QTest::newRow("a line end and an address of its own")
        << QStringList{"--reply-text", "A2.0.0.0.0.99/4001/N****/0/EVIL/FAKE/198.18.0.10\\r\\nZ"} + echoOfSecond
        << QList<Listed>{d10, {"2.0.0.0.0.99", Ip11, "FAKE/198.18.0.10  Z"}, d12} << "";
    QTest::newRow("error letter") << QStringList{"--status-letter", "F"} + second << QList<Listed>{d10, d12}
                                  << "1 reply could not be read";
    QTest::newRow("oversize") << QStringList{"--oversize", "2000"} + second
                              << QList<Listed>{d10,
                                               {Mac11, Ip11, "SIM/DS2" + QString(2000 - SecondEcho.size(), u'#')},
                                               d12}
                              << "";
}

void TestScanFaces::bothFacesListTheSame()
{
    QFETCH(QStringList, faults);
    QFETCH(QList<Listed>, expected);
    QFETCH(QString, leftOut);
    SimProcess sim(QStringList{"--devices", "3", "--first-ip", Ip10} + faults);
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    Manager manager;
    manager.window.ScanDevices();
    const QList<Listed> byManager = managerList(manager);
    QCOMPARE(byManager, sorted(expected));
    QCOMPARE(managerLeftOut(manager), leftOut);
    QVERIFY(manager.toolkit.messages.isEmpty());

    const VaroRun broadcast = runVaro({"scan", "--json", "--timeout", "500"});
    QVERIFY2(broadcast.exitCode == 0, qPrintable(broadcast.describe()));
    QCOMPARE(cliList(broadcast), byManager);
    QCOMPARE(cliLeftOut(broadcast), leftOut);

    // Each address asked once: its first datagram is its reply, read as the broadcast's are. Copies that come
    // after the last reply are not waited for, so it can count fewer of them, never more.
    const VaroRun range = runVaro({"scan", "--range", Ip10 + "-" + Ip12, "--json", "--timeout", "500"});
    QVERIFY2(range.exitCode == 0, qPrintable(range.describe()));
    QCOMPARE(cliList(range), byManager);
    const QString rangeLeftOut = cliLeftOut(range);
    const QString unreadable = QStringLiteral("could not be read");
    const QString copies = QStringLiteral("duplicate");
    QCOMPARE(countOf(rangeLeftOut, unreadable), countOf(leftOut, unreadable));
    QVERIFY2(countOf(rangeLeftOut, copies) <= countOf(leftOut, copies), qPrintable(rangeLeftOut));
}

QTEST_MAIN(TestScanFaces)
#include "tst_scan_faces_network.moc"
