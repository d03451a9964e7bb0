/*
 * Runs the main window against a scripted toolkit, a fake socket and a fake clock, and checks what
 * it lists, says and sends. A test usually builds a Window, scripts the replies that the next
 * broadcast will bring, starts a scan by call or by click, and then reads rows, status text,
 * recorded messages and sent datagrams. Slots ending in _data supply the table for the test named
 * before the suffix. The later tests put two network adapters on the fake socket and look at which
 * one reaches each device.
 */
#include "FakeVaroFactory.h"
#include "ScriptedToolkit.h"
#include "frmZanvo_Main.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

namespace {

// Echo replies are fields split by slashes. The text after the leading A is shown as the MAC, and
// the last two fields joined by a slash as the name: this one gives "0.2.3.4.5.6" and "Lab/Press".
// With both name fields empty the cell is empty, as for EchoB; with only the first filled it reads
// "Hall/", as for EchoC. The IP is not in the payload, it is the sender of the datagram.
const QByteArray EchoA = "A0.2.3.4.5.6/1001/1234*/x/Lab/Press";
const QByteArray EchoB = "A0.2.3.4.5.7/1001/1234U/x//";
const QByteArray EchoC = "A0.2.3.4.5.8/1001/1234C/x/Hall/";

// A main window on a fake network, its first-load scan held back so that each test scans when it wants.
struct Window {
    // The order of these members matters: they are destroyed in reverse, so the window goes first,
    // while the toolkit and the fakes it was built with still exist.
    ui::ScriptedToolkit toolkit;
    FakeVaroFactory varos;
    std::unique_ptr<frmZanvo_Main> w;

    Window()
    {
        w = std::make_unique<frmZanvo_Main>(toolkit, varos.factory());
        // The timer can fire only once events are processed, so stopping it here is early enough.
        // Left running, it would start a scan of its own in a test that waits for the window to
        // appear, and add a datagram to those that the test counts.
        w->tmrFirstLoad->stop();
    }

    // Devices that answer the next broadcast echo, in this order.
    void devicesAnswer(const QList<QPair<QByteArray, QString>> &replies)
    {
        // Replaces the handler set before, so a second call changes the answers for the next scan.
        // The list is captured by value because callers pass a temporary that is gone by the time
        // the scan runs. The handler ignores what was sent: any datagram brings these replies.
        varos.socket->onSend = [this, replies](const SentDatagram &) {
            for (const auto &[payload, sender] : replies)
                varos.socket->queueReply(payload, sender);
        };
    }

    QStringList row(int i) const
    {
        // The row must exist: topLevelItem() gives null for an index out of range. Tests check the
        // count first or know it from the replies they scripted.
        const QTreeWidgetItem *item = w->lvw->topLevelItem(i);
        return {item->text(0), item->text(1), item->text(2)};
    }

    // isVisibleTo() says whether the button would be seen if the window were shown, so this also
    // works in tests that never show the window, where isVisible() would be false throughout.
    bool shown(int button) const { return w->cmd[button]->isVisibleTo(w.get()); }

