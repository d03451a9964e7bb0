// For the accessibility check only (tests/integration/accessibility_check.sh): opens the program's windows
// one after another, with content from the simulated devices of the private test network, so that a screen
// reader's view of each can be walked. Before each step it prints "open NAME" and waits for a line on
// standard input (the walker has finished) before it goes on; at the end it prints "done".
//
//   varo-accessibility-windows IP BOOK
//       IP: a simulated device without a login password; BOOK: an address book file that lists devices.

#include "Grid.h"
#include "QtToolkit.h"
#include "SettingsCatalogue.h"
#include "SettingsGrids.h"
#include "WindowApplyOptions.h"
#include "frmMain_usVaro_Tester.h"
#include "frmZanvo_AddBookEntry.h"
#include "frmZanvo_BackupDevices.h"
#include "frmZanvo_ChangeIP.h"
#include "frmZanvo_Compare.h"
#include "frmZanvo_Configure.h"
#include "frmZanvo_ConfigureRun.h"
#include "frmZanvo_Login.h"
#include "frmZanvo_Main.h"
#include "frmZanvo_RestoreDevice.h"
#include "frmZanvo_RountingStatus.h"
#include "frmZanvo_Settings.h"
#include "frmZanvo_Settings_ASCII_Code.h"
#include "frmZanvo_Settings_NotificationBitmask.h"
#include "frmZanvo_Settings_Password.h"
#include "frmZanvo_Terminal.h"
#include "ucVaro.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int ReadTimeoutMs = 30000;

// Says which window stands open and keeps every event flowing (the accessibility bridge answers the walker
// from this thread) until the walker writes a line.
class Walker {
public:
    Walker() : m_input(STDIN_FILENO, QSocketNotifier::Read) { m_input.setEnabled(false); }

    bool announce(const QString &name)
    {
        QApplication::processEvents();
        std::printf("open %s\n", qPrintable(name));
        std::fflush(stdout);
        QEventLoop loop;
        bool answered = false;
        const auto connection = QObject::connect(&m_input, &QSocketNotifier::activated, &loop, [&] {
            char buffer[256];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            answered = got > 0;
            loop.quit();
        });
        m_input.setEnabled(true);
        loop.exec();
        m_input.setEnabled(false);
        QObject::disconnect(connection);
        return answered;
    }

private:
    QSocketNotifier m_input;
};

int fail(const char *what)
{
    std::fprintf(stderr, "varo-accessibility-windows: %s\n", what);
    return 3;
}

// Each kind of in-place editor that occurs on a tab, opened once over the first row that has it, as the
// keyboard opens it: the value cell, F2.
bool walkSettingsTab(frmZanvo_Settings &window, int tab, Walker &walker)
{
    window.SSTab1->setCurrentIndex(tab);
    ui::Grid &grid = *window.grd[tab];
    QSet<qint32> walkedKinds;
    for (int row = 0; row < grid.rowCount(); ++row) {
        const std::optional<SettingInfo> setting =
            window.catalogue().FindSetting(grid.text(row, SettingsGrids::CodeColumn));
        if (!setting || walkedKinds.contains(setting->EntryType))
            continue;
        walkedKinds.insert(setting->EntryType);
        grid.setFocus();
        grid.setCurrentCell(row, SettingsGrids::ValueColumn);
        QTest::keyClick(&grid, Qt::Key_F2);
        const QString name = QStringLiteral("Settings, tab \"%1\", editor of \"%2\"")
                                 .arg(window.SSTab1->tabText(tab), setting->Caption.trimmed());
        if (!walker.announce(name))
            return false;
        window.HideEntries();
    }
    return true;
}

bool walkSettings(ui::Toolkit &toolkit, const QString &ip, QWidget *parent, Walker &walker)
{
    frmZanvo_Settings window(
        toolkit, [] { return std::make_unique<ucVaro>(); }, parent);
    window.setIP(ip);
    window.show();
    if (!QTest::qWaitFor([&] { return window.state() != frmZanvo_Settings::State::Loading; }, ReadTimeoutMs) ||
        window.state() != frmZanvo_Settings::State::Ready)
        return fail("the settings were not read") == 0;
    for (int tab = 0; tab < window.SSTab1->count(); ++tab) {
        if (!walkSettingsTab(window, tab, walker))
            return false;
    }
    return true;
}

