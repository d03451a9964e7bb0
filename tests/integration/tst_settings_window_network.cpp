// The settings window on the real UDP socket against simulated device servers: a full read behind a login
// password, changes with the reboot, made in the grid and in the in-place editors (the new values read back
// once the device is up again), codes the device does not know, and a stored value longer than 19 characters. Directed
// commands on 127.0.0.x only; CTest runs it inside scripts/with-test-network so that no other simulator shares them.

#include "Grid.h"
#include "ScriptedToolkit.h"
#include "SettingsGrids.h"
#include "SettingsLayout.h"
#include "SimProcess.h"
#include "frmZanvo_Login.h"
#include "frmZanvo_Settings.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <map>

namespace {

// An upper limit in milliseconds, not a fixed delay: load() returns as soon as the window leaves
// its Loading state.
constexpr int ReadAllTimeoutMs = 30000;

// The settings window on the real socket, loaded (logged in and read) by its own first-load timer.
struct Settings {
    // Members are constructed in this order and destroyed in reverse, so the toolkit exists before
    // the window that is built with it and outlives it.
    ui::ScriptedToolkit toolkit;
    frmZanvo_Settings window{toolkit, [] { return std::make_unique<ucVaro>(); }};

    // A null password, the default, queues no login handler; an empty but non-null one would still
    // queue it. The handler runs later, when the login dialog opens during load(), so it captures
    // the password by value. Its reference cast throws if some other dialog opens first.
    explicit Settings(const QString &ip, const QString &password = {})
    {
        window.setIP(ip);
        if (!password.isNull()) {
            toolkit.modalHandlers.append([password](QDialog &dialog) {
                auto &login = dynamic_cast<frmZanvo_Login &>(dialog);
                login.txtPassword->setText(password);
                login.cmdCtrl[0]->click();
            });
        }
    }

    // Waiting runs the event loop, which lets the first-load timer fire and the read proceed. The
    // result is false both when the time limit passes and when loading ends in a state other than
    // Ready, so a caller that needs the reason prints messageTexts().
    bool load()
    {
        return QTest::qWaitFor([this] { return window.state() != frmZanvo_Settings::State::Loading; },
                               ReadAllTimeoutMs) &&
               window.state() == frmZanvo_Settings::State::Ready;
    }

    QString shown(const QString &code)
    {
        for (int s = 0; s < SettingsLayout::SectionCount; ++s) {
            for (int r = 0; r < SettingsLayout::SectionRowCount(s); ++r) {
                if (window.grd[s]->text(r, SettingsGrids::CodeColumn) == code)
                    return window.grd[s]->text(r, SettingsGrids::ValueColumn);
            }
        }
        // A missing row gives a text that names its code, so the failed comparison in the test
        // shows which row was looked for.
        return QStringLiteral("<no row %1>").arg(code);
    }

    // Sets the cell directly and bypasses the in-place editors, so what they do to typed text is
    // not exercised here. A code without a row changes nothing and reports nothing.
    void edit(const QString &code, const QString &text)
    {
        for (int s = 0; s < SettingsLayout::SectionCount; ++s) {
            for (int r = 0; r < SettingsLayout::SectionRowCount(s); ++r) {
                if (window.grd[s]->text(r, SettingsGrids::CodeColumn) == code)
                    window.grd[s]->setText(r, SettingsGrids::ValueColumn, text);
            }
        }
    }

    // Opens a row's editor from the keyboard: its tab, its value cell, F2.
    void open(const QString &code)
    {
        for (int s = 0; s < SettingsLayout::SectionCount; ++s) {
            for (int r = 0; r < SettingsLayout::SectionRowCount(s); ++r) {
                if (window.grd[s]->text(r, SettingsGrids::CodeColumn) != code)
                    continue;
                // The row's tab is made current before its grid takes the focus, since a widget on
                // a hidden page cannot hold it. The current cell is set before F2, because the key
                // acts on that cell.
                window.SSTab1->setCurrentIndex(s);
                window.grd[s]->setFocus();
                window.grd[s]->setCurrentCell(r, SettingsGrids::ValueColumn);
                QTest::keyClick(window.grd[s], Qt::Key_F2);
            }
        }
    }

    // Tests compare this with an empty list rather than checking a count, so a failure prints the
    // unexpected text.
    QStringList messageTexts() const
    {
        QStringList texts;
        for (const ui::MessageRequest &m : toolkit.messages)
            texts << m.text;
        return texts;
    }
};

} // namespace

// Each test runs a simulator on its own loopback address, loads a window through the Settings
// helper, acts on its grids and buttons, and then checks the window, the simulator's log, or both.
// The tests that change and read back values use two windows in turn: the first writes and goes
// out of scope, the simulator reports the device up again, and a second window reads everything
// afresh. The values compared there therefore come from the device and not from cells left over
// from the edit.
class TestSettingsWindowOnNetwork : public QObject {
    Q_OBJECT
private slots:
    void fullReadBehindAPassword();
    void twoChangesAreReadBackAfterTheReboot();
    void threeEditsInTheGridAreReadBackAfterTheReboot();
    void unknownCodesShowTheirErrorAndAreNotWritten();
    void longStoredValueIsShownWhole();
};