    void showActive()
    {
        w->show();
        w->activateWindow();
        // Keyboard focus counts only in the active window, so the tests on focus and keys depend
        // on this wait. A failing QVERIFY returns from this helper alone: the test is marked as
        // failed, but its remaining lines still run.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }

    // Reads the rows from top to bottom as they stand now, so after a header click this is the
    // sorted order.
    QStringList column(int c) const
    {
        QStringList texts;
        for (int i = 0; i < w->lvw->topLevelItemCount(); ++i)
            texts.append(w->lvw->topLevelItem(i)->text(c));
        return texts;
    }

    void clickHeader(int c)
    {
        QHeaderView *header = w->lvw->header();
        // Aims at the middle of the section, because a press near its edge would grab the divider
        // and resize the column instead of sorting. The position is relative to the header's
        // viewport, which is also the widget that gets the click.
        const QPoint at(header->sectionViewportPosition(c) + header->sectionSize(c) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
};

// Addresses and MACs whose text order differs from their numeric order, names in mixed case.
const QList<QPair<QByteArray, QString>> Unordered = {
    {"A0.2.3.4.5.10/1001/1234*/x/press/B", "10.0.0.9"},
    {"A0.2.3.4.5.9/1001/1234*/x/Hall/A", "10.0.0.100"},
    {"A0.2.3.4.5.100/1001/1234*/x/gate/C", "10.0.0.10"},
};

} // namespace

// Qt Test runs the private slots in the order declared here. Each test builds its own window and
// fakes, so none relies on the result of an earlier one. A new test needs its slot here, and a
// table needs the same name with _data.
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
    void closeDuringScanIsRefused_data();
    void closeDuringScanIsRefused();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void opensWithFocusInTheList();
    void opensCentredOnTheScreenOfItsOpener();
    void headerClickSortsAndLaterScansKeepIt_data();
    void headerClickSortsAndLaterScansKeepIt();
    void columnsStartEqualAndTheUserResizesThem();
    void cutCellShowsItsTextInATooltip();
    void wheelOverTheAccessModeWithoutFocusChangesNothing();
    void scanAcrossTwoAdaptersTellsWhereEachDeviceLies();
    void operationOnDeviceOutsideEverySubnetSaysSo_data();
    void operationOnDeviceOutsideEverySubnetSaysSo();
    void emptyScanOffersTheReasons();
};

void TestMainWindow::loadsWithTitleColumnsAndModes()
{
    Window t;
    // The address in the title comes from the fake network, whose default local address is
    // 192.168.1.50.
    QCOMPARE(t.w->windowTitle(), QStringLiteral("Connection Settings (Local IP: 192.168.1.50)"));
    QCOMPARE(t.w->cboAccessMode->count(), 2);
    QCOMPARE(t.w->cboAccessMode->itemText(0), QStringLiteral("Local Device Services (auto-discovery by broadcast)"));
    QCOMPARE(t.w->cboAccessMode->itemText(1), QStringLiteral("Device Servers from the Address Book"));
    QCOMPARE(t.w->cboAccessMode->currentIndex(), 0);
    QCOMPARE(t.w->lvw->headerItem()->text(2), QStringLiteral("Owner/Device name"));
    QCOMPARE(t.w->lvwAddressBook->headerItem()->text(0), QStringLiteral("Comment"));
    QVERIFY(!t.w->IsOK());
    // QString compares null and empty as equal, so this holds for either.
    QCOMPARE(t.w->IP(), QString());
    QCOMPARE(t.w->InterfaceMode(), qint16(0));
}

void TestMainWindow::firstLoadTimerScansOnce()
{
    ui::ScriptedToolkit toolkit;
    FakeVaroFactory varos;
    // Built without the Window helper, which would stop the very timer under test.
    frmZanvo_Main w(toolkit, varos.factory());
    QVERIFY(w.tmrFirstLoad->isActive());
    QCOMPARE(w.tmrFirstLoad->interval(), 50);
    // Runs the event loop until the timer has fired and the echo command is out.
    QTRY_COMPARE(varos.socket->sent.size(), 1);
    QVERIFY(!w.tmrFirstLoad->isActive());
    QCOMPARE(varos.socket->sent[0].payload, QByteArray("X"));
    QCOMPARE(varos.socket->sent[0].host, QHostAddress(QStringLiteral("255.255.255.255")));
    // Twice the timer's interval of 50 ms: a timer that repeats would have sent a second broadcast
    // by now.
    QTest::qWait(100);
    QCOMPARE(varos.socket->sent.size(), 1);
}

void TestMainWindow::scanWithNoDevice()
{
    Window t;
    t.w->ScanDevices();
    QCOMPARE(t.w->lvw->topLevelItemCount(), 0);
    QCOMPARE(t.w->statusText(), QStringLiteral("No available devices found!"));
    // Finding nothing is told in the status line only, with no message box to click away.
    QVERIFY(t.toolkit.messages.isEmpty());
    QCOMPARE(t.toolkit.busyPointerUses, 1);
    // One use and a depth back at 0 mean that the busy pointer was set once for the scan and taken
    // back at its end.
    QCOMPARE(t.toolkit.busyDepth, 0);
}

void TestMainWindow::scanListsDevicesInReplyOrder()
{
    Window t;
    t.devicesAnswer({{EchoA, "10.0.0.7"}, {EchoB, "10.0.0.3"}, {EchoC, "10.0.0.5"}});
    t.w->ScanDevices();
    QCOMPARE(t.w->lvw->topLevelItemCount(), 3);
    // The senders end in 7, 3 and 5, so an order by address would not pass for the order of the
    // replies.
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

    // Begins with A like a real echo but has no slash-separated fields, so the first letter alone
    // must not make it a device.
    const QByteArray garbled = "AmIRROeZeQ0UlBjUIzFjKDrVkI9ou8AGj4X";
    // The unreadable reply comes first to show that it does not end the reading of those behind
    // it.
    QTest::newRow("first device answers with an error letter")
        << Replies{{"C", "10.0.0.2"}, {EchoA, "10.0.0.7"}, {EchoB, "10.0.0.3"}} << QStringList{"10.0.0.7", "10.0.0.3"}
        << "Scan completed! (1 reply could not be read)";
    // The same payload from two senders counts as two unreadable replies, not as one and a
    // duplicate.
    QTest::newRow("a garbled reply is no device")
        << Replies{{EchoA, "10.0.0.7"}, {garbled, "10.0.0.9"}, {garbled, "10.0.0.8"}} << QStringList{"10.0.0.7"}
        << "Scan completed! (2 replies could not be read)";
    // Six replies from two devices: two rows, and 6 - 2 = 4 duplicates. The rows keep the order in
    // which each device first answered.
    QTest::newRow("every reply three times")
        << Replies{{EchoA, "10.0.0.7"}, {EchoA, "10.0.0.7"}, {EchoB, "10.0.0.3"},
                   {EchoA, "10.0.0.7"}, {EchoB, "10.0.0.3"}, {EchoB, "10.0.0.3"}}
        << QStringList{"10.0.0.7", "10.0.0.3"} << "Scan completed! (4 duplicate replies left out)";
    // Both notes share one pair of brackets, duplicates first, and a count of 1 takes the singular
    // "reply".
    QTest::newRow("one duplicate and one unreadable")
        << Replies{{EchoA, "10.0.0.7"}, {EchoA, "10.0.0.7"}, {"Z", "10.0.0.4"}} << QStringList{"10.0.0.7"}
        << "Scan completed! (1 duplicate reply left out, 1 reply could not be read)";
    // With no row to list, the text for an empty scan is used, and the count is still added to it.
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
    // Whatever was left out is told in the status line, never in a message box.
    QVERIFY(t.toolkit.messages.isEmpty());
}

void TestMainWindow::scanSaysHowManyRepliesWereLost()
{
    Window t;
    t.devicesAnswer({{EchoA, "10.0.0.7"}});
    // Planned before the scan because ScanDevices() returns only when the scan is over. The fake
    // clock runs this while the scan waits for replies, so the loss falls within it.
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
    // Reads against the captions in the test below: buttons 0 to 6, "Refresh" to "Add...", are
    // shown, and "Remove", "Edit" and "Select" are hidden. The address book rows instead hide
    // button 5, "Change IP...", and show "Remove" and "Edit". Button 9, "Select", appears only in
    // the picker.
    QTest::newRow("discovery, manager") << 0 << 0 << "yyyyyyynnn" << true;
    QTest::newRow("address book, manager") << 1 << 0 << "yyyyynyyyn" << true;
    QTest::newRow("discovery, picker") << 0 << 1 << "yyyyyyynny" << false;
    QTest::newRow("address book, picker") << 1 << 1 << "yyyyynyyyy" << false;
    // Mode 2 changes no button: the window starts as manager, so the expected letters are those of
    // the first row.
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
    // For index 0 this changes nothing and the combo box emits no signal, so the discovery rows
    // check what setInterfaceMode() does by itself.
    t.w->cboAccessMode->setCurrentIndex(accessMode);
    QString actual;
    for (int i = 0; i < 10; ++i)
        actual += t.shown(i) ? u'y' : u'n';
    QCOMPARE(actual, shown);
    QCOMPARE(t.w->cmd[frmZanvo_Main::CmdSettings]->font().bold(), settingsBold);
    // Select is bold and the default button in all five rows of the table, also in those where it
    // is hidden.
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
    // Going to the address book and back must not start a scan: only a refresh or the first-load
    // timer broadcasts.
    QCOMPARE(t.varos.socket->sent.size(), 0);
}

void TestMainWindow::pickerSelectHandsBackTheRow()
{
    Window t;
    t.w->setInterfaceMode(1);
    t.devicesAnswer({{EchoA, "10.0.0.7"}, {EchoB, "10.0.0.3"}});
    t.w->ScanDevices();
    t.w->show();
    // The second row, because the first is current after a scan and would pass even if the choice
    // were ignored.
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
    // The row's rectangle is reliable only once the window has been laid out and exposed.
    QVERIFY(QTest::qWaitForWindowExposed(t.w.get()));
    QTreeWidgetItem *second = t.w->lvw->topLevelItem(1);
    const QPoint at = t.w->lvw->visualItemRect(second).center();
    // A user's double click begins with a single click on the row, so both are sent, through the
    // viewport as from a mouse.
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
    // No row exists to click on, so the signal is sent by hand with a null item, which the handler
    // has to take.
    emit t.w->lvw->itemDoubleClicked(nullptr, 0);
    QVERIFY(t.w->isVisible());
    QVERIFY(!t.w->IsOK());
    // Closing without a choice leaves IsOK() false, which is how a caller tells it from a
    // selection.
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
    // A real row is passed, so only the interface mode can stop the selection. Mode 1 alone turns
    // a double click into one.
    emit t.w->lvw->itemDoubleClicked(t.w->lvw->topLevelItem(0), 0);
    QVERIFY(t.w->isVisible());
    QVERIFY(!t.w->IsOK());
}

void TestMainWindow::clickDuringScanIsIgnored()
{
    Window t;
    t.varos.socket->onSend = [&t](const SentDatagram &) {
        // Half a second on the fake clock after the echo command, the scan is still waiting for
        // replies, so the click lands inside the running cmd_Click(). If it were obeyed, a second
        // broadcast would be counted below.
        t.varos.clock->schedule(500, [&t] { t.w->cmd[frmZanvo_Main::CmdRefresh]->click(); });
    };
    t.w->cmd_Click(frmZanvo_Main::CmdRefresh);
    QCOMPARE(t.varos.socket->sent.size(), 1);
    QCOMPARE(t.w->statusText(), QStringLiteral("No available devices found!"));
}

// Esc and the close box during a scan: the manager stays, the scan ends in it, and afterwards it closes.
void TestMainWindow::closeDuringScanIsRefused_data()
{
    QTest::addColumn<bool>("byEsc"); // otherwise the close box
    QTest::newRow("Esc") << true;
    QTest::newRow("close box") << false;
}

void TestMainWindow::closeDuringScanIsRefused()
{
    QFETCH(bool, byEsc);
    Window t;
    t.showActive();
    // Used twice, during the scan and after it: the same action must be refused the first time and
    // obeyed the second.
    const auto closeIt = [&t, byEsc] {
        if (byEsc)
            QTest::keyClick(t.w->lvw, Qt::Key_Escape);
        else
            t.w->close();
    };
    bool shownDuringScan = false;
    // Capturing locals by reference works because the whole scan, with the scheduled step, runs
    // inside the click() below, while they are alive.
    t.varos.socket->onSend = [&](const SentDatagram &) {
        t.varos.socket->queueReply(EchoA, QStringLiteral("10.0.0.7"));
        t.varos.clock->schedule(500, [&] {
            closeIt();
            t.w->cmd[frmZanvo_Main::CmdRefresh]->click(); // and a second press, which does nothing
            // Only noted here and checked after the scan: a QVERIFY in the lambda would return
            // from the lambda, not from the test.
            shownDuringScan = t.w->isVisible();
        });
    };
    t.w->cmd[frmZanvo_Main::CmdRefresh]->click();

    QVERIFY(shownDuringScan);
    QVERIFY(t.w->isVisible());
    // One broadcast, so the second press was dropped. The row and the status text below show that
    // the refused close did not cut the scan short.
    QCOMPARE(t.varos.socket->sent.size(), 1);
    QCOMPARE(t.w->lvw->topLevelItemCount(), 1);
    QCOMPARE(t.w->statusText(), QStringLiteral("Scan completed!"));

    QTest::qWait(20); // nothing closes it later on its own
    QVERIFY(t.w->isVisible());
    closeIt();
    QVERIFY(!t.w->isVisible());
    QCOMPARE(t.w->result(), int(QDialog::Rejected));
    QVERIFY(!t.w->IsOK());
}

void TestMainWindow::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<int>("interfaceMode");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("selects");
    QTest::addColumn<int>("scans"); // echo commands sent by the Enter
    QTest::newRow("picker, Refresh: it scans") << 1 << "refresh" << false << 1;
    QTest::newRow("picker, list: Select") << 1 << "list" << true << 0;
    // Select is the default button, yet Enter in the combo box must not reach it, or the picker
    // would close with a device the user did not confirm.
    QTest::newRow("picker, access mode: nothing") << 1 << "access mode" << false << 0;
    // Here Select is hidden, so Enter in the list has nothing to press.
    QTest::newRow("manager, list: nothing") << 0 << "list" << false << 0;
    QTest::newRow("manager, Refresh: it scans") << 0 << "refresh" << false << 1;
}

void TestMainWindow::enterPressesTheFocusedButton()
{
    QFETCH(int, interfaceMode);
    QFETCH(QString, focus);
    QFETCH(bool, selects);
    QFETCH(int, scans);
    Window t;
    t.w->setInterfaceMode(qint16(interfaceMode));
    t.devicesAnswer({{EchoA, "10.0.0.7"}, {EchoB, "10.0.0.3"}});
    t.w->ScanDevices();
    t.showActive();
    // Both sides of ?: need a common type, and the three widgets are of different classes, hence
    // the casts to QWidget.
    QWidget *target = focus == QStringLiteral("refresh") ? static_cast<QWidget *>(t.w->cmd[frmZanvo_Main::CmdRefresh])
                      : focus == QStringLiteral("list")  ? static_cast<QWidget *>(t.w->lvw)
                                                         : static_cast<QWidget *>(t.w->cboAccessMode);
    target->setFocus();
    QVERIFY(target->hasFocus());
    t.w->lvw->setCurrentItem(t.w->lvw->topLevelItem(1));
    // The scan above has already sent its echo command, so only the difference tells what Enter
    // sent.
    const qsizetype sentBefore = t.varos.socket->sent.size();

    QTest::keyClick(target, Qt::Key_Return);

    QCOMPARE(t.varos.socket->sent.size() - sentBefore, scans);
    QCOMPARE(t.w->IsOK(), selects);
    QCOMPARE(t.w->isVisible(), !selects);
    if (selects)
        QCOMPARE(t.w->IP(), QStringLiteral("10.0.0.3"));
    QCOMPARE(t.w->cboAccessMode->currentIndex(), 0);
}

void TestMainWindow::opensWithFocusInTheList()
{
    Window t;
    t.devicesAnswer({{EchoA, "10.0.0.7"}, {EchoB, "10.0.0.3"}});
    t.showActive();
    QCOMPARE(QApplication::focusWidget(), t.w->lvw);
    t.w->cmd_Click(frmZanvo_Main::CmdRefresh);
    // The scan itself makes the first row current, so the arrow keys have a row to start from.
    QCOMPARE(t.w->lvw->currentItem(), t.w->lvw->topLevelItem(0));
    // Arrow keys move in the list; the view stays on the discovered devices.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(t.w->lvw->currentItem(), t.w->lvw->topLevelItem(1));
    QCOMPARE(t.w->cboAccessMode->currentIndex(), 0);
}

void TestMainWindow::opensCentredOnTheScreenOfItsOpener()
{
    ui::ScriptedToolkit toolkit;
    FakeVaroFactory varos;
    QWidget opener;
    opener.setGeometry(QRect(QPoint(0, 0), QSize(120, 80))); // in a corner: a dialog would go over it
    opener.show();
    QVERIFY(QTest::qWaitForWindowExposed(&opener));
    // Built directly because the Window helper passes no parent. It is declared after the opener
    // so that it is destroyed first: a parent that went first would try to delete this child,
    // which lives on the stack.
    frmZanvo_Main w(toolkit, varos.factory(), &opener);
    w.tmrFirstLoad->stop();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    const QRect screen = opener.screen()->availableGeometry();
    const QPoint offCentre = w.frameGeometry().center() - screen.center();
    // The sum of both offsets may reach 40 pixels, which leaves room for the frame and rounding:
    // 10 across and 25 down is 35 and passes. Centring on the small opener in the corner would
    // miss by far more.
    QVERIFY2(offCentre.manhattanLength() <= 40,
             qPrintable(QStringLiteral("%1, %2").arg(offCentre.x()).arg(offCentre.y())));
    QVERIFY(screen.contains(w.frameGeometry()));
}

void TestMainWindow::headerClickSortsAndLaterScansKeepIt_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QStringList>("ips"); // in the order shown
    // The last numbers of the MACs are 10, 9 and 100. By number the order is 9, 10, 100, which
    // gives these IPs. As text, 10 and 100 would come before 9.
    QTest::newRow("MAC by its numbers") << 0 << 1 << QStringList{"10.0.0.100", "10.0.0.9", "10.0.0.10"};
    QTest::newRow("IP by its numbers") << 1 << 1 << QStringList{"10.0.0.9", "10.0.0.10", "10.0.0.100"};
    QTest::newRow("IP, second click: descending") << 1 << 2 << QStringList{"10.0.0.100", "10.0.0.10", "10.0.0.9"};
    QTest::newRow("names alphabetically") << 2 << 1 << QStringList{"10.0.0.10", "10.0.0.100", "10.0.0.9"};
}

