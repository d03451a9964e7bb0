// The main window's device operations on a fake network: initialize with its login, buzz, change IP by MAC,
// the password and change-IP dialogs, the refusal of broadcast and network addresses, and the status window
// opened by its button. Each sequence is checked by the datagrams sent and the message boxes shown.
#include "DeviceAddress.h"
#include "FakeVaroFactory.h"
#include "Grid.h"
#include "HostileTexts.h"
#include "ScriptedToolkit.h"
#include "frmZanvo_ChangeIP.h"
#include "frmZanvo_Login.h"
#include "frmZanvo_Main.h"
#include "frmZanvo_RountingStatus.h"
#include "ucIP_Address.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

const QString DeviceIP = QStringLiteral("10.0.0.7");
const QString DeviceMAC = QStringLiteral("0.2.3.4.5.6");
const QString Cancel = QStringLiteral("<cancel>"); // in a list of typed passwords: the user cancels instead

// Takes the wording from the component itself, through an instance on fake parts that sends
// nothing. The tests then check which error was shown and don't depend on its exact text.
QString errorText(qint32 code)
{
    ucVaro probe(std::make_unique<FakeDatagramSocket>(), std::make_unique<FakeTickClock>());
    probe.setErrCode(code);
    return probe.ErrorMessage();
}

// A device on the fake network: its password, and a reply letter per command letter ("" for silence).
struct FakeDevice {
    // Empty means an open device: a bare "L" carries an empty password, which matches.
    QString password;
    // A command letter that is missing here gives an empty reply, so it is met with silence. A
    // test that needs another command, such as "X" or "U", adds it first.
    QHash<char, QByteArray> replies{{'L', "A"}, {'I', "A"}, {'O', "A"}, {'B', "A"}, {'A', "A"}};

    // The password is checked before the table is read, so a device with a password answers "D" to
    // a wrong one even when its replies were cleared. A wholly silent device therefore needs an
    // empty password as well.
    QByteArray answer(const QByteArray &payload) const
    {
        const char command = payload.isEmpty() ? 0 : payload.at(0);
        if (command == 'E')
            return {}; // rebooting: never answers
        // For "Lpw" the part after the letter is "pw". The comparison is made on the Latin-1
        // bytes, the form in which the payload is kept.
        if (command == 'L' && payload.mid(1) != password.toLatin1())
            return "D";
        if (command == 'A' && payload.split('/').value(1) != password.toLatin1())
            return "D";
        return replies.value(command);
    }
};

// The main window with one discovered device in its list, its first-load scan held back.
struct Window {
    // The window comes last among the members, so it is destroyed before the toolkit, the fake
    // network and the device it works with.
    ui::ScriptedToolkit toolkit;
    FakeVaroFactory varos;
    FakeDevice device;
    std::unique_ptr<frmZanvo_Main> w;

    Window()
    {
        w = std::make_unique<frmZanvo_Main>(toolkit, varos.factory());
        // A scan of its own would add datagrams to the ones the tests compare exactly. With the
        // timer stopped here, a running timer later on can mean only that an operation asked for a
        // rescan.
        w->tmrFirstLoad->stop();
        addDevice(DeviceMAC, DeviceIP);
        varos.socket->onSend = [this](const SentDatagram &sent) {
            // The reply comes from the device's own address wherever the datagram went. That is
            // how a change of address sent to the broadcast address still gets its answer.
            const QByteArray reply = device.answer(sent.payload);
            // An empty reply is not queued at all, so the window sees no datagram and runs into
            // its timeout.
            if (!reply.isEmpty())
                varos.socket->queueReply(reply, DeviceIP);
        };
    }

    void addDevice(const QString &mac, const QString &ip)
    {
        new QTreeWidgetItem(w->lvw, {mac, ip, QStringLiteral("Lab/Press")});
        // The operations work on the current row, so the device added last becomes the target. A
        // test that wants an earlier row has to select it again afterwards.
        w->lvw->setCurrentItem(w->lvw->topLevelItem(w->lvw->topLevelItemCount() - 1));
    }

