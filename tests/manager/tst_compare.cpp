// "Compare..." of the main window on a fleet of simulated devices: two selected devices, or one and a backup or
// template file, read whole in the background and shown side by side as `varo diff` shows them; the differing
// settings are exactly those the core's comparison finds; a device that cannot be read is named and nothing is
// compared; the table saves as CSV whose cells a spreadsheet shows as text; Cancel and Esc while reading.
#include "FakeDeviceFleet.h"
#include "MultiEchoRequest.h"
#include "ScriptedToolkit.h"
#include "SettingsCatalogue.h"
#include "SettingsComparison.h"
#include "frmZanvo_Compare.h"
#include "frmZanvo_Login.h"
#include "frmZanvo_Main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using Settings = QHash<QString, QString>;
using Rows = QList<QStringList>;

namespace {

// These are the addresses of the three simulated devices and must agree with the second column of
// the address book written in Window, because rows are selected by comparing that column with
// them.
const QString Left = QStringLiteral("192.168.1.10");
const QString Right = QStringLiteral("192.168.1.11");
const QString Third = QStringLiteral("192.168.1.12");

// A file that cannot be opened gives empty bytes, the same as an empty file. The CSV test notices
// it by the line count: splitting empty bytes gives one element, not 39, and the test ends before
// it indexes a line.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed QVERIFY in here records the failure but returns only from this helper, so the calling
// test runs on. The file is flushed and closed when `file` goes out of scope, so the whole content
// is on disk once the call returns.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// What the comparison dialog showed once its reading had ended.
struct Shown {
    // Stays false when the dialog's handler never ran, which is how the tests tell a comparison
    // refused beforehand from a dialog that opened with an empty table.
    bool opened = false;
    bool compared = false;
    QString state;
    // Empty also when the label is hidden, whatever text it still holds.
    QString notes;
    QStringList headers; // of the columns shown
    Rows rows;           // cells of the columns shown, in the order shown
    QStringList bold;    // codes of the rows shown in bold
    bool saveEnabled = false;
};

// Walks the header by visual position and translates each one to the logical column, because the
// text and the hidden flag belong to the logical column. A section moved in front of others is
// therefore listed in front, as the user sees it.
QStringList shownHeaders(const QTreeWidget *grid)
{
    QStringList headers;
    for (int visual = 0; visual < grid->columnCount(); ++visual) {
        const int column = grid->header()->logicalIndex(visual);
        if (!grid->isColumnHidden(column))
            headers.append(grid->headerItem()->text(column));
    }
    return headers;
}

// Copies everything out of the dialog's widgets, so the result can be checked after the dialog has
// closed and also taken twice from one dialog, as the "Show all settings" test does.
Shown shownBy(const frmZanvo_Compare &dialog)
{
    Shown shown;
    shown.opened = true;
    shown.compared = dialog.isCompared();
    shown.state = dialog.lblState->text();
    // isVisibleTo asks whether the label would show if the dialog did. isVisible would be false
    // for each label of a dialog that Esc has already closed, and the notes would be lost.
    shown.notes = dialog.lblNotes->isVisibleTo(&dialog) ? dialog.lblNotes->text() : QString();
    shown.headers = shownHeaders(dialog.grdSettings);
    for (int i = 0; i < dialog.grdSettings->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = dialog.grdSettings->topLevelItem(i);
        QStringList cells;
        for (int visual = 0; visual < dialog.grdSettings->columnCount(); ++visual) {
            const int column = dialog.grdSettings->header()->logicalIndex(visual);
            if (!dialog.grdSettings->isColumnHidden(column))
                cells.append(item->text(column));
        }
        shown.rows.append(cells);
        // The code is read by its logical column, so bold rows are found the same way whether or
        // not the mark column stands in front.
        if (item->font(frmZanvo_Compare::ColCode).bold())
            shown.bold.append(item->text(frmZanvo_Compare::ColCode));
    }
    shown.saveEnabled = dialog.cmdSaveCsv->isEnabled();
    return shown;
}

// The main window over a fleet of three devices listed in its address book.
struct Window {
    // Members are destroyed in reverse order of declaration. The main window `w` comes last and so
    // goes first, while the toolkit, the fleet and the directory of its address book still exist.
    QTemporaryDir dir;
    ui::ScriptedToolkit toolkit;
    FakeDeviceFleet fleet{3};
    SettingsCatalogue catalogue;
    std::unique_ptr<frmZanvo_Main> w;

