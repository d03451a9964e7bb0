// The settings window on a fake network: its four grids and their copies, the login loop, the reading of
// every setting with its retries and error texts, the update's change detection with the reboot, the
// password change, and the waits that no press and no close may break into. Each sequence is checked by
// the datagrams sent, the texts shown and the message boxes raised.
#include "AddressRuleCases.h"
#include "AddressRules.h"
#include "FakeVaroFactory.h"
#include "Grid.h"
#include "HostileTexts.h"
#include "LeadingNumber.h"
#include "ScriptedToolkit.h"
#include "SettingsCatalogue.h"
#include "SettingsGrids.h"
#include "SettingsLayout.h"
#include "SpinButton.h"
#include "WaitGuard.h"
#include "frmZanvo_Login.h"
#include "frmZanvo_Main.h"
#include "frmZanvo_Settings.h"
#include "frmZanvo_Settings_ASCII_Code.h"
#include "frmZanvo_Settings_NotificationBitmask.h"
#include "frmZanvo_Settings_Password.h"
#include "ucIP_Address.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <map>

namespace {

const QString DeviceIP = QStringLiteral("10.0.0.7");
const QString Cancel = QStringLiteral("<cancel>"); // in a list of typed passwords: the user cancels instead
const QString NotValid = QStringLiteral("Not a valid password.");
const QString Done = QStringLiteral("Retrieve DS Settings Process Done!");

QString errorText(qint32 code)
{
    ucVaro probe(std::make_unique<FakeDatagramSocket>(), std::make_unique<FakeTickClock>());
    probe.setErrCode(code);
    return probe.ErrorMessage();
}

SettingsCatalogue catalogue()
{
    SettingsCatalogue c;
    c.InitSettingTables();
    return c;
}

// Every setting code in the order the window reads them.
QStringList codesInOrder()
{
    const SettingsCatalogue c = catalogue();
    QStringList codes;
    for (int s = 0; s < SettingsLayout::SectionCount; ++s) {
        for (const SettingInfo &setting : c.section(s))
            codes << setting.Code;
    }
    return codes;
}

QStringList reads(const QStringList &codes)
{
    QStringList datagrams;
    for (const QString &code : codes)
        datagrams << QStringLiteral("G") + code;
    return datagrams;
}

// Section and row of a code.
SettingsLayout::SectionRow rowOf(const QString &code)
{
    const SettingsCatalogue c = catalogue();
    for (int s = 0; s < SettingsLayout::SectionCount; ++s) {
        const auto rows = c.section(s);
        for (int r = 0; r < int(rows.size()); ++r) {
            if (rows[std::size_t(r)].Code == code)
                return {s, r};
        }
    }
    return {-1, -1};
}

// A device on the fake network, answering as a device server does, with switches for its faults.
struct FakeDevice {
    QString password;
    bool silent = false;
    std::map<QString, QString> values{{"ON", "Lab"},  {"DN", "Press"},    {"FE", "0.2.3.4.5.6"},
                                      {"DH", "0"},    {"IP", "10.0.0.7"}, {"PN", "1001"},
                                      {"TP", "1"},    {"BU", "0"},        {"IB", "0"},
                                      {"DL", "0"},    {"CT", "0"},        {"RM", "0"},
                                      {"CM", "0"},    {"TL", "0"},        {"DI", "0.0.0.0"},
                                      {"DP", "1001"}, {"GI", "0.0.0.0"},  {"NM", "255.255.255.0"},
                                      {"ND", "0"},    {"SI", "0"},        {"FC", "0"},
                                      {"DT", "0"},    {"BR", "3"},        {"PR", "0"},
                                      {"BB", "1"},    {"SE", "0"},        {"RC", "0"},
                                      {"OP", "0"},    {"NB", "20"},       {"ML", "255"},
                                      {"MD", "0"},    {"SA", "1"},        {"F1", "0"},
                                      {"S1", "13"},   {"U1", "0"},        {"E1", "0"},
                                      {"P1", "0"},    {"PW", ""}};
    QHash<QString, QByteArray> readReplies;  // code -> whole reply to "G" of it, instead of "A" + value
    QHash<QString, int> silentReads;         // code -> how many "G" of it go unanswered first
    QHash<QString, QByteArray> writeReplies; // code -> reply to "S" of it, instead of storing and "A"
    bool silentAfterLogin = false;

    QByteArray answer(const QByteArray &payload)
    {
        if (silent || payload.isEmpty())
            return {};
        const char command = payload.at(0);
        const QString rest = QString::fromLatin1(payload.mid(1));
        switch (command) {
        case 'L':
            if (rest != password)
                return "D";
            silent = silentAfterLogin;
            return "A";
        case 'O':
            return "A";
        case 'E':
            return {};
        case 'G':
            if (silentReads.value(rest) > 0) {
                --silentReads[rest];
                return {};
            }
            if (readReplies.contains(rest))
                return readReplies.value(rest);
            return "A" + values.at(rest).toLatin1();
        case 'S':
            if (writeReplies.contains(rest.left(2)))
                return writeReplies.value(rest.left(2));
            values[rest.left(2)] = rest.mid(2);
            return "A";
        default:
            return "C";
        }
    }
};

// The settings window on a fake device, its first-load timer held back until the test runs it.
struct Window {
    ui::ScriptedToolkit toolkit;
    FakeVaroFactory varos;
    FakeDevice device;
    std::unique_ptr<frmZanvo_Settings> w;
    // Runs once while the window waits for the reply to this datagram (as a press or a close would).
    QHash<QString, std::function<void()>> during;
    QStringList sentDatagrams;

    Window()
    {
        varos.prepare = [this](FakeDatagramSocket &socket, FakeTickClock &) {
            socket.onSend = [this, &socket](const SentDatagram &sent) {
                const QString text = QString::fromLatin1(sent.payload);
                sentDatagrams << text;
                const QByteArray reply = device.answer(sent.payload);
                if (!reply.isEmpty())
                    socket.queueReply(reply, DeviceIP);
                if (const std::function<void()> action = during.take(text))
                    QTimer::singleShot(0, action);
            };
        };
    }

    void make()
    {
        w = std::make_unique<frmZanvo_Settings>(toolkit, varos.factory());
        w->setIP(DeviceIP);
        w->tmrFirstLoad->stop();
    }

    // Runs the first load as the window's timer does and waits until the window is Ready or has closed.
    void load()
    {
        if (!w)
            make();
        QSignalSpy closed(w.get(), &QDialog::finished);
        w->tmrFirstLoad->setInterval(0);
        w->tmrFirstLoad->start();
        QVERIFY(QTest::qWaitFor([&] { return w->state() == frmZanvo_Settings::State::Ready || !closed.isEmpty(); }));
    }

    bool closes()
    {
        QSignalSpy closed(w.get(), &QDialog::finished);
        return QTest::qWaitFor([&] { return !closed.isEmpty(); }, 2000);
    }

    void typeLoginPasswords(const QStringList &passwords, QStringList *seen = nullptr)
    {
        for (const QString &password : passwords) {
            toolkit.modalHandlers.append([password, seen](QDialog &dialog) {
                auto &login = dynamic_cast<frmZanvo_Login &>(dialog);
                if (seen) // what the fresh dialog shows before the user types
                    *seen << login.txtPassword->text() + (login.IsOK() ? "/ok" : "/not ok");
                if (password == Cancel) {
                    login.cmdCtrl[1]->click();
                    return;
                }
                login.txtPassword->setText(password);
                login.cmdCtrl[0]->click();
            });
        }
    }

    void typeNewPassword(const QString &password)
    {
        toolkit.modalHandlers.append([password](QDialog &dialog) {
            auto &ask = dynamic_cast<frmZanvo_Settings_Password &>(dialog);
            if (password == Cancel) {
                ask.cmdCtrl[1]->click();
                return;
            }
            ask.txtPassword[0]->setText(password);
            ask.txtPassword[1]->setText(password);
            ask.cmdCtrl[0]->click();
        });
    }

    // What an in-place editor leaves in a section grid's value cell.
    void edit(const QString &code, const QString &shown)
    {
        const SettingsLayout::SectionRow row = rowOf(code);
        w->grd[row.section]->setText(row.row, SettingsGrids::ValueColumn, shown);
    }

    QString shown(const QString &code) const
    {
        const SettingsLayout::SectionRow row = rowOf(code);
        return w->grd[row.section]->text(row.row, SettingsGrids::ValueColumn);
    }

    QString shownInAll(const QString &code) const
    {
        return w->grd[SettingsLayout::AllGridIndex]->text(*SettingsLayout::AllRowOf(rowOf(code)),
                                                          SettingsGrids::ValueColumn);
    }

    // The datagrams sent after the reading, which has its own tests.
    QStringList sentAfterReading() const
    {
        QStringList after = sentDatagrams;
        while (!after.isEmpty() && (after.first().startsWith(u'L') || after.first().startsWith(u'G')))
            after.removeFirst();
        return after;
    }

    QStringList messageTexts() const
    {
        QStringList texts;
        for (const ui::MessageRequest &m : toolkit.messages)
            texts << m.text;
        return texts;
    }

    // --- Editing in place ------------------------------------------------------------------------------

    // Shows the window and reads the device, as a user would find it.
    void loadShown()
    {
        make();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        load();
    }

    // The grid and row of a code on a tab (its section's tab unless the All tab is named).
    std::pair<int, int> place(const QString &code, int tab = -1) const
    {
        const SettingsLayout::SectionRow row = rowOf(code);
        if (tab == SettingsLayout::AllGridIndex)
            return {tab, *SettingsLayout::AllRowOf(row)};
        return {row.section, row.row};
    }

    // Chooses the tab, moves to the row's value cell and presses F2, all from the keyboard's side.
    void open(const QString &code, int tab = -1, Qt::Key key = Qt::Key_F2)
    {
        const auto [g, r] = place(code, tab);
        w->SSTab1->setCurrentIndex(g);
        w->grd[g]->setFocus();
        w->grd[g]->setCurrentCell(r, SettingsGrids::ValueColumn);
        QTest::keyClick(w->grd[g], key);
    }

    QString cell(int grid, int row) const { return w->grd[grid]->text(row, SettingsGrids::ValueColumn); }

    // The value cell in the window's coordinates, worked out from the grid alone.
    QRect cellInWindow(int grid, int row) const
    {
        const QRect r = w->grd[grid]->cellRect(row, SettingsGrids::ValueColumn);
        return {w->grd[grid]->mapTo(w.get(), r.topLeft()), r.size()};
    }

    QStringList visibleEntries() const
    {
        QStringList names;
        for (QWidget *editor : {static_cast<QWidget *>(w->cboEntryItem), static_cast<QWidget *>(w->cboEntryNumber),
                                static_cast<QWidget *>(w->txtEntryString), static_cast<QWidget *>(w->udEntry),
                                static_cast<QWidget *>(w->ucIP_AddressEntry), static_cast<QWidget *>(w->cmdEntry)}) {
            if (editor->isVisible())
                names << editor->objectName();
        }
        return names;
    }

    // What the visible editors cover together.
    QRect entriesArea() const
    {
        QRect area;
        for (const QString &name : visibleEntries())
            area |= w->findChild<QWidget *>(name)->geometry();
        return area;
    }
};

// What a user can put into a box: keys, each to whatever has the keyboard at that moment (so a TAB or an
// Enter moves on as it would), or the whole text pasted with the keyboard over what is selected.
void typeInto(const std::function<QWidget *()> &keyboard, const QString &text)
{
    if (text.isEmpty()) {
        QTest::keyClick(keyboard(), Qt::Key_Backspace); // empties the selection
        return;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const qsizetype length = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        Qt::Key key = Qt::Key_unknown; // a key of another keyboard, or of an input method
        if (c == u'\t')
            key = Qt::Key_Tab;
        else if (c == u'\r' || c == u'\n')
            key = Qt::Key_Return;
        else if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
            key = Qt::Key(c.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Click, keyboard(), key, text.mid(i, length), Qt::NoModifier);
        i += length - 1;
    }
}

void pasteInto(QWidget *box, const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
}

// A box of a side dialog: its text is replaced, as after Ctrl+A.
void replaceText(QLineEdit *box, bool typed, const QString &text)
{
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    if (typed)
        typeInto([box] { return box; }, text);
    else
        pasteInto(box, text);
}

} // namespace

class TestSettingsWindow : public QObject {
    Q_OBJECT
private slots:
    // The four grids.
    void gridsHaveTheirRowsTitlesAndColumns();
    void copiesBetweenTheAllGridAndTheSections();
    void copiesNeverTouchARowThatDoesNotExist();

