// The device status window on a fake network: every row of the table, its colours and explanations, the
// failures that leave the table as it was, the highlight that follows the current cell, the guard that
// keeps two refreshes apart and the close waiting, and the refresh that repeats itself every 2 seconds.
#include "FakeVaroFactory.h"
#include "Grid.h"
#include "ScriptedToolkit.h"
#include "WaitGuard.h"
#include "frmZanvo_RountingStatus.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

const QString DeviceIP = QStringLiteral("10.0.0.7");
const QByteArray GoodEcho = "A0.2.3.4.5.6/1001/1234U/x/Lab/Press";
const QByteArray GoodStatus = "A10.0.0.99/4001/12/1024/0/5/512/11/OH*E8/CS";

QString errorText(qint32 code)
{
    ucVaro probe(std::make_unique<FakeDatagramSocket>(), std::make_unique<FakeTickClock>());
    probe.setErrCode(code);
    return probe.ErrorMessage();
}

// The status window over a component on a fake socket; the device answers X and U with what is set here
// (an empty reply: silence).
struct StatusWindow {
    ui::ScriptedToolkit toolkit;
    FakeDatagramSocket *socket = nullptr;
    FakeTickClock *clock = nullptr;
    std::unique_ptr<ucVaro> varo;
    std::unique_ptr<frmZanvo_RountingStatus> w;
    QByteArray echo = GoodEcho;
    QByteArray status = GoodStatus;
    std::function<void(const SentDatagram &)> whileWaiting; // runs at every send

    StatusWindow()
    {
        auto s = std::make_unique<FakeDatagramSocket>();
        auto c = std::make_unique<FakeTickClock>();
        socket = s.get();
        clock = c.get();
        varo = std::make_unique<ucVaro>(std::move(s), std::move(c));
        socket->onSend = [this](const SentDatagram &sent) {
            const QByteArray reply = sent.payload == "X" ? echo : sent.payload == "U" ? status : QByteArray("A");
            if (!reply.isEmpty())
                socket->queueReply(reply, DeviceIP);
            if (whileWaiting)
                whileWaiting(sent);
        };
        w = std::make_unique<frmZanvo_RountingStatus>(toolkit, *varo);
        w->tmrFirstLoad->stop(); // each test refreshes when it wants
        w->setIP_Address(DeviceIP);
    }

    QStringList sent() const
    {
        QStringList payloads;
        for (const SentDatagram &d : socket->sent)
            payloads << QString::fromLatin1(d.payload);
        return payloads;
    }

    QStringList column(int c) const
    {
        QStringList texts;
        for (int r = 0; r < w->grd->rowCount(); ++r)
            texts << w->grd->text(r, c);
        return texts;
    }
};

} // namespace

class TestStatusWindow : public QObject {
    Q_OBJECT
private slots:
    void opensWithTitleButtonsAndFirstRefresh();
    void rows_data();
    void rows();
    void tableLayoutAndColours();
    void failuresLeaveTheTable_data();
    void failuresLeaveTheTable();
    void currentCellHighlightAndExplanation();
    void refreshAndCloseWaitForARunningRefresh();
    void closeDuringTheEchoStopsBeforeTheStatus();
    void repeatedRefreshShowsWhatChanged();
    void repeatedRefreshStopsWhenTheDeviceFallsSilent();
    void refreshShowsOnlyTheDevicesOwnAnswers_data();
    void refreshShowsOnlyTheDevicesOwnAnswers();
};

void TestStatusWindow::opensWithTitleButtonsAndFirstRefresh()
{
    ui::ScriptedToolkit toolkit;
    FakeVaroFactory varos;
    auto varo = varos.factory()();
    varos.socket->onSend = [&](const SentDatagram &sent) {
        varos.socket->queueReply(sent.payload == "X" ? GoodEcho : GoodStatus, DeviceIP);
    };
    frmZanvo_RountingStatus w(toolkit, *varo);
    w.setIP_Address(DeviceIP);
    QCOMPARE(w.windowTitle(), QStringLiteral("DS Status"));
    QCOMPARE(w.cmd[0]->text(), QStringLiteral("Refresh"));
    QCOMPARE(w.cmd[1]->text(), QStringLiteral("Close"));
    QCOMPARE(w.chkAutoRefresh->text(), QStringLiteral("Refresh every 2 s"));
    QVERIFY(!w.chkAutoRefresh->isChecked());
    QCOMPARE(w.grd->rowCount(), 0); // empty until the first refresh
    QVERIFY(w.tmrFirstLoad->isActive());
    QCOMPARE(w.tmrFirstLoad->interval(), 50);
    w.show();
    QTRY_COMPARE(w.grd->rowCount(), 19);
    QCOMPARE(varos.socket->sent.size(), 2);
    QVERIFY(!w.tmrFirstLoad->isActive());
    QTest::qWait(100);
    QCOMPARE(varos.socket->sent.size(), 2); // once, not again

    w.cmd[0]->click(); // Refresh: on the next tick of the first-load timer
    QCOMPARE(varos.socket->sent.size(), 2);
    QTRY_COMPARE(varos.socket->sent.size(), 4);
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(!w.isVisible());
}