    Window()
    {
        catalogue.InitSettingTables();
        const QString book = dir.filePath(QStringLiteral("address_book.txt"));
        // Each line is name, tab, address, tab, an empty last field, and CRLF. The book is written
        // before the main window is made, since the window is given its path in the constructor.
        // The names are not given to the devices: only set() changes what a device holds.
        writeAll(book, "Press\t192.168.1.10\t\r\nMixer\t192.168.1.11\t\r\nOven\t192.168.1.12\t\r\n");
        // The last argument makes the echo requests on a fake socket and a fake clock, so the
        // window sends nothing to a real network and waits for no real time there.
        w = std::make_unique<frmZanvo_Main>(toolkit, fleet.factory(), book, [] {
            return std::make_unique<MultiEchoRequest>(std::make_unique<FakeDatagramSocket>(),
                                                      std::make_unique<FakeTickClock>());
        });
        // Stopped before a test first runs the event loop, so that its timeout cannot arrive in
        // the middle of a comparison.
        w->tmrFirstLoad->stop();
        w->cboAccessMode->setCurrentIndex(1);
    }

    // Overwrites only the codes given and leaves the device's other values, so calls add up:
    // deviceAgainstFile first sets BR to 3 and then lays the row's own settings over it.
    void set(const QString &ip, const Settings &settings)
    {
        for (auto it = settings.cbegin(); it != settings.cend(); ++it)
            fleet.setValue(ip, it.key(), it.value());
    }

    // Selects the rows whose address is in `ips` and makes the row of the first address current.
    // An address missing from the book is passed over without a failure, and `ips` must not be
    // empty.
    void select(const QStringList &ips)
    {
        QTreeWidget *list = w->lvwAddressBook;
        list->clearSelection();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem *row = list->topLevelItem(i);
            if (ips.contains(row->text(1))) {
                // Making a row current can itself replace the selection, so it comes before
                // setSelected on that row. The tests name the topmost row first, so no row
                // selected earlier in the loop is lost by it.
                if (row->text(1) == ips.first())
                    list->setCurrentItem(row);
                row->setSelected(true);
            }
        }
    }

    // A file dialog's answer: this path, accepted.
    void answerFileDialog(const QString &path)
    {
        // Handlers are used in the order they were queued, one for each modal dialog. This must
        // therefore be called before compare(), as the file dialog opens ahead of the comparison
        // dialog. The path is captured by value because the handler runs after this function has
        // returned.
        toolkit.modalHandlers.append([path](QDialog &d) {
            auto &dialog = static_cast<QFileDialog &>(d);
            dialog.selectFile(path);
            // accept() is protected in QFileDialog but public in QDialog. The call through the
            // base class compiles and, being virtual, still runs the file dialog's own version.
            static_cast<QDialog &>(dialog).accept();
        });
    }

    // Opens "Compare..." on the devices, waits for the reading, records what the dialog shows and hands it to
    // `then` before it closes.
    Shown compare(const QStringList &ips, const std::function<void(frmZanvo_Compare &)> &then = {},
                  const QList<ui::ScriptedToolkit::ModalHandler> &later = {})
    {
        // The order here matters: the rows are selected and all handlers queued first, because
        // CompareDevices reads the selection and runs its dialogs before it returns.
        select(ips);
        // Shared with the queued handler, which the toolkit keeps if no dialog opens. In that case
        // the untouched Shown is returned, with `opened` false.
        auto shown = std::make_shared<Shown>();
        toolkit.modalHandlers.append([shown, then](QDialog &d) {
            auto &dialog = static_cast<frmZanvo_Compare &>(d);
            // Runs the event loop until the reading has ended. Dialogs that open during the
            // reading, such as a login, are handled inside this wait. On a timeout only the
            // handler returns, and the caller gets a Shown with `opened` false.
            QTRY_VERIFY(!dialog.isReading());
            *shown = shownBy(dialog);
            // Runs after the snapshot, so what `then` clicks does not change the Shown that
            // compare() returns. A test that wants the later state takes it from the dialog
            // itself.
            if (then)
                then(dialog);
        });
        // Queued behind the comparison dialog's handler, as these are for dialogs opened from
        // within it.
        toolkit.modalHandlers.append(later);
        w->CompareDevices();
        return *shown;
    }