void TestSettingsWindowOnNetwork::fullReadBehindAPassword()
{
    const QString ip = QStringLiteral("127.0.0.70");
    SimProcess sim({"--first-ip", ip, "--owner", "Line 1", "--name", "Press", "--password", "demo"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    Settings t(ip, QStringLiteral("demo"));
    QVERIFY2(t.load(), qPrintable(t.messageTexts().join(u'\n')));
    // Exactly one dialog, the login, may have opened, and a correct password must produce no
    // message.
    QCOMPARE(t.toolkit.modalDialogs, QStringList{"frmZanvo_Login"});
    QCOMPARE(t.messageTexts(), QStringList{});

    const std::map<QString, QString> expected{{"ON", "Line 1"},
                                              {"DN", "Press"},
                                              {"FE", "2.0.0.0.0.70"},
                                              {"DH", "0 - Disabled"},
                                              {"IP", ip},
                                              {"PN", "1001"},
                                              {"TP", "1 - TCP"},
                                              {"CT", "5"},
                                              {"RM", "0 - Server (Slave)"},
                                              {"DI", "0.0.0.0"},
                                              {"NM", "255.255.255.0"},
                                              {"SI", "0 - Full-duplex"},
                                              {"BR", "3 - 9600bps"},
                                              {"BB", "1 - 8 bits"},
                                              {"NB", "0"},
                                              {"ML", "255"},
                                              {"MD", "1"},
                                              {"SA", "1 - Yes"},
                                              {"P1", "0"}};
    for (const auto &[code, text] : expected)
        QCOMPARE(t.shown(code), text);
    // The map names only some of the rows; this pass covers every row of every section and rejects
    // error texts in place of values.
    for (int s = 0; s < SettingsLayout::SectionCount; ++s) {
        for (int r = 0; r < SettingsLayout::SectionRowCount(s); ++r) {
            const QString value = t.window.grd[s]->text(r, SettingsGrids::ValueColumn);
            QVERIFY2(!value.startsWith(u'<') && !value.startsWith(QStringLiteral("Error")), qPrintable(value));
        }
    }

    // The spy must be connected before the click, as the dialog finishes during it.
    QSignalSpy closed(&t.window, &QDialog::finished);
    t.window.cmd[frmZanvo_Settings::CmdCancel]->click();
    QCOMPARE(closed.size(), 1);
    // The simulator logs from another process, so its line can appear after the click has
    // returned; the test waits for it instead of reading the log once.
    QVERIFY(QTest::qWaitFor(
        [&] { return !sim.lines().filter(QRegularExpression(QStringLiteral("^rx .* \"O\"$"))).isEmpty(); }));
    QVERIFY(!t.window.SettingsModified());
}

void TestSettingsWindowOnNetwork::twoChangesAreReadBackAfterTheReboot()
{
    const QString ip = QStringLiteral("127.0.0.71");
    SimProcess sim({"--first-ip", ip, "--reboot-ms", "300"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    {
        Settings t(ip);
        QVERIFY(t.load());
        // The simulator was started without a password, so no login dialog may appear.
        QCOMPARE(t.toolkit.modalDialogs, QStringList{});
        t.edit(QStringLiteral("DN"), QStringLiteral("Welder"));
        t.edit(QStringLiteral("BR"), QStringLiteral("7 - 115200bps"));
        // The click returns only when the writing is over, which is why the messages and the
        // result are checked straight after it without a wait.
        t.window.cmd[frmZanvo_Settings::CmdOK]->click();
        QCOMPARE(t.messageTexts(), QStringList{});
        QVERIFY(t.window.SettingsModified());
        QCOMPARE(t.window.result(), int(QDialog::Accepted));
    }
    // The device is away while it reboots, here for 300 ms, so the second window is created only
    // after the simulator logs it as up.
    QVERIFY2(sim.waitForLine(QStringLiteral("up ") + ip), qPrintable(sim.lines().join(u'\n')));

    Settings again(ip);
    QVERIFY(again.load());
    QCOMPARE(again.shown(QStringLiteral("DN")), QStringLiteral("Welder"));
    QCOMPARE(again.shown(QStringLiteral("BR")), QStringLiteral("7 - 115200bps"));
    // PR was not edited, so it must still hold its earlier value beside the changed rows.
    QCOMPARE(again.shown(QStringLiteral("PR")), QStringLiteral("0 - None"));
    // Pressing OK with nothing edited must not count as a modification.
    again.window.cmd[frmZanvo_Settings::CmdOK]->click();
    QVERIFY(!again.window.SettingsModified());
}

// A list, a name and a number edited in their in-place editors, from the keyboard, as a user does.
void TestSettingsWindowOnNetwork::threeEditsInTheGridAreReadBackAfterTheReboot()
{
    const QString ip = QStringLiteral("127.0.0.74");
    SimProcess sim({"--first-ip", ip, "--reboot-ms", "300"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    {
        Settings t(ip);
        // Keyboard editing needs a window that is really on screen, so the test shows it and waits
        // for exposure before any key is sent.
        t.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t.window));
        QVERIFY(t.load());
        t.open(QStringLiteral("BR"));
        QCOMPARE(t.window.cboEntryItem->currentText(), QStringLiteral("3 - 9600bps"));
        // Four steps down the list lead from entry 3 to entry 7, "7 - 115200bps". The Escape that
        // follows leaves the editor but does not undo the choice, as the value read back below
        // shows.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(t.window.cboEntryItem, Qt::Key_Down);
        QTest::keyClick(t.window.cboEntryItem, Qt::Key_Escape);
        t.open(QStringLiteral("ON"));
        // The typed text replaces the old name, and the slash does not get through: "Hall/B" is
        // read back as "HallB". Elsewhere a slash separates the owner name from the device name.
        QTest::keyClicks(t.window.txtEntryString, QStringLiteral("Hall/B"));
        QTest::keyClick(t.window.txtEntryString, Qt::Key_Tab);
        t.open(QStringLiteral("ML"));
        // Two presses of Down take the number from 255 to 235. No key closes this editor, so the
        // click on OK also has to pick up a value whose editor was the last one opened.
        QTest::keyClick(t.window.txtEntryString, Qt::Key_Down);
        QTest::keyClick(t.window.txtEntryString, Qt::Key_Down);
        t.window.cmd[frmZanvo_Settings::CmdOK]->click();
        QCOMPARE(t.messageTexts(), QStringList{});
        QVERIFY(t.window.SettingsModified());
    }
    QVERIFY2(sim.waitForLine(QStringLiteral("up ") + ip), qPrintable(sim.lines().join(u'\n')));

    Settings again(ip);
    QVERIFY(again.load());
    QCOMPARE(again.shown(QStringLiteral("BR")), QStringLiteral("7 - 115200bps"));
    QCOMPARE(again.shown(QStringLiteral("ON")), QStringLiteral("HallB"));
    QCOMPARE(again.shown(QStringLiteral("ML")), QStringLiteral("235"));
    QCOMPARE(again.shown(QStringLiteral("MD")), QStringLiteral("1"));
    again.window.cmd[frmZanvo_Settings::CmdOK]->click();
    QVERIFY(!again.window.SettingsModified());
}

void TestSettingsWindowOnNetwork::unknownCodesShowTheirErrorAndAreNotWritten()
{
    const QString ip = QStringLiteral("127.0.0.72");
    SimProcess sim({"--first-ip", ip, "--unknown-codes", "TL,SE,ON"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    Settings t(ip);
    QVERIFY(t.load());
    // A rejected code shows its error in its own row only; BR below is still read normally, and no
    // message box appears.
    for (const char *code : {"TL", "SE", "ON"})
        QCOMPARE(t.shown(QString::fromLatin1(code)), QStringLiteral("< INVALID_COMMAND >"));
    QCOMPARE(t.shown(QStringLiteral("BR")), QStringLiteral("3 - 9600bps"));
    QCOMPARE(t.messageTexts(), QStringList{});

    // One valid change forces a real write, so the log can show that OK sends this setting and
    // leaves the error rows alone.
    t.edit(QStringLiteral("P1"), QStringLiteral("2"));
    t.window.cmd[frmZanvo_Settings::CmdOK]->click();
    QCOMPARE(t.messageTexts(), QStringList{});
    const QStringList log = sim.lines();
    // A write is the letter S, the code and the new value: P1 set to 2 gives "SP12", and it must
    // be sent exactly once.
    QVERIFY(log.filter(QStringLiteral("\"SP12\"")).size() == 1);
    // Had an error text been taken for an edited value, a datagram starting with S and one of
    // these codes would appear here.
    QVERIFY2(log.filter(QRegularExpression(QStringLiteral("\"S(TL|SE|ON)"))).isEmpty(), qPrintable(log.join(u'\n')));
}

void TestSettingsWindowOnNetwork::longStoredValueIsShownWhole()
{
    const QString ip = QStringLiteral("127.0.0.73");
    const QString mac = QStringLiteral("192.168.100.200.201.202");
    // The FE value has 23 characters, which puts it over the 19 in question. The BR value of -1
    // matches no entry of the baud rate list.
    SimProcess sim({"--first-ip", ip, "--preset", "FE=" + mac, "--preset", "BR=-1"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));

    Settings t(ip);
    QVERIFY(t.load());
    QCOMPARE(t.shown(QStringLiteral("FE")), mac);
    // With no list entry to show for it, the stored number appears as it is.
    QCOMPARE(t.shown(QStringLiteral("BR")), QStringLiteral("-1"));
    QCOMPARE(t.shown(QStringLiteral("PR")), QStringLiteral("0 - None")); // the reading went on
    // The whole read may raise just one message, and the window still reaches Ready.
    QCOMPARE(t.toolkit.messages.size(), 1);
    QCOMPARE(t.toolkit.messages[0].title, QStringLiteral("9"));
}

QTEST_MAIN(TestSettingsWindowOnNetwork)
#include "tst_settings_window_network.moc"
