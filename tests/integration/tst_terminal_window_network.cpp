// The data terminal window over real TCP and UDP against varo-sim on 127.0.0.x: a scale's readings arrive,
// typed text comes back from an echoing equipment and reaches it as typed, a device that goes away in any route
// leaves the window standing and says so, and the status window opened from the terminal shows the connection
// while it is open.

#include "Grid.h"
#include "ScriptedToolkit.h"
#include "SimProcess.h"
#include "frmZanvo_RountingStatus.h"
#include "frmZanvo_Terminal.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

constexpr int WaitMs = 15000;

struct Terminal {
    ui::ScriptedToolkit toolkit;
    frmZanvo_Terminal w;

    explicit Terminal(const QString &ip)
        : w(toolkit, [] {
              auto varo = std::make_unique<ucVaro>();
              varo->setTimeout(500);
              return varo;
          })
    {
        w.tmrFirstLoad->stop();
        w.setIP_Address(ip);
    }
};

} // namespace

class TestTerminalWindowNetwork : public QObject {
    Q_OBJECT
private slots:
    void scaleReadingsArrive_data();
    void scaleReadingsArrive();
    void typedTextComesBack();
    void deviceGoesAway_data();
    void deviceGoesAway();
    void statusWindowShowsTheConnection();
};

void TestTerminalWindowNetwork::scaleReadingsArrive_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QStringList>("settings");
    QTest::newRow("server, TCP") << "127.0.0.80" << QStringList{};
    QTest::newRow("client only, TCP, to this computer")
        << "127.0.0.81" << QStringList{"--preset", "RM=2", "--preset", "DI=127.0.0.1", "--preset", "DP=40081"};
    QTest::newRow("client only, UDP, to this computer")
        << "127.0.0.82"
        << QStringList{"--preset", "RM=2", "--preset", "TP=0", "--preset", "DI=127.0.0.1", "--preset", "DP=40082"};
}

void TestTerminalWindowNetwork::scaleReadingsArrive()
{
    QFETCH(QString, ip);
    QFETCH(QStringList, settings);
    SimProcess sim(QStringList{"--first-ip", ip, "--serial-sends", "ST,GS,+001.25kg\\r\\n", "--every", "200"} +
                   settings);
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    Terminal t(ip);
    QVERIFY2(t.w.Connect(), qPrintable(t.w.lblState->text()));
    QTRY_VERIFY_WITH_TIMEOUT(t.w.txtView->toPlainText().count(QStringLiteral("ST,GS,+001.25kg\n")) >= 2, WaitMs);
    QVERIFY(t.toolkit.messages.isEmpty());
}

void TestTerminalWindowNetwork::typedTextComesBack()
{
    SimProcess sim({"--first-ip", "127.0.0.84", "--serial-echo"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    Terminal t(QStringLiteral("127.0.0.84"));
    QVERIFY(t.w.Connect());
    QTRY_VERIFY_WITH_TIMEOUT(t.w.lblState->text().startsWith(QStringLiteral("Connected (TCP)")), WaitMs);
    t.w.txtSend->setText(QStringLiteral("P"));
    QTest::keyClick(t.w.txtSend, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(t.w.txtView->toPlainText(), QStringLiteral("P\n"), WaitMs); // the CR ends the view's line
    QVERIFY(sim.waitForLine(QStringLiteral("data 127.0.0.84 <- ")));
    const QStringList received = sim.lines().filter(QStringLiteral("data 127.0.0.84 <- "));
    QCOMPARE(received.size(), 1);
    QVERIFY2(received.first().endsWith(QStringLiteral(" \"P\\x0d\"")), qPrintable(received.first()));
}

// The device's process ends in the middle of the readings: over TCP the state line says the device closed the
// connection and Send is off; UDP has no connection to end, so the window waits on. Either way it stays up.
void TestTerminalWindowNetwork::deviceGoesAway_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<bool>("tcp");
    QTest::newRow("server, TCP") << "127.0.0.87" << QStringList{} << true;
    QTest::newRow("client only, TCP, to this computer")
        << "127.0.0.88" << QStringList{"--preset", "RM=2", "--preset", "DI=127.0.0.1", "--preset", "DP=40088"} << true;
    QTest::newRow("server, UDP") << "127.0.0.89" << QStringList{"--preset", "TP=0"} << false;
    QTest::newRow("client only, UDP, to this computer")
        << "127.0.0.90"
        << QStringList{"--preset", "RM=2", "--preset", "TP=0", "--preset", "DI=127.0.0.1", "--preset", "DP=40090"}
        << false;
}

void TestTerminalWindowNetwork::deviceGoesAway()
{
    QFETCH(QString, ip);
    QFETCH(QStringList, settings);
    QFETCH(bool, tcp);
    auto sim = std::make_unique<SimProcess>(
        QStringList{"--first-ip", ip, "--serial-sends", "ST,GS,+001.25kg\\r\\n", "--every", "100"} + settings);
    QVERIFY2(sim->waitForReady(), qPrintable(sim->diagnostics()));
    Terminal t(ip);
    t.w.show();
    QVERIFY2(t.w.Connect(), qPrintable(t.w.lblState->text()));
    if (settings.contains(QStringLiteral("TP=0")) && !settings.contains(QStringLiteral("RM=2"))) {
        // A UDP device in server mode sends once it has had a datagram.
        QTRY_VERIFY_WITH_TIMEOUT(t.w.cmdSend->isEnabled(), WaitMs);
        t.w.txtSend->setText(QStringLiteral("P"));
        QVERIFY(t.w.SendLine());
    }
    QTRY_VERIFY_WITH_TIMEOUT(t.w.txtView->toPlainText().count(QStringLiteral("ST,GS,+001.25kg\n")) >= 2, WaitMs);
    sim.reset(); // the device's end closes with its process
    if (tcp) {
        QTRY_COMPARE_WITH_TIMEOUT(t.w.lblState->text(), QStringLiteral("The device closed the data connection."),
                                  WaitMs);
        QVERIFY(!t.w.cmdSend->isEnabled());
    }
    QTest::qWait(300); // the closed sockets' deferred deletion, and anything late
    QVERIFY(t.w.isVisible());
    QCOMPARE(t.w.link().state() == DataLink::State::Closed, tcp);
    QVERIFY(t.toolkit.messages.isEmpty());
}

void TestTerminalWindowNetwork::statusWindowShowsTheConnection()
{
    SimProcess sim({"--first-ip", "127.0.0.86", "--serial-sends", "x", "--every", "500"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    Terminal t(QStringLiteral("127.0.0.86"));
    QVERIFY(t.w.Connect());
    QTRY_VERIFY_WITH_TIMEOUT(t.w.lblState->text().startsWith(QStringLiteral("Connected (TCP)")), WaitMs);
    QStringList shown;
    t.toolkit.modalHandlers.append([&](QDialog &dialog) {
        auto &status = dynamic_cast<frmZanvo_RountingStatus &>(dialog);
        QTRY_COMPARE_WITH_TIMEOUT(status.grd->rowCount(), frmZanvo_RountingStatus::RowCount, WaitMs);
        for (int row : {4, 6, 9})
            shown << status.grd->text(row, 1);
        status.cmd[1]->click();
    });
    t.w.cmdStatus->click();
    QCOMPARE(shown, (QStringList{"TCP connection established or being closed", "127.0.0.1", "Opened"}));
}

QTEST_MAIN(TestTerminalWindowNetwork)
#include "tst_terminal_window_network.moc"