    // Every setting the device holds, as the fleet's device holds it.
    QList<CodeValue> values(const QString &ip) const
    {
        // Asks the fleet directly and not the window, so the expected result of the core's
        // comparison does not depend on the reading under test.
        QList<CodeValue> values;
        for (const QString &code : allCodes(catalogue))
            values.append({code, fleet.value(ip, code)});
        return values;
    }

    // The codes of the rows; with "Show all settings" the mark stands before the code.
    QStringList codesOf(const Rows &rows, int column = 0) const
    {
        // Column 0 is the code while only differing settings are shown. With all settings shown
        // "Differs" takes column 0 and the code moves to 1, so that caller passes 1.
        QStringList codes;
        for (const QStringList &row : rows)
            codes.append(row[column]);
        return codes;
    }
};

// Keeps the order of the core's rows. Compared with codesOf(), it checks the sequence of the table
// as well as its content.
QStringList coreCodes(const QList<SettingComparison> &rows)
{
    QStringList codes;
    for (const SettingComparison &row : rows)
        codes.append(row.code);
    return codes;
}

} // namespace

// Qt Test runs the private slots, each `_data` slot supplying the rows of the slot it is named
// after. Each test, and each data row, builds its own Window, so no device value, message or
// queued handler passes from one to the next.
class TestCompare : public QObject {
    Q_OBJECT
private slots:
    void twoDevices_data();
    void twoDevices();
    void showAllMarksTheDifferingOnes();
    void deviceAgainstFile_data();
    void deviceAgainstFile();
    void refusedFileComparesNothing();
    void unreadableDeviceComparesNothing();
    void csvSavedAsShownAndFormulaSafe();
    void moreThanTwoDevicesRefused();
    void cancelWhileReading_data();
    void cancelWhileReading();
    void keyboard();
};

// Two devices always differ in their address and MAC; beyond those, exactly the settings given differently.
void TestCompare::twoDevices_data()
{
    QTest::addColumn<Settings>("left");
    QTest::addColumn<Settings>("right");
    QTest::addColumn<Rows>("expected"); // besides IP and FE

    QTest::newRow("same") << Settings{} << Settings{} << Rows{};
    // Settings is a hash and has no order, while the expected rows do: ON, BR, PR is the order the
    // comparison gives, not the order in which the values were written here.
    QTest::newRow("choices and a name") << Settings{{"BR", "3"}, {"PR", "0"}, {"ON", "Hall"}}
                                        << Settings{{"BR", "7"}, {"PR", "2"}, {"ON", "Lab"}}
                                        << Rows{{"ON", "Owner Name", "Hall", "Lab"},
                                                {"BR", "Baudrate", "3 - 9600bps", "7 - 115200bps"},
                                                {"PR", "Parity", "0 - None", "2 - Odd"}};
    // PN differs as text but not as a number, so only ML is expected. With the address and MAC the
    // status line then counts 1 + 2 = 3 differing settings.
    QTest::newRow("010 is 10") << Settings{{"PN", "010"}, {"ML", "20"}} << Settings{{"PN", "10"}, {"ML", "30"}}
                               << Rows{{"ML", "Maximum Packet Length", "20", "30"}};
}