    // The user's answers to the next password dialogs, in order.
    void typePasswords(const QStringList &passwords)
    {
        // Adds one handler per password, and each handler serves one dialog. The password is
        // captured by value because the handler runs long after this loop has ended.
        for (const QString &password : passwords) {
            toolkit.modalHandlers.append([password](QDialog &dialog) {
                auto &login = dynamic_cast<frmZanvo_Login &>(dialog);
                // Button 1 cancels and button 0 confirms, in this dialog as in the change-IP
                // dialog.
                if (password == Cancel) {
                    login.cmdCtrl[1]->click();
                    return;
                }
                login.txtPassword->setText(password);
                login.cmdCtrl[0]->click();
            });
        }
    }

    // The user's answer to the change-IP dialog; records the address the dialog offered.
    void typeNewIP(const QString &newIP, QString *offered = nullptr)
    {
        toolkit.modalHandlers.append([newIP, offered](QDialog &dialog) {
            auto &change = dynamic_cast<frmZanvo_ChangeIP &>(dialog);
            // Read before the box is overwritten below. The pointer is used when the dialog opens,
            // so the string has to live until then.
            if (offered)
                *offered = change.txtIP_Address->IP_Address();
            if (newIP == Cancel) {
                change.cmdCtrl[1]->click();
                return;
            }
            change.txtIP_Address->setIP_Address(newIP);
            change.cmdCtrl[0]->click();
        });
    }

    // Just the payloads, in the order of sending. The address each one went to is not in here, so
    // the tests check it separately where it matters.
    QStringList sent() const
    {
        QStringList payloads;
        for (const SentDatagram &d : varos.socket->sent)
            payloads << QString::fromLatin1(d.payload);
        return payloads;
    }

    QStringList messageTexts() const
    {
        QStringList texts;
        for (const ui::MessageRequest &m : toolkit.messages)
            texts << m.text;
        return texts;
    }
};

const QString Confirm = QStringLiteral(
    "All Settings except IP-address will be restored to their default factory values. Do you wish to continue?");
const QString NotValid = QStringLiteral("Not a valid password.");

} // namespace

class TestDeviceOperations : public QObject {
    Q_OBJECT
private slots:
    void buttonsTwoToFiveAreAvailable();
    void initialize_data();
    void initialize();
    void initializeFailureIsReported();
    void eachPasswordDialogStartsAfresh();
    void passwordNeverReachesTheScreen();
    void hostileTextInThePasswordBox_data();
    void hostileTextInThePasswordBox();
    void buzz_data();
    void buzz();
    void changeIP_data();
    void changeIP();
    void changeIPWithoutDiscoveredDevices();
    void broadcastTargetsAreRefused_data();
    void broadcastTargetsAreRefused();
    void broadcastOrNetworkAddress_data();
    void broadcastOrNetworkAddress();
    void dialogsLookAndClose();
    void routingStatusOpensForTheSelectedDevice();
    void operationsWithEmptyListDoNothing();
};

void TestDeviceOperations::buttonsTwoToFiveAreAvailable()
{
    Window t;
    // The caption is the failure text, so a button that is disabled can be told from the others in
    // the loop.
    for (int i : {frmZanvo_Main::CmdInitialize, frmZanvo_Main::CmdRoutingStatus, frmZanvo_Main::CmdBuzz,
                  frmZanvo_Main::CmdChangeIP}) {
        QVERIFY2(t.w->cmd[i]->isEnabled(), qPrintable(t.w->cmd[i]->text()));
        QCOMPARE(t.w->cmd[i]->toolTip(), QString());
    }
}

