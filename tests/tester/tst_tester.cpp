#include "FakeDatagramSocket.h"
#include "FakeTickClock.h"
#include "HostileTexts.h"
#include "LeadingNumber.h"
#include "LogBox.h"
#include "ScriptedToolkit.h"
#include "frmMain_usVaro_Tester.h"
#include "frmZanvo_Main.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <algorithm>
#include <memory>

namespace {

const QString Device = QStringLiteral("198.18.0.23");
const QString Broadcast = QStringLiteral("255.255.255.255");
const QString LoginPassword = QStringLiteral("s3cret");
const QByteArray Login = "Ls3cret";
const QString CrLf = QStringLiteral("\r\n");

// The tester on a scripted toolkit; every component it (or a window it opens) makes runs on a fake socket
// and a virtual clock, so nothing reaches a network and timeouts cost no real time.
struct Stand {
    ui::ScriptedToolkit toolkit;
    QList<FakeDatagramSocket *> sockets; // of every component made; the tester's own comes first
    QList<FakeTickClock *> clocks;
    frmMain_usVaro_Tester window;

    Stand() : window(toolkit, [this] { return makeVaro(); })
    {
        window.txtIP->setText(Device);
        window.txtLoginPassword->setText(LoginPassword);
    }

    FakeDatagramSocket &socket() { return *sockets.first(); }
    FakeTickClock &clock() { return *clocks.first(); }
    QString log() const { return window.txt->text(); }

    QByteArrayList sentPayloads()
    {
        QByteArrayList payloads;
        for (const SentDatagram &d : socket().sent)
            payloads.append(d.payload);
        return payloads;
    }

    // "name=value": a text box takes the value as its text, a list chooses the item at that position.
    bool fill(const QStringList &inputs)
    {
        for (const QString &input : inputs) {
            const QString name = input.section(u'=', 0, 0);
            const QString value = input.section(u'=', 1);
            if (auto *box = window.findChild<QLineEdit *>(name))
                box->setText(value);
            else if (auto *list = window.findChild<QComboBox *>(name))
                list->setCurrentIndex(value.toInt());
            else
                return false;
        }
        return true;
    }

private:
    std::unique_ptr<ucVaro> makeVaro()
    {
        auto *socket = new FakeDatagramSocket;
        auto *clock = new FakeTickClock;
        sockets.append(socket);
        clocks.append(clock);
        return std::make_unique<ucVaro>(std::unique_ptr<DatagramSocket>(socket), std::unique_ptr<TickClock>(clock));
    }
};

enum ButtonArray { Command1 = 1, Command2 = 2 };

void press(frmMain_usVaro_Tester &window, int array, int index)
{
    QPushButton *button = array == Command1 ? window.Command1.at(index) : window.Command2.at(index);
    button->click();
}

// Adds one row per device answer: a success reply with data, a bare "A", and no reply at all.
struct ButtonRow {
    int array;
    int index;
    QStringList inputs;
    QByteArrayList datagrams;
    QString host = Device;
    QByteArray dataReply = "A7";
    QString dataLine = QStringLiteral("7");
    QString emptyLine = QStringLiteral("OK!");
    QString timeoutLine = QStringLiteral("Error Code: -1");

    void add() const
    {
        const QByteArray name =
            (array == Command1 ? "Command1(" : "Command2(") + QByteArray::number(index) + ") " + datagrams.last();
        QTest::newRow(name + " / reply with data")
            << array << index << inputs << datagrams << host << dataReply << dataLine;
        QTest::newRow(name + " / empty reply")
            << array << index << inputs << datagrams << host << QByteArray("A") << emptyLine;
        QTest::newRow(name + " / no reply")
            << array << index << inputs << datagrams << host << QByteArray() << timeoutLine;
    }
};

// A setting or on-the-fly button: the login goes first.
void setting(int index, const QStringList &inputs, const QByteArray &datagram)
{
    ButtonRow{Command1, index, inputs, {Login, datagram}}.add();
}

void plain(int index, const QByteArray &datagram, const QStringList &inputs = {}, const QString &host = Device)
{
    ButtonRow{Command2, index, inputs, {datagram}, host}.add();
}

} // namespace

class TestTester : public QObject {
    Q_OBJECT
private slots:
    void opensReadyAndQuiet();
    void screenReaderHearsAWindowAndANamedLog();
    void tabKeyFollowsReadingOrder();
    void everyButton_data();
    void everyButton();
    void commandsWaitThreeSeconds_data();
    void commandsWaitThreeSeconds();
    void refusedLoginIsNotLoggedByItself();
    void busyPointerDuringEachPress();
    void pressDuringAnExchangeIsIgnored();
    void closeDuringAnExchangeIsRefused();
    void wheelChangesAListOnlyWithFocus_data();
    void wheelChangesAListOnlyWithFocus();
    void narrowWindowKeepsGAndSInSight_data();
    void narrowWindowKeepsGAndSInSight();
    void numberArguments_data();
    void numberArguments();
    void bitmaskBoxesShowTheirSum_data();
    void bitmaskBoxesShowTheirSum();
    void clearEmptiesTheLog();
    void echoLogsEveryDeviceThenAnEmptyLine();
    void refusedSendIsShownInAMessageBox();
    void textTheDeviceCannotTakeIsLoggedWithItsCharacter_data();
    void textTheDeviceCannotTakeIsLoggedWithItsCharacter();
    void hostileTextInEveryBox_data();
    void hostileTextInEveryBox();
    void unknownHostGivesOneMessageNamingIt_data();
    void unknownHostGivesOneMessageNamingIt();
    void ipBoxIsReadAsDecimal_data();
    void ipBoxIsReadAsDecimal();
    void lateLoginReplyIsNotTheNextCommandsReply();
    void selectFillsTheIPBoxWithThePickedDevice();
    void selectCancelledKeepsTheIPBox();
    void zanvoLikeOpensTheManager();
    void ipBoxStartsWithTheAddressUsedLast_data();
    void ipBoxStartsWithTheAddressUsedLast();
};