    // Login and reading.
    void login_data();
    void login();
    void everyLoginDialogStartsAfresh();
    void fullReadShowsEveryValue();
    void readErrorsStandInTheCell_data();
    void readErrorsStandInTheCell();
    void fourTriesOnATimeOut_data();
    void fourTriesOnATimeOut();
    void longRepliesLoseTheirStatusLetter_data();
    void longRepliesLoseTheirStatusLetter();
    void valueOutOfRangeIsReportedAndTheReadingGoesOn_data();
    void valueOutOfRangeIsReportedAndTheReadingGoesOn();
    void gridsHaveAllTheirRowsBeforeTheFirstRead();

    void currentCellAndDescriptionOnceReady();
    void leavingACellKeepsTheGridsInStep();

    // Update and password.
    void update_data();
    void update();
    void editOnTheAllTabIsNotLost();
    void addressesThatStrandTheDeviceAreNotWritten_data();
    void addressesThatStrandTheDeviceAreNotWritten();
    void anAddressInUseIsWrittenOnlyWhenTheUserSaysSo_data();
    void anAddressInUseIsWrittenOnlyWhenTheUserSaysSo();
    void password_data();
    void password();

    // Waits.
    void closeDuringTheReadingStopsIt_data();
    void closeDuringTheReadingStopsIt();
    void pressesDuringTheReadingDoNothing();
    void closeDuringTheUpdateWaitsForIt_data();
    void closeDuringTheUpdateWaitsForIt();

    // Editing in place.
    void editorPerRow_data();
    void editorPerRow();
    void listChoiceGoesIntoTheCellAndTheAllGrid();
    void listOnNoChoiceChangesNothing_data();
    void listOnNoChoiceChangesNothing();
    void numberListZeroIsDisabled_data();
    void numberListZeroIsDisabled();
    void spinSteps_data();
    void spinSteps();
    void nameBoxRefusesWhatBreaksTheEchoReply_data();
    void nameBoxRefusesWhatBreaksTheEchoReply();
    void openingNeverCutsTheCellsText();
    void addressEditorStartsClean();
    void sideDialogs_data();
    void sideDialogs();
    void scrollTabAndResize();
    void keyboardAlone();
    void enterPressesNoWindowButton_data();
    void enterPressesNoWindowButton();
    void titleRowOpensNothing();
    void nothingOpensWhileLoading();
    void editsOnBothTabsReachTheDevice();

    // Hostile text.
    void hostileTextInEveryBox_data();
    void hostileTextInEveryBox();

    // The main window's button.
    void settingsButtonOpensTheWindowAndRescansAfterAChange_data();
    void settingsButtonOpensTheWindowAndRescansAfterAChange();
};

// --- The four grids ------------------------------------------------------------------------------

void TestSettingsWindow::gridsHaveTheirRowsTitlesAndColumns()
{
    SettingsGrids tabs;
    tabs.resize(640, 480);
    tabs.show();
    tabs.LayOutRows(catalogue(), 24);

    QCOMPARE(tabs.count(), 4);
    const QStringList captions{"Network Settings", "Serial Settings", "Outbound Packets", "All"};
    const QList<int> rows{19, 10, 8, 40};
    for (int g = 0; g < 4; ++g) {
        QCOMPARE(tabs.tabText(g), captions[g]);
        QCOMPARE(tabs.grd[g]->rowCount(), rows[g]);
        QCOMPARE(tabs.grd[g]->columnCount(), 4);
        QVERIFY(tabs.grd[g]->isColumnHidden(SettingsGrids::DescriptionColumn));
        QVERIFY(tabs.grd[g]->isColumnHidden(SettingsGrids::CodeColumn));
        QCOMPARE(tabs.grd[g]->rowHeight(0), 24);
        QCOMPARE(tabs.grd[g]->backColor(0, SettingsGrids::ValueColumn) == SettingsGrids::SectionGrey, g == 3);
    }
    // Caption and value share the width, less room for a scroll bar.
    tabs.setCurrentIndex(3);
    QVERIFY(QTest::qWaitFor([&] { return tabs.grd[3]->isVisible(); }));
    const ui::Grid &all = *tabs.grd[3];
    const int width = all.width() - 2 * all.frameWidth();
    QCOMPARE(all.columnWidth(SettingsGrids::ValueColumn), width / 2);
    QVERIFY(all.verticalScrollBar()->isVisible());
    const int both = all.columnWidth(SettingsGrids::CaptionColumn) + all.columnWidth(SettingsGrids::ValueColumn);
    QVERIFY2(both <= all.viewport()->width() && both >= all.viewport()->width() - 2,
             qPrintable(QStringLiteral("%1 of %2").arg(both).arg(all.viewport()->width())));

    struct Title {
        int row;
        const char *text;
    };
    for (const Title &title :
         {Title{0, "Network Settings"}, Title{20, "Serial Settings"}, Title{31, "Outbound Packets Settings"}}) {
        QCOMPARE(all.text(title.row, 0), QString::fromLatin1(title.text));
        QVERIFY(all.isBold(title.row, 0));
        QCOMPARE(all.foreColor(title.row, 0), QColor(Qt::white));
        QCOMPARE(all.backColor(title.row, 0), QColor(128, 128, 128));
        QCOMPARE(all.backColor(title.row, 1), QColor(128, 128, 128));
        QCOMPARE(all.text(title.row, SettingsGrids::CodeColumn), QString());
        QCOMPARE(all.text(title.row, SettingsGrids::DescriptionColumn), QString());
        QVERIFY(tabs.isTitleRow(3, title.row));
    }
    QCOMPARE(all.text(21, 0), QStringLiteral("Serial Interface"));
    QCOMPARE(all.text(21, SettingsGrids::CodeColumn), QStringLiteral("SI"));
    QCOMPARE(all.backColor(21, 1), QColor(255, 255, 255));
    QCOMPARE(tabs.grd[0]->text(7, 0), QStringLiteral("     Broadcast UDP"));
    QCOMPARE(tabs.grd[2]->text(4, SettingsGrids::DescriptionColumn),
             QStringLiteral("Defines ASCII code of the start character. The ASCII code of the start character in the "
                            "0-255 range."));
}

void TestSettingsWindow::copiesBetweenTheAllGridAndTheSections()
{
    SettingsGrids tabs;
    tabs.LayOutRows(catalogue(), 24);

    // An edit in All-grid row 32 reaches row 0 of grid 2 ("Maximum Packet Length"); title rows stay out.
    tabs.grd[3]->setText(32, 1, QStringLiteral("120"));
    tabs.grd[3]->setText(20, 1, QStringLiteral("not a setting"));
    tabs.CopyAllToSections();
    QCOMPARE(tabs.grd[2]->text(0, 0), QStringLiteral("Maximum Packet Length"));
    QCOMPARE(tabs.grd[2]->text(0, 1), QStringLiteral("120"));
    QCOMPARE(tabs.grd[1]->text(9, 1), QString()); // the row before the title row
    QCOMPARE(tabs.grd[1]->text(0, 1), QString());

    // An edit in a section grid reaches the All grid, and the title rows are laid out again.
    tabs.grd[1]->setText(3, 1, QStringLiteral("7 - 115200bps"));
    tabs.FillAllGrid();
    QCOMPARE(tabs.grd[3]->text(24, 0), QStringLiteral("Baudrate"));
    QCOMPARE(tabs.grd[3]->text(24, 1), QStringLiteral("7 - 115200bps"));
    QCOMPARE(tabs.grd[3]->text(20, 0), QStringLiteral("Serial Settings"));
    QCOMPARE(tabs.grd[3]->text(20, 1), QString());
    QCOMPARE(tabs.grd[3]->text(32, 1), QStringLiteral("120"));

    tabs.showValue({0, 18}, QStringLiteral("1 - Port 65535"));
    QCOMPARE(tabs.grd[0]->text(18, 1), QStringLiteral("1 - Port 65535"));
    QCOMPARE(tabs.grd[3]->text(19, 1), QStringLiteral("1 - Port 65535"));
}

void TestSettingsWindow::copiesNeverTouchARowThatDoesNotExist()
{
    // Grids that are not laid out yet: a copy reads nothing as empty text and writes nothing.
    SettingsGrids fresh;
    fresh.FillAllGrid();
    fresh.CopyAllToSections();
    for (ui::Grid *grid : fresh.grd)
        QCOMPARE(grid->rowCount(), 0);

    // An All grid cut short leaves the section rows it lacks as they were.
    SettingsGrids tabs;
    tabs.LayOutRows(catalogue(), 24);
    tabs.grd[2]->setText(7, 1, QStringLiteral("5"));
    tabs.grd[3]->setRowCount(33);
    tabs.CopyAllToSections();
    QCOMPARE(tabs.grd[2]->text(7, 0), QStringLiteral("Number Of Post Characters"));
    QCOMPARE(tabs.grd[2]->text(7, 1), QStringLiteral("5"));
    tabs.FillAllGrid();
    QCOMPARE(tabs.grd[3]->rowCount(), 33);
    QCOMPARE(tabs.grd[2]->rowCount(), 8);

    // Section grids cut short: the All grid keeps the rows they lack.
    tabs.LayOutRows(catalogue(), 24);
    tabs.grd[3]->setText(39, 1, QStringLiteral("7"));
    tabs.grd[2]->setRowCount(2);
    tabs.FillAllGrid();
    QCOMPARE(tabs.grd[3]->text(39, 1), QStringLiteral("7"));
    tabs.CopyAllToSections();
    QCOMPARE(tabs.grd[2]->rowCount(), 2);
}

// --- Login and reading -----------------------------------------------------------------------------

void TestSettingsWindow::login_data()
{
    QTest::addColumn<QString>("password"); // the device's
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QStringList>("typed");    // passwords the user types, in order
    QTest::addColumn<QStringList>("logins");   // login datagrams, in order
    QTest::addColumn<QStringList>("messages"); // message texts, in order
    QTest::addColumn<bool>("ready");           // false: the window closed

    QTest::newRow("no password") << QString() << false << QStringList{} << QStringList{"L"} << QStringList{} << true;
    QTest::newRow("password typed") << "pw" << false << QStringList{"pw"} << QStringList{"L", "Lpw"} << QStringList{}
                                    << true;
    QTest::newRow("wrong, then right") << "pw" << false << QStringList{"bad", "worse", "pw"}
                                       << QStringList{"L", "Lbad", "Lworse", "Lpw"} << QStringList{NotValid, NotValid}
                                       << true;
    QTest::newRow("cancel") << "pw" << false << QStringList{Cancel} << QStringList{"L"} << QStringList{} << false;
    QTest::newRow("wrong, then cancel") << "pw" << false << QStringList{"bad", Cancel} << QStringList{"L", "Lbad"}
                                        << QStringList{NotValid} << false;
    QTest::newRow("silent device") << QString() << true << QStringList{} << QStringList{"L"}
                                   << QStringList{errorText(ucVaro::ErrTimeout)} << false;
}

void TestSettingsWindow::login()
{
    QFETCH(QString, password);
    QFETCH(bool, silent);
    QFETCH(QStringList, typed);
    QFETCH(QStringList, logins);
    QFETCH(QStringList, messages);
    QFETCH(bool, ready);

    Window t;
    t.device.password = password;
    t.device.silent = silent;
    t.typeLoginPasswords(typed);
    t.load();

    QCOMPARE(t.messageTexts(), messages);
    for (const ui::MessageRequest &m : t.toolkit.messages) {
        QCOMPARE(m.icon, ui::Icon::Warning);
        QCOMPARE(m.title, m.text == NotValid ? QStringLiteral("Login") : QString());
    }
    QCOMPARE(t.toolkit.modalDialogs.size(), typed.size());
    QCOMPARE(t.toolkit.busyDepthAtMessages, QList<int>(messages.size(), 0));
    QCOMPARE(t.toolkit.busyDepth, 0);
    const QStringList expected = ready ? logins + reads(codesInOrder()) : logins + QStringList{"O"};
    QCOMPARE(t.sentDatagrams, expected);
    QCOMPARE(t.w->state(), ready ? frmZanvo_Settings::State::Ready : frmZanvo_Settings::State::Closing);
    QCOMPARE(t.w->SettingsModified(), false);
    for (const SentDatagram &d : t.varos.socket->sent)
        QCOMPARE(d.host.toString(), DeviceIP);
}

void TestSettingsWindow::everyLoginDialogStartsAfresh()
{
    Window t;
    t.device.password = QStringLiteral("pw");
    QStringList seen;
    t.typeLoginPasswords({"bad", "pw"}, &seen);
    t.load();
    QCOMPARE(seen, (QStringList{"/not ok", "/not ok"}));
    QCOMPARE(t.toolkit.modalDialogs, (QStringList{"frmZanvo_Login", "frmZanvo_Login"}));
}