bool walkStatus(ui::Toolkit &toolkit, const QString &ip, QWidget *parent, Walker &walker)
{
    ucVaro varo;
    frmZanvo_RountingStatus window(toolkit, varo, parent);
    window.setIP_Address(ip);
    window.show();
    if (!QTest::qWaitFor([&] { return window.grd->rowCount() == frmZanvo_RountingStatus::RowCount; }, ReadTimeoutMs))
        return fail("no status was read") == 0;
    window.grd->setFocus();
    return walker.announce(QStringLiteral("DS Status"));
}

bool walkTerminal(ui::Toolkit &toolkit, const QString &ip, QWidget *parent, Walker &walker)
{
    frmZanvo_Terminal window(
        toolkit, [] { return std::make_unique<ucVaro>(); }, {}, parent);
    window.setIP_Address(ip);
    window.show();
    if (!QTest::qWaitFor([&] { return window.link().state() == DataLink::State::Open; }, ReadTimeoutMs))
        return fail("the data terminal did not connect") == 0;
    window.txtSend->setFocus();
    return walker.announce(QStringLiteral("Data Terminal"));
}

bool walkDialog(QDialog &dialog, const QString &name, Walker &walker)
{
    dialog.show();
    const bool answered = walker.announce(name);
    dialog.hide();
    return answered;
}

bool walkDialogs(ui::Toolkit &toolkit, const QString &ip, QWidget *parent, Walker &walker)
{
    frmZanvo_Login login(parent);
    frmZanvo_AddBookEntry bookEntry(toolkit, parent);
    bookEntry.setIP_Address(ip);
    frmZanvo_ChangeIP changeIP(toolkit, parent);
    changeIP.setIP_Address(ip);
    frmZanvo_Settings_Password password(toolkit, parent);
    frmZanvo_Settings_NotificationBitmask bitmask(parent);
    frmZanvo_Settings_ASCII_Code character(toolkit, parent);
    character.setASCII_Code(13);
    return walkDialog(login, QStringLiteral("login"), walker) &&
           walkDialog(bookEntry, QStringLiteral("add book entry"), walker) &&
           walkDialog(changeIP, QStringLiteral("change IP"), walker) &&
           walkDialog(password, QStringLiteral("password"), walker) &&
           walkDialog(bitmask, QStringLiteral("Notification Bitmask"), walker) &&
           walkDialog(character, QStringLiteral("character code chart"), walker);
}

// The dialogs of "Backup & configure", each with the device's own content: its backup, a template that changes
// one setting restored onto it and compared with it, its values to configure, and the report of writing that
// setting (the last step: the device is rebooted by it).
bool walkManyDevices(ui::Toolkit &toolkit, const QString &ip, QWidget *parent, Walker &walker)
{
    const VaroFactory makeVaro = [] { return std::make_unique<ucVaro>(); };
    QTemporaryDir folder;
    frmZanvo_BackupDevices backup(toolkit, {ip}, folder.path(), makeVaro, parent);
    backup.show();
    if (!QTest::qWaitFor([&] { return backup.hasEnded(); }, ReadTimeoutMs))
        return fail("the backup did not end") == 0;
    if (!walker.announce(QStringLiteral("Back up")))
        return false;
    backup.hide();

    SettingsCatalogue catalogue;
    catalogue.InitSettingTables();
    const QString templatePath = folder.filePath(QStringLiteral("template.json"));
    writeWholeFile(templatePath, R"({"settings": {"CT": "17"}})");
    const SettingsFileRead read = readSettingsFile(templatePath, catalogue);
    frmZanvo_RestoreDevice restore(toolkit, ip, templatePath, read, makeVaro, parent);
    restore.show();
    if (!QTest::qWaitFor([&] { return restore.stage() != frmZanvo_RestoreDevice::Stage::Reading; }, ReadTimeoutMs))
        return fail("the device to restore was not read") == 0;
    if (!walker.announce(QStringLiteral("Restore")))
        return false;
    restore.hide();

    frmZanvo_Compare compare(toolkit, catalogue, makeVaro,
                             frmZanvo_Compare::Side::file("template.json", read.file.settings),
                             frmZanvo_Compare::Side::device(ip), parent);
    compare.show();
    compare.Start();
    if (!QTest::qWaitFor([&] { return !compare.isReading(); }, ReadTimeoutMs) || !compare.isCompared())
        return fail("the device was not compared") == 0;
    if (!walker.announce(QStringLiteral("Compare")))
        return false;
    compare.hide();

    frmZanvo_Configure configure(toolkit, makeVaro, {ip}, parent);
    configure.show();
    configure.ReadFromDevice();
    if (!QTest::qWaitFor([&] { return !configure.isReading(); }, ReadTimeoutMs))
        return fail("the values to configure were not read") == 0;
    if (!walker.announce(QStringLiteral("Configure selected devices")))
        return false;
    configure.hide();

    frmZanvo_ConfigureRun run(toolkit, makeVaro, {ip}, read.file.settings, windowApplyOptions(), parent);
    run.ShowUntilEnded();
    return walker.announce(QStringLiteral("Configure selected devices, report"));
}