void TestTester::opensReadyAndQuiet()
{
    Stand stand;
    frmMain_usVaro_Tester &w = stand.window;
    QCOMPARE(w.windowTitle(), QStringLiteral("Form1"));
    QCOMPARE(w.SSTab1->currentIndex(), 0);
    const QStringList tabs{"Network Settings", "Setial Settings", "Outbound packets", "Commands",
                           "Parameters && instructions"};
    for (int i = 0; i < tabs.size(); ++i)
        QCOMPARE(w.SSTab1->tabText(i), tabs[i]);
    QCOMPARE(stand.log(), QString());
    QVERIFY(stand.socket().sent.isEmpty()); // nothing is sent before a button is pressed

    // Captions keep their blanks.
    QCOMPARE(w.Command2[8]->text(), QStringLiteral("Assign IP-address "));
    QCOMPARE(w.Command2[11]->text(), QStringLiteral(" Jump To Bootpad"));
    QCOMPARE(w.Command1[96]->text(), QStringLiteral("Establish Connection"));
    QCOMPARE(w.Command1[97]->text(), QStringLiteral(" Close Connection"));
    QCOMPARE(w.Command1[98]->text(), QStringLiteral("Abort Connection"));
    QCOMPARE(w.Command5->text(), QStringLiteral("&Select..."));

    // No list has a choice made; the password boxes hide what is typed; the check boxes are clear.
    for (const QComboBox *list : w.findChildren<QComboBox *>())
        QVERIFY2(list->currentIndex() == -1, qPrintable(list->objectName()));
    QCOMPARE(w.txtLoginPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(w.findChild<QLineEdit *>("txtPassword")->echoMode(), QLineEdit::Password);
    for (const QCheckBox *box : w.findChildren<QCheckBox *>())
        QVERIFY(!box->isChecked());

    const auto items = [&w](const char *name) {
        QStringList texts;
        const auto *list = w.findChild<QComboBox *>(name);
        for (int i = 0; list && i < list->count(); ++i)
            texts.append(list->itemText(i));
        return texts;
    };
    QCOMPARE(items("cboIO_PinStatus"), QStringList({"0 -High", "1 - Low"}));
    QCOMPARE(items("cboBaudrate_P"), items("cboBaudrate"));
    QCOMPARE(items("cboBaudrate").last(), QStringLiteral("11 - 28800bps"));
}

// A plain top-level widget reaches a screen reader as a nameless pane; the tester must be heard as the window
// "Form1", and its log as a named box (the full walk over AT-SPI is the network test accessibility_check).
void TestTester::screenReaderHearsAWindowAndANamedLog()
{
    Stand stand;
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&stand.window);
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Form1"));
    QAccessibleInterface *log = QAccessible::queryAccessibleInterface(stand.window.txt);
    QVERIFY(log);
    QVERIFY(!log->text(QAccessible::Name).trimmed().isEmpty());
}

void TestTester::tabKeyFollowsReadingOrder()
{
    Stand stand;
    stand.window.resize(stand.window.sizeHint()); // all tabs in sight: the test screen is smaller than a real one
    stand.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&stand.window));
    stand.window.txtIP->setFocus();
    QStringList order{stand.window.txtIP->objectName()};
    while (order.size() < 17) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.append(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(order, QStringList({"txtIP", "Command5", "txtLoginPassword", "txt", "Command4", "Command3",
                                 "qt_tabwidget_tabbar", "txtOwnerName", "Command1_0", "Command1_1", "txtDeviceName",
                                 "Command1_2", "Command1_3", "txtMAC_Address", "Command1_4", "Command1_5", "cboDHCP"}));
}

// --- Every button: what it sends, where, and what it logs ------------------------------------------------