void TestDeviceOperations::initialize_data()
{
    QTest::addColumn<QString>("password");     // the device's
    QTest::addColumn<bool>("silent");          // the device does not answer at all
    QTest::addColumn<int>("confirmation");     // answer to the question (ui::Answer)
    QTest::addColumn<QStringList>("typed");    // passwords the user types, in order
    QTest::addColumn<QStringList>("sent");     // datagrams, in order
    QTest::addColumn<QStringList>("messages"); // message texts, in order
    QTest::addColumn<QString>("status");       // status text afterwards

    const QString done = DeviceIP + QStringLiteral(" Initialized Complete!");
    // The first login goes out with an empty password. An open device takes it, so no password
    // dialog appears and the list of typed passwords is empty.
    QTest::newRow("empty password accepted") << QString() << false << int(ui::Answer::Yes) << QStringList{}
                                             << QStringList{"L", "I", "E", "O"} << QStringList{Confirm} << done;
    QTest::newRow("right password at once") << "pw" << false << int(ui::Answer::Yes) << QStringList{"pw"}
                                            << QStringList{"L", "Lpw", "I", "E", "O"} << QStringList{Confirm} << done;
    // Traced: "L" is refused and brings the first prompt, "Lbad" is refused and brings the message
    // and a second prompt, "Lpw" is accepted. Then come the initialize, the reboot and the logout.
    QTest::newRow("wrong, then right") << "pw" << false << int(ui::Answer::Yes) << QStringList{"bad", "pw"}
                                       << QStringList{"L", "Lbad", "Lpw", "I", "E", "O"}
                                       << QStringList{Confirm, NotValid} << done;
    // There is no "O" here because no login succeeded, so there is nothing to log out from. The
    // refusal of the empty first try shows no message either, just the prompt.
    QTest::newRow("cancel at the first prompt") << "pw" << false << int(ui::Answer::Yes) << QStringList{Cancel}
                                                << QStringList{"L"} << QStringList{Confirm} << QString();
    QTest::newRow("cancel at a later prompt")
        << "pw" << false << int(ui::Answer::Yes) << QStringList{"bad", Cancel} << QStringList{"L", "Lbad"}
        << QStringList{Confirm, NotValid} << QString();
    QTest::newRow("No sends nothing") << QString() << false << int(ui::Answer::No) << QStringList{} << QStringList{}
                                      << QStringList{Confirm} << QString();
    // Silence is not a refused password: it ends the operation with the timeout message and
    // without a prompt.
    QTest::newRow("device does not answer")
        << QString() << true << int(ui::Answer::Yes) << QStringList{} << QStringList{"L"}
        << QStringList{Confirm, errorText(ucVaro::ErrTimeout)} << QString();
}

void TestDeviceOperations::initialize()
{
    QFETCH(QString, password);
    QFETCH(bool, silent);
    QFETCH(int, confirmation);
    QFETCH(QStringList, typed);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, messages);
    QFETCH(QString, status);
    Window t;
    t.device.password = password;
    // Works because the row with the silent device has an empty password; the fake device would
    // otherwise still answer "D" to the login.
    if (silent)
        t.device.replies.clear();
    // One answer for the one question. The other boxes shown by this operation only inform.
    t.toolkit.answers = {ui::Answer(confirmation)};
    t.typePasswords(typed);

    t.w->cmd_Click(frmZanvo_Main::CmdInitialize);

    QCOMPARE(t.sent(), sent);
    QCOMPARE(t.messageTexts(), messages);
    // Every row's messages begin with the question, so index 0 exists in each of them.
    QCOMPARE(t.toolkit.messages[0].icon, ui::Icon::Warning);
    QCOMPARE(t.toolkit.messages[0].buttons, ui::Buttons::YesNo);
    QCOMPARE(t.toolkit.messages[0].title, QString());
    if (messages.size() > 1 && messages[1] == NotValid)
        QCOMPARE(t.toolkit.messages[1].title, QStringLiteral("Login"));
    // A cancelled dialog counts as well, because Cancel is an entry in the list of typed
    // passwords.
    QCOMPARE(t.toolkit.modalDialogs.size(), typed.size());
    QCOMPARE(t.w->statusText(), status);
    // Zero means that each switch to the busy pointer was undone, also on the paths that end early
    // by a cancel or a timeout.
    QCOMPARE(t.toolkit.busyDepth, 0);
    for (const SentDatagram &d : t.varos.socket->sent)
        QCOMPARE(d.host, QHostAddress(DeviceIP));
}

// Mended: a device that refuses the initialize command is not reported as initialized, and not rebooted.
void TestDeviceOperations::initializeFailureIsReported()
{
    Window t;
    // The login still succeeds; only the initialize command is answered with a failure, which the
    // component reports as ErrExecutionFailed.
    t.device.replies['I'] = "F";
    t.w->cmd_Click(frmZanvo_Main::CmdInitialize);
    QCOMPARE(t.sent(), (QStringList{"L", "I", "O"})); // no reboot, still the logout
    QCOMPARE(t.messageTexts(), (QStringList{Confirm, errorText(ucVaro::ErrExecutionFailed)}));
    QCOMPARE(t.toolkit.messages[1].icon, ui::Icon::Warning);
    // The depth is recorded at the moment each box opens. Zero at index 1 means the busy pointer
    // was gone before the error was shown, not merely at the end.
    QCOMPARE(t.toolkit.busyDepthAtMessages[1], 0);
    QVERIFY(!t.w->statusText().contains(QStringLiteral("Initialized Complete!")));
    QCOMPARE(t.w->statusText(), DeviceIP + QStringLiteral(" Initialize Failed!"));
}