void TestCompare::twoDevices()
{
    QFETCH(Settings, left);
    QFETCH(Settings, right);
    QFETCH(Rows, expected);
    Window t;
    t.set(Left, left);
    t.set(Right, right);

    const Shown shown = t.compare({Left, Right});
    QVERIFY(shown.compared);
    QCOMPARE(shown.headers, (QStringList{"Code", "Setting", Left, Right}));
    // The address and MAC rows are taken out here and checked separately below, so that the data
    // rows need to list only the settings they set.
    Rows others;
    for (const QStringList &row : shown.rows) {
        if (row.first() != "IP" && row.first() != "FE")
            others.append(row);
    }
    QCOMPARE(others, expected);
    QVERIFY(t.codesOf(shown.rows).contains("IP"));
    QVERIFY(t.codesOf(shown.rows).contains("FE"));
    // The 2 stands for IP and FE, which differ in each data row: "same" expects 2 of 37, "choices
    // and a name" 3 + 2 = 5 of 37.
    QCOMPARE(shown.state, QStringLiteral("%1 of 37 settings compared differ.").arg(expected.size() + 2));
    // The rule is the core's, not the window's own.
    QCOMPARE(t.codesOf(shown.rows), coreCodes(compareSettings(t.catalogue, t.values(Left), t.values(Right))));
    QVERIFY(t.toolkit.messages.isEmpty());
}

void TestCompare::showAllMarksTheDifferingOnes()
{
    Window t;
    t.set(Left, {{"BR", "7"}});
    Shown all;
    QString unticked;
    t.compare({Left, Right}, [&](frmZanvo_Compare &dialog) {
        // The first click shows all settings and the second goes back to the differing ones. The
        // text and row count taken after it prove that the filter leaves the result of the
        // comparison as it was.
        dialog.chkShowAll->click();
        all = shownBy(dialog);
        dialog.chkShowAll->click();
        unticked = dialog.lblState->text() + u'|' + QString::number(dialog.grdSettings->topLevelItemCount());
    });
    QCOMPARE(all.headers, (QStringList{"Differs", "Code", "Setting", Left, Right}));
    QCOMPARE(all.rows.size(), 37);
    // The address, the MAC and the one changed setting, in table order. The "Yes" marks must name
    // the same three, so that the difference does not rest on the font alone.
    QCOMPARE(all.bold, (QStringList{"FE", "IP", "BR"}));
    QStringList differs;
    // as_const keeps the loop from detaching the list, as iterating a non-const Qt container may
    // copy it.
    for (const QStringList &row : std::as_const(all.rows)) {
        if (row[0] == "Yes")
            differs.append(row[1]);
    }
    QCOMPARE(differs, all.bold);
    // The extra argument makes the core return equal settings too, so all 37 codes are compared in
    // order.
    QCOMPARE(t.codesOf(all.rows, 1), coreCodes(compareSettings(t.catalogue, t.values(Left), t.values(Right), true)));
    QCOMPARE(all.state, QStringLiteral("3 of 37 settings compared differ."));
    QCOMPARE(unticked, QStringLiteral("3 of 37 settings compared differ.|3"));
}

// The file stands on the left, as in `varo diff FILE IP`; a template compares only the settings it holds.
void TestCompare::deviceAgainstFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Settings>("device");
    QTest::addColumn<Rows>("expected");
    // The number of rows with all settings shown, which is the number of settings the file holds.
    // It is also the total in the status line, as in "1 of 3 settings compared differs."
    QTest::addColumn<int>("allRows");
    QTest::addColumn<QString>("notes");

    // A template may give a choice by its text: "115200bps" is shown as 7 and differs from the
    // device's 3. "0010" equals the device's 10 and PR is the same on both sides, so one of three
    // settings differs.
    QTest::newRow("template, one differs")
        << QByteArray(R"({"settings": {"BR": "115200bps", "PR": "0", "PN": "0010"}})") << Settings{{"PN", "10"}}
        << Rows{{"BR", "Baudrate", "7 - 115200bps", "3 - 9600bps"}} << 3 << QString();
    QTest::newRow("template, none differs")
        << QByteArray(R"({"settings": {"ON": "Hall"}})") << Settings{{"ON", "Hall"}} << Rows{} << 1 << QString();
    // The file names its format, and as a backup it may hold a value that no choice of the list
    // has. The 12 is compared and marked as such, and a note tells the user. The template with
    // "fast" further down is refused instead.
    QTest::newRow("backup with a value outside the catalogue")
        << QByteArray(R"({"format": "varo-settings", "version": 1, "settings": {"BR": "12", "DN": "Press"}})")
        << Settings{{"DN", "Press"}} << Rows{{"BR", "Baudrate", "12 (no choice of the list)", "3 - 9600bps"}} << 2
        << QStringLiteral("saved.json: BR (Baudrate) holds \"12\", a value outside the catalogue; it is taken as "
                          "the device stored it");
}