void TestTester::everyButton_data()
{
    QTest::addColumn<int>("array");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QByteArrayList>("datagrams"); // all of them, in order
    QTest::addColumn<QString>("host");             // where the last one goes; a login goes to the IP box
    QTest::addColumn<QByteArray>("reply");         // the device's answer to the last one; empty: none
    QTest::addColumn<QString>("line");             // the log line, without its CR LF

    // Tab "Network Settings"
    setting(0, {}, "GON");
    setting(1, {"txtOwnerName=Lab 3"}, "SONLab 3");
    setting(2, {}, "GDN");
    setting(3, {"txtDeviceName=Press/1"}, "SDNPress/1");
    setting(4, {}, "GFE");
    setting(5, {"txtMAC_Address=0.2.3.4.5.9"}, "SFE0.2.3.4.5.9");
    setting(6, {}, "GDH");
    setting(7, {"cboDHCP=1"}, "SDH1");
    setting(7, {}, "SDH-1"); // no item chosen
    setting(8, {}, "GIP");
    setting(9, {"txtIPAddress=198.18.0.44"}, "SIP198.18.0.44");
    setting(10, {}, "GPN");
    setting(11, {"txtPort=4001"}, "SPN4001");
    setting(12, {}, "GTP");
    setting(13, {"cboTransportProtocol=1"}, "STP1");
    setting(14, {}, "GBU");
    setting(15, {"cboBroadcastUDP=0"}, "SBU0");
    setting(16, {}, "GIB");
    setting(17, {"cboInbandCommands=1"}, "SIB1");
    setting(18, {}, "GDL");
    setting(19, {"cboDataLogin=1"}, "SDL1");
    setting(20, {}, "GCT");
    setting(21, {"txtConnectionTimeout=15"}, "SCT15");
    setting(22, {}, "GRM");
    setting(23, {"cboRoutingMode=2"}, "SRM2");
    setting(24, {}, "GCM");
    setting(25, {"cboConnectionMode=3"}, "SCM3");
    setting(26, {}, "GTL");
    setting(27, {"cboRelaymateLogin=1"}, "STL1");
    setting(28, {}, "GDI");
    setting(29, {"txtDesIP=198.18.0.50"}, "SDI198.18.0.50");
    setting(30, {}, "GDP");
    setting(31, {"txtDesPort=5001"}, "SDP5001");
    setting(32, {}, "GGI");
    setting(33, {"txtGatewayIP=198.18.0.1"}, "SGI198.18.0.1");
    setting(34, {}, "GNM");
    setting(35, {"txtSubnetMask=255.254.0.0"}, "SNM255.254.0.0");
    setting(36, {}, "GND");
    setting(37, {"cboNotificationDestination=1"}, "SND1"); // the position as text
    setting(37, {}, "SND-1");
    // The password read back is masked in the log, which stays on screen.
    ButtonRow{Command1, 38, {}, {Login, "GPW"}, Device, "Asecret", QStringLiteral("******")}.add();
    setting(39, {"txtPassword=n3w pw"}, "SPWn3w pw");

    // Tab "Setial Settings"
    setting(40, {}, "GSI");
    setting(41, {"cboSerialInterface=2"}, "SSI2");
    setting(42, {}, "GFC");
    setting(43, {"cboFlowControl=1"}, "SFC1");
    setting(44, {}, "GDT");
    setting(45, {"cboDTR_Mode=1"}, "SDT1");
    setting(46, {}, "GBR");
    setting(47, {"cboBaudrate=11"}, "SBR11");
    setting(48, {}, "GPR");
    setting(49, {"cboParity=4"}, "SPR4");
    setting(50, {}, "GBB");
    setting(51, {"cboDataBits=1"}, "SBB1");
    setting(52, {}, "GSE");
    setting(53, {"cboSoftEntry=2"}, "SSE2");
    setting(54, {}, "GRC");
    setting(55, {"cboOnTheFly=1"}, "SRC1");
    setting(56, {}, "GOP");
    setting(57, {"cboOnTheFlyPassword=1"}, "SOP1");
    setting(58, {}, "GNB");
    setting(59, {"txtNotificationBitmask=20"}, "SNB20");

    // Tab "Outbound packets"
    setting(60, {}, "GML");
    setting(61, {"txtMaximumPacketLength=128"}, "SML128");
    setting(62, {}, "GMD");
    setting(63, {"txtMaximumIntercharacterDelay=10"}, "SMD10");
    setting(64, {}, "GSA");
    setting(65, {"cboStartOnAnyCharacter=1"}, "SSA1");
    setting(66, {}, "GF1");
    setting(67, {"cboUseStartCharacter=1"}, "SF11");
    setting(68, {}, "GS1");
    setting(69, {"txtStartCharacterCode=2"}, "SS12");
    setting(70, {}, "GU1");
    setting(71, {"cboUseStopCharacter=1"}, "SU11");
    setting(72, {}, "GE1");
    setting(73, {"txtStopCharacterCode=13"}, "SE113");
    setting(74, {}, "GP1");
    setting(75, {"txtNumberOfPostCharacters=15"}, "SP115");

    // Frame "On-the-fly (network-side)": "G" reads the stored setting, "S" sends the on-the-fly command.
    setting(76, {}, "GFC");
    setting(77, {"cboFlowControl_P=1"}, "PFC1");
    setting(78, {}, "GBR");
    setting(79, {"cboBaudrate_P=7"}, "PBR7");
    setting(79, {}, "PBR-1");
    setting(80, {}, "GPR");
    setting(81, {"cboParity_P=2"}, "PPR2");
    setting(82, {}, "GBB");
    setting(83, {"cboDataBits_P=0"}, "PBB0");
    setting(84, {}, "GNB");
    setting(85, {"txtNotificationBitmask_P=4"}, "PNB4");
    setting(94, {"cboIO_PinNum=3"}, "PG3");
    setting(94, {}, "PG-1");
    setting(95, {"cboIO_PinNum=3", "cboIO_PinStatus=1"}, "PS31");
    setting(95, {"cboIO_PinNum=8"}, "PS8-1");

    // Frame "Modem (serial-side)"
    setting(86, {}, "GTP");
    setting(87, {"cboTransportProtocol_P=1"}, "PTP1");
    setting(88, {}, "GRM");
    setting(89, {"cboRoutingMode_P=1"}, "PRM1");
    setting(90, {}, "GDI");
    setting(91, {"txtDesIP_P=198.18.0.60"}, "PDI198.18.0.60");
    setting(92, {}, "GDP");
    setting(93, {"txtDesPort_P=6001"}, "PDP6001");
    setting(96, {"txtEstablishConnectionID=198.18.0.70"}, "PCE198.18.0.70");
    setting(97, {}, "PCC");
    setting(98, {}, "PCA");

    // Tab "Commands": no login first.
    plain(0, "Ls3cret");
    plain(1, "O");
    // Reboot does not wait: the line reports the code the component already had (0 in a new window), and
    // the send emptied the reply text.
    ButtonRow{Command2, 2, {}, {"E"}, Device, "A7", "OK!", "OK!", "OK!"}.add();
    plain(3, "I");
    // The broadcast echo logs the records as the component keeps them: reply, "/", sender, CR LF. A bare
    // "A" makes a record so short that it loses its first character.
    ButtonRow{Command2,
              4,
              {},
              {"X"},
              Broadcast,
              "A0.2.3.4.5.6/1001/....*/x/Own/Dev",
              "A0.2.3.4.5.6/1001/....*/x/Own/Dev/198.18.0.23\r\n",
              "/198.18.0.23\r\n"}
        .add();
    plain(5, "U");
    plain(6, "B");
    plain(7, "R");
    plain(8, "A0.2.3.4.5.7/s3cret/198.18.0.80", {"txtAssignMAC_Address=0.2.3.4.5.7", "txtAssignNewIP=198.18.0.80"},
          Broadcast);
    plain(9, "W0.2.3.4.5.8", {"txtAssignMAC_Address=0.2.3.4.5.8"}, Broadcast); // the MAC box, not the IP box
    plain(10, "V");
    plain(11, "N");
}