// A dialog made once and shown again would hand back the first answer; each showing is a new dialog.
void TestDeviceOperations::eachPasswordDialogStartsAfresh()
{
    Window t;
    t.device.password = QStringLiteral("pw");
    t.typePasswords({"pw"});
    t.w->cmd_Click(frmZanvo_Main::CmdInitialize);
    QCOMPARE(t.sent().last(), QStringLiteral("O"));

    // Forgets the datagrams of the first round, so the comparison at the end sees those of the
    // second alone.
    t.varos.socket->sent.clear();
    bool startedEmpty = false;
    bool startedNotOK = false;
    // The handler from the first round has been used up, so this one meets the next login dialog.
    // It looks at the fresh state first and closes afterwards, since closing could change it.
    t.toolkit.modalHandlers.append([&](QDialog &dialog) {
        auto &login = dynamic_cast<frmZanvo_Login &>(dialog);
        startedEmpty = login.txtPassword->text().isEmpty();
        startedNotOK = !login.IsOK();
        login.close(); // the close box
    });
    t.w->cmd_Click(frmZanvo_Main::CmdInitialize);
    QVERIFY(startedEmpty);
    QVERIFY(startedNotOK);
    QCOMPARE(t.sent(), QStringList{"L"}); // the close box cancelled: no second login with the old password
}

void TestDeviceOperations::passwordNeverReachesTheScreen()
{
    Window t;
    t.device.password = QStringLiteral("s3cret");
    // The failing initialize makes the window show an error box and a failure status, which gives
    // the search below more texts to look through.
    t.device.replies['I'] = "F";
    t.typePasswords({"wr0ng", "s3cret"});
    t.w->cmd_Click(frmZanvo_Main::CmdInitialize);
    // Confirms first that both passwords were typed and sent; without that, finding them nowhere
    // on the screen would prove nothing.
    QCOMPARE(t.sent().mid(0, 3), (QStringList{"L", "Lwr0ng", "Ls3cret"}));
    for (const ui::MessageRequest &m : t.toolkit.messages) {
        QVERIFY2(!m.text.contains(QStringLiteral("s3cret")) && !m.text.contains(QStringLiteral("wr0ng")),
                 qPrintable(m.text));
        QVERIFY(!m.title.contains(QStringLiteral("s3cret")));
    }
    QVERIFY(!t.w->statusText().contains(QStringLiteral("s3cret")));
}

// Whatever is typed in the password box is sent as the box shows it, or refused with a message that says
// why; the initialize and the change of address go on only with a password the device took. A "/" cannot
// travel in the change of address (it separates the fields there): it is refused before anything is sent.
void TestDeviceOperations::hostileTextInThePasswordBox_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("typed");

    QList<hostile::NamedText> texts = hostile::texts();
    texts.append({"Latin-1 letters", QString::fromUtf8("\u00e9t\u00e9")});
    // Every text is tried with both buttons, because they put the password into different
    // commands. The row names join the two, as in "change IP / Latin-1 letters".
    for (const auto &[button, name] :
         {std::pair{frmZanvo_Main::CmdInitialize, "initialize"}, std::pair{frmZanvo_Main::CmdChangeIP, "change IP"}}) {
        for (const auto &[textName, text] : texts)
            QTest::addRow("%s / %s", name, textName) << int(button) << text;
    }
}

