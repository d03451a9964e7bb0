// "Configure selected devices", the choosing half: the values come from a device (read in the background),
// from a backup or template file, or are typed with the settings window's editors; only the ticked settings
// are handed on, each checked against the catalogue; the IP-address and MAC-address never are; Enter never
// starts the run; a device that does not answer fills nothing.
#include "ConfigureDevices.h"
#include "FakeDatagramSocket.h"
#include "FakeDeviceFleet.h"
#include "FakeTickClock.h"
#include "MultiEchoRequest.h"
#include "ScriptedToolkit.h"
#include "SettingsFile.h"
#include "frmZanvo_Configure.h"
#include "frmZanvo_Login.h"
#include "frmZanvo_Main.h"
#include "frmZanvo_Settings_NotificationBitmask.h"
#include "ucIP_Address.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

const QString First = QStringLiteral("192.168.1.10");

// The dialog without a main window around it. It is declared last and so destroyed first, while
// the toolkit and the fleet it was built with still exist. It is not shown: tests that need the
// keyboard or the focus call show() themselves.
struct Chooser {
    ui::ScriptedToolkit toolkit;
    FakeDeviceFleet fleet{3, First};
    std::unique_ptr<frmZanvo_Configure> dialog;

    Chooser() { dialog = std::make_unique<frmZanvo_Configure>(toolkit, fleet.factory(), fleet.ips()); }

    // Reads the source set in the dialog, by default the first device, and runs the event loop
    // until it is done. A login that appears meanwhile is answered from modalHandlers, so its
    // handler must be queued before this call. On a timeout only this helper returns, with the
    // failure recorded.
    void readFirst()
    {
        dialog->ReadFromDevice();
        QTRY_VERIFY(!dialog->isReading());
    }
};

// Returns the path, or an empty string when the file could not be opened or not all bytes were
// accepted. The file is closed as the function returns, so the dialog can open it at once.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

} // namespace

// Each test builds its own Chooser or main window, so ticks, messages and device values never
// carry over. Most tests call the dialog's methods directly; those about editors, Enter and Esc
// send real key events to a shown window.
class TestConfigureChoose : public QObject {
    Q_OBJECT
private slots:
    void valuesReadFromADeviceFillTheTable();
    void aSilentSourceIsReportedAndFillsNothing();
    void theSourcesPasswordIsAsked();
    void escWhileReadingClosesOnceTheReadingHasEnded();
    void valuesFromAFile_data();
    void valuesFromAFile();
    void aFileThatCannotBeTrustedIsRefused();
    void editingAValueTicksIt_data();
    void editingAValueTicksIt();
    void theSideDialogOfARowChoosesItsValue();
    void onlyTickedSettingsAreWanted();
    void addressAndMacAreNeverWanted();
    void aValueOutsideTheCatalogueIsRefusedBeforeTheRun();
    void enterNeverAccepts();
    void theMainWindowOffersItForTheSelectedRows();
};