void TestTester::everyButton()
{
    QFETCH(int, array);
    QFETCH(int, index);
    QFETCH(QStringList, inputs);
    QFETCH(QByteArrayList, datagrams);
    QFETCH(QString, host);
    QFETCH(QByteArray, reply);
    QFETCH(QString, line);

    Stand stand;
    QVERIFY(stand.fill(inputs));
    // A login is accepted; the command itself gets the row's answer.
    stand.socket().onSend = [&](const SentDatagram &) {
        const bool isCommand = stand.socket().sent.size() == datagrams.size();
        if (!isCommand)
            stand.socket().queueReply("A", Device);
        else if (!reply.isEmpty())
            stand.socket().queueReply(reply, Device);
    };

    press(stand.window, array, index);

    QCOMPARE(stand.sentPayloads(), datagrams);
    for (qsizetype i = 0; i < datagrams.size(); ++i) {
        const bool last = i == datagrams.size() - 1;
        QCOMPARE(stand.socket().sent[i].host, QHostAddress(last ? host : Device));
        QCOMPARE(stand.socket().sent[i].port, quint16(65535));
    }
    QCOMPARE(stand.log(), line + CrLf);
}

// --- How each press runs -----------------------------------------------------------------------------------

void TestTester::commandsWaitThreeSeconds_data()
{
    QTest::addColumn<int>("array");
    QTest::addColumn<int>("index");
    QTest::addColumn<qint64>("waited");
    QTest::newRow("G after an answered login") << int(Command1) << 0 << qint64(3010);
    QTest::newRow("plain command") << int(Command2) << 6 << qint64(3010);
}

void TestTester::commandsWaitThreeSeconds()
{
    QFETCH(int, array);
    QFETCH(int, index);
    QFETCH(qint64, waited);

    Stand stand;
    stand.socket().onSend = [&](const SentDatagram &d) {
        if (d.payload.startsWith('L'))
            stand.socket().queueReply("A", Device);
    };
    press(stand.window, array, index);
    // 3000 ms is 300 polls of 10 ms after the first.
    QCOMPARE(stand.clock().elapsed(), waited);
    QCOMPARE(stand.log(), QStringLiteral("Error Code: -1\r\n"));
}

void TestTester::refusedLoginIsNotLoggedByItself()
{
    Stand stand;
    stand.socket().onSend = [&](const SentDatagram &d) {
        stand.socket().queueReply(d.payload.startsWith('L') ? "D" : "A5", Device);
    };
    press(stand.window, Command1, 46);
    QCOMPARE(stand.sentPayloads(), QByteArrayList({Login, "GBR"}));
    QCOMPARE(stand.log(), QStringLiteral("5\r\n"));
}

void TestTester::busyPointerDuringEachPress()
{
    Stand stand;
    QList<int> depthAtSend;
    stand.socket().onSend = [&](const SentDatagram &) {
        depthAtSend.append(stand.toolkit.busyDepth);
        stand.socket().queueReply("A", Device);
    };
    press(stand.window, Command1, 1);
    press(stand.window, Command2, 6);
    QCOMPARE(depthAtSend, QList<int>({1, 1, 1}));
    QCOMPARE(stand.toolkit.busyDepth, 0);
}

void TestTester::pressDuringAnExchangeIsIgnored()
{
    Stand stand;
    stand.socket().onSend = [&](const SentDatagram &d) {
        if (d.payload == "GBR") { // while it waits for a reply that never comes, the user presses on
            stand.clock().schedule(100, [&] {
                press(stand.window, Command1, 47);
                press(stand.window, Command2, 6);
                press(stand.window, Command2, 4);
            });
        } else {
            stand.socket().queueReply("A", Device);
        }
    };
    press(stand.window, Command1, 46);
    QCOMPARE(stand.sentPayloads(), QByteArrayList({Login, "GBR"}));
    QCOMPARE(stand.log(), QStringLiteral("Error Code: -1\r\n"));
}

void TestTester::closeDuringAnExchangeIsRefused()
{
    Stand stand;
    stand.window.show();
    bool closedDuringWait = true;
    stand.socket().onSend = [&](const SentDatagram &d) {
        if (d.payload == "GBR") // its reply never comes; meanwhile the user closes the window
            stand.clock().schedule(100, [&] { closedDuringWait = stand.window.close(); });
        else
            stand.socket().queueReply("A", Device);
    };
    press(stand.window, Command1, 46);
    QVERIFY(!closedDuringWait);
    QVERIFY(stand.window.isVisible());
    QCOMPARE(stand.log(), QStringLiteral("Error Code: -1\r\n"));
    QVERIFY(stand.window.close()); // once the exchange is over
}

// A wheel roll over a list without focus scrolls the page, and leaves the value alone (S would otherwise
// send a value nobody chose).
void TestTester::wheelChangesAListOnlyWithFocus_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<int>("index"); // afterwards, from 0
    QTest::newRow("DHCP without focus") << "cboDHCP" << 0 << false << 0;
    QTest::newRow("DHCP with focus") << "cboDHCP" << 0 << true << 1;
    QTest::newRow("baud rate without focus") << "cboBaudrate" << 1 << false << 0;
    QTest::newRow("on-the-fly parity without focus") << "cboParity_P" << 4 << false << 0;
}

