#include "FakeVaroFactory.h"
#include "ScriptedToolkit.h"
#include "frmZanvo_Main.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

const QByteArray EchoA = "A0.2.3.4.5.6/1001/1234*/x/Lab/Press";
const QByteArray EchoB = "A0.2.3.4.5.7/1001/1234U/x//";
const QByteArray EchoC = "A0.2.3.4.5.8/1001/1234C/x/Hall/";

// A main window on a fake network, its first-load scan held back so that each test scans when it wants.
struct Window {
    ui::ScriptedToolkit toolkit;
    FakeVaroFactory varos;
    std::unique_ptr<frmZanvo_Main> w;

    Window()
    {
        w = std::make_unique<frmZanvo_Main>(toolkit, varos.factory());
        w->tmrFirstLoad->stop();
    }

    // Devices that answer the next broadcast echo, in this order.
    void devicesAnswer(const QList<QPair<QByteArray, QString>> &replies)
    {
        varos.socket->onSend = [this, replies](const SentDatagram &) {
            for (const auto &[payload, sender] : replies)
                varos.socket->queueReply(payload, sender);
        };
    }

    QStringList row(int i) const
    {
        const QTreeWidgetItem *item = w->lvw->topLevelItem(i);
        return {item->text(0), item->text(1), item->text(2)};
    }

    bool shown(int button) const { return w->cmd[button]->isVisibleTo(w.get()); }
};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void loadsWithTitleColumnsAndModes();
    void firstLoadTimerScansOnce();
    void scanWithNoDevice();
    void scanListsDevicesInReplyOrder();
    void scanListsReadableDevicesOnceAndSaysWhatItLeftOut_data();
    void scanListsReadableDevicesOnceAndSaysWhatItLeftOut();
    void scanSaysHowManyRepliesWereLost();
    void buttonsFollowAccessAndInterfaceMode_data();
    void buttonsFollowAccessAndInterfaceMode();
    void accessModeChangeSendsNothing();
    void pickerSelectHandsBackTheRow();
    void pickerDoubleClickSelects();
    void emptyListSelectAndDoubleClickDoNothing();
    void doubleClickOutsidePickerDoesNotSelect_data();
    void doubleClickOutsidePickerDoesNotSelect();
    void clickDuringScanIsIgnored();
};

void TestMainWindow::loadsWithTitleColumnsAndModes()
{
    Window t;
    QCOMPARE(t.w->windowTitle(), QStringLiteral("Connection Settings (Local IP: 192.168.1.50)"));
    QCOMPARE(t.w->cboAccessMode->count(), 2);
    QCOMPARE(t.w->cboAccessMode->itemText(0), QStringLiteral("Local Device Services (auto-discovery by broadcast)"));
    QCOMPARE(t.w->cboAccessMode->itemText(1), QStringLiteral("Device Servers from the Address Book"));
    QCOMPARE(t.w->cboAccessMode->currentIndex(), 0);
    QCOMPARE(t.w->lvw->headerItem()->text(2), QStringLiteral("Owner/Device name"));
    QCOMPARE(t.w->lvwAddressBook->headerItem()->text(0), QStringLiteral("Comment"));
    QVERIFY(!t.w->IsOK());
    QCOMPARE(t.w->IP(), QString());
    QCOMPARE(t.w->InterfaceMode(), qint16(0));
}

void TestMainWindow::firstLoadTimerScansOnce()
{
    ui::ScriptedToolkit toolkit;
    FakeVaroFactory varos;
    frmZanvo_Main w(toolkit, varos.factory());
    QVERIFY(w.tmrFirstLoad->isActive());
    QCOMPARE(w.tmrFirstLoad->interval(), 50);
    QTRY_COMPARE(varos.socket->sent.size(), 1);
    QVERIFY(!w.tmrFirstLoad->isActive());
    QCOMPARE(varos.socket->sent[0].payload, QByteArray("X"));
    QCOMPARE(varos.socket->sent[0].host, QHostAddress(QStringLiteral("255.255.255.255")));
    QTest::qWait(100);
    QCOMPARE(varos.socket->sent.size(), 1);
}

void TestMainWindow::scanWithNoDevice()
{
    Window t;
    t.w->ScanDevices();
    QCOMPARE(t.w->lvw->topLevelItemCount(), 0);
    QCOMPARE(t.w->statusText(), QStringLiteral("No available devices found!"));
    QVERIFY(t.toolkit.messages.isEmpty());
    QCOMPARE(t.toolkit.busyPointerUses, 1);
    QCOMPARE(t.toolkit.busyDepth, 0);
}