void TestSettingsWindow::fullReadShowsEveryValue()
{
    Window t;
    t.load();
    QCOMPARE(t.w->state(), frmZanvo_Settings::State::Ready);
    QCOMPARE(t.toolkit.messages.size(), 0);
    QCOMPARE(t.sentDatagrams, QStringList{"L"} + reads(codesInOrder()));

    const std::map<QString, QString> expected{{"ON", "Lab"},
                                              {"DN", "Press"},
                                              {"FE", "0.2.3.4.5.6"},
                                              {"DH", "0 - Disabled"},
                                              {"IP", "10.0.0.7"},
                                              {"PN", "1001"},
                                              {"TP", "1 - TCP"},
                                              {"BU", "0 - Reject"},
                                              {"IB", "0 - Disabled"},
                                              {"DL", "0 - Disabled"},
                                              {"CT", "0 - Disabled"},
                                              {"RM", "0 - Server (Slave)"},
                                              {"CM", "0 - Immediately (on powerup)"},
                                              {"TL", "0 - Disabled"},
                                              {"DI", "0.0.0.0"},
                                              {"DP", "1001"},
                                              {"GI", "0.0.0.0"},
                                              {"NM", "255.255.255.0"},
                                              {"ND", "0 - Last port"},
                                              {"SI", "0 - Full-duplex"},
                                              {"FC", "0 - Disabled or remote"},
                                              {"DT", "0 - Idle or remote"},
                                              {"BR", "3 - 9600bps"},
                                              {"PR", "0 - None"},
                                              {"BB", "1 - 8 bits"},
                                              {"SE", "0 - Disabled"},
                                              {"RC", "0 - Disabled"},
                                              {"OP", "0 - Disabled"},
                                              {"NB", "20"},
                                              {"ML", "255"},
                                              {"MD", "0"},
                                              {"SA", "1 - Yes"},
                                              {"F1", "0 - No"},
                                              {"S1", "13"},
                                              {"U1", "0 - No"},
                                              {"E1", "0"},
                                              {"P1", "0"}};
    QCOMPARE(expected.size(), std::size_t(37));
    for (const auto &[code, text] : expected) {
        QCOMPARE(t.shown(code), text);
        QCOMPARE(t.shownInAll(code), text);
        QCOMPARE(t.w->catalogue().FindSetting(code)->Value, text);
    }
    QCOMPARE(t.w->txtDescription[0]->toPlainText(), Done);

    // Nothing changed: OK writes nothing and sends no reboot, only the logout.
    QSignalSpy closed(t.w.get(), &QDialog::finished);
    t.w->cmd[frmZanvo_Settings::CmdOK]->click();
    QCOMPARE(closed.size(), 1);
    QCOMPARE(t.w->result(), int(QDialog::Accepted));
    QCOMPARE(t.sentAfterReading(), QStringList{"O"});
    QCOMPARE(t.w->SettingsModified(), false);
}

void TestSettingsWindow::readErrorsStandInTheCell_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QByteArray>("reply"); // empty: no reply at all
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("asked");

    const auto between = [](qint32 code) { return QStringLiteral("< ") + errorText(code) + QStringLiteral(" >"); };
    QTest::newRow("invalid command, text row") << "ON" << QByteArray("C") << between(ucVaro::ErrInvalidCommand) << 1;
    QTest::newRow("invalid command, list row") << "BR" << QByteArray("C") << between(ucVaro::ErrInvalidCommand) << 1;
    QTest::newRow("execution failed") << "TL" << QByteArray("F") << between(ucVaro::ErrExecutionFailed) << 1;
    QTest::newRow("access denied") << "CT" << QByteArray("D") << between(ucVaro::ErrAccessDenied) << 1;
    QTest::newRow("rejected") << "NB" << QByteArray("R") << between(ucVaro::ErrRejected) << 1;
    QTest::newRow("other letter") << "FE" << QByteArray("a0.1.2.3.4.5") << between(ucVaro::ErrUnknownReply) << 1;
    QTest::newRow("time-out, list row") << "SE" << QByteArray() << QStringLiteral("Error Code: -1") << 4;
    QTest::newRow("time-out, number row") << "P1" << QByteArray() << QStringLiteral("Error Code: -1") << 4;
}

// The error text itself, whatever the row's type (a list row never shows it as its first choice); the
// reading goes on, and the error text is never written back.
void TestSettingsWindow::readErrorsStandInTheCell()
{
    QFETCH(QString, code);
    QFETCH(QByteArray, reply);
    QFETCH(QString, shown);
    QFETCH(int, asked);

    Window t;
    if (reply.isEmpty())
        t.device.silentReads[code] = 100;
    else
        t.device.readReplies[code] = reply;
    t.load();

    QCOMPARE(t.w->state(), frmZanvo_Settings::State::Ready);
    QCOMPARE(t.shown(code), shown);
    QCOMPARE(t.shownInAll(code), shown);
    QCOMPARE(t.sentDatagrams.count(QStringLiteral("G") + code), asked);
    QCOMPARE(t.sentDatagrams.last(), QStringLiteral("GP1"));
    QCOMPARE(t.toolkit.messages.size(), 0);

    t.w->cmd[frmZanvo_Settings::CmdOK]->click();
    QCOMPARE(t.sentAfterReading(), QStringList{"O"});
}

void TestSettingsWindow::fourTriesOnATimeOut_data()
{
    QTest::addColumn<int>("unanswered"); // asks of "BR" that get no reply
    QTest::addColumn<int>("asked");
    QTest::addColumn<QString>("shown");

    QTest::newRow("answered at once") << 0 << 1 << "3 - 9600bps";
    QTest::newRow("answered the second time") << 1 << 2 << "3 - 9600bps";
    QTest::newRow("answered the fourth time") << 3 << 4 << "3 - 9600bps";
    QTest::newRow("never answered") << 4 << 4 << "Error Code: -1";
}

void TestSettingsWindow::fourTriesOnATimeOut()
{
    QFETCH(int, unanswered);
    QFETCH(int, asked);
    QFETCH(QString, shown);

    Window t;
    t.device.silentReads[QStringLiteral("BR")] = unanswered;
    t.load();
    QCOMPARE(t.sentDatagrams.count(QStringLiteral("GBR")), asked);
    QCOMPARE(t.shown(QStringLiteral("BR")), shown);
    // A late reply to a try that got none reaches that try's port, never the next setting's: nothing is asked
    // twice but the setting that timed out.
    QCOMPARE(t.sentDatagrams.count(QStringLiteral("GPR")), 1);
    QCOMPARE(t.sentDatagrams.size(), 1 + 37 + asked - 1);
}

void TestSettingsWindow::longRepliesLoseTheirStatusLetter_data()
{
    QTest::addColumn<QString>("mac"); // the device's stored MAC text

    QTest::newRow("reply of 18 characters") << "0.2.3.4.5.6.7.8.9";
    QTest::newRow("reply of 19 characters") << "255.255.255.255.0";
    QTest::newRow("reply of 20 characters") << "255.255.255.255.0.1";
    QTest::newRow("six parts of three digits") << "192.168.100.200.201.202";
}

void TestSettingsWindow::longRepliesLoseTheirStatusLetter()
{
    QFETCH(QString, mac);

    Window t;
    t.device.values["FE"] = mac;
    t.load();
    QCOMPARE(t.shown(QStringLiteral("FE")), mac);

    // Shown as stored, so an untouched row is no change and an edited one goes out whole.
    t.edit(QStringLiteral("FE"), mac);
    t.edit(QStringLiteral("DN"), QStringLiteral("Welder"));
    t.w->cmd[frmZanvo_Settings::CmdOK]->click();
    QCOMPARE(t.sentAfterReading(), (QStringList{"SDNWelder", "E", "O"}));
}

void TestSettingsWindow::valueOutOfRangeIsReportedAndTheReadingGoesOn_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("reported");

    QTest::newRow("beyond the choices") << "12"
                                        << "" << false;
    QTest::newRow("negative") << "-1"
                              << "-1" << true;
    QTest::newRow("beyond any choice") << "101"
                                       << "101" << true;
    QTest::newRow("beyond any integer") << "99999999999"
                                        << "99999999999" << true;
}

void TestSettingsWindow::valueOutOfRangeIsReportedAndTheReadingGoesOn()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(bool, reported);

    Window t;
    t.device.values["BR"] = stored;
    t.load();

    QCOMPARE(t.w->state(), frmZanvo_Settings::State::Ready);
    QCOMPARE(t.sentDatagrams, QStringList{"L"} + reads(codesInOrder()));
    QCOMPARE(t.shown(QStringLiteral("BR")), shown);
    QCOMPARE(t.shownInAll(QStringLiteral("BR")), shown);
    QCOMPARE(t.shown(QStringLiteral("PR")), QStringLiteral("0 - None"));
    QCOMPARE(t.w->txtDescription[0]->toPlainText(), Done);
    QCOMPARE(t.toolkit.messages.size(), reported ? 1 : 0);
    if (reported) {
        QVERIFY2(t.toolkit.messages[0].text.contains(stored), qPrintable(t.toolkit.messages[0].text));
        QVERIFY(t.toolkit.messages[0].text.startsWith(QStringLiteral("Subscript out of range")));
        QCOMPARE(t.toolkit.messages[0].title, QStringLiteral("9"));
        QCOMPARE(t.toolkit.busyDepthAtMessages, QList<int>{0});
    }

    // The odd value stays on the device unless the user picks a choice.
    t.w->cmd[frmZanvo_Settings::CmdOK]->click();
    QCOMPARE(t.sentAfterReading(), QStringList{"O"});
}

void TestSettingsWindow::gridsHaveAllTheirRowsBeforeTheFirstRead()
{
    Window t;
    QList<int> rowsAtFirstRead;
    QStringList codesAtFirstRead;
    t.during[QStringLiteral("GON")] = [&] {
        for (ui::Grid *grid : t.w->grd)
            rowsAtFirstRead << grid->rowCount();
        codesAtFirstRead << t.w->grd[2]->text(7, SettingsGrids::CodeColumn)
                         << t.w->grd[3]->text(20, SettingsGrids::CaptionColumn)
                         << t.w->grd[3]->text(39, SettingsGrids::CodeColumn);
    };
    t.load();
    QCOMPARE(rowsAtFirstRead, (QList<int>{19, 10, 8, 40}));
    QCOMPARE(codesAtFirstRead, (QStringList{"P1", "Serial Settings", "P1"}));
}

void TestSettingsWindow::currentCellAndDescriptionOnceReady()
{
    Window t;
    t.load();
    const QColor yellow(255, 255, 192);
    ui::Grid &serial = *t.w->grd[1];
    serial.setCurrentCell(3, SettingsGrids::ValueColumn);
    QCOMPARE(serial.backColor(3, SettingsGrids::ValueColumn), yellow);
    QCOMPARE(t.w->txtDescription[1]->toPlainText(),
             QStringLiteral("Defines the baudrate of the serial port of the DS."));
    serial.setCurrentCell(4, SettingsGrids::ValueColumn);
    QCOMPARE(serial.backColor(3, SettingsGrids::ValueColumn), QColor(Qt::white));
    QCOMPARE(serial.backColor(4, SettingsGrids::ValueColumn), yellow);

    // A title row of the All grid stays grey and has no description.
    ui::Grid &all = *t.w->grd[3];
    all.setCurrentCell(21, SettingsGrids::ValueColumn);
    all.setCurrentCell(20, SettingsGrids::ValueColumn);
    QCOMPARE(all.backColor(20, SettingsGrids::ValueColumn), QColor(128, 128, 128));
    QCOMPARE(all.backColor(21, SettingsGrids::ValueColumn), QColor(Qt::white));
    QCOMPARE(t.w->txtDescription[3]->toPlainText(), QString());
}

// Only the grid in front copies when one of its cells is left: a section tab fills the All grid, the All
// tab fills the sections.
void TestSettingsWindow::leavingACellKeepsTheGridsInStep()
{
    Window t;
    t.load();
    t.w->SSTab1->setCurrentIndex(1);
    ui::Grid &serial = *t.w->grd[1];
    serial.setCurrentCell(3, SettingsGrids::ValueColumn);
    serial.setText(3, SettingsGrids::ValueColumn, QStringLiteral("7 - 115200bps"));
    serial.setCurrentCell(4, SettingsGrids::ValueColumn);
    QCOMPARE(t.shownInAll(QStringLiteral("BR")), QStringLiteral("7 - 115200bps"));

    t.w->SSTab1->setCurrentIndex(3);
    ui::Grid &all = *t.w->grd[3];
    const int mlRow = *SettingsLayout::AllRowOf(rowOf(QStringLiteral("ML")));
    all.setCurrentCell(mlRow, SettingsGrids::ValueColumn);
    all.setText(mlRow, SettingsGrids::ValueColumn, QStringLiteral("120"));
    serial.setCurrentCell(5, SettingsGrids::ValueColumn); // a hidden grid's move copies nothing
    QCOMPARE(t.shown(QStringLiteral("ML")), QStringLiteral("255"));
    all.setCurrentCell(mlRow + 1, SettingsGrids::ValueColumn);
    QCOMPARE(t.shown(QStringLiteral("ML")), QStringLiteral("120"));
    QCOMPARE(t.shown(QStringLiteral("BR")), QStringLiteral("7 - 115200bps"));
}