void TestTester::wheelChangesAListOnlyWithFocus()
{
    QFETCH(QString, list);
    QFETCH(int, tab);
    QFETCH(bool, focused);
    QFETCH(int, index);
    Stand stand;
    stand.window.resize(900, 260); // the page is taller than its tab: it can scroll
    stand.window.SSTab1->setCurrentIndex(tab);
    stand.window.show();
    stand.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&stand.window));
    auto *box = stand.window.findChild<QComboBox *>(list);
    QVERIFY(box);
    box->setCurrentIndex(0);
    if (focused)
        box->setFocus();
    else
        stand.window.txtIP->setFocus();
    auto *page = qobject_cast<QScrollArea *>(stand.window.SSTab1->currentWidget());
    QVERIFY(page);
    page->ensureWidgetVisible(box);
    const int scrolledBefore = page->verticalScrollBar()->value();
    QVERIFY(page->verticalScrollBar()->maximum() > scrolledBefore);

    const QPointF at = QPointF(box->rect().center());
    QWheelEvent roll(at, box->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                     false);
    QSpontaneKeyEvent::setSpontaneous(&roll); // as from the mouse: only those travel on to the parents
    QApplication::instance()->notify(box, &roll);

    QCOMPARE(box->currentIndex(), index);
    QCOMPARE(box->hasFocus(), focused);
    QCOMPARE(page->verticalScrollBar()->value() > scrolledBefore, !focused);
}

// On a small window the settings keep their G and S buttons in sight; the log gives up its width first.
void TestTester::narrowWindowKeepsGAndSInSight_data()
{
    QTest::addColumn<int>("tab");
    QTest::newRow("Network Settings") << 0;
    QTest::newRow("Setial Settings") << 1;
    QTest::newRow("Outbound packets") << 2;
}

void TestTester::narrowWindowKeepsGAndSInSight()
{
    QFETCH(int, tab);
    Stand stand;
    stand.window.SSTab1->setCurrentIndex(tab);
    stand.window.resize(700, 500);
    stand.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stand.window));
    auto *page = qobject_cast<QScrollArea *>(stand.window.SSTab1->currentWidget());
    QVERIFY(page);
    QCOMPARE(page->horizontalScrollBar()->maximum(), 0);
    for (QPushButton *button : stand.window.Command1) {
        if (!page->widget()->isAncestorOf(button))
            continue;
        const int right = button->mapTo(page->viewport(), QPoint(button->width(), 0)).x();
        QVERIFY2(right <= page->viewport()->width(), qPrintable(button->objectName()));
    }
    QVERIFY(stand.window.txt->width() >= stand.window.txt->minimumWidth());
}

void TestTester::numberArguments_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("datagram"); // empty: out of range, nothing is sent

    QTest::newRow("no number") << "abc" << QByteArray("SCT0");
    QTest::newRow("empty") << "" << QByteArray("SCT0");
    QTest::newRow("leading number") << "12 min" << QByteArray("SCT12");
    QTest::newRow("blanks inside") << " 1 2" << QByteArray("SCT12");
    QTest::newRow("2.5 to even") << "2.5" << QByteArray("SCT2");
    QTest::newRow("3.5 to even") << "3.5" << QByteArray("SCT4");
    QTest::newRow("-2.5 to even") << "-2.5" << QByteArray("SCT-2");
    QTest::newRow("hexadecimal") << "&H10" << QByteArray("SCT16");
    QTest::newRow("octal") << "&O17" << QByteArray("SCT15");
    QTest::newRow("exponent") << "1.5E2" << QByteArray("SCT150");
    QTest::newRow("largest") << "32767" << QByteArray("SCT32767");
    QTest::newRow("smallest") << "-32768" << QByteArray("SCT-32768");
    QTest::newRow("too large") << "40000" << QByteArray();
    QTest::newRow("too small") << "-32769" << QByteArray();
    QTest::newRow("rounds out of range") << "32767.5" << QByteArray();
    QTest::newRow("hexadecimal too large") << "&H8000" << QByteArray();
    QTest::newRow("40 digits") << QString(40, u'4') << QByteArray();
    QTest::newRow("400 digits") << QString(400, u'4') << QByteArray();
    QTest::newRow("exponent beyond any number") << "1e400" << QByteArray();
    QTest::newRow("negative beyond any number") << "-1e400" << QByteArray();
}

void TestTester::numberArguments()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, datagram);

    Stand stand;
    stand.socket().onSend = [&](const SentDatagram &) { stand.socket().queueReply("A", Device); };
    stand.window.findChild<QLineEdit *>("txtConnectionTimeout")->setText(typed);
    press(stand.window, Command1, 21);

    if (datagram.isEmpty()) { // not even the login goes out
        QVERIFY(stand.socket().sent.isEmpty());
        QCOMPARE(stand.log(), QStringLiteral("Value out of range (-32768 ~ 32767): ") + typed + CrLf);
    } else {
        QCOMPARE(stand.sentPayloads(), QByteArrayList({Login, datagram}));
        QCOMPARE(stand.log(), QStringLiteral("OK!\r\n"));
    }
}

// --- Check boxes, "Clear", the log -----------------------------------------------------------------------

void TestTester::bitmaskBoxesShowTheirSum_data()
{
    QTest::addColumn<bool>("onTheFly");
    QTest::addColumn<bool>("dsr");
    QTest::addColumn<bool>("cts");
    QTest::addColumn<QString>("shown");
    for (const bool onTheFly : {false, true}) {
        const char *where = onTheFly ? "on-the-fly frame" : "serial tab";
        QTest::addRow("%s: none", where) << onTheFly << false << false << "0";
        QTest::addRow("%s: DSR", where) << onTheFly << true << false << "4";
        QTest::addRow("%s: CTS", where) << onTheFly << false << true << "16";
        QTest::addRow("%s: both", where) << onTheFly << true << true << "20";
    }
}