void TestCompare::deviceAgainstFile()
{
    QFETCH(QByteArray, file);
    QFETCH(Settings, device);
    QFETCH(Rows, expected);
    QFETCH(int, allRows);
    QFETCH(QString, notes);
    Window t;
    // BR is fixed at 3 because the expected rows show "3 - 9600bps" on the device's side. None of
    // the data rows sets BR on the device.
    t.set(Left, {{"BR", "3"}});
    t.set(Left, device);
    const QString path = t.dir.filePath(QStringLiteral("saved.json"));
    writeAll(path, file);
    t.answerFileDialog(path);
    // Starts at a count no table can have, so the check fails if the handler never runs.
    int shownAll = -1;
    const Shown shown = t.compare({Left}, [&shownAll](frmZanvo_Compare &dialog) {
        dialog.chkShowAll->setChecked(true);
        shownAll = dialog.grdSettings->topLevelItemCount();
    });
    QCOMPARE(t.toolkit.modalDialogs, (QStringList{"QFileDialog", "frmZanvo_Compare"}));
    QVERIFY(shown.compared);
    QCOMPARE(shown.headers, (QStringList{"Code", "Setting", "saved.json", Left}));
    QCOMPARE(shown.rows, expected);
    QCOMPARE(shownAll, allRows);
    // The note begins with the file's full path. The temporary directory differs with each run and
    // is cut off, leaving "saved.json: BR ...". The text is copied first, as replace() edits in
    // place and `shown` is const.
    QCOMPARE(QString(shown.notes).replace(t.dir.path() + u'/', QString()), notes);
    QCOMPARE(shown.state, expected.isEmpty() ? QStringLiteral("No setting differs.")
                                             : QStringLiteral("1 of %1 settings compared differs.").arg(allRows));
    QCOMPARE(t.fleet.commands(Left, "S"), 0); // compared, never written
}

void TestCompare::refusedFileComparesNothing()
{
    Window t;
    const QString path = t.dir.filePath(QStringLiteral("bad.json"));
    writeAll(path, R"({"settings": {"BR": "fast"}})");
    t.answerFileDialog(path);
    const Shown shown = t.compare({Left});
    // The file is checked before anything else: the dialog never opens and no command reaches the
    // device.
    QVERIFY(!shown.opened);
    QCOMPARE(t.toolkit.messages.size(), 1);
    QVERIFY2(t.toolkit.messages[0].text.startsWith(path + u':'), qPrintable(t.toolkit.messages[0].text));
    QCOMPARE(t.fleet.sent().size(), 0);
}

// A device that cannot be read is named with the reason; no table is shown in place of what it did not give.
void TestCompare::unreadableDeviceComparesNothing()
{
    Window t;
    // Only the right device is silent. The left one could be read, yet no row may be shown, and
    // the message must not name it as a cause.
    t.fleet.setSilent(Right, true);
    const Shown shown = t.compare({Left, Right});
    QVERIFY(!shown.compared);
    QVERIFY(shown.rows.isEmpty());
    QVERIFY(!shown.saveEnabled);
    QVERIFY2(shown.state.startsWith("Nothing was compared: the settings could not be read.\n192.168.1.11 did not "
                                    "answer"),
             qPrintable(shown.state));
    QVERIFY(!shown.state.contains(Left));
}

