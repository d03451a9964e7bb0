// The data terminal window on a fake network and fake sockets: it reads the data settings (asking for the
// password when the device denies the login), opens the way they allow or says why there is none, sends only
// what is typed (text or hex, with the chosen line ending) with the keyboard alone, shows what arrives in
// each form, logs to a file, and is reached from the main window's button, context menu and status window.

#include "FakeDataChannel.h"
#include "FakeVaroFactory.h"
#include "ScriptedToolkit.h"
#include "TerminalText.h"
#include "frmZanvo_Login.h"
#include "frmZanvo_Main.h"
#include "frmZanvo_RountingStatus.h"
#include "frmZanvo_Terminal.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>

namespace {

const QString DeviceIP = QStringLiteral("10.0.0.7");

// A device on the fake network: its password and the replies to reads of its data settings.
struct FakeDevice {
    QString password;
    QHash<QByteArray, QByteArray> values{{"PN", "1001"},    {"TP", "1"},    {"RM", "0"},
                                         {"DI", "0.0.0.0"}, {"DP", "1001"}, {"DL", "0"}};

    QByteArray answer(const QByteArray &payload) const
    {
        if (payload.startsWith('L'))
            return payload.mid(1) == password.toLatin1() ? "A" : "D";
        if (payload.startsWith('G'))
            return values.contains(payload.mid(1)) ? "A" + values.value(payload.mid(1)) : "C";
        return "A";
    }
};

// A key as the user presses it: to whichever control has the keyboard.
void pressKey(Qt::Key key)
{
    QTest::keyClick(QApplication::focusWidget(), key);
}

struct Terminal {
    ui::ScriptedToolkit toolkit;
    FakeVaroFactory varos;
    FakeDevice device;
    FakeDataChannel *channel = nullptr;
    std::unique_ptr<frmZanvo_Terminal> w;

    Terminal()
    {
        varos.prepare = [this](FakeDatagramSocket &socket, FakeTickClock &) {
            socket.onSend = [this, &socket](const SentDatagram &sent) {
                socket.queueReply(device.answer(sent.payload), DeviceIP);
            };
        };
        w = std::make_unique<frmZanvo_Terminal>(toolkit, varos.factory(), [this] {
            auto made = std::make_unique<FakeDataChannel>();
            channel = made.get();
            return made;
        });
        w->tmrFirstLoad->stop();
        w->setIP_Address(DeviceIP);
    }

    void typePassword(const QString &password)
    {
        toolkit.modalHandlers.append([password](QDialog &dialog) {
            auto &login = dynamic_cast<frmZanvo_Login &>(dialog);
            login.txtPassword->setText(password);
            login.cmdCtrl[0]->click();
        });
    }

    // Opens the window on screen with the connection made, the keyboard in the send box.
    void connectAndShow()
    {
        QVERIFY(w->Connect());
        channel->becomeOpen();
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->txtSend->setFocus();
    }
};

} // namespace

class TestTerminalWindow : public QObject {
    Q_OBJECT
private slots:
    void opensTheWayTheSettingsAllow_data();
    void opensTheWayTheSettingsAllow();
    void dataLoginUsesThePasswordTypedForTheLogin();
    void keyboardSendsWhatIsTyped();
    void refusedInputIsNotSent_data();
    void refusedInputIsNotSent();
    void receivedBytesInEachForm();
    void viewKeepsTheNewestBytesOnly_data();
    void viewKeepsTheNewestBytesOnly();
    void logsToAFile();
    void closeDuringTheReadingOpensNothing();
    void reachedFromMainWindowAndStatusWindow();
};

void TestTerminalWindow::opensTheWayTheSettingsAllow_data()
{
    QTest::addColumn<QByteArray>("routingMode");
    QTest::addColumn<QByteArray>("destination");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("state");
    QTest::newRow("server: to the device") << QByteArray("0") << QByteArray("0.0.0.0") << true << "Connected (fake)";
    QTest::newRow("client only, elsewhere: why not")
        << QByteArray("2") << QByteArray("10.0.0.200") << false << "to 10.0.0.200:1001, which is not this computer";
}