void TestTester::bitmaskBoxesShowTheirSum()
{
    QFETCH(bool, onTheFly);
    QFETCH(bool, dsr);
    QFETCH(bool, cts);
    QFETCH(QString, shown);

    Stand stand;
    frmMain_usVaro_Tester &w = stand.window;
    const auto &boxes = onTheFly ? w.chkNotificationBitmask_P : w.chkNotificationBitmask;
    QLineEdit *bitmask = onTheFly ? w.txtNotificationBitmask_P : w.txtNotificationBitmask;
    QLineEdit *other = onTheFly ? w.txtNotificationBitmask : w.txtNotificationBitmask_P;
    QCOMPARE(bitmask->objectName(), onTheFly ? "txtNotificationBitmask_P" : "txtNotificationBitmask");

    bitmask->setText(QStringLiteral("99")); // typed by the user; the next click overwrites it
    boxes[0]->click();
    boxes[1]->click();
    if (!dsr)
        boxes[0]->click();
    if (!cts)
        boxes[1]->click();

    QCOMPARE(bitmask->text(), shown);
    QCOMPARE(other->text(), QStringLiteral("0")); // each pair writes only its own box
}

void TestTester::clearEmptiesTheLog()
{
    Stand stand;
    stand.socket().onSend = [&](const SentDatagram &d) {
        stand.socket().queueReply(d.payload.startsWith('V') ? "A1.02" : "A", Device);
    };
    press(stand.window, Command2, 6);
    press(stand.window, Command2, 10);
    QCOMPARE(stand.log(), QStringLiteral("OK!\r\n1.02\r\n"));

    stand.window.Command4->click();
    QCOMPARE(stand.log(), QString());
    QCOMPARE(stand.window.txt->toPlainText(), QString());

    press(stand.window, Command2, 10);
    QCOMPARE(stand.log(), QStringLiteral("1.02\r\n"));
    QCOMPARE(stand.window.txt->toPlainText(), QStringLiteral("1.02\n"));
}

void TestTester::echoLogsEveryDeviceThenAnEmptyLine()
{
    Stand stand;
    stand.socket().onSend = [&](const SentDatagram &) {
        stand.socket().queueReply("A0.2.3.4.5.6/1001/....*/x/Own/Dev", "198.18.0.31");
        stand.clock().schedule(700, [&] { stand.socket().deliver("A0.2.3.4.5.7/1001/....U/x//", "198.18.0.32"); });
    };
    press(stand.window, Command2, 4);

    QCOMPARE(stand.sentPayloads(), QByteArrayList({"X"}));
    QCOMPARE(stand.log(), QStringLiteral("A0.2.3.4.5.6/1001/....*/x/Own/Dev/198.18.0.31\r\n"
                                         "A0.2.3.4.5.7/1001/....U/x///198.18.0.32\r\n"
                                         "\r\n"));
    // On screen: each record on a line of its own, then the empty line.
    QCOMPARE(stand.window.txt->toPlainText(), QStringLiteral("A0.2.3.4.5.6/1001/....*/x/Own/Dev/198.18.0.31\n"
                                                             "A0.2.3.4.5.7/1001/....U/x///198.18.0.32\n"
                                                             "\n"));
}

void TestTester::refusedSendIsShownInAMessageBox()
{
    Stand stand;
    stand.socket().refuseSends(11, 10065, QStringLiteral("No route to host"));
    press(stand.window, Command2, 6);

    QCOMPARE(stand.toolkit.messages.size(), 1);
    QCOMPARE(stand.toolkit.messages[0].text, QStringLiteral("No route to host"));
    QCOMPARE(stand.toolkit.messages[0].title, QStringLiteral("10065"));
    QCOMPARE(stand.toolkit.messages[0].icon, ui::Icon::Warning);
    QCOMPARE(stand.toolkit.messages[0].buttons, ui::Buttons::Ok);
}

void TestTester::textTheDeviceCannotTakeIsLoggedWithItsCharacter_data()
{
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArrayList>("sent");
    QTest::addColumn<QString>("line");
    const QString japanese = QString::fromUtf8("\u00dcn\u00ef\u65e5\u672c\u8a9e\u20ac");
    QTest::newRow("owner name")
        << QStringList{"txtOwnerName=" + japanese} << 1 << QByteArrayList{Login}
        << QString::fromUtf8(
               "Error Code: -8 (Cannot send \"\u65e5\" (U+65E5): the device's texts are 8-bit (Latin-1))");
    QTest::newRow("TAB in a device name")
        << QStringList{"txtDeviceName=a\tb"} << 3 << QByteArrayList{Login}
        << "Error Code: -8 (Cannot send a TAB (U+0009) in a value: it would break the device's replies)";
    QTest::newRow("login password: the command is not sent either")
        << QStringList{"txtLoginPassword=pa\u20ac", "txtOwnerName=ok"} << 1 << QByteArrayList{}
        << QString::fromUtf8(
               "Error Code: -8 (Cannot send \"\u20ac\" (U+20AC): the device's texts are 8-bit (Latin-1))");
}

void TestTester::textTheDeviceCannotTakeIsLoggedWithItsCharacter()
{
    QFETCH(QStringList, inputs);
    QFETCH(int, index);
    QFETCH(QByteArrayList, sent);
    QFETCH(QString, line);
    Stand stand;
    QVERIFY(stand.fill(inputs));
    stand.socket().onSend = [&](const SentDatagram &) { stand.socket().queueReply("A", Device); };
    press(stand.window, Command1, index);
    QCOMPARE(stand.sentPayloads(), sent);
    QCOMPARE(stand.log(), line + CrLf);
    QVERIFY(stand.toolkit.messages.isEmpty());
}

// A host text that is not an address: the look-up runs while the window stays responsive, ends within the
// command's time-out, and one message box names the host; the log says the command failed.
void TestTester::unknownHostGivesOneMessageNamingIt_data()
{
    QTest::addColumn<int>("array");
    QTest::addColumn<int>("index");
    QTest::newRow("setting command (login first)") << int(Command1) << 0;
    QTest::newRow("plain command") << int(Command2) << 6;
}