void TestConfigureChoose::valuesReadFromADeviceFillTheTable()
{
    Chooser c;
    // Three ways of showing a value: 5 is a choice of a list and appears with its text, a name
    // appears as it is, and the CT value 0 appears with its meaning.
    c.fleet.setValue(First, QStringLiteral("BR"), QStringLiteral("5"));
    c.fleet.setValue(First, QStringLiteral("ON"), QStringLiteral("Hall"));
    c.fleet.setValue(First, QStringLiteral("CT"), QStringLiteral("0"));
    QCOMPARE(c.dialog->txtSource->IP_Address(), First); // the first selected device by default
    QVERIFY(c.dialog->lblDevices->text().startsWith(QStringLiteral("3 devices will be configured: 192.168.1.10, ")));

    c.dialog->ReadFromDevice();
    // Still true right after the call, because the reading goes on in the background. The button
    // is disabled for that time, so it cannot start a second reading.
    QVERIFY(c.dialog->isReading());
    QVERIFY(!c.dialog->cmdRead->isEnabled());
    QTRY_VERIFY(!c.dialog->isReading());

    // value(0) gives a default message when the list is empty, so the failure text can be formed
    // even if there is no message to show.
    QVERIFY2(c.toolkit.messages.isEmpty(), qPrintable(c.toolkit.messages.value(0).text));
    QCOMPARE(c.dialog->shownValue(QStringLiteral("BR")), QStringLiteral("5 - 38400bps"));
    QCOMPARE(c.dialog->shownValue(QStringLiteral("ON")), QStringLiteral("Hall"));
    QCOMPARE(c.dialog->shownValue(QStringLiteral("CT")), QStringLiteral("0 - Disabled"));
    // The source's own address and MAC are not shown as values to put on others.
    QVERIFY(!c.dialog->shownValue(QStringLiteral("IP")).contains(First));
    QVERIFY(c.dialog->wanted().isEmpty()); // nothing is ticked by a reading
    QVERIFY(!c.dialog->cmdConfigure->isEnabled());
    QVERIFY(c.dialog->lblLoaded->text().contains(First));
    QCOMPARE(c.fleet.commands(First, "S"), 0); // the source is only read
}

void TestConfigureChoose::aSilentSourceIsReportedAndFillsNothing()
{
    Chooser c;
    // Typed before the failed reading so there is something to lose: both the value and its tick
    // must survive.
    c.dialog->editValue(QStringLiteral("ON"), QStringLiteral("Typed"));
    c.fleet.setSilent(First, true);
    c.readFirst();

    QCOMPARE(c.toolkit.messages.size(), 1);
    QVERIFY2(c.toolkit.messages[0].text.contains(First) && c.toolkit.messages[0].text.contains("did not answer"),
             qPrintable(c.toolkit.messages[0].text));
    // What the table held stays, and nothing of the silent device came in.
    QCOMPARE(c.dialog->shownValue(QStringLiteral("ON")), QStringLiteral("Typed"));
    QVERIFY(c.dialog->isTicked(QStringLiteral("ON")));
    // No value came in for BR. An empty cell, and not some default, shows that the setting is
    // unknown.
    QCOMPARE(c.dialog->shownValue(QStringLiteral("BR")), QString());
    QCOMPARE(c.dialog->wanted(), (QList<CodeValue>{{QStringLiteral("ON"), QStringLiteral("Typed")}}));
}

void TestConfigureChoose::theSourcesPasswordIsAsked()
{
    Chooser c;
    c.fleet.setValue(First, QStringLiteral("PW"), QStringLiteral("secret"));
    c.fleet.setValue(First, QStringLiteral("DN"), QStringLiteral("Mixer"));
    // Queued before the reading starts, since the login opens while readFirst() waits. The cast
    // relies on the login being the first modal dialog to appear.
    c.toolkit.modalHandlers.append([](QDialog &dialog) {
        auto &login = static_cast<frmZanvo_Login &>(dialog);
        login.txtPassword->setText(QStringLiteral("secret"));
        login.cmdCtrl[0]->click();
    });
    c.readFirst();
    QCOMPARE(c.toolkit.modalDialogs, QStringList{QStringLiteral("frmZanvo_Login")});
    QVERIFY(c.toolkit.messages.isEmpty());
    QCOMPARE(c.dialog->shownValue(QStringLiteral("DN")), QStringLiteral("Mixer"));

    // Cancelled, the login fills nothing and says so.
    Chooser cancelled;
    cancelled.fleet.setValue(First, QStringLiteral("PW"), QStringLiteral("secret"));
    // Rejecting the login ends the reading: it is asked once and not again, one message tells the
    // user, and the table stays empty.
    cancelled.toolkit.modalHandlers.append([](QDialog &dialog) { dialog.reject(); });
    cancelled.readFirst();
    QCOMPARE(cancelled.toolkit.modalDialogs, QStringList{QStringLiteral("frmZanvo_Login")});
    QCOMPARE(cancelled.toolkit.messages.size(), 1);
    QCOMPARE(cancelled.dialog->shownValue(QStringLiteral("PN")), QString());
}