// The real message box, shown as the program shows it: modal, walked from within its own wait.
bool walkMessageBox(ui::QtToolkit &toolkit, Walker &walker)
{
    bool answered = false;
    QTimer::singleShot(0, [&] {
        answered = walker.announce(QStringLiteral("message box"));
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
    });
    toolkit.message({QStringLiteral("The device does not answer."), {}, ui::Icon::Warning});
    return answered;
}

// Only the controls of the tab in front are shown, so each tab is walked in turn.
bool walkTester(frmMain_usVaro_Tester &tester, Walker &walker)
{
    for (int tab = 0; tab < tester.SSTab1->count(); ++tab) {
        tester.SSTab1->setCurrentIndex(tab);
        if (!walker.announce(QStringLiteral("start window, tab \"%1\"").arg(tester.SSTab1->tabText(tab))))
            return false;
    }
    tester.SSTab1->setCurrentIndex(0);
    return true;
}

bool walkManager(ui::QtToolkit &toolkit, const QString &ip, const QString &book, QWidget *tester, Walker &walker)
{
    frmZanvo_Main manager(
        toolkit, [] { return std::make_unique<ucVaro>(); }, book, {}, tester);
    manager.tmrFirstLoad->stop(); // scanned below, before the walk
    manager.show();
    manager.ScanDevices();
    if (manager.lvw->topLevelItemCount() == 0)
        return fail("the scan found no device") == 0;
    manager.lvw->setCurrentItem(manager.lvw->topLevelItem(0));
    manager.lvw->setFocus();
    if (!walker.announce(QStringLiteral("device manager, device list")))
        return false;

    manager.cboAccessMode->setCurrentIndex(1);
    manager.cmd_Click(frmZanvo_Main::CmdRefresh);
    manager.lvwAddressBook->setCurrentItem(manager.lvwAddressBook->topLevelItem(0));
    manager.lvwAddressBook->setFocus();
    if (!walker.announce(QStringLiteral("device manager, address book")))
        return false;
    manager.cboAccessMode->setCurrentIndex(0);

    return walkSettings(toolkit, ip, &manager, walker) && walkStatus(toolkit, ip, &manager, walker) &&
           walkTerminal(toolkit, ip, &manager, walker) && walkDialogs(toolkit, ip, &manager, walker) &&
           walkManyDevices(toolkit, ip, &manager, walker) && walkMessageBox(toolkit, walker);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varo Manager"));
    const QStringList args = QApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: varo-accessibility-windows IP BOOK\n");
        return 2;
    }
    ui::QtToolkit toolkit;
    Walker walker;
    frmMain_usVaro_Tester tester(
        toolkit, [] { return std::make_unique<ucVaro>(); }, args[2]);
    tester.placeOnScreen();
    tester.show();
    if (!walkTester(tester, walker) || !walkManager(toolkit, args[1], args[2], &tester, walker))
        return 1;
    std::printf("done\n");
    return 0;
}