// --- Update and password ---------------------------------------------------------------------------

void TestSettingsWindow::update_data()
{
    QTest::addColumn<QStringList>("edits");        // code=shown text, applied in order
    QTest::addColumn<QStringList>("failingCodes"); // writes the device refuses with "F"
    QTest::addColumn<QStringList>("sent");         // after the reading
    QTest::addColumn<QString>("lastDescription");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("descriptions"); // shown in the description boxes, in order

    const QString reboot = QStringLiteral("Rebooting Device...");
    const QString failed = errorText(ucVaro::ErrExecutionFailed);
    const auto updated = [](const char *caption) {
        return QStringList{QStringLiteral("Updating %1...").arg(QLatin1String(caption)),
                           QStringLiteral("%1 Updated.").arg(QLatin1String(caption))};
    };
    const auto notUpdated = [&failed](const char *caption) {
        return QStringList{QStringLiteral("Updating %1...").arg(QLatin1String(caption)),
                           QStringLiteral("%1 Updated Failed. ").arg(QLatin1String(caption)) + failed};
    };
    const QString listed = QStringLiteral("These settings could not be written; the device was rebooted with its "
                                          "other settings:\n");

    QTest::newRow("nothing changed") << QStringList{} << QStringList{} << QStringList{"O"} << Done << QStringList{}
                                     << QStringList{};
    QTest::newRow("baudrate") << QStringList{"BR=7 - 115200bps"} << QStringList{} << QStringList{"SBR7", "E", "O"}
                              << reboot << QStringList{} << updated("Baudrate") + QStringList{reboot};
    QTest::newRow("changed and changed back") << QStringList{"BR=7 - 115200bps", "BR=3 - 9600bps"} << QStringList{}
                                              << QStringList{"O"} << Done << QStringList{} << QStringList{};
    QTest::newRow("text trimmed, number, choice 0 of a number list")
        << QStringList{"ON=  Line 1  ", "PN=2001", "CT=15", "P1=3"} << QStringList{}
        << QStringList{"SONLine 1", "SPN2001", "SCT15", "SP13", "E", "O"} << reboot << QStringList{}
        << updated("Owner Name") + updated("Port Number") + updated("Connection Timeout") +
               updated("Number Of Post Characters") + QStringList{reboot};
    QTest::newRow("sections in order") << QStringList{"P1=3", "NB=4", "ON=A"} << QStringList{}
                                       << QStringList{"SONA", "SNB4", "SP13", "E", "O"} << reboot << QStringList{}
                                       << updated("Owner Name") + updated("Notification Bitmask") +
                                              updated("Number Of Post Characters") + QStringList{reboot};
    QTest::newRow("first of two fails") << QStringList{"DN=Welder", "BR=7 - 115200bps"} << QStringList{"DN"}
                                        << QStringList{"SDNWelder", "SBR7", "E", "O"} << reboot
                                        << QStringList{listed + "Device Name: " + failed}
                                        << notUpdated("Device Name") + updated("Baudrate") + QStringList{reboot};
    QTest::newRow("every write fails") << QStringList{"TL=1 - Enabled", "DI=10.0.0.1"} << QStringList{"TL", "DI"}
                                       << QStringList{"STL1", "SDI10.0.0.1", "E", "O"} << reboot
                                       << QStringList{listed + "Relaymate Login: " + failed +
                                                      "\nDestination IP-address: " + failed}
                                       << notUpdated("     Relaymate Login") +
                                              notUpdated("     Destination IP-address") + QStringList{reboot};
}

void TestSettingsWindow::update()
{
    QFETCH(QStringList, edits);
    QFETCH(QStringList, failingCodes);
    QFETCH(QStringList, sent);
    QFETCH(QString, lastDescription);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, descriptions);

    Window t;
    for (const QString &code : failingCodes)
        t.device.writeReplies[code] = "F";
    t.load();
    for (const QString &edit : edits)
        t.edit(edit.section(u'=', 0, 0), edit.section(u'=', 1));
    QStringList shownDescriptions;
    connect(t.w->txtDescription[3], &QPlainTextEdit::textChanged, this,
            [&] { shownDescriptions << t.w->txtDescription[3]->toPlainText(); });

    t.w->cmd[frmZanvo_Settings::CmdOK]->click();
    QCOMPARE(t.sentAfterReading(), sent);
    QCOMPARE(t.w->SettingsModified(), sent.size() > 1);
    QCOMPARE(t.w->result(), int(QDialog::Accepted));
    QCOMPARE(t.messageTexts(), messages);
    QCOMPARE(t.toolkit.busyDepthAtMessages, QList<int>(messages.size(), 0));
    QCOMPARE(t.toolkit.busyDepth, 0);
    for (const ui::MessageRequest &m : t.toolkit.messages)
        QCOMPARE(m.icon, ui::Icon::Warning);
    shownDescriptions.removeAll(QString()); // a text box reports its emptying too
    QCOMPARE(shownDescriptions, descriptions);
    QCOMPARE(t.w->txtDescription[0]->toPlainText(), lastDescription);
    QCOMPARE(t.w->txtDescription[3]->toPlainText(), descriptions.isEmpty() ? QString() : descriptions.last());
}

// The IP-address, subnet mask and gateway cells as OK would write them: a plan that cuts the device off is
// refused with the rule and its values, nothing is sent and the window stays open with the user's values;
// any other is written.
void TestSettingsWindow::addressesThatStrandTheDeviceAreNotWritten_data()
{
    addAddressRuleRows(true);
}

void TestSettingsWindow::addressesThatStrandTheDeviceAreNotWritten()
{
    QFETCH(QString, ip);
    QFETCH(QString, netmask);
    QFETCH(QString, gateway);
    QFETCH(QString, words);

    Window t;
    t.load();
    t.edit("IP", ip);
    t.edit("NM", netmask);
    t.edit("GI", gateway);
    t.w->cmd[frmZanvo_Settings::CmdOK]->click();

    if (words.isEmpty()) {
        QVERIFY2(t.sentAfterReading().contains("E"), qPrintable(t.sentAfterReading().join(u' ')));
        QCOMPARE(t.w->result(), int(QDialog::Accepted));
        return;
    }
    QCOMPARE(t.sentAfterReading(), QStringList());
    QCOMPARE(t.messageTexts().size(), 1);
    QVERIFY2(t.messageTexts().first().startsWith(QStringLiteral("Nothing was written: ")) &&
                 t.messageTexts().first().contains(words),
             qPrintable(t.messageTexts().first()));
    QCOMPARE(t.w->state(), frmZanvo_Settings::State::Ready);
    QVERIFY(t.w->isVisible() || t.w->result() != int(QDialog::Accepted));
    QCOMPARE(t.shown("IP"), ip);
    QCOMPARE(t.shown("NM"), netmask);

    // Put right, the same OK writes, the addresses first in the window's order.
    t.edit("IP", "10.0.0.8");
    t.edit("NM", "255.255.255.0");
    t.edit("GI", "0.0.0.0");
    t.w->cmd[frmZanvo_Settings::CmdOK]->click();
    QVERIFY2(t.sentAfterReading().contains("SIP10.0.0.8") && t.sentAfterReading().contains("E"),
             qPrintable(t.sentAfterReading().join(u' ')));
    QCOMPARE(t.w->result(), int(QDialog::Accepted));
}

void TestSettingsWindow::anAddressInUseIsWrittenOnlyWhenTheUserSaysSo_data()
{
    QTest::addColumn<ui::Answer>("answer");
    QTest::addColumn<QStringList>("sent"); // after the echo to the new address
    QTest::newRow("no") << ui::Answer::No << QStringList{};
    QTest::newRow("yes") << ui::Answer::Yes << QStringList{"SIP10.0.0.9", "E", "O"};
}

void TestSettingsWindow::anAddressInUseIsWrittenOnlyWhenTheUserSaysSo()
{
    QFETCH(ui::Answer, answer);
    QFETCH(QStringList, sent);

    Window t;
    t.load();
    // Another device answers its echo at 10.0.0.9.
    FakeDatagramSocket *socket = t.varos.socket;
    const auto previous = socket->onSend;
    socket->onSend = [&, previous](const SentDatagram &datagram) {
        if (datagram.payload == "X" && datagram.host == QHostAddress(QStringLiteral("10.0.0.9"))) {
            t.sentDatagrams << QStringLiteral("X to 10.0.0.9");
            socket->queueReply("A2.0.0.10.0.9/1001/1234*/x/Other/Box", QStringLiteral("10.0.0.9"));
            return;
        }
        previous(datagram);
    };
    t.toolkit.answers.append(answer);
    t.edit("IP", "10.0.0.9");
    t.w->cmd[frmZanvo_Settings::CmdOK]->click();

    QCOMPARE(t.messageTexts(), QStringList{"Another device already answers at 10.0.0.9: 2.0.0.10.0.9 (Other/Box).\n"
                                           "Write this IP-address anyway?"});
    QCOMPARE(t.sentAfterReading(), QStringList{"X to 10.0.0.9"} + sent);
    QCOMPARE(t.w->state(),
             answer == ui::Answer::Yes ? frmZanvo_Settings::State::Closing : frmZanvo_Settings::State::Ready);
}

void TestSettingsWindow::editOnTheAllTabIsNotLost()
{
    Window t;
    t.load();
    t.w->SSTab1->setCurrentIndex(SettingsLayout::AllGridIndex);
    t.w->grd[3]->setText(*SettingsLayout::AllRowOf(rowOf("BR")), SettingsGrids::ValueColumn,
                         QStringLiteral("7 - 115200bps"));
    t.w->cmd[frmZanvo_Settings::CmdOK]->click();
    QCOMPARE(t.sentAfterReading(), (QStringList{"SBR7", "E", "O"}));
    QVERIFY(t.w->SettingsModified());
}

void TestSettingsWindow::password_data()
{
    QTest::addColumn<QString>("newPassword"); // Cancel: the dialog is cancelled
    QTest::addColumn<bool>("refused");        // the device refuses the write
    QTest::addColumn<int>("then");            // the button pressed afterwards (-1: the close box)
    QTest::addColumn<QStringList>("sent");    // after the reading
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QStringList>("messages");

    const QString disabled = QStringLiteral("Password for selected device will be disabled.");
    QTest::newRow("changed, then OK") << "abc" << false << int(frmZanvo_Settings::CmdOK)
                                      << QStringList{"SPWabc", "E", "O"} << true << QStringList{};
    QTest::newRow("changed, then Cancel")
        << "abc" << false << int(frmZanvo_Settings::CmdCancel) << QStringList{"SPWabc", "O"} << false << QStringList{};
    QTest::newRow("changed, then the close box")
        << "abc" << false << -1 << QStringList{"SPWabc", "O"} << true << QStringList{};
    QTest::newRow("switched off, then OK") << "" << false << int(frmZanvo_Settings::CmdOK)
                                           << QStringList{"SPW", "E", "O"} << true << QStringList{disabled};
    QTest::newRow("refused, then OK") << "abc" << true << int(frmZanvo_Settings::CmdOK) << QStringList{"SPWabc", "O"}
                                      << false << QStringList{errorText(ucVaro::ErrAccessDenied)};
    QTest::newRow("dialog cancelled, then OK")
        << Cancel << false << int(frmZanvo_Settings::CmdOK) << QStringList{"O"} << false << QStringList{};
}

void TestSettingsWindow::password()
{
    QFETCH(QString, newPassword);
    QFETCH(bool, refused);
    QFETCH(int, then);
    QFETCH(QStringList, sent);
    QFETCH(bool, modified);
    QFETCH(QStringList, messages);

    Window t;
    if (refused)
        t.device.writeReplies[QStringLiteral("PW")] = "D";
    t.load();
    t.typeNewPassword(newPassword);
    t.w->cmd[frmZanvo_Settings::CmdPassword]->click();
    QCOMPARE(t.w->state(), frmZanvo_Settings::State::Ready);
    QCOMPARE(t.toolkit.modalDialogs, QStringList{"frmZanvo_Settings_Password"});

    if (then < 0)
        t.w->reject();
    else
        t.w->cmd[then]->click();
    QCOMPARE(t.sentAfterReading(), sent);
    QCOMPARE(t.w->SettingsModified(), modified);
    QCOMPARE(t.messageTexts(), messages);
    QCOMPARE(t.w->state(), frmZanvo_Settings::State::Closing);
}