void TestCompare::csvSavedAsShownAndFormulaSafe()
{
    Window t;
    // Texts beginning with "=" or "-" are what a spreadsheet may take for a formula. The right
    // device has neither name set, so its cells in these rows are empty.
    t.set(Left, {{"ON", "=1+1"}, {"DN", "-Press"}});
    const QString path = t.dir.filePath(QStringLiteral("comparison.csv"));
    const QString allPath = t.dir.filePath(QStringLiteral("all.csv"));
    bool confirmsOverwrite = false;
    // The handler is queued before the click because the click opens the file dialog and returns
    // only once it is closed. `to` is copied into the handler; the flag is written through a
    // reference and keeps the answer of the last dialog.
    const auto saveAs = [&](frmZanvo_Compare &dialog, const QString &to) {
        t.toolkit.modalHandlers.append([&, to](QDialog &d) {
            auto &files = static_cast<QFileDialog &>(d);
            confirmsOverwrite =
                !files.testOption(QFileDialog::DontConfirmOverwrite) && files.acceptMode() == QFileDialog::AcceptSave;
            files.selectFile(to);
            static_cast<QDialog &>(files).accept();
        });
        dialog.cmdSaveCsv->click();
    };
    t.compare({Left, Right}, [&](frmZanvo_Compare &dialog) {
        // Sorted by code, as the user may sort it: the file follows the table as shown.
        dialog.grdSettings->sortByColumn(frmZanvo_Compare::ColCode, Qt::AscendingOrder);
        saveAs(dialog, path);
        dialog.chkShowAll->click();
        saveAs(dialog, allPath);
    });
    QVERIFY(confirmsOverwrite);
    // Splitting at the line feed leaves the carriage return on each line and an empty element
    // after the last one: one header, 37 settings and that remainder make 39.
    const QList<QByteArray> all = readAll(allPath).split('\n');
    QCOMPARE(all.size(), 1 + 37 + 1);
    QCOMPARE(all[0], "Differs,Code,Setting,192.168.1.10,192.168.1.11\r");
    QCOMPARE(all[1], "No,BB,Data Bits,1 - 8 bits,1 - 8 bits\r");
    // A cell that starts like a formula gets an apostrophe in front and is quoted, so -Press
    // becomes "'-Press". The rows stand by code, DN, FE, IP, ON, which is the order the table was
    // sorted into.
    QCOMPARE(readAll(path),
             QByteArray("Code,Setting,192.168.1.10,192.168.1.11\r\n"
                        "DN,Device Name,\"'-Press\",\r\n"
                        "FE,MAC-address,0.2.0.0.0.1 (00:02:00:00:00:01),0.2.0.0.0.2 (00:02:00:00:00:02)\r\n"
                        "IP,IP-address,192.168.1.10,192.168.1.11\r\n"
                        "ON,Owner Name,\"'=1+1\",\r\n"));
}

void TestCompare::moreThanTwoDevicesRefused()
{
    Window t;
    const Shown shown = t.compare({Left, Right, Third});
    QVERIFY(!shown.opened);
    QCOMPARE(t.toolkit.modalDialogs, QStringList());
    QCOMPARE(t.toolkit.messages.size(), 1);
    QCOMPARE(
        t.toolkit.messages[0].text,
        QStringLiteral("Compare takes two devices, or one device and a file: 3 are selected. Nothing was compared."));
    QCOMPARE(t.fleet.sent().size(), 0);
}

// Cancel (or Esc) while the devices are read, here while a password is asked: each device stops, no password is
// asked any more, nothing is read or compared; Esc closes the dialog once the reading has ended.
void TestCompare::cancelWhileReading_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel") << false;
    QTest::newRow("Esc") << true;
}