void TestMainWindow::scanListsDevicesInReplyOrder()
{
    Window t;
    t.devicesAnswer({{EchoA, "10.0.0.7"}, {EchoB, "10.0.0.3"}, {EchoC, "10.0.0.5"}});
    t.w->ScanDevices();
    QCOMPARE(t.w->lvw->topLevelItemCount(), 3);
    QCOMPARE(t.row(0), (QStringList{"0.2.3.4.5.6", "10.0.0.7", "Lab/Press"}));
    QCOMPARE(t.row(1), (QStringList{"0.2.3.4.5.7", "10.0.0.3", ""}));
    QCOMPARE(t.row(2), (QStringList{"0.2.3.4.5.8", "10.0.0.5", "Hall/"}));
    QCOMPARE(t.w->statusText(), QStringLiteral("Scan completed!"));

    // A second scan replaces the rows.
    t.devicesAnswer({{EchoB, "10.0.0.3"}});
    t.w->cmd_Click(frmZanvo_Main::CmdRefresh);
    QCOMPARE(t.w->lvw->topLevelItemCount(), 1);
    QCOMPARE(t.row(0)[1], QStringLiteral("10.0.0.3"));
}

using Replies = QList<QPair<QByteArray, QString>>;

void TestMainWindow::scanListsReadableDevicesOnceAndSaysWhatItLeftOut_data()
{
    QTest::addColumn<Replies>("replies");
    QTest::addColumn<QStringList>("listed"); // IP of each row
    QTest::addColumn<QString>("status");

    const QByteArray garbled = "AmIRROeZeQ0UlBjUIzFjKDrVkI9ou8AGj4X";
    QTest::newRow("first device answers with an error letter")
        << Replies{{"C", "10.0.0.2"}, {EchoA, "10.0.0.7"}, {EchoB, "10.0.0.3"}} << QStringList{"10.0.0.7", "10.0.0.3"}
        << "Scan completed! (1 reply could not be read)";
    QTest::newRow("a garbled reply is no device")
        << Replies{{EchoA, "10.0.0.7"}, {garbled, "10.0.0.9"}, {garbled, "10.0.0.8"}} << QStringList{"10.0.0.7"}
        << "Scan completed! (2 replies could not be read)";
    QTest::newRow("every reply three times")
        << Replies{{EchoA, "10.0.0.7"}, {EchoA, "10.0.0.7"}, {EchoB, "10.0.0.3"},
                   {EchoA, "10.0.0.7"}, {EchoB, "10.0.0.3"}, {EchoB, "10.0.0.3"}}
        << QStringList{"10.0.0.7", "10.0.0.3"} << "Scan completed! (4 duplicate replies left out)";
    QTest::newRow("one duplicate and one unreadable")
        << Replies{{EchoA, "10.0.0.7"}, {EchoA, "10.0.0.7"}, {"Z", "10.0.0.4"}} << QStringList{"10.0.0.7"}
        << "Scan completed! (1 duplicate reply left out, 1 reply could not be read)";
    QTest::newRow("only unreadable replies")
        << Replies{{garbled, "10.0.0.9"}} << QStringList{} << "No available devices found! (1 reply could not be read)";
    QTest::newRow("a reply that holds a record of its own")
        << Replies{{EchoA + "/10.0.0.99\r\n" + EchoB, "10.0.0.7"}} << QStringList{"10.0.0.7"} << "Scan completed!";
}

void TestMainWindow::scanListsReadableDevicesOnceAndSaysWhatItLeftOut()
{
    QFETCH(Replies, replies);
    QFETCH(QStringList, listed);
    QFETCH(QString, status);
    Window t;
    t.devicesAnswer(replies);
    t.w->ScanDevices();
    QStringList ips;
    for (int i = 0; i < t.w->lvw->topLevelItemCount(); ++i)
        ips.append(t.row(i)[1]);
    QCOMPARE(ips, listed);
    QCOMPARE(t.w->statusText(), status);
    QVERIFY(t.toolkit.messages.isEmpty());
}

void TestMainWindow::scanSaysHowManyRepliesWereLost()
{
    Window t;
    t.devicesAnswer({{EchoA, "10.0.0.7"}});
    t.varos.clock->schedule(100, [&t] { t.varos.socket->dropped += 871; });
    t.w->ScanDevices();
    QCOMPARE(t.w->lvw->topLevelItemCount(), 1);
    QCOMPARE(t.w->statusText(), QStringLiteral("Scan completed! (871 replies lost in a full receive buffer)"));
}

void TestMainWindow::buttonsFollowAccessAndInterfaceMode_data()
{
    QTest::addColumn<int>("accessMode");
    QTest::addColumn<int>("interfaceMode");
    QTest::addColumn<QString>("shown"); // one letter per button 0..9: y shown, n hidden
    QTest::addColumn<bool>("settingsBold");
    QTest::newRow("discovery, manager") << 0 << 0 << "yyyyyyynnn" << true;
    QTest::newRow("address book, manager") << 1 << 0 << "yyyyynyyyn" << true;
    QTest::newRow("discovery, picker") << 0 << 1 << "yyyyyyynny" << false;
    QTest::newRow("address book, picker") << 1 << 1 << "yyyyynyyyy" << false;
    QTest::newRow("discovery, mode 2 keeps what was") << 0 << 2 << "yyyyyyynnn" << true;
}