// --- Waits -------------------------------------------------------------------------------------------

void TestSettingsWindow::closeDuringTheReadingStopsIt_data()
{
    QTest::addColumn<bool>("closeBox"); // else Cancel
    QTest::addColumn<bool>("silentAfterLogin");
    QTest::addColumn<QString>("during"); // the datagram whose wait the press or close falls into
    QTest::addColumn<QStringList>("sent");

    QTest::newRow("Cancel") << false << false << "GFE" << QStringList{"L", "GON", "GDN", "GFE", "O"};
    QTest::newRow("close box") << true << false << "GFE" << QStringList{"L", "GON", "GDN", "GFE", "O"};
    QTest::newRow("Cancel at the last setting")
        << false << false << "GP1" << QStringList{"L"} + reads(codesInOrder()) + QStringList{"O"};
    // A device that falls silent after the login: the window closes after one time-out, not 37 times four.
    QTest::newRow("silent device, Cancel") << false << true << "GON" << QStringList{"L", "GON", "O"};
    QTest::newRow("silent device, close box") << true << true << "GON" << QStringList{"L", "GON", "O"};
}

void TestSettingsWindow::closeDuringTheReadingStopsIt()
{
    QFETCH(bool, closeBox);
    QFETCH(bool, silentAfterLogin);
    QFETCH(QString, during);
    QFETCH(QStringList, sent);

    Window t;
    t.device.silentAfterLogin = silentAfterLogin;
    t.make();
    t.during[during] = [&] {
        if (closeBox)
            t.w->reject();
        else
            t.w->cmd[frmZanvo_Settings::CmdCancel]->click();
    };
    QSignalSpy closed(t.w.get(), &QDialog::finished);
    t.load();
    QVERIFY(QTest::qWaitFor([&] { return !closed.isEmpty(); }));
    QCOMPARE(closed.size(), 1);
    QCOMPARE(t.sentDatagrams, sent);
    QCOMPARE(t.w->state(), frmZanvo_Settings::State::Closing);
    QCOMPARE(t.w->SettingsModified(), false);
    QCOMPARE(t.toolkit.messages.size(), 0);
    QCOMPARE(t.toolkit.busyDepth, 0);
}

void TestSettingsWindow::pressesDuringTheReadingDoNothing()
{
    Window t;
    t.make();
    bool editing = true;
    t.during[QStringLiteral("GBR")] = [&] {
        editing = t.w->editingAllowed();
        t.w->cmd[frmZanvo_Settings::CmdOK]->click();
        t.w->cmd[frmZanvo_Settings::CmdPassword]->click();
    };
    t.load();
    QVERIFY(!editing);
    QCOMPARE(t.w->state(), frmZanvo_Settings::State::Ready);
    QVERIFY(t.w->editingAllowed());
    QCOMPARE(t.sentDatagrams, QStringList{"L"} + reads(codesInOrder()));
    QCOMPARE(t.toolkit.modalDialogs, QStringList{});
}

void TestSettingsWindow::closeDuringTheUpdateWaitsForIt_data()
{
    QTest::addColumn<int>("press"); // -1: the close box

    QTest::newRow("Cancel") << int(frmZanvo_Settings::CmdCancel);
    QTest::newRow("close box") << -1;
    QTest::newRow("Password") << int(frmZanvo_Settings::CmdPassword);
    QTest::newRow("OK again") << int(frmZanvo_Settings::CmdOK);
}

void TestSettingsWindow::closeDuringTheUpdateWaitsForIt()
{
    QFETCH(int, press);

    Window t;
    t.load();
    t.edit(QStringLiteral("ON"), QStringLiteral("A"));
    t.edit(QStringLiteral("BR"), QStringLiteral("7 - 115200bps"));
    bool editing = true;
    t.during[QStringLiteral("SONA")] = [&] {
        editing = t.w->editingAllowed();
        if (press < 0)
            t.w->reject();
        else
            t.w->cmd[press]->click();
    };
    QSignalSpy closed(t.w.get(), &QDialog::finished);
    t.w->cmd[frmZanvo_Settings::CmdOK]->click();
    QVERIFY(!editing);
    QCOMPARE(closed.size(), 1);
    QCOMPARE(t.w->result(), int(QDialog::Accepted));
    QCOMPARE(t.sentAfterReading(), (QStringList{"SONA", "SBR7", "E", "O"}));
    QVERIFY(t.w->SettingsModified());
    QCOMPARE(t.toolkit.modalDialogs, QStringList{});
    QTest::qWait(10); // nothing deferred closes it a second time
    QCOMPARE(closed.size(), 1);
}

// --- Editing in place -------------------------------------------------------------------------------

// Each row opens the editor of its kind with its limits, exactly over its value cell on its own tab and on the
// All tab, with the keyboard in it; opening changes no cell; Esc hides it and leaves the window open.
void TestSettingsWindow::editorPerRow_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("editors");
    QTest::addColumn<QString>("limits");

    const QStringList list{"cboEntryItem"};
    const QStringList numberList{"cboEntryNumber", "udEntry"};
    const QStringList number{"txtEntryString", "udEntry"};
    const QStringList text{"txtEntryString"};
    const QStringList address{"ucIP_AddressEntry"};
    const QStringList dialog{"txtEntryString", "cmdEntry"};
    const struct {
        const char *code;
        QStringList editors;
        const char *limits;
    } rows[] = {
        {"ON", text, "name 8"},
        {"DN", text, "name 8"},
        {"FE", address, "parts 6"},
        {"DH", list, "list 2"},
        {"IP", address, "parts 4"},
        {"PN", number, "spin 0 65535 1"},
        {"TP", list, "list 2"},
        {"BU", list, "list 2"},
        {"IB", list, "list 2"},
        {"DL", list, "list 2"},
        {"CT", numberList, "spin 0 255 1 list 1"},
        {"RM", list, "list 3"},
        {"CM", list, "list 4"},
        {"TL", list, "list 2"},
        {"DI", address, "parts 4"},
        {"DP", number, "spin 0 65535 1"},
        {"GI", address, "parts 4"},
        {"NM", address, "parts 4"},
        {"ND", list, "list 2"},
        {"SI", list, "list 3"},
        {"FC", list, "list 2"},
        {"DT", list, "list 2"},
        {"BR", list, "list 12"},
        {"PR", list, "list 5"},
        {"BB", list, "list 2"},
        {"SE", list, "list 3"},
        {"RC", list, "list 2"},
        {"OP", list, "list 2"},
        {"NB", dialog, "dialog"},
        {"ML", number, "spin 0 255 10"},
        {"MD", number, "spin 0 255 1"},
        {"SA", list, "list 2"},
        {"F1", list, "list 2"},
        {"S1", dialog, "dialog"},
        {"U1", list, "list 2"},
        {"E1", dialog, "dialog"},
        {"P1", number, "spin 0 15 1"},
    };
    for (const auto &row : rows)
        QTest::newRow(row.code) << QString::fromLatin1(row.code) << row.editors << QString::fromLatin1(row.limits);
}

void TestSettingsWindow::editorPerRow()
{
    QFETCH(QString, code);
    QFETCH(QStringList, editors);
    QFETCH(QString, limits);

    Window t;
    t.loadShown();
    const QString before = t.shown(code);
    const QStringList limit = limits.split(u' ');
    for (const int tab : {-1, int(SettingsLayout::AllGridIndex)}) {
        const auto [g, r] = t.place(code, tab);
        t.open(code, tab);
        QCOMPARE(t.visibleEntries(), editors);
        QCOMPARE(t.entriesArea(), t.cellInWindow(g, r));
        QCOMPARE(t.w->entryCellRect(), t.cellInWindow(g, r));
        QVERIFY(t.w->grd[g]->viewport()->geometry().contains(t.w->grd[g]->currentCellRect()));
        QCOMPARE(t.shown(code), before);
        QCOMPARE(t.shownInAll(code), before);
        QWidget *focused = t.w->focusWidget();
        QVERIFY(focused && focused != t.w->grd[g] && std::any_of(editors.begin(), editors.end(), [&](const QString &n) {
                    QWidget *editor = t.w->findChild<QWidget *>(n);
                    return editor == focused || editor->isAncestorOf(focused);
                }));

        if (limit[0] == "list") {
            QCOMPARE(t.w->cboEntryItem->count(), limit[1].toInt());
            QCOMPARE(t.w->cboEntryItem->currentText(), before);
            QVERIFY(!t.w->cboEntryItem->isEditable());
        } else if (limit[0] == "spin") {
            QCOMPARE(t.w->udEntry->minimum(), limit[1].toInt());
            QCOMPARE(t.w->udEntry->maximum(), limit[2].toInt());
            QCOMPARE(t.w->udEntry->step(), limit[3].toInt());
            QCOMPARE(t.w->udEntry->geometry().right(), t.cellInWindow(g, r).right());
            if (limit.size() > 4) {
                QCOMPARE(t.w->udEntry->box(), t.w->cboEntryNumber->lineEdit());
                QCOMPARE(t.w->cboEntryNumber->count(), limit[5].toInt());
                QCOMPARE(t.w->cboEntryNumber->currentText(), before);
            } else {
                QCOMPARE(t.w->udEntry->box(), t.w->txtEntryString);
                QCOMPARE(t.w->txtEntryString->selectedText(), before);
            }
        } else if (limit[0] == "parts") {
            QCOMPARE(int(t.w->ucIP_AddressEntry->Digits()), limit[1].toInt());
            QCOMPARE(t.w->ucIP_AddressEntry->IP_Address(), before);
            QCOMPARE(t.w->ucIP_AddressEntry->txt[0]->selectedText(), before.section(u'.', 0, 0));
        } else if (limit[0] == "name") {
            QCOMPARE(t.w->txtEntryString->selectedText(), before);
        } else {
            QCOMPARE(t.w->cmdEntry->property("tag").toString(), code);
            QCOMPARE(t.w->cmdEntry->width(), t.w->cmdEntry->height());
            QCOMPARE(t.w->txtEntryString->selectedText(), before);
        }

        QTest::keyClick(t.w->focusWidget(), Qt::Key_Escape);
        QCOMPARE(t.visibleEntries(), QStringList{});
        QCOMPARE(t.w->focusWidget(), t.w->grd[g]);
        QVERIFY(t.w->isVisible());
        QCOMPARE(t.shown(code), before);
    }

    if (limit[0] == "name") { // the limit holds for typing
        t.open(code);
        QTest::keyClicks(t.w->txtEntryString, QStringLiteral("ABCDEFGHIJK"));
        QCOMPARE(t.w->txtEntryString->text(), QStringLiteral("ABCDEFGHIJK").left(limit[1].toInt()));
        QCOMPARE(t.shown(code), t.w->txtEntryString->text());
    }
}

// A choice goes into the cell, and into its row of the All grid, at once; OK sends it.
void TestSettingsWindow::listChoiceGoesIntoTheCellAndTheAllGrid()
{
    Window t;
    t.loadShown();
    t.open(QStringLiteral("BR"));
    QCOMPARE(t.w->cboEntryItem->currentIndex(), 3);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(t.w->cboEntryItem, Qt::Key_Down);
    QCOMPARE(t.shown(QStringLiteral("BR")), QStringLiteral("7 - 115200bps"));
    QCOMPARE(t.shownInAll(QStringLiteral("BR")), QStringLiteral("7 - 115200bps"));
    QCOMPARE(t.w->grd[1]->backColor(3, SettingsGrids::ValueColumn), frmZanvo_Settings::CurrentYellow);
    t.w->cmd[frmZanvo_Settings::CmdOK]->click();
    QCOMPARE(t.sentAfterReading(), (QStringList{"SBR7", "E", "O"}));
}

// A list opened on a cell that matches no choice selects none and writes nothing; only the user's choice is
// written.
void TestSettingsWindow::listOnNoChoiceChangesNothing_data()
{
    QTest::addColumn<QByteArray>("reply"); // to "GBR"
    QTest::addColumn<QString>("cell");
    QTest::addColumn<bool>("choose");
    QTest::addColumn<QStringList>("sent");

    QTest::newRow("beyond the list, left") << QByteArray("A12") << QString() << false << QStringList{"O"};
    QTest::newRow("error text, left") << QByteArray("C") << QStringLiteral("< INVALID_COMMAND >") << false
                                      << QStringList{"O"};
    QTest::newRow("beyond the list, first choice picked")
        << QByteArray("A12") << QString() << true << QStringList{"SBR0", "E", "O"};
}