void TestStatusWindow::rows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("explanation");
    const QString none;
    QTest::newRow("0") << 0 << "Rounting Buffers" << none << none;
    QTest::newRow("1") << 1 << "Ethernet->Serial\r\n(data/capacity)"
                       << "12 / 1024"
                       << "The total number of data bytes in the Ethernet-to-serial buffer and the capacity of this "
                          "buffer. Capacity information is included because the buffer size is different for "
                          "different models of the DS.";
    QTest::newRow("2") << 2 << "Serial->Ethernet\r\n(committed/data/capacity)"
                       << "0 / 5 / 512"
                       << "The number of committed bytes in the serial-to-Ethernet buffer, total number of bytes in "
                          "this buffer, and the buffer capacity. Again, buffer capacity is included because it "
                          "differs depending on the DS model.";
    QTest::newRow("3") << 3 << "Network Settings" << none << none;
    QTest::newRow("4") << 4 << "Connection State"
                       << "UDP connection established"
                       << "Data connection status.";
    QTest::newRow("5") << 5 << "Local Port"
                       << "1001"
                       << "The data port number of the DS.";
    QTest::newRow("6") << 6 << "Remote IP"
                       << "10.0.0.99"
                       << "The IP-address of the network host with which the data connection is (was/ to be) "
                          "established.";
    QTest::newRow("7") << 7 << "Remote Port"
                       << "4001"
                       << "The data port number on the network host with which the data connection is (was/ to be) "
                          "established.";
    QTest::newRow("8") << 8 << "Serial Port" << none << none;
    QTest::newRow("9") << 9 << "Port State"
                       << "Opened"
                       << "Serial port state.";
    QTest::newRow("10") << 10 << "Comm Mode"
                        << "Half-duplex"
                        << "Serial port mode.";
    QTest::newRow("11") << 11 << "Baudrate"
                        << "28800bps" << none;
    QTest::newRow("12") << 12 << "Flow Control"
                        << "Disabled" << none;
    QTest::newRow("13") << 13 << "Parity"
                        << "Even" << none;
    QTest::newRow("14") << 14 << "Data Bit"
                        << "8" << none;
    QTest::newRow("15") << 15 << "CTS"
                        << "High"
                        << "Current state of the CTS (input) line.";
    QTest::newRow("16") << 16 << "DSR"
                        << "High"
                        << "Current state of the DSR (input) line";
    QTest::newRow("17") << 17 << "RTS"
                        << "Low"
                        << "Current state of the RTS (output) line.";
    QTest::newRow("18") << 18 << "DTR"
                        << "Low"
                        << "Current state of the DTR (output) line.";
}

void TestStatusWindow::rows()
{
    QFETCH(int, row);
    QFETCH(QString, caption);
    QFETCH(QString, value);
    QFETCH(QString, explanation);
    StatusWindow t;
    QVERIFY(t.w->RefreshStatus());
    QCOMPARE(t.w->grd->rowCount(), 19);
    QCOMPARE(t.w->grd->columnCount(), 3);
    QCOMPARE(t.w->grd->text(row, 0), caption);
    QCOMPARE(t.w->grd->text(row, 1), value);
    QCOMPARE(t.w->grd->text(row, 2), explanation);
    QCOMPARE(t.w->grd->alignment(row, 1), Qt::AlignLeft | Qt::AlignVCenter);
}