void TestTerminalWindow::opensTheWayTheSettingsAllow()
{
    QFETCH(QByteArray, routingMode);
    QFETCH(QByteArray, destination);
    QFETCH(bool, opened);
    QFETCH(QString, state);
    Terminal t;
    t.device.values["RM"] = routingMode;
    t.device.values["DI"] = destination;
    QCOMPARE(t.w->Connect(), opened);
    if (opened)
        t.channel->becomeOpen();
    QVERIFY2(t.w->lblState->text().contains(state), qPrintable(t.w->lblState->text()));
    QCOMPARE(t.w->cmdSend->isEnabled(), opened);
    QCOMPARE(t.channel->opens.size(), 1);
    QCOMPARE(t.channel->opens.first().device, DeviceIP);
    // Opening sends nothing over the data connection.
    QVERIFY(t.channel->sent.isEmpty());
}

void TestTerminalWindow::dataLoginUsesThePasswordTypedForTheLogin()
{
    Terminal t;
    t.device.password = QStringLiteral("Sesam");
    t.device.values["DL"] = "1";
    t.typePassword(QStringLiteral("Sesam"));
    QVERIFY(t.w->Connect());
    QCOMPARE(t.toolkit.modalDialogs, QStringList{"frmZanvo_Login"});
    t.channel->becomeOpen();
    QCOMPARE(t.channel->sent, QList<QByteArray>{"Sesam\r"});
    QVERIFY(t.channel->opens.first().dataLogin);
}

void TestTerminalWindow::keyboardSendsWhatIsTyped()
{
    Terminal t;
    t.connectAndShow();
    // Text with the default line ending, CR.
    QTest::keyClicks(t.w->txtSend, QStringLiteral("W"));
    QTest::keyClick(t.w->txtSend, Qt::Key_Return);
    QCOMPARE(t.channel->sent, QList<QByteArray>{"W\r"});
    QVERIFY(t.w->txtSend->text().isEmpty());
    // Tab to "send as", Down chooses Hex; Tab to the line ending, Down chooses LF; back with Shift+Tab.
    pressKey(Qt::Key_Tab);
    QVERIFY(t.w->cboSendAs->hasFocus());
    QTest::keyClick(t.w->cboSendAs, Qt::Key_Down);
    pressKey(Qt::Key_Tab);
    QVERIFY(t.w->cboLineEnding->hasFocus());
    QTest::keyClick(t.w->cboLineEnding, Qt::Key_Down);
    pressKey(Qt::Key_Backtab);
    pressKey(Qt::Key_Backtab);
    QVERIFY(t.w->txtSend->hasFocus());
    QTest::keyClicks(t.w->txtSend, QStringLiteral("53 54"));
    QTest::keyClick(t.w->txtSend, Qt::Key_Return);
    QCOMPARE(t.channel->sent, (QList<QByteArray>{"W\r", "ST\n"}));
    // Enter in an empty box sends the line ending alone (a scale may be asked for a reading so); with the
    // line ending "None" it sends nothing at all.
    QTest::keyClick(t.w->txtSend, Qt::Key_Return);
    QCOMPARE(t.channel->sent, (QList<QByteArray>{"W\r", "ST\n", "\n"}));
    t.w->cboLineEnding->setCurrentIndex(0);
    QTest::keyClick(t.w->txtSend, Qt::Key_Return);
    QCOMPARE(t.channel->sent.size(), 3);
}

void TestTerminalWindow::refusedInputIsNotSent_data()
{
    QTest::addColumn<int>("sendAs");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("state");
    QTest::newRow("odd hex") << 1 << "5"
                             << "Not sent: hex is pairs";
    QTest::newRow("not hex") << 1 << "ST"
                             << "Not sent: hex is pairs";
    QTest::newRow("outside Latin-1") << 0 << QString::fromUtf8("5 \u20ac") << "outside Latin-1";
}