void TestCompare::cancelWhileReading()
{
    QFETCH(bool, escape);
    Window t;
    // Both devices have a password, so an uncancelled reading would have to ask for each. One
    // login in the list of dialogs further down therefore shows that the cancel prevented the
    // others.
    t.set(Left, {{"PW", "secret"}});
    t.set(Right, {{"PW", "secret"}});
    QString whileReading;
    bool openWhileReading = false;
    // Runs while the comparison dialog's own handler is still waiting for the reading to end. It
    // cancels first and only then answers the login, with a wrong password, which must not lead to
    // a second question.
    const auto askedPassword = [&](QDialog &d) {
        auto *compare = qobject_cast<frmZanvo_Compare *>(d.parentWidget());
        QVERIFY(compare && compare->isReading());
        if (escape)
            QTest::keyClick(compare, Qt::Key_Escape);
        else
            compare->cmdCancel->click();
        whileReading = compare->lblState->text();
        openWhileReading = compare->isVisible();
        auto &login = static_cast<frmZanvo_Login &>(d);
        login.txtPassword->setText(QStringLiteral("wrong"));
        login.cmdCtrl[0]->click();
    };
    bool openAfter = false;
    // By the time the first handler looks, the reading has ended. After Cancel the dialog is still
    // open to show its message; after Esc it has closed itself.
    const Shown shown =
        t.compare({Left, Right}, [&](frmZanvo_Compare &dialog) { openAfter = dialog.isVisible(); }, {askedPassword});
    QCOMPARE(t.toolkit.modalDialogs, (QStringList{"frmZanvo_Compare", "frmZanvo_Login"}));
    QCOMPARE(whileReading, QStringLiteral("Cancelling: each device stops after its current command ..."));
    QVERIFY(openWhileReading);
    QCOMPARE(openAfter, !escape);
    QVERIFY(!shown.compared);
    QVERIFY(shown.rows.isEmpty());
    if (!escape)
        QCOMPARE(shown.state, QStringLiteral("Cancelled: nothing was compared."));
    QCOMPARE(t.fleet.commands(Left, "G") + t.fleet.commands(Right, "G"), 0);
}

// Everything is reached by Tab and mnemonics; Enter presses nothing (no save dialog, no close); Esc closes.
void TestCompare::keyboard()
{
    Window t;
    QStringList afterEnter;
    bool closedByEsc = false;
    t.compare({Left, Right}, [&](frmZanvo_Compare &dialog) {
        // Qt makes push buttons inside a dialog auto-default unless told otherwise, and Enter
        // would then press one of them.
        for (QPushButton *button : dialog.findChildren<QPushButton *>())
            QVERIFY(!button->autoDefault() && !button->isDefault());
        for (QAbstractButton *button :
             {static_cast<QAbstractButton *>(dialog.chkShowAll), static_cast<QAbstractButton *>(dialog.cmdSaveCsv),
              static_cast<QAbstractButton *>(dialog.cmdClose)}) {
            QVERIFY(button->text().contains(u'&'));
            QVERIFY(button->focusPolicy() & Qt::TabFocus);
        }
        // Return is the key of the main block and Enter that of the keypad, and Qt reports them as
        // different keys. A dialog that closes is recorded by the name of the widget that had the
        // focus.
        for (QWidget *focus : {static_cast<QWidget *>(dialog.grdSettings), static_cast<QWidget *>(dialog.chkShowAll),
                               static_cast<QWidget *>(dialog.cmdSaveCsv), static_cast<QWidget *>(dialog.cmdClose)}) {
            focus->setFocus();
            QTest::keyClick(focus, Qt::Key_Return);
            QTest::keyClick(focus, Qt::Key_Enter);
            if (!dialog.isVisible())
                afterEnter.append(focus->objectName() + " closed");
        }
        // A save dialog opened by Enter would stand in this list as a second entry. The check at
        // the end therefore covers both a closed dialog and an unwanted one.
        afterEnter.append(t.toolkit.modalDialogs);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        closedByEsc = !dialog.isVisible();
    });
    QCOMPARE(afterEnter, QStringList{"frmZanvo_Compare"});
    QVERIFY(closedByEsc);
}

// Supplies main() with a QApplication. The moc file has to be included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(TestCompare)
#include "tst_compare.moc"