void TestDeviceOperations::hostileTextInThePasswordBox()
{
    QFETCH(int, button);
    QFETCH(QString, typed);
    const bool changeIP = button == frmZanvo_Main::CmdChangeIP;

    Window t;
    QString shown; // what the box holds after the typing: the password that is sent, if any
    int prompts = 0;
    // One handler for whichever dialog comes up, told apart by its type. The prompts are counted
    // for the login alone, so the address dialog doesn't disturb the count.
    const auto answer = [&](QDialog &dialog) {
        if (auto *change = qobject_cast<frmZanvo_ChangeIP *>(&dialog)) {
            change->txtIP_Address->setIP_Address(QStringLiteral("10.0.0.9"));
            change->cmdCtrl[0]->click();
            return;
        }
        auto &login = dynamic_cast<frmZanvo_Login &>(dialog);
        if (++prompts > 1) { // a second prompt is cancelled
            login.close();
            return;
        }
        QGuiApplication::clipboard()->setText(typed); // pasted: a key at a time would end at a TAB or Enter
        QTest::keyClick(login.txtPassword, Qt::Key_V, Qt::ControlModifier);
        shown = login.txtPassword->text();
        // The box holds 20 characters. A pasted text of 21 loses its last one and the note says
        // so; a text of exactly 20 fits and leaves the note empty.
        const bool cut = typed.size() > frmZanvo_Login::MaxPasswordLength;
        QCOMPARE(login.lblNote->text(), cut ? QStringLiteral("Only the first 20 characters were taken.") : QString());
        login.cmdCtrl[0]->click();
    };
    // Three copies cover the longest case, a change of address: the address dialog, the first
    // login and the second login that gets cancelled.
    t.toolkit.modalHandlers = {answer, answer, answer};
    // The device expects the text as far as the box can hold it. For an empty text it gets "pw"
    // instead, since an open device would accept the first try and no prompt would come.
    t.device.password = typed.isEmpty() ? QStringLiteral("pw") : typed.left(frmZanvo_Login::MaxPasswordLength);
    t.toolkit.answers = {ui::Answer::Yes};

    t.w->cmd_Click(button);

    // The initialize sends the password in a login, "L" and the text. The change of address has no
    // login and carries it in the middle field, between the MAC and the new address.
    const QString sentPassword = changeIP ? QStringLiteral("A") + DeviceMAC + u'/' + shown + QStringLiteral("/10.0.0.9")
                                          : QStringLiteral("L") + shown;
    // Works on what the box shows and not on what was pasted, because the line edit may cut or
    // alter a pasted text. The slash matters only in the change of address.
    const bool sendable = ucVaro::whyNotSendable(shown).isEmpty() && !(changeIP && shown.contains(u'/'));
    const QStringList texts = t.messageTexts();
    if (sendable) {
        // Index 0 is the try with the empty password. value() gives an empty string if nothing
        // more was sent, so the comparison fails instead of reading past the end.
        QCOMPARE(t.sent().value(1), sentPassword); // after the try with the empty password
        // The empty text is sendable, but the device wants "pw" in that case, so it is refused
        // like any wrong password.
        const bool accepted = !typed.isEmpty();
        QCOMPARE(texts.contains(NotValid), !accepted);
        if (accepted && !changeIP)
            QCOMPARE(t.w->statusText(), DeviceIP + QStringLiteral(" Initialized Complete!"));
    } else {
        QCOMPARE(t.sent().size(), 1); // only the try with the empty password
        // The initialize asks its question first, which puts the refusal at index 1. The change of
        // address asks none, so there the refusal is the first message.
        const QString refusal = texts.value(changeIP ? 0 : 1);
        QVERIFY2(refusal.startsWith(QStringLiteral("The password cannot be sent as typed")) ||
                     refusal.startsWith(QStringLiteral("A password with \"/\"")),
                 qPrintable(refusal));
        QCOMPARE(prompts, 2); // asked again, then cancelled
        QVERIFY(!t.w->statusText().contains(QStringLiteral("Complete")));
    }
    // Every string contains the empty string, so an empty password has to be left out of the
    // search.
    for (const QString &text : texts)
        QVERIFY2(shown.isEmpty() || !text.contains(shown), "the password is never shown");
}

void TestDeviceOperations::buzz_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("messages");
    // An answer of "A" is success and shows nothing. Silence and the "C" reply each lead to one
    // message, with different errors.
    QTest::newRow("answered") << QByteArray("A") << QStringList{};
    QTest::newRow("no answer") << QByteArray() << QStringList{errorText(ucVaro::ErrTimeout)};
    QTest::newRow("refused") << QByteArray("C") << QStringList{errorText(ucVaro::ErrInvalidCommand)};
}

void TestDeviceOperations::buzz()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, messages);
    Window t;
    t.device.replies['B'] = reply;
    t.w->cmd_Click(frmZanvo_Main::CmdBuzz);
    // The buzz needs no login: a single datagram goes out, straight to the device's address.
    QCOMPARE(t.sent(), QStringList{"B"});
    QCOMPARE(t.varos.socket->sent[0].host, QHostAddress(DeviceIP));
    QCOMPARE(t.messageTexts(), messages);
    for (int depth : t.toolkit.busyDepthAtMessages)
        QCOMPARE(depth, 0); // the pointer is back to normal before the message
    QCOMPARE(t.toolkit.busyPointerUses, 1);
}