void TestTerminalWindow::refusedInputIsNotSent()
{
    QFETCH(int, sendAs);
    QFETCH(QString, typed);
    QFETCH(QString, state);
    Terminal t;
    QVERIFY(t.w->Connect());
    t.channel->becomeOpen();
    t.w->cboSendAs->setCurrentIndex(sendAs);
    t.w->txtSend->setText(typed);
    QVERIFY(!t.w->SendLine());
    QVERIFY(t.channel->sent.isEmpty());
    QVERIFY2(t.w->lblState->text().contains(state), qPrintable(t.w->lblState->text()));
    QCOMPARE(t.w->txtSend->text(), typed); // kept, to be corrected
}

void TestTerminalWindow::receivedBytesInEachForm()
{
    Terminal t;
    t.connectAndShow();
    t.channel->deliver("ST,GS,+001.25kg\r\n");
    t.channel->deliver("ST,GS,+001.30kg\r\n");
    QCOMPARE(t.w->txtView->toPlainText(), QStringLiteral("ST,GS,+001.25kg\r\nST,GS,+001.30kg\r\n").remove(u'\r'));
    // The keyboard's way to each form: back from the send box over the view to the check boxes, Space.
    pressKey(Qt::Key_Backtab);
    QVERIFY(t.w->txtView->hasFocus());
    pressKey(Qt::Key_Backtab);
    QVERIFY(t.w->chkLineEnds->hasFocus());
    pressKey(Qt::Key_Space);
    QCOMPARE(t.w->txtView->toPlainText(), QStringLiteral("ST,GS,+001.25kg<CR><LF>\nST,GS,+001.30kg<CR><LF>\n"));
    pressKey(Qt::Key_Backtab);
    QVERIFY(t.w->chkTimeStamps->hasFocus());
    pressKey(Qt::Key_Space);
    const QRegularExpression stamped(
        QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  ST,GS,\\+001\\.\\d\\dkg<CR><LF>\n){2}$"));
    QVERIFY2(stamped.match(t.w->txtView->toPlainText()).hasMatch(), qPrintable(t.w->txtView->toPlainText()));
    pressKey(Qt::Key_Backtab);
    QVERIFY(t.w->chkHex->hasFocus());
    pressKey(Qt::Key_Space);
    const QStringList lines = t.w->txtView->toPlainText().split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].endsWith(QStringLiteral("  53 54 2C 47 53 2C 2B 30 30 31 2E 32 35 6B 67 0D 0A")),
             qPrintable(lines[0]));
    // A block that arrives now takes the form chosen.
    t.channel->deliver("\x06");
    QVERIFY(t.w->txtView->toPlainText().endsWith(QStringLiteral("  06\n")));
    // As text, each line gets one time stamp where it begins: a block that holds the end of one line and the
    // start of the next, and a line that ends in a later block.
    t.channel->deliver("A\r\nB");
    t.channel->deliver("C\r\n");
    pressKey(Qt::Key_Space); // hex off
    const QStringList text = t.w->txtView->toPlainText().split(u'\n', Qt::SkipEmptyParts).mid(2);
    QCOMPARE(text.size(), 2);
    const QRegularExpression line(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  (.*)$"));
    QStringList lineTexts;
    for (const QString &shown : text)
        lineTexts << line.match(shown).captured(1);
    QCOMPARE(lineTexts, (QStringList{"<06>A<CR><LF>", "BC<CR><LF>"}));
}