void TestStatusWindow::tableLayoutAndColours()
{
    StatusWindow t;
    t.w->show();
    QVERIFY(t.w->RefreshStatus());
    const ui::Grid &g = *t.w->grd;
    const QColor grey(128, 128, 128);
    for (int r = 0; r < 19; ++r) {
        const bool section = r == 0 || r == 3 || r == 8;
        QCOMPARE(g.backColor(r, 0) == grey, section);
        QCOMPARE(g.backColor(r, 1) == grey, section);
        QCOMPARE(g.isBold(r, 0), section);
        if (section)
            QCOMPARE(g.foreColor(r, 0), QColor(Qt::white));
    }
    // Lines: C and S high in green, R and T low in red, all bold.
    const QList<QColor> lineColours{QColor(0, 255, 0), QColor(0, 255, 0), QColor(255, 0, 0), QColor(255, 0, 0)};
    for (int i = 0; i < 4; ++i) {
        QVERIFY(g.isBold(15 + i, 1));
        QCOMPARE(g.foreColor(15 + i, 1), lineColours[i]);
    }
    QVERIFY(!g.isBold(14, 1));
    // Proportions: captions half the width, values a little less, explanations hidden.
    QVERIFY(g.isColumnHidden(2));
    const int width = g.viewport()->width();
    QCOMPARE(g.columnWidth(0), width / 2);
    QVERIFY(g.columnWidth(1) < width / 2 && g.columnWidth(1) > width * 4 / 10);
    QCOMPARE(g.rowHeight(1), 2 * g.normalRowHeight());
    QCOMPARE(g.rowHeight(2), 2 * g.normalRowHeight());
    QCOMPARE(g.rowHeight(3), g.normalRowHeight());
    QCOMPARE(g.current(), (ui::Grid::Cell{0, 0}));
    QCOMPARE(t.w->txtDescription->toPlainText(), QString());
    QVERIFY(t.toolkit.messages.isEmpty());
    QCOMPARE(t.toolkit.busyDepth, 0);
    QCOMPARE(t.toolkit.busyPointerUses, 1);
}

void TestStatusWindow::failuresLeaveTheTable_data()
{
    QTest::addColumn<QByteArray>("echo");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("icon");
    const QByteArray slashName = "A0.2.3.4.5.6/1001/1234U/x/La/b/Press";
    QTest::newRow("no answer") << QByteArray() << QByteArray() << errorText(ucVaro::ErrTimeout)
                               << int(ui::Icon::Warning);
    QTest::newRow("status refused") << GoodEcho << QByteArray("C") << errorText(ucVaro::ErrInvalidCommand)
                                    << int(ui::Icon::Warning);
    QTest::newRow("a name with a slash") << slashName << GoodStatus
                                         << QStringLiteral("Unresolved Echo Value: ") + QString::fromLatin1(slashName) +
                                                "/" + DeviceIP + "\r\n"
                                         << int(ui::Icon::None);
    QTest::newRow("garbled status") << GoodEcho << QByteArray("Aqwertyuiopasdfghjklzxcvbnm")
                                    << QStringLiteral("Unresolved Status Value: Aqwertyuiopasdfghjklzxcvbnm")
                                    << int(ui::Icon::None);
    QTest::newRow("echo lost, status good")
        << QByteArray() << GoodStatus << QStringLiteral("Unresolved Echo Value: ") << int(ui::Icon::None);
}

void TestStatusWindow::failuresLeaveTheTable()
{
    QFETCH(QByteArray, echo);
    QFETCH(QByteArray, status);
    QFETCH(QString, message);
    QFETCH(int, icon);
    for (bool afterGoodRefresh : {false, true}) {
        StatusWindow t;
        QStringList before;
        if (afterGoodRefresh) {
            QVERIFY(t.w->RefreshStatus());
            before = t.column(1);
        }
        t.echo = echo;
        t.status = status;
        QVERIFY(!t.w->RefreshStatus());
        QCOMPARE(t.toolkit.messages.size(), 1);
        QCOMPARE(t.toolkit.messages[0].text, message);
        QCOMPARE(int(t.toolkit.messages[0].icon), icon);
        QCOMPARE(t.toolkit.messages[0].title, QString());
        QCOMPARE(t.toolkit.messages[0].buttons, ui::Buttons::Ok);
        QCOMPARE(t.toolkit.busyDepthAtMessages[0], 0);
        QCOMPARE(t.toolkit.busyDepth, 0);
        QCOMPARE(t.column(1), before); // empty on the first refresh, the old values after a good one
    }
}