void TestDeviceOperations::changeIP_data()
{
    QTest::addColumn<QString>("password");  // the device's
    QTest::addColumn<QByteArray>("reply");  // to the assign command with the right password
    QTest::addColumn<QString>("newIP");     // typed, or Cancel
    QTest::addColumn<QStringList>("typed"); // passwords typed
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("rescans");

    const QString assign = QStringLiteral("A") + DeviceMAC + QStringLiteral("/%1/10.0.0.9");
    QTest::newRow("open device") << QString() << QByteArray("A") << "10.0.0.9" << QStringList{}
                                 << QStringList{assign.arg("")} << QStringList{} << true;
    QTest::newRow("cancelled dialog") << QString() << QByteArray("A") << Cancel << QStringList{} << QStringList{}
                                      << QStringList{} << false;
    // No login command appears here. Each try repeats the whole assign command with another
    // password, starting with the empty one.
    QTest::newRow("device with a password")
        << "pw" << QByteArray("A") << "10.0.0.9" << QStringList{"bad", "pw"}
        << QStringList{assign.arg(""), assign.arg("bad"), assign.arg("pw")} << QStringList{NotValid} << true;
    QTest::newRow("password cancelled") << "pw" << QByteArray("A") << "10.0.0.9" << QStringList{Cancel}
                                        << QStringList{assign.arg("")} << QStringList{} << false;
    // The list is scanned again even when the device refused or stayed silent. Only the rows where
    // the user cancelled, or where the new address was rejected beforehand, go without a rescan.
    QTest::newRow("device refuses the address")
        << QString() << QByteArray("F") << "10.0.0.9" << QStringList{} << QStringList{assign.arg("")}
        << QStringList{errorText(ucVaro::ErrExecutionFailed)} << true;
    QTest::newRow("no answer") << QString() << QByteArray() << "10.0.0.9" << QStringList{}
                               << QStringList{assign.arg("")} << QStringList{errorText(ucVaro::ErrTimeout)} << true;
    QTest::newRow("new address with leading zeros")
        << QString() << QByteArray("A") << "010.000.000.009" << QStringList{} << QStringList{assign.arg("")}
        << QStringList{} << true;
    // The address is rejected before anything is sent, so the list of datagrams is empty and no
    // password is asked for.
    QTest::newRow("new address is a broadcast")
        << QString() << QByteArray("A") << "255.255.255.255" << QStringList{} << QStringList{}
        << QStringList{notOneDeviceMessage(QStringLiteral("255.255.255.255"))} << false;
}

void TestDeviceOperations::changeIP()
{
    QFETCH(QString, password);
    QFETCH(QByteArray, reply);
    QFETCH(QString, newIP);
    QFETCH(QStringList, typed);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, messages);
    QFETCH(bool, rescans);
    Window t;
    t.addDevice(QStringLiteral("0.2.3.4.5.99"), QStringLiteral("10.0.0.8"));
    t.w->lvw->setCurrentItem(t.w->lvw->topLevelItem(0)); // the first of two rows
    t.device.password = password;
    t.device.replies['A'] = reply;
    QString offered;
    // Handlers are used in the order they were added, and the address dialog comes before any
    // password prompt, so this call has to precede typePasswords().
    t.typeNewIP(newIP, &offered);
    t.typePasswords(typed);

    t.w->cmd_Click(frmZanvo_Main::CmdChangeIP);

    QCOMPARE(offered, DeviceIP);
    QCOMPARE(t.sent(), sent);
    for (const SentDatagram &d : t.varos.socket->sent)
        QCOMPARE(d.host, QHostAddress(QStringLiteral("255.255.255.255"))); // by MAC: every device hears it
    QCOMPARE(t.messageTexts(), messages);
    // The rescan is done by starting the first-load timer again, the one the fixture stopped. It
    // is enough that it runs; the test does not wait for the scan.
    QCOMPARE(t.w->tmrFirstLoad->isActive(), rescans);
    QCOMPARE(t.toolkit.busyDepth, 0);
}