void TestConfigureChoose::escWhileReadingClosesOnceTheReadingHasEnded()
{
    Chooser c;
    // The test is about the window staying visible and then closing, so it has to be really on
    // screen before the key is sent.
    c.dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(c.dialog.get()));
    c.dialog->ReadFromDevice();
    QTest::keyClick(c.dialog.get(), Qt::Key_Escape);
    QVERIFY(c.dialog->isVisible()); // the reading holds references into the dialog
    // Closing is put off until the reading has ended, so the test waits here rather than checking
    // at once. No message may follow, as the user asked for the end.
    QTRY_VERIFY(!c.dialog->isVisible());
    QVERIFY(!c.dialog->isReading());
    QCOMPARE(c.dialog->result(), int(QDialog::Rejected));
    QVERIFY(c.toolkit.messages.isEmpty());
}

void TestConfigureChoose::valuesFromAFile_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("wantedValue");
    // The number of messages that opening the file brings up. It belongs to the file and not to
    // the code looked at, so rows that use the same file have the same number.
    QTest::addColumn<int>("warnings");

    // CT is a JSON number and not a string, and both forms are accepted. The IP and FE entries are
    // there to be ignored: they must neither reach the table nor stop the other settings from
    // loading.
    const QByteArray tpl =
        R"({"settings": {"BR": "7", "PR": "None", "CT": 10, "IP": "10.0.0.9", "FE": "0.2.0.0.0.9"}})";
    QTest::newRow("template list by number") << tpl << "BR"
                                             << "7 - 115200bps"
                                             << "7" << 0;
    QTest::newRow("template list by choice text") << tpl << "PR"
                                                  << "0 - None"
                                                  << "0" << 0;
    // Only 0 has a text of its own in this list; 10 is shown as the plain number.
    QTest::newRow("template number list") << tpl << "CT"
                                          << "10"
                                          << "10" << 0;

    // Built with the program's own writer, so it has the form of a real backup. ML holds a value
    // outside the catalogue, which a backup may carry and a template may not.
    SettingsFile backup;
    backup.mac = QStringLiteral("0.2.0.0.0.9");
    backup.settings = {{QStringLiteral("BR"), QStringLiteral("3")}, {QStringLiteral("ML"), QStringLiteral("300")}};
    const QByteArray stored = formatSettingsFile(backup);
    // BR itself is a normal choice. The one message comes from ML in the same file.
    QTest::newRow("backup value of the catalogue") << stored << "BR"
                                                   << "3 - 9600bps"
                                                   << "3" << 1;
    // What a device stored beyond the catalogue goes out as it stood in the backup, as varo batch takes it.
    QTest::newRow("backup value outside the catalogue") << stored << "ML"
                                                        << "300"
                                                        << "300" << 1;
}

void TestConfigureChoose::valuesFromAFile()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, code);
    QFETCH(QString, shown);
    QFETCH(QString, wantedValue);
    QFETCH(int, warnings);
    QTemporaryDir dir;
    Chooser c;
    const QString path = writeFile(dir, QStringLiteral("values.json"), json);
    // The path can be captured by reference because OpenFile() runs the handler before it returns,
    // while `path` is still in scope.
    c.toolkit.modalHandlers.append([&path](QDialog &dialog) {
        QCOMPARE(dialog.metaObject()->className(), "QFileDialog");
        static_cast<QFileDialog &>(dialog).selectFile(path);
        dialog.accept();
    });
    c.dialog->OpenFile();

    QCOMPARE(c.toolkit.modalDialogs, QStringList{QStringLiteral("QFileDialog")});
    // A warning does not refuse the file: the values are in the table even where one message was
    // shown.
    QCOMPARE(c.toolkit.messages.size(), warnings);
    QCOMPARE(c.dialog->shownValue(code), shown);
    QVERIFY(c.dialog->wanted().isEmpty());
    // Loading ticks nothing, so the setting is ticked by hand before it is wanted. What is handed
    // on is the bare value, "7" for a cell that shows "7 - 115200bps".
    c.dialog->setTicked(code, true);
    QCOMPARE(c.dialog->wanted(), (QList<CodeValue>{{code, wantedValue}}));
    QVERIFY(c.dialog->valueProblems().isEmpty());
    QVERIFY(c.dialog->shownValue(QStringLiteral("IP")) != QStringLiteral("10.0.0.9"));
}