// A device that sends much, in big blocks or in many small ones: the view keeps a bounded number of the newest
// bytes, exactly as it shows them when it is drawn again from what it kept (a form switched on and off), and
// lines of bounded length when the device sends no line ends.
void TestTerminalWindow::viewKeepsTheNewestBytesOnly_data()
{
    QTest::addColumn<bool>("hex");
    QTest::addColumn<int>("blockBytes");
    QTest::addColumn<QString>("lineEnd");
    QTest::newRow("text, one block of 1 MiB") << false << (1 << 20) << "\n";
    QTest::newRow("text, blocks of 240 bytes") << false << 240 << "\n";
    QTest::newRow("text without line ends") << false << 1000 << ",";
    QTest::newRow("hex, one block of 1 MiB") << true << (1 << 20) << "\n";
    QTest::newRow("hex, blocks of 240 bytes") << true << 240 << "\n";
}

void TestTerminalWindow::viewKeepsTheNewestBytesOnly()
{
    QFETCH(bool, hex);
    QFETCH(int, blockBytes);
    QFETCH(QString, lineEnd);
    QByteArray sent;
    for (int line = 0; sent.size() < (1 << 20); ++line)
        sent += QStringLiteral("line %1").arg(line, 6, 10, QChar(u'0')).toLatin1() + lineEnd.toLatin1(); // 12 bytes
    Terminal t;
    t.connectAndShow();
    t.w->chkHex->setChecked(hex);
    for (qsizetype from = 0; from < sent.size(); from += blockBytes)
        t.channel->deliver(sent.mid(from, blockBytes));
    const QString shown = t.w->txtView->toPlainText();
    const qsizetype perByte = hex ? 3 : 1;
    QVERIFY2(shown.size() <= perByte * frmZanvo_Terminal::KeptBytes + 2 * frmZanvo_Terminal::KeptBlocks,
             qPrintable(QString::number(shown.size())));
    QVERIFY2(shown.size() >= perByte * frmZanvo_Terminal::KeptBytes / 2, qPrintable(QString::number(shown.size())));
    // The newest block as it was shown: a big one in pieces, each a line of its own in hex.
    const qsizetype piece = qMin<qsizetype>(blockBytes, DataChannel::LargestBlock);
    const QByteArray newest = sent.right(sent.size() % piece ? sent.size() % piece : piece);
    QVERIFY(shown.endsWith(hex ? hexText(newest) + u'\n' : QString::fromLatin1(newest)));
    QVERIFY(!shown.contains(hex ? hexText("line 000000") : QStringLiteral("line 000000")));
    const QStringList lines = shown.split(u'\n');
    QVERIFY(std::all_of(lines.begin(), lines.end(),
                        [](const QString &line) { return line.size() <= frmZanvo_Terminal::LongestViewLine; }));
    if (lineEnd != u'\n')
        return; // drawn again, the lines of the view are cut from the first kept byte on
    t.w->chkLineEnds->setChecked(true);
    t.w->chkLineEnds->setChecked(false);
    QCOMPARE(t.w->txtView->toPlainText(), shown);
}

void TestTerminalWindow::logsToAFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scale.log"));
    Terminal t;
    QVERIFY(t.w->Connect());
    t.channel->becomeOpen();
    t.toolkit.modalHandlers.append([&](QDialog &dialog) {
        auto &files = dynamic_cast<QFileDialog &>(dialog);
        files.selectFile(path);
        static_cast<QDialog &>(files).accept(); // QFileDialog's own accept() reads the chosen file
    });
    t.w->cmdLog->click();
    QVERIFY2(t.w->lblLog->text().contains(path), qPrintable(t.w->lblLog->text()));
    t.channel->deliver("ST\r\n");
    t.channel->deliver(QByteArray("\x1b", 1));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text)); // a text file: CR LF line ends on Windows
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  53 54 0D 0A  \\|ST<CR><LF>\\|$"))
                 .match(lines[0])
                 .hasMatch(),
             qPrintable(lines[0]));
    QVERIFY2(lines[1].endsWith(QStringLiteral("  1B  |<1B>|")), qPrintable(lines[1]));
}

