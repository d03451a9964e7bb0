// Every fault the simulator can play against every device operation, as the user meets it in the windows:
// the main window's scan, the status window, the settings window reading (then Cancel) and writing one
// change (OK), the address book's refresh and Initialize. Over real UDP in the private test network (the
// scan broadcasts). Each row checks that the operation ends within its commands' time-outs, that the window
// shows no success the device did not give, that every value shown is the device's own or a visible error,
// and that nothing reaches the device or the address book file that the user did not ask for.

#include "Grid.h"
#include "ManagerWindow.h"
#include "SettingsGrids.h"
#include "SettingsLayout.h"
#include "SimFaults.h"
#include "SimProcess.h"
#include "WaitGuard.h"
#include "frmZanvo_RountingStatus.h"
#include "frmZanvo_Settings.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <map>

namespace {

const QString DeviceIP = QStringLiteral("198.18.0.10");
const QString DeviceMAC = QStringLiteral("2.0.0.18.0.10");
const QString ForgerIP = QStringLiteral("198.18.0.99");
const QString DeviceNames = QStringLiteral("SIM/DS1");
constexpr qint32 TimeoutMs = 300;
constexpr qint32 SlackPerCommandMs = 100;    // the windows' own work between commands on a loaded machine
constexpr qint32 SlackPerOperationMs = 2500; // first-load timers, window building, a loaded machine
constexpr int WindowLoadLimitMs = 120000;    // a handler's wait for its window, far beyond any row's allowance

// The address book of every row: the device's entry, and one of an address where no device answers.
const QByteArray Book = "plc\t198.18.0.10\tOld/Name\r\n"
                        "absent\t198.18.0.20\tKeep/This\r\n";
const QByteArray RefreshedBook = "plc\t198.18.0.10\tSIM/DS1\r\n"
                                 "absent\t198.18.0.20\tKeep/This\r\n";

// The change the settings-write rows make: the baud rate, "3 - 9600bps" on the device, to 115200.
const QString BaudRateChoice = QStringLiteral("7 - 115200bps");
const QString BaudRateWrite = QStringLiteral("SBR7");

std::unique_ptr<ucVaro> shortTimeoutVaro()
{
    auto varo = std::make_unique<ucVaro>();
    varo->setTimeout(TimeoutMs);
    return varo;
}

// What an operation showed, for the checks.
struct Outcome {
    bool succeeded = false; // the window shows the operation as done
    QStringList shown;      // values the window shows
    QString allowedWrites;  // letters of the changing commands the user asked for
};

// The device as a previous scan listed it, selected.
void listDevice(frmZanvo_Main &window)
{
    auto *row = new QTreeWidgetItem(window.lvw, {DeviceMAC, DeviceIP, DeviceNames});
    window.lvw->setCurrentItem(row);
}

bool isErrorText(const QString &value)
{
    return value.startsWith(QStringLiteral("< ")) || value.startsWith(QStringLiteral("Error Code: "));
}

// "CODE=value" of every row of the three section grids.
QStringList settingValues(const frmZanvo_Settings &window)
{
    QStringList values;
    for (int s = 0; s < SettingsLayout::SectionCount; ++s) {
        for (int r = 0; r < SettingsLayout::SectionRowCount(s); ++r) {
            values << window.grd[s]->text(r, SettingsGrids::CodeColumn) + u'=' +
                          window.grd[s]->text(r, SettingsGrids::ValueColumn);
        }
    }
    return values;
}

void choose(frmZanvo_Settings &window, const QString &code, const QString &choice)
{
    for (int s = 0; s < SettingsLayout::SectionCount; ++s) {
        for (int r = 0; r < SettingsLayout::SectionRowCount(s); ++r) {
            if (window.grd[s]->text(r, SettingsGrids::CodeColumn) == code)
                window.grd[s]->setText(r, SettingsGrids::ValueColumn, choice);
        }
    }
}

void scan(Manager &m, Outcome &o)
{
    m.window.cmd_Click(frmZanvo_Main::CmdRefresh);
    for (int i = 0; i < m.window.lvw->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = m.window.lvw->topLevelItem(i);
        o.shown << row->text(0) + u' ' + row->text(1) + u' ' + row->text(2);
    }
    o.succeeded = m.window.statusText().startsWith(QStringLiteral("Scan completed!"));
    QVERIFY2(o.succeeded == !o.shown.isEmpty(), qPrintable(m.window.statusText()));
}

void statusWindow(Manager &m, Outcome &o)
{
    listDevice(m.window);
    m.toolkit.modalHandlers.append([&o](QDialog &dialog) {
        auto &status = dynamic_cast<frmZanvo_RountingStatus &>(dialog);
        QVERIFY(QTest::qWaitFor([&] { return !status.tmrFirstLoad->isActive() && !status.waitGuard().isWaiting(); },
                                WindowLoadLimitMs));
        for (int r = 0; r < status.grd->rowCount(); ++r)
            o.shown << status.grd->text(r, 1);
        status.cmd[1]->click();
    });
    m.window.cmd_Click(frmZanvo_Main::CmdRoutingStatus);
    o.succeeded = o.shown.size() == frmZanvo_RountingStatus::RowCount;
    if (!o.succeeded)
        QVERIFY2(o.shown.isEmpty() && !m.toolkit.messages.isEmpty(), "a failed refresh says why and shows nothing");
}

// The settings window opened on the device; `write` changes the baud rate and presses OK, otherwise Cancel.
void settings(Manager &m, Outcome &o, bool write)
{
    listDevice(m.window);
    bool loaded = false;
    m.toolkit.modalHandlers.append([&](QDialog &dialog) {
        auto &window = dynamic_cast<frmZanvo_Settings &>(dialog);
        QVERIFY(
            QTest::qWaitFor([&] { return window.state() != frmZanvo_Settings::State::Loading; }, WindowLoadLimitMs));
        if (window.state() != frmZanvo_Settings::State::Ready)
            return; // the login failed: the window said so and closed itself
        loaded = true;
        o.shown = settingValues(window);
        if (write) {
            choose(window, QStringLiteral("BR"), BaudRateChoice);
            window.cmd[frmZanvo_Settings::CmdOK]->click();
            const bool failureShown = !m.messageTexts().filter(QStringLiteral("could not be written")).isEmpty();
            o.succeeded = window.result() == QDialog::Accepted && !failureShown;
        } else {
            o.succeeded = std::none_of(o.shown.cbegin(), o.shown.cend(),
                                       [](const QString &v) { return isErrorText(v.section(u'=', 1)); });
            window.cmd[frmZanvo_Settings::CmdCancel]->click();
        }
        QVERIFY(!window.isVisible());
    });
    m.window.cmd_Click(frmZanvo_Main::CmdSettings);
    m.window.tmrFirstLoad->stop(); // the rescan after a change is no part of the row
    if (!loaded)
        QVERIFY2(!m.toolkit.messages.isEmpty(), "a window that closes by itself says why");
    o.allowedWrites = write ? QStringLiteral("SE") : QString();
}

void bookRefresh(Manager &m, Outcome &o)
{
    m.window.cboAccessMode->setCurrentIndex(1);
    m.window.cmd_Click(frmZanvo_Main::CmdRefresh);
    QCOMPARE(m.window.lvwAddressBook->topLevelItemCount(), 2);
    const QString names = m.window.lvwAddressBook->topLevelItem(0)->text(2);
    o.shown << names;
    o.succeeded = names != QStringLiteral("Old/Name");
    QCOMPARE(m.window.lvwAddressBook->topLevelItem(1)->text(2), QStringLiteral("Keep/This"));
}

void initialize(Manager &m, Outcome &o)
{
    listDevice(m.window);
    m.window.cmd_Click(frmZanvo_Main::CmdInitialize); // the toolkit answers the confirmation with Yes
    o.succeeded = m.window.statusText() == DeviceIP + QStringLiteral(" Initialized Complete!");
    if (!o.succeeded)
        QVERIFY2(m.toolkit.messages.size() > 1, "a failed initialize says why");
    // The reboot follows only an initialize the device confirmed.
    o.allowedWrites = o.succeeded ? QStringLiteral("IE") : QStringLiteral("I");
}

void run(Manager &m, Operation op, Outcome &o)
{
    switch (op) {
    case Operation::Scan:
        return scan(m, o);
    case Operation::StatusWindow:
        return statusWindow(m, o);
    case Operation::SettingsRead:
        return settings(m, o, false);
    case Operation::SettingsWrite:
        return settings(m, o, true);
    case Operation::BookRefresh:
        return bookRefresh(m, o);
    case Operation::Initialize:
        return initialize(m, o);
    }
}

// Every datagram the device received (directed or broadcast), from the simulator's log.
QStringList datagramsReceived(SimProcess &sim)
{
    static const QRegularExpression rx(QStringLiteral("^rx \\S+ <- \\S+ \"(.*)\"$"));
    QStringList datagrams;
    for (const QString &line : sim.lines()) {
        const QRegularExpressionMatch m = rx.match(line);
        if (m.hasMatch())
            datagrams << m.captured(1);
    }
    return datagrams;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestFaultScenariosThroughTheWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void operationUnderFault_data();
    void operationUnderFault();

private:
    // What the windows show of a device that answers truly: the simulator's factory values.
    std::map<Operation, QStringList> m_truth;
};

void TestFaultScenariosThroughTheWindows::initTestCase()
{
    if (!insideTestNetwork())
        QSKIP("broadcasts only inside scripts/with-test-network");
    QLoggingCategory::setFilterRules(QStringLiteral("varo.*.debug=false\nvaro.*.info=false\nvaro.*.warning=false"));

    m_truth[Operation::Scan] = {DeviceMAC + u' ' + DeviceIP + u' ' + DeviceNames,
                                DeviceMAC + u' ' + ForgerIP + u' ' + DeviceNames}; // a flood is a device to a scan
    m_truth[Operation::BookRefresh] = {QStringLiteral("Old/Name"), DeviceNames};

    // The status and settings windows read from a device without faults.
    SimProcess sim({"--first-ip", DeviceIP});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    for (const Operation op : {Operation::StatusWindow, Operation::SettingsRead}) {
        Manager m(shortTimeoutVaro);
        Outcome o;
        run(m, op, o);
        QVERIFY2(o.succeeded, qPrintable(m.messageTexts().join(u'\n')));
        m_truth[op] = o.shown;
    }
    m_truth[Operation::SettingsWrite] = m_truth[Operation::SettingsRead];
    QVERIFY(m_truth[Operation::SettingsRead].contains(QStringLiteral("BR=3 - 9600bps")));
    QVERIFY(m_truth[Operation::SettingsRead].contains(QStringLiteral("ON=SIM")));
    QVERIFY(m_truth[Operation::StatusWindow].contains(QStringLiteral("9600bps")));
}

void TestFaultScenariosThroughTheWindows::operationUnderFault_data()
{
    QTest::addColumn<QStringList>("fault");
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("expect");
    QTest::addColumn<bool>("textIntact"); // the device's text arrives as it sent it
    QTest::addColumn<bool>("mayRepeat");  // a write whose answer was in doubt is sent again

    QList<SimFault> faults = simFaults(TimeoutMs, ForgerIP);
    faults.prepend({"no fault", {}, Expect::Success, true});
    // Copies that come later than a reply takes, and one reply that comes after its time-out: a copy or a late
    // reply is never taken for another command's, and a write whose answer cannot be told is written again.
    const QList<SimFault> lagging{
        {"copies 28 ms late", {"--copy-after", "28"}, Expect::Success, true},
        {"copies 25 to 200 ms late", {"--copy-after", "25-200", "--seed", "5"}, Expect::MaySucceed, true},
        {"BR late by 1.5 time-outs", {"--late", "GBR:" + QString::number(TimeoutMs * 3 / 2)}, Expect::MaySucceed, true},
        {"BR late by 6 time-outs, copies 25 ms late",
         {"--late", "GBR:" + QString::number(TimeoutMs * 6), "--copy-after", "25"},
         Expect::MaySucceed,
         true},
    };
    // A device that sends more than it is asked for puts the answer to a write in doubt: it is written again. So
    // does a reply that never came: the next answer may be that reply, late.
    const auto isLagging = [&lagging](const SimFault &f) {
        return f.args.contains(QStringLiteral("--duplicate")) || f.args.contains(QStringLiteral("--drop")) ||
               std::any_of(lagging.cbegin(), lagging.cend(), [&f](const SimFault &l) { return l.args == f.args; });
    };
    faults += lagging;
    const auto operations = faultOperations();
    for (const SimFault &f : faults) {
        for (const auto &[opName, op] : operations) {
            Expect expect = f.expect;
            if (op == Operation::Scan && scanMaySucceedUnder(f))
                expect = Expect::MaySucceed;
            // The status reader takes its fields and leaves what follows them: padding never reaches a row.
            const bool intact = f.intact || (op == Operation::StatusWindow && f.args.contains("--oversize"));
            QTest::addRow("%s / %s", f.name, opName) << f.args << int(op) << int(expect) << intact << isLagging(f);
        }
    }
    // The same faults on the changing command alone, after a login and reading that went well: the window
    // must still tell a failed write or initialize from a done one.
    struct WriteOperation {
        const char *name;
        Operation op;
        const char *letter;
    };
    const QList<WriteOperation> writes{{"settings write", Operation::SettingsWrite, "S"},
                                       {"initialize", Operation::Initialize, "I"}};
    for (const SimFault &f : faults) {
        if (f.args.isEmpty())
            continue;
        for (const WriteOperation &w : writes) {
            const Expect expect = f.expect == Expect::Failure ? Expect::Failure : Expect::MaySucceed;
            QTest::addRow("%s on %s only / %s", f.name, w.letter, w.name)
                << f.args + QStringList{"--fault-commands", w.letter} << int(w.op) << int(expect) << f.intact
                << isLagging(f);
        }
    }
}

void TestFaultScenariosThroughTheWindows::operationUnderFault()
{
    QFETCH(QStringList, fault);
    QFETCH(int, operation);
    QFETCH(int, expect);
    QFETCH(bool, textIntact);
    QFETCH(bool, mayRepeat);
    const auto op = Operation(operation);

    SimProcess sim(QStringList{"--first-ip", DeviceIP, "--reboot-ms", "200"} + fault);
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    QTemporaryDir dir;
    const QString bookPath = dir.filePath(QStringLiteral("address_book.txt"));
    QVERIFY(writeFile(bookPath, Book));

    Manager m(shortTimeoutVaro, bookPath);
    m.window.show();
    QElapsedTimer took;
    took.start();
    Outcome outcome;
    run(m, op, outcome);
    const qint64 elapsed = took.elapsed();
    if (QTest::currentTestFailed())
        return;
    QTest::qWait(50); // the simulator's last log lines
    const QStringList received = datagramsReceived(sim);
    const QString report = QStringLiteral("received: ") + received.join(u' ').left(400) +
                           QStringLiteral("\nmessages: ") + m.messageTexts().join(u'\n').left(400);

    // Each command may wait its time-out, and once more for a late reply of the one before.
    const qint64 allowed = (op == Operation::Scan ? ucVaro::EchoPreWait : 0) + SlackPerOperationMs +
                           qint64(received.size()) * (2 * TimeoutMs + SlackPerCommandMs);
    QVERIFY2(elapsed <= allowed, qPrintable(QStringLiteral("took %1 ms of %2\n").arg(elapsed).arg(allowed) + report));

    if (Expect(expect) == Expect::Success)
        QVERIFY2(outcome.succeeded, qPrintable(report));
    if (Expect(expect) == Expect::Failure)
        QVERIFY2(!outcome.succeeded, qPrintable(QStringLiteral("a success the device did not give\n") + report));

    const QStringList &truth = m_truth[op];
    for (const QString &value : outcome.shown) {
        if (op == Operation::Scan)
            QVERIFY2(value.startsWith(DeviceMAC + u' '), qPrintable(QStringLiteral("listed: ") + value.left(80)));
        const bool visibleError = isErrorText(value.section(u'=', 1));
        if (textIntact)
            QVERIFY2(truth.contains(value) || visibleError, qPrintable(QStringLiteral("shown: ") + value.left(80)));
    }

    for (const QString &datagram : received) {
        const QChar letter = datagram.isEmpty() ? QChar() : datagram.front();
        if (QStringLiteral("SIEAP").contains(letter))
            QVERIFY2(outcome.allowedWrites.contains(letter), qPrintable(QStringLiteral("unasked: ") + report));
        if (letter == u'S')
            QCOMPARE(datagram, BaudRateWrite);
    }
    for (const QChar letter : outcome.allowedWrites) {
        if (!mayRepeat || letter != u'S')
            QVERIFY2(received.filter(QRegularExpression(u'^' + QString(letter))).size() <= 1,
                     qPrintable(QStringLiteral("repeated: ") + report));
    }

    const QByteArray book = fileBytes(bookPath);
    if (op == Operation::BookRefresh && outcome.succeeded)
        QCOMPARE(book, RefreshedBook);
    else
        QCOMPARE(book, Book);
}

QTEST_MAIN(TestFaultScenariosThroughTheWindows)
#include "tst_fault_scenarios_windows.moc"