void TestMainWindow::headerClickSortsAndLaterScansKeepIt()
{
    QFETCH(int, column);
    QFETCH(int, clicks);
    QFETCH(QStringList, ips);
    Window t;
    t.devicesAnswer(Unordered);
    t.w->ScanDevices();
    t.showActive();
    QCOMPARE(t.column(1), (QStringList{"10.0.0.9", "10.0.0.100", "10.0.0.10"})); // reply order at first

    for (int i = 0; i < clicks; ++i)
        t.clickHeader(column);
    QCOMPARE(t.column(1), ips);

    // The next scan gets the replies in another order; the list keeps the user's order, first row current.
    t.devicesAnswer({Unordered[2], Unordered[0], Unordered[1]});
    t.w->cmd_Click(frmZanvo_Main::CmdRefresh);
    QCOMPARE(t.column(1), ips);
    QCOMPARE(t.w->lvw->currentItem(), t.w->lvw->topLevelItem(0));
    // The current row follows the sorted list, so the selected device is the one at the top, not
    // the one that answered first.
    QCOMPARE(t.w->SelectedDeviceIP(), ips.first());
}

void TestMainWindow::columnsStartEqualAndTheUserResizesThem()
{
    Window t;
    t.showActive();
    QHeaderView *header = t.w->lvw->header();
    const int third = t.w->lvw->viewport()->width() / 3;
    for (int c = 0; c < 3; ++c) {
        QCOMPARE(header->sectionResizeMode(c), QHeaderView::Interactive);
        // Whole pixels do not always divide by three: a viewport 500 wide gives 166 each with 2
        // left over, hence the tolerance.
        QVERIFY2(qAbs(header->sectionSize(c) - third) <= 2, qPrintable(QString::number(header->sectionSize(c))));
    }
    header->resizeSection(0, third / 2); // as a drag of the divider does
    // A change of the list's width must not share the columns out again once the user has set one.
    t.w->lvw->resize(t.w->lvw->width() - 10, t.w->lvw->height());
    QCOMPARE(header->sectionSize(0), third / 2);
}