void TestConfigureChoose::aFileThatCannotBeTrustedIsRefused()
{
    QTemporaryDir dir;
    Chooser c;
    // Gives the table a ticked value, so that the checks at the end can show that a refused file
    // changes neither the value nor the tick.
    c.dialog->editValue(QStringLiteral("BR"), QStringLiteral("2 - 4800bps"));
    // A template holds only values of the catalogue: 99 is no baud rate.
    QVERIFY(!c.dialog->LoadFile(writeFile(dir, QStringLiteral("bad.json"), R"({"settings": {"BR": "99"}})")));
    // The address belongs to one device and is never taken from a file, so this file holds nothing
    // to configure and is refused as well.
    QVERIFY(!c.dialog->LoadFile(writeFile(dir, QStringLiteral("only-ip.json"), R"({"settings": {"IP": "10.0.0.9"}})")));
    QCOMPARE(c.toolkit.messages.size(), 2);
    QVERIFY(c.toolkit.messages[0].text.startsWith(QStringLiteral("The file was not used: ")));
    QCOMPARE(c.dialog->shownValue(QStringLiteral("BR")), QStringLiteral("2 - 4800bps"));
    QCOMPARE(c.dialog->wanted(), (QList<CodeValue>{{QStringLiteral("BR"), QStringLiteral("2")}}));
}

// The real in-place editors, opened from the keyboard: what is typed reaches the cell and ticks the row.
void TestConfigureChoose::editingAValueTicksIt_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("wantedValue");

    // One row for each kind of editor. `typed` is what goes in by keyboard, `shown` the text of
    // the cell afterwards and `wantedValue` what is handed on: typing 3 shows "3 - 9600bps" and
    // hands on "3".
    QTest::newRow("list") << "BR"
                          << "3"
                          << "3 - 9600bps"
                          << "3";
    QTest::newRow("number list zero") << "CT"
                                      << "0"
                                      << "0 - Disabled"
                                      << "0";
    QTest::newRow("number list") << "CT"
                                 << "25"
                                 << "25"
                                 << "25";
    QTest::newRow("number box") << "PN"
                                << "4001"
                                << "4001"
                                << "4001";
    QTest::newRow("name") << "DN"
                          << "Press"
                          << "Press"
                          << "Press";
    QTest::newRow("address") << "DI"
                             << "10.0.0.7"
                             << "10.0.0.7"
                             << "10.0.0.7";
    // A row that also has a side dialog still takes a number typed straight into its field.
    QTest::newRow("dialog row") << "NB"
                                << "20"
                                << "20"
                                << "20";
}

void TestConfigureChoose::editingAValueTicksIt()
{
    QFETCH(QString, code);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, wantedValue);
    Chooser c;
    c.dialog->show();
    // Waits until the window is active, not merely exposed: only then does the focus, and with it
    // QApplication::focusWidget(), belong to this dialog.
    QVERIFY(QTest::qWaitForWindowActive(c.dialog.get()));
    QTableWidget &grid = *c.dialog->grdValues;
    grid.setFocus();
    grid.setCurrentCell(c.dialog->rowOf(code), frmZanvo_Configure::ValueColumn);
    QTest::keyClick(&grid, Qt::Key_Return); // Enter edits the value
    // The focus has to be on a widget inside the grid and not on the grid itself. Before that the
    // editor is not open and the typed keys would go to the table.
    QTRY_VERIFY(QApplication::focusWidget() && grid.isAncestorOf(QApplication::focusWidget()) &&
                QApplication::focusWidget() != &grid);
    // The address field goes from number to number with Tab, as in the settings window.
    const QStringList parts = code == QStringLiteral("DI") ? typed.split(u'.') : QStringList{typed};
    for (const QString &part : parts) {
        if (&part != &parts.first())
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), part);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    // Retried, because the value may reach the cell only after further events have run.
    QTRY_COMPARE(c.dialog->shownValue(code), shown);
    QVERIFY(c.dialog->isTicked(code));
    QCOMPARE(c.dialog->wanted(), (QList<CodeValue>{{code, wantedValue}}));
    QVERIFY(c.dialog->cmdConfigure->isEnabled());
    QVERIFY(c.dialog->isVisible()); // Enter closed the editor, not the dialog

    // Space unticks and ticks the setting from any of its cells.
    QTRY_COMPARE(QApplication::focusWidget(), &grid);
    QTest::keyClick(&grid, Qt::Key_Space);
    QVERIFY(!c.dialog->isTicked(code));
    QVERIFY(c.dialog->wanted().isEmpty());
    QTest::keyClick(&grid, Qt::Key_Space);
    QVERIFY(c.dialog->isTicked(code));
}