void TestSettingsWindow::listOnNoChoiceChangesNothing()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, cell);
    QFETCH(bool, choose);
    QFETCH(QStringList, sent);

    Window t;
    t.device.readReplies[QStringLiteral("BR")] = reply;
    t.loadShown();
    QCOMPARE(t.shown(QStringLiteral("BR")), cell);
    for (const int tab : {-1, int(SettingsLayout::AllGridIndex)}) {
        t.open(QStringLiteral("BR"), tab);
        QCOMPARE(t.w->cboEntryItem->currentIndex(), -1);
        QCOMPARE(t.w->cboEntryItem->count(), 12);
        QCOMPARE(t.shown(QStringLiteral("BR")), cell);
        QCOMPARE(t.shownInAll(QStringLiteral("BR")), cell);
    }
    if (choose) {
        QTest::keyClick(t.w->cboEntryItem, Qt::Key_Down);
        QCOMPARE(t.shown(QStringLiteral("BR")), QStringLiteral("0 - 1200bps"));
    }
    t.w->cmd[frmZanvo_Settings::CmdOK]->click();
    QCOMPARE(t.sentAfterReading(), sent);
}

// Typing a lone "0" into the Connection Timeout list stands for "0 - Disabled" in the cell.
void TestSettingsWindow::numberListZeroIsDisabled_data()
{
    QTest::addColumn<QString>("typed"); // "\b" is Backspace
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("sent");

    QTest::newRow("0") << QStringLiteral("0") << QStringLiteral("0") << QStringLiteral("0 - Disabled")
                       << QStringLiteral("SCT0");
    QTest::newRow("15") << QStringLiteral("15") << QStringLiteral("15") << QStringLiteral("15")
                        << QStringLiteral("SCT15");
    QTest::newRow("05") << QStringLiteral("05") << QStringLiteral("05") << QStringLiteral("05")
                        << QStringLiteral("SCT05");
    QTest::newRow("01, back to 0") << QStringLiteral("01\b") << QStringLiteral("0") << QStringLiteral("0 - Disabled")
                                   << QStringLiteral("SCT0");
}

void TestSettingsWindow::numberListZeroIsDisabled()
{
    QFETCH(QString, typed);
    QFETCH(QString, box);
    QFETCH(QString, cell);
    QFETCH(QString, sent);

    Window t;
    t.device.values["CT"] = "30";
    t.loadShown();
    t.open(QStringLiteral("CT"));
    for (const QChar c : typed) {
        if (c == u'\b')
            QTest::keyClick(t.w->focusWidget(), Qt::Key_Backspace);
        else
            QTest::keyClicks(t.w->focusWidget(), QString(c));
    }
    QCOMPARE(t.w->cboEntryNumber->currentText(), box);
    QCOMPARE(t.shown(QStringLiteral("CT")), cell);
    QCOMPARE(t.shownInAll(QStringLiteral("CT")), cell);
    t.w->cmd[frmZanvo_Settings::CmdOK]->click();
    QCOMPARE(t.sentAfterReading(), (QStringList{sent, "E", "O"}));
}

// The spin button steps by the row's step within its limits, from the keyboard (Up, Down) as from the mouse.
void TestSettingsWindow::spinSteps_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("steps"); // Up when positive, Down when negative
    QTest::addColumn<QString>("cell");

    QTest::newRow("packet length at its top") << "ML"
                                              << "255" << 1 << "255";
    QTest::newRow("packet length down by 10") << "ML"
                                              << "255" << -3 << "225";
    QTest::newRow("post characters at the bottom") << "P1"
                                                   << "0" << -1 << "0";
    QTest::newRow("post characters up to 15") << "P1"
                                              << "0" << 20 << "15";
    QTest::newRow("port up") << "PN"
                             << "1001" << 2 << "1003";
    QTest::newRow("timeout up from disabled") << "CT"
                                              << "0" << 2 << "2";
    QTest::newRow("timeout down to disabled") << "CT"
                                              << "1" << -1 << "0 - Disabled";
}

void TestSettingsWindow::spinSteps()
{
    QFETCH(QString, code);
    QFETCH(QString, stored);
    QFETCH(int, steps);
    QFETCH(QString, cell);

    Window t;
    t.device.values[code] = stored;
    t.loadShown();
    t.open(code);
    for (int i = 0; i < std::abs(steps); ++i)
        QTest::keyClick(t.w->focusWidget(), steps > 0 ? Qt::Key_Up : Qt::Key_Down);
    QCOMPARE(t.shown(code), cell);
    QVERIFY(t.w->udEntry->isVisible());
}

// The owner and device names never take a "/" or a control character, which would break the device's echo
// reply; a "/" that the device already stores stays until the user removes it.
void TestSettingsWindow::nameBoxRefusesWhatBreaksTheEchoReply_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed"); // keys over the selected text; after "|" keys at the end
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("cell");

    QTest::newRow("slash typed") << QStringLiteral("ON") << QStringLiteral("Lab") << QStringLiteral("A/B") << QString()
                                 << QStringLiteral("AB");
    QTest::newRow("slash pasted") << QStringLiteral("DN") << QStringLiteral("Press") << QString()
                                  << QStringLiteral("Weld/er") << QString();
    QTest::newRow("tab pasted") << QStringLiteral("DN") << QStringLiteral("Press") << QString()
                                << QStringLiteral("We\tld") << QString();
    QTest::newRow("line feed pasted") << QStringLiteral("ON") << QStringLiteral("Lab") << QString()
                                      << QStringLiteral("Line\n1") << QString();
    QTest::newRow("plain name pasted") << QStringLiteral("ON") << QStringLiteral("Lab") << QString()
                                       << QStringLiteral("Line 1") << QStringLiteral("Line 1");
    QTest::newRow("stored slash stays, more refused") << QStringLiteral("ON") << QStringLiteral("A/B")
                                                      << QStringLiteral("|C/") << QString() << QStringLiteral("A/BC");
}

void TestSettingsWindow::nameBoxRefusesWhatBreaksTheEchoReply()
{
    QFETCH(QString, code);
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QString, cell);

    Window t;
    t.device.values[code] = stored;
    t.loadShown();
    t.open(code);
    QLineEdit *box = t.w->txtEntryString;
    if (typed.startsWith(u'|')) {
        QTest::keyClick(box, Qt::Key_End);
        typed.remove(0, 1);
    } else if (typed.isEmpty()) {
        box->clear();
    }
    QTest::keyClicks(box, typed);
    if (!pasted.isEmpty())
        box->insert(pasted); // what a paste or a drop does
    QCOMPARE(box->text(), cell);
    QCOMPARE(t.shown(code), cell);
}

// The length limit applies to typing, not to the text the cell already holds.
void TestSettingsWindow::openingNeverCutsTheCellsText()
{
    Window t;
    t.device.silentReads[QStringLiteral("ON")] = frmZanvo_Settings::ReadAttempts;
    t.loadShown();
    const QString error = QStringLiteral("Error Code: -1");
    QCOMPARE(t.shown(QStringLiteral("ON")), error);
    t.open(QStringLiteral("ON"));
    QCOMPARE(t.w->txtEntryString->text(), error);
    QCOMPARE(t.shown(QStringLiteral("ON")), error);
    QTest::keyClick(t.w->txtEntryString, Qt::Key_End);
    QTest::keyClick(t.w->txtEntryString, Qt::Key_Backspace);
    QTest::keyClicks(t.w->txtEntryString, QStringLiteral("9"));
    QCOMPARE(t.shown(QStringLiteral("ON")), QStringLiteral("Error Code: -"));
    QTest::keyClick(t.w->txtEntryString, Qt::Key_Escape);

    t.w->cmd[frmZanvo_Settings::CmdOK]->click();
    QCOMPARE(t.sentAfterReading(), (QStringList{"SONError Code: -", "E", "O"}));
}

// Every part of the address field starts empty, so nothing of the address edited before mixes in; the cell
// changes only when the user changes a part.
void TestSettingsWindow::addressEditorStartsClean()
{
    Window t;
    t.device.values["FE"] = "9.8.7.6.5.4";
    t.device.values["DI"] = "10.0.1";
    t.loadShown();
    t.open(QStringLiteral("FE"));
    QCOMPARE(t.w->ucIP_AddressEntry->IP_Address(), QStringLiteral("9.8.7.6.5.4"));
    QTest::keyClick(t.w->focusWidget(), Qt::Key_Escape);

    t.open(QStringLiteral("DI"));
    QCOMPARE(t.w->ucIP_AddressEntry->IP_Address(), QStringLiteral("10.0.1."));
    for (int i = 3; i < 6; ++i)
        QCOMPARE(t.w->ucIP_AddressEntry->txt[i]->text(), QString());
    QCOMPARE(t.shown(QStringLiteral("DI")), QStringLiteral("10.0.1"));
    QTest::keyClicks(t.w->ucIP_AddressEntry->txt[3], QStringLiteral("7"));
    QCOMPARE(t.shown(QStringLiteral("DI")), QStringLiteral("10.0.1.7"));
    QCOMPARE(t.shownInAll(QStringLiteral("DI")), QStringLiteral("10.0.1.7"));
    QTest::keyClick(t.w->focusWidget(), Qt::Key_Escape);

    t.w->cmd[frmZanvo_Settings::CmdOK]->click();
    QCOMPARE(t.sentAfterReading(), (QStringList{"SDI10.0.1.7", "E", "O"}));
}

// "..." opens the side dialog of the row, reached from the keyboard by Tab and Space; its answer reaches the
// cell through the box; Cancel changes nothing; a number beyond 16 bits is reported and opens no dialog.
void TestSettingsWindow::sideDialogs_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("answer"); // "cancel", "dsr only", or a character code typed
    QTest::addColumn<QString>("seen");   // what the dialog showed when it opened
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QStringList>("dialogs");
    QTest::addColumn<bool>("reported");

    const QStringList bitmask{"frmZanvo_Settings_NotificationBitmask"};
    const QStringList character{"frmZanvo_Settings_ASCII_Code"};
    QTest::newRow("bitmask, DSR only") << QStringLiteral("NB") << QStringLiteral("20") << QStringLiteral("dsr only")
                                       << QStringLiteral("DSR CTS") << QStringLiteral("4") << bitmask << false;
    QTest::newRow("bitmask, cancel") << QStringLiteral("NB") << QStringLiteral("20") << QStringLiteral("cancel")
                                     << QStringLiteral("DSR CTS") << QStringLiteral("20") << bitmask << false;
    QTest::newRow("start character") << QStringLiteral("S1") << QStringLiteral("13") << QStringLiteral("10")
                                     << QStringLiteral("13") << QStringLiteral("10") << character << false;
    QTest::newRow("stop character, cancel") << QStringLiteral("E1") << QStringLiteral("3") << QStringLiteral("cancel")
                                            << QStringLiteral("3") << QStringLiteral("3") << character << false;
    QTest::newRow("character beyond 16 bits") << QStringLiteral("S1") << QStringLiteral("70000") << QStringLiteral("10")
                                              << QString() << QStringLiteral("70000") << QStringList{} << true;
    QTest::newRow("bitmask beyond 16 bits")
        << QStringLiteral("NB") << QStringLiteral("99999") << QStringLiteral("dsr only") << QString()
        << QStringLiteral("99999") << QStringList{} << true;
}

void TestSettingsWindow::sideDialogs()
{
    QFETCH(QString, code);
    QFETCH(QString, stored);
    QFETCH(QString, answer);
    QFETCH(QString, seen);
    QFETCH(QString, cell);
    QFETCH(QStringList, dialogs);
    QFETCH(bool, reported);

    Window t;
    t.device.values[code] = stored;
    t.loadShown();
    QString shownByDialog;
    t.toolkit.modalHandlers.append([&](QDialog &dialog) {
        if (auto *bits = qobject_cast<frmZanvo_Settings_NotificationBitmask *>(&dialog)) {
            shownByDialog = QStringLiteral("%1 %2").arg(bits->chkNotificationBitmask[0]->isChecked() ? "DSR" : "-",
                                                        bits->chkNotificationBitmask[1]->isChecked() ? "CTS" : "-");
            bits->chkNotificationBitmask[1]->setChecked(false);
            bits->cmdCtrl[answer == "cancel" ? 1 : 0]->click();
        } else if (auto *character = qobject_cast<frmZanvo_Settings_ASCII_Code *>(&dialog)) {
            shownByDialog = character->txtASCII_Code->text();
            character->txtASCII_Code->setText(answer);
            character->cmdCtrl[answer == "cancel" ? 1 : 0]->click();
        }
    });
    t.open(code);
    QTest::keyClick(t.w->txtEntryString, Qt::Key_Tab);
    QCOMPARE(t.w->focusWidget(), t.w->cmdEntry);
    QTest::keyClick(t.w->cmdEntry, Qt::Key_Space);

    QCOMPARE(t.toolkit.modalDialogs, dialogs);
    QCOMPARE(shownByDialog, seen);
    QCOMPARE(t.w->txtEntryString->text(), cell);
    QCOMPARE(t.shown(code), cell);
    QCOMPARE(t.shownInAll(code), cell);
    QCOMPARE(!t.toolkit.messages.isEmpty(), reported);
    if (reported)
        QVERIFY(t.toolkit.messages[0].text.contains(QStringLiteral("out of range")));
    QVERIFY(t.w->txtEntryString->isVisible());
}