void TestMainWindow::buttonsFollowAccessAndInterfaceMode()
{
    QFETCH(int, accessMode);
    QFETCH(int, interfaceMode);
    QFETCH(QString, shown);
    QFETCH(bool, settingsBold);
    Window t;
    t.w->setInterfaceMode(qint16(interfaceMode));
    t.w->cboAccessMode->setCurrentIndex(accessMode);
    QString actual;
    for (int i = 0; i < 10; ++i)
        actual += t.shown(i) ? u'y' : u'n';
    QCOMPARE(actual, shown);
    QCOMPARE(t.w->cmd[frmZanvo_Main::CmdSettings]->font().bold(), settingsBold);
    QVERIFY(t.w->cmd[frmZanvo_Main::CmdSelect]->font().bold());
    QVERIFY(t.w->cmd[frmZanvo_Main::CmdSelect]->isDefault());
    const QStringList captions{"&Refresh", "&Settings...",  "&Initialize", "R&ounting Status",
                               "&Buzz!",   "&Change IP...", "&Add...",     "Remo&ve",
                               "&Edit",    "Select"};
    for (int i = 0; i < 10; ++i)
        QCOMPARE(t.w->cmd[i]->text(), captions[i]);
}

void TestMainWindow::accessModeChangeSendsNothing()
{
    Window t;
    t.w->cboAccessMode->setCurrentIndex(1);
    t.w->cboAccessMode->setCurrentIndex(0);
    QCOMPARE(t.varos.socket->sent.size(), 0);
}

void TestMainWindow::pickerSelectHandsBackTheRow()
{
    Window t;
    t.w->setInterfaceMode(1);
    t.devicesAnswer({{EchoA, "10.0.0.7"}, {EchoB, "10.0.0.3"}});
    t.w->ScanDevices();
    t.w->show();
    t.w->lvw->setCurrentItem(t.w->lvw->topLevelItem(1));
    t.w->cmd[frmZanvo_Main::CmdSelect]->click();
    QVERIFY(t.w->IsOK());
    QCOMPARE(t.w->IP(), QStringLiteral("10.0.0.3"));
    QVERIFY(!t.w->isVisible());
    QCOMPARE(t.w->result(), int(QDialog::Accepted));
}

void TestMainWindow::pickerDoubleClickSelects()
{
    Window t;
    t.w->setInterfaceMode(1);
    t.devicesAnswer({{EchoA, "10.0.0.7"}, {EchoB, "10.0.0.3"}});
    t.w->ScanDevices();
    t.w->show();
    QVERIFY(QTest::qWaitForWindowExposed(t.w.get()));
    QTreeWidgetItem *second = t.w->lvw->topLevelItem(1);
    const QPoint at = t.w->lvw->visualItemRect(second).center();
    QTest::mouseClick(t.w->lvw->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(t.w->lvw->viewport(), Qt::LeftButton, {}, at);
    QVERIFY(t.w->IsOK());
    QCOMPARE(t.w->IP(), QStringLiteral("10.0.0.3"));
}

void TestMainWindow::emptyListSelectAndDoubleClickDoNothing()
{
    Window t;
    t.w->setInterfaceMode(1);
    t.w->show();
    t.w->cmd[frmZanvo_Main::CmdSelect]->click();
    emit t.w->lvw->itemDoubleClicked(nullptr, 0);
    QVERIFY(t.w->isVisible());
    QVERIFY(!t.w->IsOK());
    t.w->reject(); // the close box
    QVERIFY(!t.w->IsOK());
}

void TestMainWindow::doubleClickOutsidePickerDoesNotSelect_data()
{
    QTest::addColumn<int>("interfaceMode");
    QTest::newRow("manager") << 0;
    QTest::newRow("mode 2") << 2;
}

void TestMainWindow::doubleClickOutsidePickerDoesNotSelect()
{
    QFETCH(int, interfaceMode);
    Window t;
    t.w->setInterfaceMode(qint16(interfaceMode));
    t.devicesAnswer({{EchoA, "10.0.0.7"}});
    t.w->ScanDevices();
    t.w->show();
    emit t.w->lvw->itemDoubleClicked(t.w->lvw->topLevelItem(0), 0);
    QVERIFY(t.w->isVisible());
    QVERIFY(!t.w->IsOK());
}

void TestMainWindow::clickDuringScanIsIgnored()
{
    Window t;
    t.varos.socket->onSend = [&t](const SentDatagram &) {
        t.varos.clock->schedule(500, [&t] { t.w->cmd[frmZanvo_Main::CmdRefresh]->click(); });
    };
    t.w->cmd_Click(frmZanvo_Main::CmdRefresh);
    QCOMPARE(t.varos.socket->sent.size(), 1);
    QCOMPARE(t.w->statusText(), QStringLiteral("No available devices found!"));
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