void TestDeviceOperations::changeIPWithoutDiscoveredDevices()
{
    Window t;
    t.w->lvw->clear();
    // The address book does hold a device, at the usual address, but its row has no MAC. The
    // change of address goes by MAC and reports that there are no terminals.
    new QTreeWidgetItem(t.w->lvwAddressBook, {QStringLiteral("Hall"), DeviceIP, QString()});
    t.w->cboAccessMode->setCurrentIndex(1);
    t.w->ChangeDeviceIP();
    QCOMPARE(t.messageTexts(), QStringList{"No available terminals."});
    QCOMPARE(t.toolkit.messages[0].icon, ui::Icon::Warning);
    QVERIFY(t.toolkit.modalDialogs.isEmpty());
    QVERIFY(t.sent().isEmpty());
}

// Mended: an address book row can hold a broadcast or network address; nothing that changes or reboots a
// device is sent there.
void TestDeviceOperations::broadcastTargetsAreRefused_data()
{
    QTest::addColumn<QString>("ip");
    QTest::newRow("limited broadcast") << "255.255.255.255";
    QTest::newRow("this network") << "0.0.0.0";
}

void TestDeviceOperations::broadcastTargetsAreRefused()
{
    QFETCH(QString, ip);
    Window t;
    // The new row becomes the current one, so the address under test is the target of the click
    // below.
    t.addDevice(QStringLiteral("0.2.3.4.5.99"), ip);
    t.w->cmd_Click(frmZanvo_Main::CmdInitialize);
    QVERIFY(t.sent().isEmpty());
    // The refusal is the only message: it comes before the question about factory values, which is
    // why no answer is scripted here.
    QCOMPARE(t.messageTexts(), QStringList{notOneDeviceMessage(ip)});
    QCOMPARE(t.toolkit.messages[0].icon, ui::Icon::Warning);
}

void TestDeviceOperations::broadcastOrNetworkAddress_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("localSubnet"); // address/prefix of a local interface, or empty
    QTest::addColumn<bool>("refused");
    QTest::newRow("limited broadcast") << "255.255.255.255"
                                       << "" << true;
    QTest::newRow("zero") << "0.0.0.0"
                          << "" << true;
    QTest::newRow("zero with leading zeros") << "000.0.00.0"
                                             << "" << true;
    QTest::newRow("a device") << "192.168.1.20"
                              << "" << false;
    // Without a known subnet the prefix can't be told, so a last number of 255 or 0 is enough to
    // refuse the address.
    QTest::newRow("ends in .255, unknown subnet") << "192.168.7.255"
                                                  << "" << true;
    QTest::newRow("ends in .0, unknown subnet") << "192.168.7.0"
                                                << "" << true;
    // In a /16 the host part is the last two numbers. Here it is 7.255, neither all ones nor all
    // zeros, so this is an ordinary device in spite of its ending.
    QTest::newRow("ends in .255 inside a local /16") << "10.1.7.255"
                                                     << "10.1.0.5/16" << false;
    QTest::newRow("broadcast of a local /16") << "10.1.255.255"
                                              << "10.1.0.5/16" << true;
    QTest::newRow("network of a local /16") << "10.1.0.0"
                                            << "10.1.0.5/16" << true;
    QTest::newRow("broadcast of a local /26") << "192.168.1.63"
                                              << "192.168.1.5/26" << true;
    QTest::newRow("host of a local /26") << "192.168.1.62"
                                         << "192.168.1.5/26" << false;
    QTest::newRow("directed broadcast of the test network") << "198.19.255.255"
                                                            << "198.18.0.1/15" << true;
    QTest::newRow("host name left to the component") << "press.local"
                                                     << "" << false;
    // 300 can't be part of an IPv4 address, so the ending in 255 is not looked at. False here
    // means "not a broadcast or network address" and not "usable".
    QTest::newRow("not an address") << "300.1.1.255"
                                    << "" << false;
}

void TestDeviceOperations::broadcastOrNetworkAddress()
{
    QFETCH(QString, ip);
    QFETCH(QString, localSubnet);
    QFETCH(bool, refused);
    // The subnets are passed in, so the result does not depend on the network interfaces of the
    // machine that runs the test. An empty list stands for no known subnet.
    QList<QNetworkAddressEntry> subnets;
    if (!localSubnet.isEmpty()) {
        QNetworkAddressEntry entry;
        entry.setIp(QHostAddress(localSubnet.section(u'/', 0, 0)));
        entry.setPrefixLength(localSubnet.section(u'/', 1).toInt());
        subnets << entry;
    }
    QCOMPARE(isBroadcastOrNetworkAddress(ip, subnets), refused);
}