void TestTerminalWindow::closeDuringTheReadingOpensNothing()
{
    Terminal t;
    QStringList sent;
    t.varos.prepare = [&](FakeDatagramSocket &socket, FakeTickClock &) {
        socket.onSend = [&](const SentDatagram &datagram) {
            sent << QString::fromLatin1(datagram.payload);
            socket.queueReply(t.device.answer(datagram.payload), DeviceIP);
            if (datagram.payload == "GTP")
                t.w->cmdClose->click(); // while the component waits for this reply
        };
    };
    t.w->show();
    QVERIFY(!t.w->Connect());
    QVERIFY(t.w->isVisible()); // the close waited for the current command
    QTRY_VERIFY(!t.w->isVisible());
    QCOMPARE(sent, (QStringList{"L", "GPN", "GTP", "O"}));
    QVERIFY(t.channel->opens.isEmpty());
    QVERIFY(t.toolkit.messages.isEmpty());
}

void TestTerminalWindow::reachedFromMainWindowAndStatusWindow()
{
    ui::ScriptedToolkit toolkit;
    FakeVaroFactory varos;
    FakeDevice device;
    varos.prepare = [&](FakeDatagramSocket &socket, FakeTickClock &) {
        socket.onSend = [&](const SentDatagram &sent) {
            QByteArray reply = device.answer(sent.payload);
            if (sent.payload == "X")
                reply = "A0.2.3.4.5.6/1001/1234C/x/Lab/Press";
            if (sent.payload == "U")
                reply = "A10.0.0.1/40000/0/8192/0/0/16384/3/OF*E8/RT";
            socket.queueReply(reply, DeviceIP);
        };
    };
    frmZanvo_Main main(toolkit, varos.factory());
    main.tmrFirstLoad->stop();
    main.setDataChannelFactory([] { return std::make_unique<FakeDataChannel>(); });
    new QTreeWidgetItem(main.lvw, {QStringLiteral("0.2.3.4.5.6"), DeviceIP, QStringLiteral("Lab/Press")});
    main.lvw->setCurrentItem(main.lvw->topLevelItem(0));

    QStringList shownFor;
    const auto closeTerminal = [&](QDialog &dialog) {
        auto &terminal = dynamic_cast<frmZanvo_Terminal &>(dialog);
        QVERIFY(terminal.Connect());
        shownFor << terminal.link().route().device;
        terminal.cmdClose->click();
    };
    // The button: it has its mnemonic, and Space presses it from the keyboard.
    QCOMPARE(main.cmdTerminal->shortcut(), QKeySequence(QStringLiteral("Alt+T")));
    toolkit.modalHandlers.append(closeTerminal);
    main.show();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    main.cmdTerminal->setFocus();
    pressKey(Qt::Key_Space);
    // The list's context menu entry.
    toolkit.modalHandlers.append(closeTerminal);
    QCOMPARE(main.lvw->contextMenuPolicy(), Qt::ActionsContextMenu);
    QAction *terminalEntry = nullptr;
    for (QAction *action : main.lvw->actions()) {
        if (action->text() == QStringLiteral("&Terminal..."))
            terminalEntry = action;
    }
    QVERIFY(terminalEntry);
    terminalEntry->trigger();
    // The status window's "Terminal..." button.
    toolkit.modalHandlers.append([&](QDialog &dialog) {
        auto &status = dynamic_cast<frmZanvo_RountingStatus &>(dialog);
        QVERIFY(status.cmdTerminal->isVisibleTo(&status));
        toolkit.modalHandlers.prepend(closeTerminal);
        status.cmdTerminal->click();
        status.cmd[1]->click();
    });
    main.cmd_Click(frmZanvo_Main::CmdRoutingStatus);
    QCOMPARE(toolkit.modalDialogs,
             (QStringList{"frmZanvo_Terminal", "frmZanvo_Terminal", "frmZanvo_RountingStatus", "frmZanvo_Terminal"}));
    QCOMPARE(shownFor, (QStringList{DeviceIP, DeviceIP, DeviceIP}));
}

QTEST_MAIN(TestTerminalWindow)
#include "tst_terminal_window.moc"