void TestTester::unknownHostGivesOneMessageNamingIt()
{
    QFETCH(int, array);
    QFETCH(int, index);
    Stand stand;
    stand.socket().unansweredHostNames.insert(QStringLiteral("nosuchhost"));
    stand.window.txtIP->setText(QStringLiteral("nosuchhost"));
    press(stand.window, array, index);

    QVERIFY(stand.socket().sent.isEmpty());
    QCOMPARE(stand.clock().elapsed(), 3010);
    QCOMPARE(stand.toolkit.messages.size(), 1);
    QVERIFY2(stand.toolkit.messages[0].text.startsWith(QStringLiteral("Host not found: nosuchhost")),
             qPrintable(stand.toolkit.messages[0].text));
    QCOMPARE(stand.log(), QStringLiteral("Error Code: -6\r\n"));
}

void TestTester::ipBoxIsReadAsDecimal_data()
{
    QTest::addColumn<int>("array");
    QTest::addColumn<int>("index");
    QTest::newRow("setting command (login first)") << int(Command1) << 46;
    QTest::newRow("plain command") << int(Command2) << 6;
}

// "040" is forty: every datagram goes to 127.0.0.40 (the system would take 127.0.0.32), and the box says so.
void TestTester::ipBoxIsReadAsDecimal()
{
    QFETCH(int, array);
    QFETCH(int, index);
    Stand stand;
    const QString typed = QStringLiteral("127.0.0.040");
    stand.socket().hostNames.insert(typed, QHostAddress(QStringLiteral("127.0.0.32")));
    stand.window.txtIP->setText(typed);
    press(stand.window, array, index);

    QVERIFY(!stand.socket().sent.isEmpty());
    for (const SentDatagram &d : stand.socket().sent)
        QCOMPARE(d.host, QHostAddress(QStringLiteral("127.0.0.40")));
    QCOMPARE(stand.window.txtIP->text(), QStringLiteral("127.0.0.40"));
}

// The device answers the login 3.5 s late, after its 3 s time-out: the late "A" is not logged as the reply
// of the read that follows ("OK!"), the read's own reply is.
void TestTester::lateLoginReplyIsNotTheNextCommandsReply()
{
    Stand stand;
    stand.socket().onSend = [&](const SentDatagram &d) {
        const QByteArray reply = d.payload.startsWith('L') ? "A" : "A3";
        const qint64 after = d.payload.startsWith('L') ? 3500 : 100;
        stand.clock().schedule(after, [&stand, reply] { stand.socket().deliver(reply, Device); });
    };
    press(stand.window, Command1, 46);
    QCOMPARE(stand.sentPayloads(), QByteArrayList({Login, "GBR"}));
    QCOMPARE(stand.log(), QStringLiteral("3\r\n"));
}

// --- The device manager ----------------------------------------------------------------------------------

void TestTester::selectFillsTheIPBoxWithThePickedDevice()
{
    Stand stand;
    qint16 mode = -1;
    stand.toolkit.modalHandlers.append([&mode](QDialog &dialog) {
        auto &manager = dynamic_cast<frmZanvo_Main &>(dialog);
        mode = manager.InterfaceMode();
        auto *row = new QTreeWidgetItem(manager.lvw, {"0.2.3.4.5.6", "198.18.0.77", "Own/Dev"});
        manager.lvw->setCurrentItem(row);
        manager.cmd[frmZanvo_Main::CmdSelect]->click();
    });

    stand.window.Command5->click();

    QCOMPARE(stand.toolkit.modalDialogs, QStringList({"frmZanvo_Main"}));
    QCOMPARE(mode, qint16(1));
    QCOMPARE(stand.window.txtIP->text(), QStringLiteral("198.18.0.77"));
}

void TestTester::selectCancelledKeepsTheIPBox()
{
    Stand stand;
    stand.toolkit.modalHandlers.append([](QDialog &dialog) {
        auto &manager = dynamic_cast<frmZanvo_Main &>(dialog);
        new QTreeWidgetItem(manager.lvw, {"0.2.3.4.5.6", "198.18.0.77", "Own/Dev"});
        manager.reject(); // the close box
    });
    stand.window.Command5->click();
    QCOMPARE(stand.toolkit.modalDialogs, QStringList({"frmZanvo_Main"}));
    QCOMPARE(stand.window.txtIP->text(), Device);
}

void TestTester::zanvoLikeOpensTheManager()
{
    Stand stand;
    qint16 mode = -1;
    stand.toolkit.modalHandlers.append(
        [&mode](QDialog &dialog) { mode = dynamic_cast<frmZanvo_Main &>(dialog).InterfaceMode(); });
    stand.window.Command3->click();
    QCOMPARE(stand.toolkit.modalDialogs, QStringList({"frmZanvo_Main"}));
    QCOMPARE(mode, qint16(0));
    QCOMPARE(stand.window.txtIP->text(), Device);
}

void TestTester::ipBoxStartsWithTheAddressUsedLast_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("then"); // "plain command", "setting command", "close" or "nothing"
    QTest::addColumn<QString>("nextStart");

    const QString demo = QStringLiteral("198.18.0.10");
    QTest::newRow("sent by a plain command") << "127.0.0.7"
                                             << "plain command"
                                             << "127.0.0.7";
    QTest::newRow("sent by a setting command, as sent") << "127.0.0.007"
                                                        << "setting command"
                                                        << "127.0.0.7";
    QTest::newRow("in the box at close") << "127.0.0.9"
                                         << "close"
                                         << "127.0.0.9";
    QTest::newRow("typed, never used") << "127.0.0.9"
                                       << "nothing" << demo;
    QTest::newRow("emptied box at close") << ""
                                          << "close" << demo;
}