// Scrolling and another tab hide an open editor (its text is already in the cell); a change of the cell's
// size keeps the editor over it.
void TestSettingsWindow::scrollTabAndResize()
{
    Window t;
    t.loadShown();
    const auto [g, r] = t.place(QStringLiteral("ML"), SettingsLayout::AllGridIndex);
    ui::Grid &all = *t.w->grd[g];
    t.open(QStringLiteral("ML"), g);
    QTest::keyClick(t.w->focusWidget(), Qt::Key_Down);
    QVERIFY(all.verticalScrollBar()->value() > 0);
    all.verticalScrollBar()->setValue(0);
    QCOMPARE(t.visibleEntries(), QStringList{});
    QCOMPARE(t.cell(g, r), QStringLiteral("245"));
    QCOMPARE(t.shown(QStringLiteral("ML")), QStringLiteral("245"));

    // Resizing: an editor follows its cell while it is in sight.
    ui::Grid &network = *t.w->grd[0];
    t.open(QStringLiteral("DN"));
    network.setRowHeight(1, network.rowHeight(1) + 9);
    network.setColumnWidth(SettingsGrids::ValueColumn, network.columnWidth(SettingsGrids::ValueColumn) - 20);
    QCOMPARE(t.entriesArea(), t.cellInWindow(0, 1));
    network.setRowHeight(0, network.rowHeight(0) + 5);
    QCOMPARE(t.entriesArea(), t.cellInWindow(0, 1));

    t.w->SSTab1->setCurrentIndex(1);
    QCOMPARE(t.visibleEntries(), QStringList{});
    QCOMPARE(t.shown(QStringLiteral("ML")), QStringLiteral("245"));
}

// Enter and F2 open, Esc and Enter return to the grid, Tab and Shift+Tab go on to the next or previous value
// cell (over the All grid's title rows), arrows move in the grid; the window never closes on the way.
void TestSettingsWindow::keyboardAlone()
{
    Window t;
    t.loadShown();
    ui::Grid &serial = *t.w->grd[1];
    t.open(QStringLiteral("BR"), -1, Qt::Key_Return);
    QCOMPARE(t.visibleEntries(), QStringList{"cboEntryItem"});
    QTest::keyClick(t.w->cboEntryItem, Qt::Key_Down);
    QTest::keyClick(t.w->cboEntryItem, Qt::Key_Tab);
    QCOMPARE(t.visibleEntries(), QStringList{});
    QCOMPARE(serial.current(), (ui::Grid::Cell{4, SettingsGrids::ValueColumn}));
    QCOMPARE(t.w->focusWidget(), &serial);
    QCOMPARE(t.shown(QStringLiteral("BR")), QStringLiteral("4 - 19200bps"));

    QTest::keyClick(&serial, Qt::Key_F2);
    QCOMPARE(t.w->cboEntryItem->currentText(), QStringLiteral("0 - None"));
    QTest::keyClick(t.w->cboEntryItem, Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(serial.current(), (ui::Grid::Cell{3, SettingsGrids::ValueColumn}));
    QTest::keyClick(&serial, Qt::Key_Up);
    QCOMPARE(serial.current(), (ui::Grid::Cell{2, SettingsGrids::ValueColumn}));
    QTest::keyClick(&serial, Qt::Key_Return);
    QTest::keyClick(t.w->cboEntryItem, Qt::Key_Return);
    QCOMPARE(t.visibleEntries(), QStringList{});
    QCOMPARE(t.w->focusWidget(), &serial);

    // Tab from the last network row goes over the title row of the serial section.
    ui::Grid &all = *t.w->grd[3];
    t.open(QStringLiteral("ND"), SettingsLayout::AllGridIndex);
    QTest::keyClick(t.w->cboEntryItem, Qt::Key_Tab);
    QCOMPARE(all.current(), (ui::Grid::Cell{21, SettingsGrids::ValueColumn}));
    QTest::keyClick(&all, Qt::Key_Escape); // Esc on the grid itself is the window's Cancel
    QVERIFY(!t.w->isVisible());
    QCOMPARE(t.sentAfterReading(), QStringList{"O"});
}

namespace {

// Every visible control of the window that can take the keyboard, in the order of the focus chain.
QList<QWidget *> focusableControls(QWidget &window)
{
    QList<QWidget *> controls;
    for (QWidget *w = window.nextInFocusChain(); w != &window; w = w->nextInFocusChain()) {
        if (w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus && w->window() == &window &&
            !controls.contains(w))
            controls << w;
    }
    return controls;
}

} // namespace

void TestSettingsWindow::enterPressesNoWindowButton_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier);
}

// OK and Cancel are not bound to Enter: after a change, Enter on whatever has the keyboard (right after the
// reading, on every control of every tab, in every kind of editor) sends nothing and keeps the window open.
// Enter on "..." opens its dialog, as Space does.
void TestSettingsWindow::enterPressesNoWindowButton()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);

    Window t;
    t.loadShown();
    QWidget *first = t.w->focusWidget() ? t.w->focusWidget() : t.w.get();
    QTest::keyClick(first, Qt::Key(key), modifiers);
    QVERIFY2(t.w->isVisible(), qPrintable(QStringLiteral("Enter right after the reading closed the window, sent: ") +
                                          t.sentAfterReading().join(u' ')));
    t.w->HideEntries();

    t.open(QStringLiteral("BR"));
    QTest::keyClick(t.w->cboEntryItem, Qt::Key_Down);
    QTest::keyClick(t.w->cboEntryItem, Qt::Key_Escape);
    QCOMPARE(t.shown(QStringLiteral("BR")), QStringLiteral("4 - 19200bps"));

    QStringList pressedSomething;
    QStringList dialogsFromDots;
    t.toolkit.modalHandlers.clear();
    // "<tab>" alone: no editor open; otherwise the code of the row whose editor is open.
    const QList<std::pair<int, QString>> places{
        {0, QString()},
        {1, QString()},
        {2, QString()},
        {3, QString()},
        {1, QStringLiteral("BR")},
        {0, QStringLiteral("CT")},
        {0, QStringLiteral("PN")},
        {0, QStringLiteral("ON")},
        {0, QStringLiteral("DI")},
        {1, QStringLiteral("NB")},
        {2, QStringLiteral("S1")},
    };
    for (const auto &[tab, opened] : places) {
        t.w->SSTab1->setCurrentIndex(tab);
        if (!opened.isEmpty())
            t.open(opened);
        for (QWidget *control : focusableControls(*t.w)) {
            if (!control->isVisible() && !opened.isEmpty())
                t.open(opened); // Enter in an editor closed it; its next part needs it open again
            if (!control->isVisible())
                continue;
            control->setFocus(Qt::TabFocusReason);
            const QString name =
                QStringLiteral("%1 on tab %2 (%3)")
                    .arg(control->objectName().isEmpty() ? control->metaObject()->className() : control->objectName())
                    .arg(tab)
                    .arg(opened);
            t.toolkit.modalDialogs.clear();
            t.toolkit.modalHandlers.append([](QDialog &dialog) { dialog.reject(); });
            QTest::keyClick(control, Qt::Key(key), modifiers);
            if (!t.toolkit.modalDialogs.isEmpty()) {
                if (control == t.w->cmdEntry)
                    dialogsFromDots << t.toolkit.modalDialogs;
                else
                    pressedSomething << name + QStringLiteral(" opened ") + t.toolkit.modalDialogs.join(u',');
            } else {
                t.toolkit.modalHandlers.clear();
                if (control == t.w->cmdEntry)
                    pressedSomething << name + QStringLiteral(" opened nothing");
            }
            if (!t.w->isVisible() || !t.sentAfterReading().isEmpty() ||
                t.w->state() != frmZanvo_Settings::State::Ready) {
                pressedSomething << name + QStringLiteral(" sent ") + t.sentAfterReading().join(u' ');
                break;
            }
        }
        t.w->HideEntries();
        if (!t.w->isVisible())
            break;
    }
    QVERIFY2(pressedSomething.isEmpty(), qPrintable(pressedSomething.join(QStringLiteral("; "))));
    QCOMPARE(dialogsFromDots, (QStringList{"frmZanvo_Settings_NotificationBitmask", "frmZanvo_Settings_ASCII_Code"}));
    QCOMPARE(t.sentAfterReading(), QStringList{});
    QCOMPARE(t.shown(QStringLiteral("BR")), QStringLiteral("4 - 19200bps"));
    QCOMPARE(t.toolkit.messages.size(), 0);
}

// A title row of the All grid opens nothing; a double click on a value cell opens its editor.
void TestSettingsWindow::titleRowOpensNothing()
{
    Window t;
    t.loadShown();
    ui::Grid &all = *t.w->grd[3];
    t.w->SSTab1->setCurrentIndex(3);
    all.setCurrentCell(20, SettingsGrids::ValueColumn);
    QTest::keyClick(&all, Qt::Key_F2);
    QTest::mouseDClick(all.viewport(), Qt::LeftButton, {}, all.visualItemRect(all.item(20, 1)).center());
    QCOMPARE(t.visibleEntries(), QStringList{});
    QCOMPARE(all.text(20, SettingsGrids::ValueColumn), QString());

    ui::Grid &serial = *t.w->grd[1];
    t.w->SSTab1->setCurrentIndex(1);
    const QPoint baudrate = serial.visualItemRect(serial.item(3, SettingsGrids::ValueColumn)).center();
    QTest::mouseClick(serial.viewport(), Qt::LeftButton, {}, baudrate);
    QTest::mouseDClick(serial.viewport(), Qt::LeftButton, {}, baudrate);
    QCOMPARE(serial.current(), (ui::Grid::Cell{3, SettingsGrids::ValueColumn}));
    QCOMPARE(t.visibleEntries(), QStringList{"cboEntryItem"});
    QCOMPARE(t.entriesArea(), t.cellInWindow(1, 3));
}

void TestSettingsWindow::nothingOpensWhileLoading()
{
    Window t;
    t.make();
    t.w->show();
    QVERIFY(QTest::qWaitForWindowExposed(t.w.get()));
    QStringList seen;
    t.during[QStringLiteral("GP1")] = [&] {
        ui::Grid &network = *t.w->grd[0];
        network.setFocus();
        network.setCurrentCell(3, SettingsGrids::ValueColumn);
        QTest::keyClick(&network, Qt::Key_F2);
        emit network.cellActivated(4, SettingsGrids::ValueColumn);
        t.w->OpenEntry();
        seen = t.visibleEntries();
    };
    t.load();
    QCOMPARE(seen, QStringList{});
    QCOMPARE(t.visibleEntries(), QStringList{});
    QCOMPARE(t.shown(QStringLiteral("DH")), QStringLiteral("0 - Disabled"));
}

// Edits on a section tab and on the All tab, each followed by a change of tab rather than of cell, all
// reach the device.
void TestSettingsWindow::editsOnBothTabsReachTheDevice()
{
    Window t;
    t.loadShown();
    t.open(QStringLiteral("BR"));
    QTest::keyClick(t.w->cboEntryItem, Qt::Key_Down);
    t.w->SSTab1->setCurrentIndex(3);
    QCOMPARE(t.shownInAll(QStringLiteral("BR")), QStringLiteral("4 - 19200bps"));

    t.open(QStringLiteral("ML"), SettingsLayout::AllGridIndex);
    QTest::keyClick(t.w->txtEntryString, Qt::Key_Down);
    t.w->SSTab1->setCurrentIndex(2);
    QCOMPARE(t.shown(QStringLiteral("ML")), QStringLiteral("245"));

    t.open(QStringLiteral("P1"));
    QTest::keyClick(t.w->txtEntryString, Qt::Key_Up);
    t.w->SSTab1->setCurrentIndex(3);
    t.open(QStringLiteral("ON"), SettingsLayout::AllGridIndex);
    QTest::keyClicks(t.w->txtEntryString, QStringLiteral("Line"));
    t.w->cmd[frmZanvo_Settings::CmdOK]->click();
    QCOMPARE(t.sentAfterReading(), (QStringList{"SONLine", "SBR4", "SML245", "SP11", "E", "O"}));
}

// --- Hostile text ------------------------------------------------------------------------------------