void TestDeviceOperations::dialogsLookAndClose()
{
    ui::ScriptedToolkit toolkit;
    frmZanvo_Login login;
    QCOMPARE(login.windowTitle(), QStringLiteral("Password Required"));
    QCOMPARE(login.Label1->text(), QStringLiteral("Enter Password:"));
    QCOMPARE(login.txtPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(login.txtPassword->maxLength(), 20);
    QVERIFY(login.cmdCtrl[0]->isDefault());
    login.show();
    // Typed key by key, the 26 letters stop at the 20th, which is "t". The limit applies to typing
    // as it does to pasting.
    QTest::keyClicks(login.txtPassword, QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
    QCOMPARE(login.txtPassword->text(), QStringLiteral("abcdefghijklmnopqrst"));
    // Esc counts as a cancel: the dialog closes and IsOK() stays false, which is how the caller
    // tells it from the OK button.
    QTest::keyClick(&login, Qt::Key_Escape);
    QVERIFY(!login.isVisible());
    QVERIFY(!login.IsOK());

    frmZanvo_ChangeIP change(toolkit);
    QCOMPARE(change.windowTitle(), QStringLiteral("Change IP-address"));
    QCOMPARE(change.Label1->text(), QStringLiteral("Enter the new IP-address for the selected terminal"));
    QCOMPARE(change.Label2->text(), QStringLiteral("IP-address:"));
    change.setIP_Address(QStringLiteral("10.0.0.7"));
    QCOMPARE(change.IP_Address(), QStringLiteral("10.0.0.7"));
    QCOMPARE(change.txtIP_Address->IP_Address(), QStringLiteral("10.0.0.7"));
    change.show();
    // The focus is set by a timer after the showing, so a check made at once would fail; this one
    // is repeated until it holds.
    QTRY_VERIFY(change.txtIP_Address->txt[0]->hasFocus()); // the first number, 50 ms after showing
    change.close();
    QVERIFY(!change.IsOK());
}

void TestDeviceOperations::routingStatusOpensForTheSelectedDevice()
{
    Window t;
    // The default table has neither "X" nor "U", so without these two lines the status window
    // would get no answer.
    t.device.replies['X'] = "A0.2.3.4.5.6/1001/1234U/x/Lab/Press";
    t.device.replies['U'] = "A10.0.0.99/4001/12/1024/0/5/512/3/OF*E8/RT";
    // Starts at a value no table can have, so the checks at the end fail if the handler was never
    // called.
    int rows = -1;
    QString value;
    t.toolkit.modalHandlers.append([&](QDialog &dialog) {
        auto &status = dynamic_cast<frmZanvo_RountingStatus &>(dialog);
        // The table is filled after the dialog has opened, so the handler waits for the full 19
        // rows before it reads a cell. The values are copied out while the dialog is still there.
        QTRY_COMPARE(status.grd->rowCount(), 19);
        rows = status.grd->rowCount();
        value = status.grd->text(6, 1);
        status.cmd[1]->click();
    });
    t.w->cmd_Click(frmZanvo_Main::CmdRoutingStatus);
    QCOMPARE(t.toolkit.modalDialogs, QStringList{"frmZanvo_RountingStatus"});
    QCOMPARE(rows, 19);
    // This is the first field of the "U" reply, with the leading "A" that marks success taken off.
    QCOMPARE(value, QStringLiteral("10.0.0.99"));
    QCOMPARE(t.sent(), (QStringList{"X", "U"}));
    QCOMPARE(t.varos.socket->sent[0].host, QHostAddress(DeviceIP));
}

void TestDeviceOperations::operationsWithEmptyListDoNothing()
{
    Window t;
    t.w->lvw->clear();
    // With no row to work on, even the question before the initialize is left out. The change of
    // address is not in this list because it does show a message when there are no devices.
    for (int i : {frmZanvo_Main::CmdInitialize, frmZanvo_Main::CmdRoutingStatus, frmZanvo_Main::CmdBuzz})
        t.w->cmd_Click(i);
    QVERIFY(t.sent().isEmpty());
    QVERIFY(t.toolkit.messages.isEmpty());
    QVERIFY(t.toolkit.modalDialogs.isEmpty());
}

QTEST_MAIN(TestDeviceOperations)
#include "tst_device_operations.moc"