// The IP box starts with the demo's address only the first time; from then on with the address last sent
// to or left in the box at close. The settings live in a file of the test's own.
void TestTester::ipBoxStartsWithTheAddressUsedLast()
{
    QFETCH(QString, typed);
    QFETCH(QString, then);
    QFETCH(QString, nextStart);

    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("varo-manager.ini"));
    ui::ScriptedToolkit toolkit;
    const VaroFactory silentDevices = [] {
        return std::make_unique<ucVaro>(std::make_unique<FakeDatagramSocket>(), std::make_unique<FakeTickClock>());
    };
    {
        frmMain_usVaro_Tester first(toolkit, silentDevices);
        first.rememberDeviceAddressIn(settings);
        QCOMPARE(first.txtIP->text(), QStringLiteral("198.18.0.10"));
        first.show();
        first.txtIP->setText(typed);
        if (then == "plain command") {
            const auto buzz = std::find_if(first.Command2.begin(), first.Command2.end(),
                                           [](QPushButton *b) { return b->text() == QStringLiteral("Buzz"); });
            QVERIFY(buzz != first.Command2.end());
            (*buzz)->click();
        } else if (then == "setting command") {
            first.Command1[0]->click();
        } else if (then == "close") {
            QVERIFY(first.close());
        }
    }
    frmMain_usVaro_Tester next(toolkit, silentDevices);
    next.rememberDeviceAddressIn(settings);
    QCOMPARE(next.txtIP->text(), nextStart);
}

// Every text and number box of the tester with text a user may paste: each press either sends exactly what the
// box shows (a number box: the number it starts with) and logs the device's answer, or sends nothing and says
// why in the log. The box keeps its text either way.
void TestTester::hostileTextInEveryBox_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("array");
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("prefix"); // the datagram before the box's text
    QTest::addColumn<bool>("number");
    QTest::addColumn<QString>("typed");

    struct Box {
        const char *name;
        int array;
        int index;
        QByteArray prefix;
        bool number = false;
    };
    const QList<Box> boxes{
        {"txtLoginPassword", Command1, 0, "L"}, // the login before "GON"
        {"txtOwnerName", Command1, 1, "SON"},
        {"txtDeviceName", Command1, 3, "SDN"},
        {"txtMAC_Address", Command1, 5, "SFE"},
        {"txtIPAddress", Command1, 9, "SIP"},
        {"txtPort", Command1, 11, "SPN"},
        {"txtConnectionTimeout", Command1, 21, "SCT", true},
        {"txtDesIP", Command1, 29, "SDI"},
        {"txtDesPort", Command1, 31, "SDP"},
        {"txtGatewayIP", Command1, 33, "SGI"},
        {"txtSubnetMask", Command1, 35, "SNM"},
        {"txtPassword", Command1, 39, "SPW"},
        {"txtNotificationBitmask", Command1, 59, "SNB", true},
        {"txtMaximumPacketLength", Command1, 61, "SML", true},
        {"txtMaximumIntercharacterDelay", Command1, 63, "SMD", true},
        {"txtStartCharacterCode", Command1, 69, "SS1", true},
        {"txtStopCharacterCode", Command1, 73, "SE1", true},
        {"txtNumberOfPostCharacters", Command1, 75, "SP1", true},
        {"txtNotificationBitmask_P", Command1, 85, "PNB", true},
        {"txtDesIP_P", Command1, 91, "PDI"},
        {"txtDesPort_P", Command1, 93, "PDP"},
        {"txtEstablishConnectionID", Command1, 96, "PCE"},
        {"txtAssignMAC_Address", Command2, 9, "W"},
    };
    const QList<hostile::NamedText> texts = hostile::texts();
    for (const Box &b : boxes) {
        for (const auto &[textName, text] : texts)
            QTest::addRow("%s / %s", b.name, textName)
                << QString::fromLatin1(b.name) << b.array << b.index << b.prefix << b.number << text;
    }
}

void TestTester::hostileTextInEveryBox()
{
    QFETCH(QString, box);
    QFETCH(int, array);
    QFETCH(int, index);
    QFETCH(QByteArray, prefix);
    QFETCH(bool, number);
    QFETCH(QString, typed);

    Stand stand;
    auto *edit = stand.window.findChild<QLineEdit *>(box);
    QVERIFY(edit);
    edit->setText(typed);
    const QString shown = edit->text(); // what the user sees (a line edit holds at most 32767 characters)
    stand.socket().onSend = [&](const SentDatagram &) { stand.socket().queueReply("A", Device); };
    press(stand.window, array, index);

    QCOMPARE(edit->text(), shown);
    const std::optional<qint16> numberRead = number ? varo::readLeadingInt16(shown) : std::nullopt;
    const QString value = number ? (numberRead ? QString::number(*numberRead) : QString()) : shown;
    const bool sendable = ucVaro::whyNotSendable(value).isEmpty() && (!number || numberRead);
    const QByteArray expected = prefix + value.toLatin1();
    const QByteArrayList sent = stand.sentPayloads();
    const QStringList lines = stand.log().split(CrLf, Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    if (sendable) {
        QVERIFY2(sent.contains(expected), "sent as the box shows it");
        QCOMPARE(lines.last(), QStringLiteral("OK!"));
    } else {
        for (const QByteArray &datagram : sent)
            QVERIFY2(datagram == Login, qPrintable(QStringLiteral("sent: ") + QString::fromLatin1(datagram.left(40))));
        QVERIFY2(lines.last().startsWith(QStringLiteral("Error Code: -8 (Cannot send")) ||
                     lines.last().startsWith(QStringLiteral("Value out of range")),
                 qPrintable(QStringLiteral("log: ") + lines.last().left(120)));
    }
}

QTEST_MAIN(TestTester)
#include "tst_tester.moc"