void TestConfigureChoose::theSideDialogOfARowChoosesItsValue()
{
    Chooser c;
    c.dialog->show();
    QVERIFY(QTest::qWaitForWindowActive(c.dialog.get()));
    QTableWidget &grid = *c.dialog->grdValues;
    grid.setFocus();
    grid.setCurrentCell(c.dialog->rowOf(QStringLiteral("NB")), frmZanvo_Configure::ValueColumn);
    // F2 opens the editor as well, a second way beside Enter.
    QTest::keyClick(&grid, Qt::Key_F2);
    // The row's editor is a line edit with a "..." button behind it, and the focus starts in the
    // line edit.
    QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // on to "..."
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("cmdEntry"));
    // Queued before Space is pressed, since the button opens its dialog and does not return until
    // it is closed.
    c.toolkit.modalHandlers.append([](QDialog &dialog) {
        auto &bitmask = static_cast<frmZanvo_Settings_NotificationBitmask &>(dialog);
        // Only this one box is ticked, so the mask is exactly 16. The number returns to the line
        // edit, and Return then commits it like a typed one.
        bitmask.chkNotificationBitmask[1]->setChecked(true); // CTS, bit value 16
        bitmask.cmdCtrl[0]->click();
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(c.toolkit.modalDialogs, QStringList{QStringLiteral("frmZanvo_Settings_NotificationBitmask")});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(c.dialog->shownValue(QStringLiteral("NB")), QStringLiteral("16"));
    QCOMPARE(c.dialog->wanted(), (QList<CodeValue>{{QStringLiteral("NB"), QStringLiteral("16")}}));
}

void TestConfigureChoose::onlyTickedSettingsAreWanted()
{
    Chooser c;
    c.fleet.setValue(First, QStringLiteral("BR"), QStringLiteral("5"));
    c.fleet.setValue(First, QStringLiteral("DN"), QStringLiteral("Mixer"));
    c.readFirst();
    // BR is ticked before DN, but the result lists DN first: wanted() follows the order of the
    // settings and not that of the ticks. PR is ticked and unticked again and must leave no trace.
    c.dialog->setTicked(QStringLiteral("BR"), true);
    c.dialog->setTicked(QStringLiteral("DN"), true);
    c.dialog->setTicked(QStringLiteral("PR"), true);
    c.dialog->setTicked(QStringLiteral("PR"), false);
    QCOMPARE(c.dialog->wanted(), (QList<CodeValue>{{QStringLiteral("DN"), QStringLiteral("Mixer")},
                                                   {QStringLiteral("BR"), QStringLiteral("5")}}));
    QVERIFY(c.dialog->cmdConfigure->isEnabled());

    // With no tick left there is nothing to write, and the button that starts the run is disabled
    // again.
    c.dialog->TickNone();
    QVERIFY(c.dialog->wanted().isEmpty());
    QVERIFY(!c.dialog->cmdConfigure->isEnabled());

    // A new source takes the ticks away: they were given for the values they stood beside.
    c.dialog->setTicked(QStringLiteral("BR"), true);
    c.readFirst();
    QVERIFY(c.dialog->wanted().isEmpty());
    // The reboot is on unless the user unticks it, and the options are read from the check box at
    // the time of the call.
    QVERIFY(c.dialog->applyOptions().reboot);
    c.dialog->chkReboot->setChecked(false);
    QVERIFY(!c.dialog->applyOptions().reboot);
    QCOMPARE(c.dialog->applyOptions().stopCause, QStringLiteral("Cancel"));
}

void TestConfigureChoose::addressAndMacAreNeverWanted()
{
    Chooser c;
    // The reading gives all the other settings a value. Without it, ticking every row further down
    // would report settings that have none.
    c.readFirst();
    for (const QString &code : perDeviceCodes()) {
        // Both ways of the dialog's own interface are tried first. They must do nothing for these
        // codes, or the final list would contain them.
        c.dialog->editValue(code, QStringLiteral("10.0.0.9"));
        c.dialog->setTicked(code, true);
        const int row = c.dialog->rowOf(code);
        QVERIFY(row >= 0); // shown, with why it is not offered
        QVERIFY(!(c.dialog->grdValues->item(row, frmZanvo_Configure::ApplyColumn)->flags() & Qt::ItemIsUserCheckable));
        QVERIFY(!(c.dialog->grdValues->item(row, frmZanvo_Configure::ValueColumn)->flags() & Qt::ItemIsEditable));
    }
    // Ticks each row that can be ticked through its item, as a click would. The number wanted must
    // then be that of all settings less the per-device ones, so neither too many nor too few are
    // offered.
    for (int row = 0; row < c.dialog->grdValues->rowCount(); ++row) {
        QTableWidgetItem *apply = c.dialog->grdValues->item(row, frmZanvo_Configure::ApplyColumn);
        if (apply->flags() & Qt::ItemIsUserCheckable)
            apply->setCheckState(Qt::Checked);
    }
    QVERIFY2(c.dialog->valueProblems().isEmpty(), qPrintable(c.dialog->valueProblems().join(u'\n')));
    const QStringList codes = codesOf(c.dialog->wanted());
    QCOMPARE(codes.size(), allCodes(SettingsCatalogue{}).size() - perDeviceCodes().size());
    for (const QString &code : perDeviceCodes())
        QVERIFY(!codes.contains(code));
}

void TestConfigureChoose::aValueOutsideTheCatalogueIsRefusedBeforeTheRun()
{
    Chooser c;
    // A port number ends at 65535, so 70000 is typed and ticked but not valid.
    c.dialog->editValue(QStringLiteral("PN"), QStringLiteral("70000"));
    c.dialog->setTicked(QStringLiteral("BR"), true); // ticked without a value
    QVERIFY(c.dialog->isTicked(QStringLiteral("PN")));
    // Neither the bad port nor the empty baud rate is handed on. Each of them is listed as a
    // problem of its own.
    QVERIFY(c.dialog->wanted().isEmpty());
    QCOMPARE(c.dialog->valueProblems().size(), 2);
    QTest::mouseClick(c.dialog->cmdConfigure, Qt::LeftButton);
    // The press did not accept the dialog. Both problems are told in one message, which names the
    // setting in words and not only by its code.
    QCOMPARE(c.dialog->result(), int(QDialog::Rejected));
    QCOMPARE(c.toolkit.messages.size(), 1);
    QVERIFY(c.toolkit.messages[0].text.startsWith(QStringLiteral("Nothing was written.")));
    QVERIFY(c.toolkit.messages[0].text.contains(QStringLiteral("Port Number")));
}

void TestConfigureChoose::enterNeverAccepts()
{
    Chooser c;
    // A valid, ticked value enables the button. Without it the dialog could not be accepted at
    // all, and the test would prove nothing about Enter.
    c.dialog->editValue(QStringLiteral("BR"), QStringLiteral("3 - 9600bps"));
    c.dialog->show();
    QVERIFY(QTest::qWaitForWindowActive(c.dialog.get()));
    QVERIFY(!c.dialog->cmdConfigure->autoDefault());
    QVERIFY(!c.dialog->cmdConfigure->isDefault());
    // Return and the keypad's Enter are different keys in Qt, so both are tried on the button, the
    // table and a check box. In the table Enter may open an editor but must not reach the dialog.
    for (QWidget *focused :
         {static_cast<QWidget *>(c.dialog->cmdConfigure), static_cast<QWidget *>(c.dialog->grdValues),
          static_cast<QWidget *>(c.dialog->chkReboot)}) {
        focused->setFocus();
        QTest::keyClick(focused, Qt::Key_Return);
        QTest::keyClick(focused, Qt::Key_Enter);
        QVERIFY(c.dialog->isVisible());
        QCOMPARE(c.dialog->result(), int(QDialog::Rejected));
    }
    QVERIFY(c.toolkit.messages.isEmpty());
    // A deliberate press does it.
    c.dialog->cmdConfigure->setFocus();
    // Space presses the focused button, so the run can still be started from the keyboard.
    QTest::keyClick(c.dialog->cmdConfigure, Qt::Key_Space);
    QCOMPARE(c.dialog->result(), int(QDialog::Accepted));
    QCOMPARE(c.dialog->wanted(), (QList<CodeValue>{{QStringLiteral("BR"), QStringLiteral("3")}}));
}

// The address book's rows are selected; the refresh's request is on a fake socket that no device answers.
void TestConfigureChoose::theMainWindowOffersItForTheSelectedRows()
{
    QTemporaryDir dir;
    const QString book = writeFile(dir, QStringLiteral("address_book.txt"),
                                   "a\t192.168.1.10\t\r\nb\t192.168.1.11\t\r\nc\t192.168.1.12\t\r\n");
    // Built from its parts and not with Chooser, because here the main window has to create the
    // dialog itself from the rows of its address book.
    ui::ScriptedToolkit toolkit;
    FakeDeviceFleet fleet(3, First);
    frmZanvo_Main w(toolkit, fleet.factory(), book, [] {
        return std::make_unique<MultiEchoRequest>(std::make_unique<FakeDatagramSocket>(),
                                                  std::make_unique<FakeTickClock>());
    });
    // Stopped before events run, so that its timeout cannot interfere while the test waits for the
    // list to fill.
    w.tmrFirstLoad->stop();
    w.cboAccessMode->setCurrentIndex(1);
    QTRY_COMPARE(w.lvwAddressBook->topLevelItemCount(), 3);
    // The first and the third row, with the middle one left out: the dialog must get exactly the
    // selected devices and not the range between them.
    w.lvwAddressBook->topLevelItem(0)->setSelected(true);
    w.lvwAddressBook->topLevelItem(2)->setSelected(true);
    // Whatever the start of the window reported is dropped, so the checks below see only what the
    // action causes.
    toolkit.messages.clear();
    toolkit.modalDialogs.clear();
    QString offered;
    // The text is taken while the dialog exists, and the dialog is then rejected. trigger()
    // returns after that, so `offered` is filled when it is compared.
    toolkit.modalHandlers.append([&offered](QDialog &dialog) {
        offered = static_cast<frmZanvo_Configure &>(dialog).lblDevices->text();
        dialog.reject();
    });
    w.actConfigure->trigger();

    QCOMPARE(toolkit.modalDialogs, QStringList{QStringLiteral("frmZanvo_Configure")});
    QCOMPARE(offered, QStringLiteral("2 devices will be configured: 192.168.1.10, 192.168.1.12"));
    QVERIFY(toolkit.messages.isEmpty()); // cancelled: nothing follows
    // Rejecting the dialog must leave the whole fleet unwritten, the device that was not selected
    // included.
    for (const QString &ip : fleet.ips())
        QCOMPARE(fleet.commands(ip, "S"), 0);
}

// Supplies main() with a QApplication, which the widgets and key events need. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestConfigureChoose)
#include "tst_configure_choose.moc"