void TestStatusWindow::currentCellHighlightAndExplanation()
{
    StatusWindow t;
    t.w->show();
    QVERIFY(QTest::qWaitForWindowExposed(t.w.get()));
    QVERIFY(t.w->RefreshStatus());
    ui::Grid &g = *t.w->grd;
    const QColor yellow(255, 255, 192);
    const QColor grey(128, 128, 128);

    g.setCurrentCell(6, 1); // Remote IP
    QCOMPARE(t.w->txtDescription->toPlainText(), g.text(6, 2));
    QVERIFY(!t.w->txtDescription->toPlainText().isEmpty());
    QCOMPARE(g.backColor(6, 1), yellow);

    g.setFocus();
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(&g, Qt::Key_Down); // to Baudrate, by the keyboard
    QCOMPARE(g.current(), (ui::Grid::Cell{11, 1}));
    QCOMPARE(t.w->txtDescription->toPlainText(), QString());
    QCOMPARE(g.backColor(6, 1), QColor(Qt::white));
    QCOMPARE(g.backColor(11, 1), yellow);

    g.setCurrentCell(8, 1); // a section row stays grey
    QCOMPARE(g.backColor(8, 1), grey);
    QCOMPARE(g.backColor(11, 1), QColor(Qt::white));
    g.setCurrentCell(9, 0); // a caption cell never changes colour
    QCOMPARE(g.backColor(9, 0), QColor(Qt::white));
    QCOMPARE(g.backColor(8, 1), grey);

    QVERIFY(t.w->RefreshStatus()); // a refresh starts again at the first caption
    QCOMPARE(g.current(), (ui::Grid::Cell{0, 0}));
    for (int r = 0; r < 19; ++r)
        QVERIFY(g.backColor(r, 1) != yellow);
}

// Mended: a Refresh or Close pressed while a refresh waits does not start a second refresh on the same
// reply buffer, and the window is not closed under the running wait.
void TestStatusWindow::refreshAndCloseWaitForARunningRefresh()
{
    StatusWindow t;
    t.w->show();
    t.status.clear(); // the status reply is slow: it comes 500 ms late
    bool closedDuringWait = true;
    t.whileWaiting = [&](const SentDatagram &sent) {
        if (sent.payload != "U")
            return;
        t.clock->schedule(100, [&] {
            t.w->cmd[0]->click();
            QVERIFY(!t.w->RefreshStatus()); // a second refresh refuses to start
            t.w->cmd[1]->click();
            closedDuringWait = !t.w->isVisible();
        });
        t.clock->schedule(500, [&] { t.socket->deliver(GoodStatus, DeviceIP); });
    };
    QVERIFY(!t.w->RefreshStatus()); // the window is closing: the table is not filled
    QVERIFY(!closedDuringWait);
    QVERIFY(t.w->isVisible());
    QCOMPARE(t.sent(), (QStringList{"X", "U"}));
    QTRY_VERIFY(!t.w->isVisible()); // the close runs once the refresh has ended
    QTest::qWait(100);
    QCOMPARE(t.sent(), (QStringList{"X", "U"})); // the Refresh press was not kept for later
    QVERIFY(t.toolkit.messages.isEmpty());
}

void TestStatusWindow::closeDuringTheEchoStopsBeforeTheStatus()
{
    StatusWindow t;
    t.w->show();
    t.whileWaiting = [&](const SentDatagram &sent) {
        if (sent.payload == "X")
            QTest::keyClick(t.w.get(), Qt::Key_Escape);
    };
    QVERIFY(!t.w->RefreshStatus());
    QCOMPARE(t.sent(), QStringList{"X"});
    QTRY_VERIFY(!t.w->isVisible());
    QVERIFY(t.toolkit.messages.isEmpty());
}

void TestStatusWindow::repeatedRefreshShowsWhatChanged()
{
    StatusWindow t;
    const QColor changed(190, 225, 255);
    t.w->show();
    t.w->tmrAutoRefresh->setInterval(20); // the 2 seconds, shortened for the test
    QCOMPARE(t.w->tmrAutoRefresh->interval(), 20);
    QVERIFY(t.w->RefreshStatus());
    t.w->chkAutoRefresh->setChecked(true);

    // Between two refreshes the device's buffers fill and RTS goes high. The repetition pauses after the
    // refresh that brings it, so that the marks can be read before the next one.
    t.status = "A10.0.0.99/4001/40/1024/0/5/512/11/OH*E8/CSR";
    t.whileWaiting = [&](const SentDatagram &sent) {
        if (sent.payload == "U")
            t.w->tmrAutoRefresh->setInterval(60000);
    };
    QTRY_COMPARE(t.w->grd->text(1, 1), QStringLiteral("40 / 1024"));
    QCOMPARE(t.w->grd->backColor(1, 1), changed);
    QCOMPARE(t.w->grd->backColor(17, 1), changed);
    QCOMPARE(t.w->grd->backColor(2, 1), QColor(Qt::white));
    QCOMPARE(t.w->grd->backColor(6, 1), QColor(Qt::white));
    QCOMPARE(t.w->grd->backColor(3, 1), QColor(128, 128, 128));

    // Moving through the table keeps the mark on the cells left behind.
    t.w->grd->setCurrentCell(1, 1);
    t.w->grd->setCurrentCell(2, 1);
    QCOMPARE(t.w->grd->backColor(1, 1), changed);

    // The next refresh with nothing new clears the marks.
    t.whileWaiting = {};
    t.w->tmrAutoRefresh->setInterval(20);
    t.w->tmrAutoRefresh->start();
    const int sentBefore = t.socket->sent.size();
    QTRY_VERIFY(t.socket->sent.size() >= sentBefore + 2);
    QTRY_COMPARE(t.w->grd->backColor(17, 1), QColor(Qt::white));
    QVERIFY(t.toolkit.messages.isEmpty());

    t.w->chkAutoRefresh->setChecked(false);
    QTest::qWait(50);
    const int sentAfterStop = t.socket->sent.size();
    QTest::qWait(100);
    QCOMPARE(t.socket->sent.size(), sentAfterStop);
}