void TestMainWindow::cutCellShowsItsTextInATooltip()
{
    Window t;
    t.devicesAnswer({{"A0.2.3.4.5.6/1001/1234*/x/Workshop/Conveyor", "10.0.0.7"}});
    t.w->ScanDevices();
    t.showActive();
    QTreeWidget *list = t.w->lvw;
    list->header()->resizeSection(0, 30); // the MAC no longer fits

    const auto tooltipAt = [list](int column) {
        QToolTip::hideText();
        // A point 5 pixels inside the cell: the row gives the height, the header gives the left
        // edge of the column.
        const QPoint at = list->visualItemRect(list->topLevelItem(0)).topLeft() +
                          QPoint(list->header()->sectionViewportPosition(column) + 5, 5);
        // Sent straight to the viewport, so the test need not hover and wait for the tooltip
        // delay.
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The uncut cell is asked first, before this test has shown any tooltip that could still be on
    // screen.
    QCOMPARE(tooltipAt(1), QString()); // the whole address is in sight
    QCOMPARE(tooltipAt(0), QStringLiteral("0.2.3.4.5.6"));
}

void TestMainWindow::wheelOverTheAccessModeWithoutFocusChangesNothing()
{
    Window t;
    t.showActive();
    QVERIFY(!t.w->cboAccessMode->hasFocus());
    const QPointF at = QPointF(t.w->cboAccessMode->rect().center());
    // -120 is one notch of the wheel towards the user, which would move a combo box that took it
    // from entry 0 to entry 1.
    QWheelEvent roll(at, t.w->cboAccessMode->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&roll); // as from the mouse
    // sendEvent() would clear the spontaneous mark set above, so the event goes through notify()
    // instead.
    QApplication::instance()->notify(t.w->cboAccessMode, &roll);
    QCOMPARE(t.w->cboAccessMode->currentIndex(), 0);
    QVERIFY(t.w->lvw->isVisible());
}

// Defines main() with a QApplication. It needs only the class declaration above, so the tests that
// follow it are run as well.
QTEST_MAIN(TestMainWindow)
// --- Two network adapters ------------------------------------------------------------------------------

namespace {

const NetworkAdapter Office{QStringLiteral("eth0"), 2, QHostAddress(QStringLiteral("192.168.1.50")), 24, true};
const NetworkAdapter Machines{QStringLiteral("eth1"), 3, QHostAddress(QStringLiteral("192.168.5.2")), 24, true};
const QString Misplaced = QStringLiteral("10.1.1.1"); // a factory address, behind the machines' adapter

// Two adapters; the devices behind each answer the broadcast that leaves through it.
void answerBehindTwoAdapters(Window &t)
{
    // The window already exists at this point, so the new adapters count from its next scan on.
    t.varos.socket->networkAdapters = {Office, Machines};
    t.varos.socket->onSend = [&t](const SentDatagram &sent) {
        if (sent.adapterIndex == Office.index) {
            t.varos.socket->queueReply(EchoA, QStringLiteral("192.168.1.20"));
        } else if (sent.adapterIndex == Machines.index) {
            t.varos.socket->queueReply(EchoB, QStringLiteral("192.168.5.20"));
            t.varos.socket->queueReply(EchoC, QStringLiteral("192.168.5.21"));
            // Answers through the machines' adapter although its address is in neither subnet: a
            // broadcast reaches it, a directed command would not.
            t.varos.socket->queueReply("A0.2.3.4.5.9/1001/1234*/x//", Misplaced);
        }
    };
}

QTreeWidgetItem *rowOf(const Window &t, const QString &ip)
{
    // Column 1 holds the IP. An address that is not listed gives null, which callers must check
    // unless they scripted that device.
    const QList<QTreeWidgetItem *> found = t.w->lvw->findItems(ip, Qt::MatchExactly, 1);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

// One scan lists the devices behind both adapters; each row names the adapter that reaches it, a device in
// no adapter's subnet carries the warning mark, and the title shows the adapter most devices lie behind.
void TestMainWindow::scanAcrossTwoAdaptersTellsWhereEachDeviceLies()
{
    Window t;
    answerBehindTwoAdapters(t);
    t.w->ScanDevices();

    QCOMPARE(t.column(1), QStringList({"192.168.1.20", "192.168.5.20", "192.168.5.21", Misplaced}));
    QCOMPARE(t.w->statusText(), QStringLiteral("Scan completed!"));
    QVERIFY(!t.w->lblWhy->isVisibleTo(t.w.get()));
    const struct {
        QString ip;
        QString tip;
    } expected[] = {{"192.168.1.20", "eth0, 192.168.1.50/24"},
                    {"192.168.5.20", "eth1, 192.168.5.2/24"},
                    {"192.168.5.21", "eth1, 192.168.5.2/24"}};
    for (const auto &[ip, tip] : expected) {
        const QTreeWidgetItem *row = rowOf(t, ip);
        QVERIFY(row);
        QCOMPARE(row->toolTip(2), tip);
        QVERIFY(row->icon(0).isNull());
        QVERIFY(!frmZanvo_Main::isOutsideEverySubnet(row));
    }
    const QTreeWidgetItem *misplaced = rowOf(t, Misplaced);
    QVERIFY(frmZanvo_Main::isOutsideEverySubnet(misplaced));
    QVERIFY(!misplaced->icon(0).isNull());
    QCOMPARE(misplaced->toolTip(0),
             QStringLiteral("10.1.1.1 is in none of this computer's subnets (eth0, 192.168.1.50/24; eth1, "
                            "192.168.5.2/24): it answered the broadcast, but nothing else reaches it. Give it an "
                            "address in one of them with \"Change IP...\"."));
    QCOMPARE(t.w->windowTitle(), QStringLiteral("Connection Settings (Local IP: 192.168.5.2)"));
}

void TestMainWindow::operationOnDeviceOutsideEverySubnetSaysSo_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("ip");
    // Empty means that the table makes no claim about what a reachable device is sent. Only the
    // buzz rows expect a payload, "B".
    QTest::addColumn<QByteArray>("sentIfReachable");

    for (const QString &ip : {Misplaced, QStringLiteral("192.168.5.20")}) {
        const bool reachable = ip != Misplaced;
        const QByteArray name = reachable ? "reachable, " : "outside every subnet, ";
        QTest::newRow(name + "settings") << int(frmZanvo_Main::CmdSettings) << ip << QByteArray();
        QTest::newRow(name + "initialize") << int(frmZanvo_Main::CmdInitialize) << ip << QByteArray();
        QTest::newRow(name + "status") << int(frmZanvo_Main::CmdRoutingStatus) << ip << QByteArray();
        QTest::newRow(name + "buzz") << int(frmZanvo_Main::CmdBuzz) << ip << QByteArray("B");
    }
}

// A directed command could only time out: the operation says why instead, and sends nothing.
void TestMainWindow::operationOnDeviceOutsideEverySubnetSaysSo()
{
    QFETCH(int, button);
    QFETCH(QString, ip);
    QFETCH(QByteArray, sentIfReachable);

    Window t;
    answerBehindTwoAdapters(t);
    t.w->ScanDevices();
    // Takes the scripted devices off the network and forgets the scan's broadcasts, so that the
    // list of sent datagrams holds only what the operation itself sends.
    t.varos.socket->onSend = {};
    t.varos.socket->sent.clear();
    t.w->lvw->setCurrentItem(rowOf(t, ip));
    t.toolkit.answers = {ui::Answer::No}; // initialize's question, where it is asked
    t.w->cmd_Click(button);

    const bool refused = ip == Misplaced;
    const QString warning = QStringLiteral("10.1.1.1 is in none of this computer's subnets (eth0, 192.168.1.50/24; "
                                           "eth1, 192.168.5.2/24): it answered the broadcast, but nothing else "
                                           "reaches it. Give it an address in one of them with \"Change IP...\". "
                                           "Nothing was sent.");
    // Looks for the exact text instead of counting messages, because an operation on a reachable
    // device may show others, such as initialize's question.
    const bool warned = std::any_of(t.toolkit.messages.cbegin(), t.toolkit.messages.cend(),
                                    [&warning](const ui::MessageRequest &m) { return m.text == warning; });
    QCOMPARE(warned, refused);
    if (refused)
        QVERIFY(t.varos.socket->sent.isEmpty());
    else if (!sentIfReachable.isEmpty())
        QCOMPARE(t.varos.socket->sent.value(0).payload, sentIfReachable);
}

// The status text stays as it is; a "Why?" link next to it opens the reasons, naming the adapters that the
// broadcast went out through. A scan that finds devices takes the link away again.
void TestMainWindow::emptyScanOffersTheReasons()
{
    Window t;
    t.varos.socket->networkAdapters = {Office, Machines};
    // No reply handler is set yet, so the broadcasts through both adapters stay unanswered.
    t.w->ScanDevices();
    QCOMPARE(t.w->statusText(), QStringLiteral("No available devices found!"));
    QVERIFY(t.w->lblWhy->isVisibleTo(t.w.get()));
    // With no device to count, the title stays with 192.168.1.50.
    QCOMPARE(t.w->windowTitle(), QStringLiteral("Connection Settings (Local IP: 192.168.1.50)"));

    emit t.w->lblWhy->linkActivated(QStringLiteral("why"));
    QCOMPARE(t.toolkit.messages.size(), 1);
    const QString why = t.toolkit.messages[0].text;
#ifdef Q_OS_WIN
    const char *firewallRule = "New-NetFirewallRule -DisplayName \"Device server replies\" -Direction Inbound "
                               "-Protocol UDP -RemoteAddress 192.168.1.0/24 -RemotePort 65535 -Action Allow";
#else
    const char *firewallRule = "sudo ufw allow proto udp from 192.168.1.0/24 port 65535";
#endif
    // Only these parts of the text are fixed, so the wording around them may change. The part
    // doubles as the failure message and so names what is missing.
    for (const char *part : {"    eth0, 192.168.1.50/24\n    eth1, 192.168.5.2/24", "UDP port 65535", firewallRule,
                             "behind a router", "\"Device Servers from the Address Book\""})
        QVERIFY2(why.contains(QLatin1String(part)), part);
    QCOMPARE(t.toolkit.messages[0].icon, ui::Icon::Information);

    answerBehindTwoAdapters(t);
    t.w->ScanDevices();
    QVERIFY(!t.w->lblWhy->isVisibleTo(t.w.get()));
}

#include "tst_main_window.moc"