// Every box a user can type into, in the grids and in the side dialogs, takes each hostile text typed and
// pasted. Whatever a box takes, the cell shows it and the update sends exactly that (as Latin-1) or lists the
// write as failed; a box that refuses keeps what it held. Nothing is changed on the way, and no success is
// reported for a value that was not sent.
void TestSettingsWindow::hostileTextInEveryBox_data()
{
    QTest::addColumn<QString>("box"); // the code of an in-grid editor's row, or a side dialog's box
    QTest::addColumn<bool>("typed");  // key by key; otherwise pasted
    QTest::addColumn<QString>("text");

    QStringList boxes;
    const SettingsCatalogue c = catalogue();
    for (int s = 0; s < SettingsLayout::SectionCount; ++s) {
        for (const SettingInfo &setting : c.section(s)) {
            if (setting.EntryType != ENTRY_ITEM) // a choose-only list takes no text
                boxes << setting.Code;
        }
    }
    boxes << QStringLiteral("new password") << QStringLiteral("character code");

    const QList<hostile::NamedText> texts = hostile::texts();
    for (const QString &box : boxes) {
        for (const auto &[name, text] : texts) {
            QTest::addRow("%s / %s pasted", qPrintable(box), name) << box << false << text;
            if (text.size() <= 400) // a hundred thousand keys are beyond any user
                QTest::addRow("%s / %s typed", qPrintable(box), name) << box << true << text;
        }
    }
}

void TestSettingsWindow::hostileTextInEveryBox()
{
    QFETCH(QString, box);
    QFETCH(bool, typed);
    QFETCH(QString, text);

    const SettingsCatalogue settings = catalogue();
    const QStringList codes = codesInOrder();
    Window t;
    t.loadShown();
    std::map<QString, QString> loaded;
    for (const QString &code : codes)
        loaded[code] = t.shown(code);
    QString boxShows; // what the box showed once the text was in
    QStringList expectedMessages;

    if (box == QStringLiteral("new password")) {
        t.toolkit.modalHandlers.append([&](QDialog &dialog) {
            auto &ask = dynamic_cast<frmZanvo_Settings_Password &>(dialog);
            for (QLineEdit *b : ask.txtPassword)
                replaceText(b, typed, text);
            QCOMPARE(ask.txtPassword[0]->text(), ask.txtPassword[1]->text());
            boxShows = ask.txtPassword[0]->text();
            // A masked box cannot show that a long paste was cut: the dialog says it.
            if (!typed && text.size() > frmZanvo_Settings_Password::MaxPasswordLength && !text.contains(u'\n'))
                QCOMPARE(ask.lblNote->text(), QStringLiteral("Only the first 6 characters were taken."));
            if (text.size() <= frmZanvo_Settings_Password::MaxPasswordLength)
                QCOMPARE(ask.lblNote->text(), QString());
            ask.cmdCtrl[0]->click();
        });
        t.w->cmd[frmZanvo_Settings::CmdPassword]->click();
        QCOMPARE(t.toolkit.modalDialogs, QStringList{"frmZanvo_Settings_Password"});
        QVERIFY(boxShows.size() <= frmZanvo_Settings_Password::MaxPasswordLength);
        const bool sent = t.sentDatagrams.contains(QStringLiteral("SPW") + boxShows);
        QCOMPARE(sent, ucVaro::whyNotSendable(boxShows).isEmpty());
        QCOMPARE(t.device.values[QStringLiteral("PW")], sent ? boxShows : QString());
        if (typed && (text.contains(u'\r') || text.contains(u'\n'))) // Enter in each box pressed OK too early
            expectedMessages << QStringList(2, QStringLiteral("Verify the new password by retyping it in the verify "
                                                              "box and clocking OK."));
        if (boxShows.isEmpty())
            expectedMessages << QStringLiteral("Password for selected device will be disabled.");
        if (!sent) {
            QVERIFY(std::none_of(t.sentDatagrams.cbegin(), t.sentDatagrams.cend(),
                                 [](const QString &d) { return d.startsWith(QStringLiteral("SPW")); }));
            expectedMessages << frmZanvo_Login::whyNotSendable(boxShows); // never quotes the password
        }
    } else if (box == QStringLiteral("character code")) {
        t.open(QStringLiteral("S1"));
        std::optional<qint16> code;
        t.toolkit.modalHandlers.append([&](QDialog &dialog) {
            auto &chart = dynamic_cast<frmZanvo_Settings_ASCII_Code &>(dialog);
            replaceText(chart.txtASCII_Code, typed, text);
            boxShows = chart.txtASCII_Code->text();
            code = varo::readLeadingInt16(boxShows); // a number box reads the number its text begins with
            chart.cmdCtrl[0]->click();
            QCOMPARE(chart.IsOK(), code.has_value());
        });
        t.w->cmdEntry->click();
        QCOMPARE(t.toolkit.modalDialogs, QStringList{"frmZanvo_Settings_ASCII_Code"});
        QVERIFY(boxShows.size() <= frmZanvo_Settings_ASCII_Code::BoxLength);
        QVERIFY(code); // three characters of these texts always read as a 16-bit number
        QCOMPARE(t.shown(QStringLiteral("S1")), QString::number(*code));
    } else {
        t.open(box);
        if (typed) {
            typeInto([&t] { return t.w->focusWidget(); }, text);
        } else {
            QVERIFY(!t.visibleEntries().isEmpty());
            pasteInto(t.w->focusWidget(), text);
        }
        // An editor still open shows exactly what its cell holds.
        const int g = t.w->SSTab1->currentIndex();
        const int row = t.w->grd[g]->current().row;
        if (t.w->txtEntryString->isVisible())
            boxShows = t.w->txtEntryString->text();
        else if (t.w->cboEntryNumber->isVisible())
            boxShows = t.w->cboEntryNumber->currentText() == QStringLiteral("0") ? QStringLiteral("0 - Disabled")
                                                                                 : t.w->cboEntryNumber->currentText();
        else if (t.w->ucIP_AddressEntry->isVisible())
            boxShows = t.w->ucIP_AddressEntry->IP_Address();
        if (!t.visibleEntries().isEmpty())
            QCOMPARE(t.cell(g, row), boxShows);
        const int kind = settings.FindSetting(box)->EntryType;
        if (!typed && (kind == ENTRY_NUMBER || kind == ENTRY_NUMBER_ITEM || kind == ENTRY_DIALOG))
            QCOMPARE(boxShows, text.left(32767)); // a box of no rules of its own takes a paste whole, as far as it can

        // The "..." of a row reads the box's number: one beyond 16 bits is reported and opens nothing.
        if (t.w->cmdEntry->isVisible()) {
            const QString before = t.shown(box);
            const bool fits = varo::readLeadingInt16(t.w->txtEntryString->text()).has_value();
            t.toolkit.modalHandlers.append([](QDialog &dialog) { dialog.reject(); });
            t.w->cmdEntry->click();
            QCOMPARE(t.toolkit.modalDialogs.size(), fits ? 1 : 0);
            if (!fits)
                expectedMessages << t.toolkit.messages.value(0).text;
            QVERIFY(fits || expectedMessages.last().contains(QStringLiteral("out of range")));
            QCOMPARE(t.shown(box), before);
        }
    }

    // The box's own rules hold for what reached the cells.
    for (const QString &code : codes) {
        const QString cell = t.shown(code);
        QCOMPARE(t.shownInAll(code), cell);
        if (cell == loaded[code])
            continue;
        const SettingInfo setting = *settings.FindSetting(code);
        if (setting.EntryType == ENTRY_STRING) {
            QVERIFY2(cell.size() <= 8, "a name is at most 8 characters");
            QVERIFY2(std::none_of(cell.cbegin(), cell.cend(),
                                  [](QChar c) { return c == u'/' || c.category() == QChar::Other_Control; }),
                     "a name takes no \"/\" and no control character");
        } else if (setting.EntryType == ENTRY_IP_ADDRESS) {
            QVERIFY2(QRegularExpression(QStringLiteral("^[0-9.]*$")).match(cell).hasMatch(), qPrintable(cell));
        }
    }

    std::map<QString, QString> cells;
    for (const QString &code : codes)
        cells[code] = t.shown(code);
    // Address settings that would cut the device off (an emptied or cut address among them) stop the whole
    // update: nothing is written and the window stays open.
    std::optional<AddressProblem> stranding;
    const QStringList addressCodes = AddressRules::codes();
    if (std::any_of(addressCodes.cbegin(), addressCodes.cend(),
                    [&](const QString &code) { return cells[code] != loaded[code]; })) {
        const auto valueOf = [&](const QString &code) {
            return EntryTextToValue(*settings.FindSetting(code), cells[code]);
        };
        stranding = AddressRules::problemWith({valueOf("IP"), valueOf("NM"), valueOf("GI")});
    }
    t.w->cmd[frmZanvo_Settings::CmdOK]->click();
    if (stranding) {
        QCOMPARE(t.sentAfterReading(), QStringList());
        QCOMPARE(t.messageTexts(),
                 expectedMessages + QStringList{QStringLiteral("Nothing was written: ") + stranding->text +
                                                QStringLiteral(".\nCorrect the value and press OK "
                                                               "again, or press Cancel.")});
        QCOMPARE(t.w->state(), frmZanvo_Settings::State::Ready);
        return;
    }

    // Every changed cell is sent as it stands, or listed as not written; nothing else is sent.
    const QStringList sent = t.sentAfterReading();
    QStringList refused;
    for (const QString &code : codes) {
        const QString prefix = QStringLiteral("S") + code;
        QStringList writes;
        for (const QString &datagram : sent) {
            if (datagram.startsWith(prefix))
                writes << datagram;
        }
        const SettingInfo setting = *settings.FindSetting(code);
        const QString value = EntryTextToValue(setting, cells[code]);
        const QString why = ucVaro::whyNotSendable(value);
        if (cells[code] == loaded[code] || !why.isEmpty()) {
            QVERIFY2(writes.isEmpty(), qPrintable(writes.value(0).left(60)));
            if (cells[code] != loaded[code])
                refused << setting.Caption.trimmed() + QStringLiteral(": ") + errorText(ucVaro::ErrTextNotSendable) +
                               QStringLiteral(" (") + why + u')';
        } else {
            QCOMPARE(writes, QStringList{prefix + value});
            QCOMPARE(t.device.values[code], value);
        }
    }
    if (!refused.isEmpty())
        expectedMessages << QStringLiteral("These settings could not be written; the device was rebooted with its "
                                           "other settings:\n") +
                                refused.join(u'\n');
    QCOMPARE(t.messageTexts(), expectedMessages);
    QCOMPARE(t.w->result(), int(QDialog::Accepted));
}

// --- The main window's button ----------------------------------------------------------------------

void TestSettingsWindow::settingsButtonOpensTheWindowAndRescansAfterAChange_data()
{
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<bool>("change");

    QTest::newRow("button, no change") << false << false;
    QTest::newRow("button, baudrate changed") << false << true;
    QTest::newRow("double click, baudrate changed") << true << true;
}

void TestSettingsWindow::settingsButtonOpensTheWindowAndRescansAfterAChange()
{
    QFETCH(bool, doubleClick);
    QFETCH(bool, change);

    Window t;
    frmZanvo_Main main(t.toolkit, t.varos.factory());
    main.tmrFirstLoad->stop();
    new QTreeWidgetItem(main.lvw, {QStringLiteral("0.2.3.4.5.6"), QStringLiteral("10.0.0.9"), QStringLiteral("A/B")});
    new QTreeWidgetItem(main.lvw, {QStringLiteral("0.2.3.4.5.7"), DeviceIP, QStringLiteral("Lab/Press")});
    main.lvw->setCurrentItem(main.lvw->topLevelItem(1));
    QVERIFY(main.cmd[frmZanvo_Main::CmdSettings]->isEnabled());

    QString openedFor;
    t.toolkit.modalHandlers.append([&](QDialog &dialog) {
        auto &settings = dynamic_cast<frmZanvo_Settings &>(dialog);
        openedFor = settings.IP();
        QVERIFY(QTest::qWaitFor([&] { return settings.state() == frmZanvo_Settings::State::Ready; }));
        if (change)
            settings.grd[1]->setText(3, SettingsGrids::ValueColumn, QStringLiteral("7 - 115200bps"));
        settings.cmd[frmZanvo_Settings::CmdOK]->click();
    });
    if (doubleClick)
        emit main.lvw->itemDoubleClicked(main.lvw->topLevelItem(1), 0);
    else
        main.cmd[frmZanvo_Main::CmdSettings]->click();

    QCOMPARE(t.toolkit.modalDialogs, QStringList{"frmZanvo_Settings"});
    QCOMPARE(openedFor, DeviceIP);
    QCOMPARE(t.sentDatagrams.contains(QStringLiteral("SBR7")), change);
    QCOMPARE(main.tmrFirstLoad->isActive(), change); // the rescan follows a change
}

QTEST_MAIN(TestSettingsWindow)
#include "tst_settings_window.moc"