void TestStatusWindow::repeatedRefreshStopsWhenTheDeviceFallsSilent()
{
    StatusWindow t;
    t.w->show();
    t.w->tmrAutoRefresh->setInterval(20);
    QVERIFY(t.w->RefreshStatus());
    const QStringList values = t.column(1);
    t.w->chkAutoRefresh->setChecked(true);
    t.echo.clear();
    t.status.clear();
    QTRY_COMPARE(t.toolkit.messages.size(), 1);
    QCOMPARE(t.toolkit.messages[0].text, errorText(ucVaro::ErrTimeout));
    QCOMPARE(t.toolkit.messages[0].icon, ui::Icon::Warning);
    QVERIFY(!t.w->chkAutoRefresh->isChecked());
    const int sent = t.socket->sent.size();
    QTest::qWait(150);
    QCOMPARE(t.socket->sent.size(), sent);  // the repetition stopped
    QCOMPARE(t.toolkit.messages.size(), 1); // the warning came once
    QCOMPARE(t.column(1), values);
}

// A device that copies its echo reply later than it answers the status command, or that answers the status
// command twice, differently: the table shows the device's status, or the refresh asks again (each answer then
// confirmed) before it shows anything; never an error box for a device that answered.
void TestStatusWindow::refreshShowsOnlyTheDevicesOwnAnswers_data()
{
    QTest::addColumn<int>("echoCopyAfterMs"); // -1: none
    QTest::addColumn<int>("statusAfterMs");
    QTest::addColumn<QByteArray>("secondStatus"); // sent 1 ms after the first status reply, to the first U only
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("echo copied 30 ms late, status after 300 ms") << 30 << 300 << QByteArray() << QStringList{"X", "U"};
    QTest::newRow("echo copied 250 ms late, status after 300 ms")
        << 250 << 300 << QByteArray() << QStringList{"X", "U"};
    QTest::newRow("status answered twice, differently")
        << -1 << 2 << QByteArray("A10.0.0.99/4001/99/1024/0/5/512/11/OH*E8/CS") << QStringList{"X", "U", "X", "U"};
}

void TestStatusWindow::refreshShowsOnlyTheDevicesOwnAnswers()
{
    QFETCH(int, echoCopyAfterMs);
    QFETCH(int, statusAfterMs);
    QFETCH(QByteArray, secondStatus);
    QFETCH(QStringList, sent);
    StatusWindow t;
    t.status.clear(); // answered below, on the timeline
    int statusCommands = 0;
    t.whileWaiting = [&](const SentDatagram &d) {
        const quint16 port = d.localPort;
        if (d.payload == "X" && echoCopyAfterMs >= 0)
            t.clock->schedule(echoCopyAfterMs, [&t, port] { t.socket->deliver(GoodEcho, DeviceIP, 65535, port); });
        if (d.payload != "U")
            return;
        t.clock->schedule(statusAfterMs, [&t, port] { t.socket->deliver(GoodStatus, DeviceIP, 65535, port); });
        if (++statusCommands == 1 && !secondStatus.isEmpty())
            t.clock->schedule(statusAfterMs + 1,
                              [&t, port, secondStatus] { t.socket->deliver(secondStatus, DeviceIP, 65535, port); });
    };
    t.w->show();
    QVERIFY(t.w->RefreshStatus());
    QCOMPARE(t.sent(), sent);
    QCOMPARE(t.w->grd->text(1, 1), QStringLiteral("12 / 1024"));
    QVERIFY(t.toolkit.messages.isEmpty());
}

QTEST_MAIN(TestStatusWindow)
#include "tst_status_window.moc"
