// Commissioning many devices in the main window on a fake network: devices that share an address (or use
// this computer's) are marked and refused by the operations that go by address, the "Assign addresses"
// plan is proposed, edited, checked and carried out by MAC, and the list is filtered and exported with the
// fields of `varo scan --json`. No operation acts on a row the filter hides.
#include "DeviceRecords.h"
#include "FakeDataChannel.h"
#include "FakeVaroFactory.h"
#include "ScriptedToolkit.h"
#include "frmZanvo_AddBookEntry.h"
#include "frmZanvo_AssignAddresses.h"
#include "frmZanvo_ChangeIP.h"
#include "frmZanvo_Main.h"
#include "ucIP_Address.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

const NetworkAdapter Lan{QStringLiteral("eth0"), 2, QHostAddress(QStringLiteral("192.168.1.50")), 24, true};
const QString Factory = QStringLiteral("192.168.1.254");
const QString Shared = QStringLiteral(
    "3 devices answer at 192.168.1.254: give each its own address with Assign addresses... or Change IP");
const QString Own =
    QStringLiteral("192.168.1.50 is this computer's own address: give the device its own address with Change IP");

struct SimDevice {
    QString mac;
    QString ip;
    QString names; // owner/device
};

// The main window on a fake network of devices that answer the broadcast echo and the change of IP by MAC;
// the plan's directed echoes are answered by `occupied` addresses only.
struct Window {
    ui::ScriptedToolkit toolkit;
    FakeVaroFactory varos;
    QList<SimDevice> devices{{"0.2.3.4.5.12", Factory, "New/C"},
                             {"0.2.3.4.5.10", Factory, "New/A"},
                             {"0.2.3.4.5.11", Factory, "New/B"},
                             {"0.2.3.4.5.6", "192.168.1.20", "Lab/Press"},
                             {"0.2.3.4.5.7", "192.168.1.50", "Hall/Mixer"}};
    QStringList occupied{"192.168.1.101"};
    QStringList probed;
    std::unique_ptr<frmZanvo_Main> w;

    Window()
    {
        varos.prepare = [this](FakeDatagramSocket &socket, FakeTickClock &) {
            socket.networkAdapters = {Lan};
            socket.onSend = [this, &socket](const SentDatagram &sent) { answer(socket, sent); };
        };
        w = std::make_unique<frmZanvo_Main>(
            toolkit, varos.factory(), QString(), [this] { return makeProbe(); }, nullptr);
        w->tmrFirstLoad->stop();
        w->ScanDevices();
    }

    void answer(FakeDatagramSocket &socket, const SentDatagram &sent)
    {
        if (sent.payload == "X") {
            for (const SimDevice &d : std::as_const(devices)) {
                const QByteArray record = "A" + d.mac.toLatin1() + "/1001/1234*/x/" + d.names.toLatin1();
                socket.queueReply(record, d.ip);
            }
        } else if (sent.payload.startsWith('A')) {
            const QList<QByteArray> parts = sent.payload.mid(1).split('/');
            for (SimDevice &d : devices) {
                if (d.mac.toLatin1() == parts.value(0)) {
                    socket.queueReply("A", d.ip);
                    d.ip = QString::fromLatin1(parts.value(2));
                }
            }
        }
    }

    std::unique_ptr<MultiEchoRequest> makeProbe()
    {
        auto *socket = new FakeDatagramSocket;
        auto request = std::make_unique<MultiEchoRequest>(std::unique_ptr<DatagramSocket>(socket),
                                                          std::make_unique<FakeTickClock>());
        socket->onSend = [this, socket](const SentDatagram &sent) {
            const QString ip = sent.host.toString();
            probed.append(ip);
            if (occupied.contains(ip))
                socket->queueReply("A0.9.9.9.9.9/1001/1234*/x/Other/Host", ip);
        };
        return request;
    }

    QTreeWidgetItem *rowOf(const QString &mac) const
    {
        const QList<QTreeWidgetItem *> found = w->lvw->findItems(mac, Qt::MatchExactly, 0);
        return found.isEmpty() ? nullptr : found.first();
    }

    QStringList sentCommands() const
    {
        QStringList payloads;
        for (const SentDatagram &d : varos.socket->sent)
            payloads << QString::fromLatin1(d.payload);
        return payloads;
    }

    void selectFactoryDevices()
    {
        w->lvw->clearSelection();
        for (const char *mac : {"0.2.3.4.5.12", "0.2.3.4.5.10", "0.2.3.4.5.11"})
            rowOf(QString::fromLatin1(mac))->setSelected(true);
    }

    QStringList visibleIPs() const
    {
        QStringList ips;
        for (int i = 0; i < w->lvw->topLevelItemCount(); ++i) {
            if (!w->lvw->topLevelItem(i)->isHidden())
                ips.append(w->lvw->topLevelItem(i)->text(1));
        }
        return ips;
    }
};

// Six devices at addresses of their own that answer every command, and an address book of two entries: a
// window in which any operation that reached a device or the book would show.
struct SixDevices {
    ui::ScriptedToolkit toolkit;
    FakeVaroFactory varos;
    QTemporaryDir dir;
    QString bookPath = dir.filePath(QStringLiteral("address_book.txt"));
    const QByteArray book = "lab\t192.168.1.11\tLab/Press\r\nhall\t192.168.1.12\t\r\n";
    int requestsMade = 0;
    std::unique_ptr<frmZanvo_Main> w;

    SixDevices()
    {
        QFile file(bookPath);
        if (file.open(QIODevice::WriteOnly))
            file.write(book);
        file.close();
        varos.prepare = [](FakeDatagramSocket &socket, FakeTickClock &) {
            socket.networkAdapters = {Lan};
            socket.onSend = [&socket](const SentDatagram &sent) {
                if (sent.payload == "X") {
                    for (int i = 1; i <= 6; ++i) {
                        socket.queueReply(QStringLiteral("A0.2.3.4.5.%1/1001/1234*/x/Line/Dev%1").arg(i).toLatin1(),
                                          QStringLiteral("192.168.1.1%1").arg(i));
                    }
                } else {
                    socket.queueReply("A", sent.host.toString()); // a yes to login, buzz, initialize, ...
                }
            };
        };
        w = std::make_unique<frmZanvo_Main>(toolkit, varos.factory(), bookPath, [this] {
            ++requestsMade;
            return std::make_unique<MultiEchoRequest>(std::make_unique<FakeDatagramSocket>(),
                                                      std::make_unique<FakeTickClock>());
        });
        w->setDataChannelFactory([] { return std::make_unique<FakeDataChannel>(); });
        w->tmrFirstLoad->stop();
        w->ScanDevices();
    }

    QTreeWidget *list(bool inBook) const { return inBook ? w->lvwAddressBook : w->lvw; }
    QTreeWidgetItem *rowAt(bool inBook, const QString &ip) const
    {
        const QList<QTreeWidgetItem *> found = list(inBook)->findItems(ip, Qt::MatchExactly, 1);
        return found.isEmpty() ? nullptr : found.first();
    }

    void press(const QString &control)
    {
        const QHash<QString, int> buttons{{QStringLiteral("Settings"), frmZanvo_Main::CmdSettings},
                                          {QStringLiteral("Initialize"), frmZanvo_Main::CmdInitialize},
                                          {QStringLiteral("Rounting Status"), frmZanvo_Main::CmdRoutingStatus},
                                          {QStringLiteral("Buzz"), frmZanvo_Main::CmdBuzz},
                                          {QStringLiteral("Change IP"), frmZanvo_Main::CmdChangeIP},
                                          {QStringLiteral("Select"), frmZanvo_Main::CmdSelect},
                                          {QStringLiteral("Edit"), frmZanvo_Main::CmdEdit},
                                          {QStringLiteral("Remove"), frmZanvo_Main::CmdRemove}};
        if (control == QLatin1String("Terminal"))
            w->cmdTerminal->click();
        else if (control == QLatin1String("Assign"))
            w->cmdAssign->click();
        else if (control == QLatin1String("Export"))
            w->cmdExport->click();
        else
            w->cmd_Click(buttons.value(control, -1));
    }
};

QStringList planRows(const frmZanvo_AssignAddresses &dialog)
{
    QStringList rows;
    for (int r = 0; r < dialog.grdPlan->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < dialog.grdPlan->columnCount(); ++c)
            cells.append(dialog.grdPlan->item(r, c)->text());
        rows.append(cells.join(u' '));
    }
    return rows;
}

} // namespace

Q_DECLARE_METATYPE(NetworkAdapter)

class TestCommissioning : public QObject {
    Q_OBJECT
private slots:
    void conflictsAreMarkedAndCounted();
    void operationsByAddressRefuseAConflictedRow_data();
    void operationsByAddressRefuseAConflictedRow();
    void changeIPWorksOnAConflictedRow();
    void changesByMacRefuseAMacHeardTwice_data();
    void changesByMacRefuseAMacHeardTwice();
    void assignmentProposesEditsAndRuns();
    void assignmentStartsAtAFreeAddress_data();
    void assignmentStartsAtAFreeAddress();
    void anEditedPlanIsCheckedBeforeAnythingIsSent_data();
    void anEditedPlanIsCheckedBeforeAnythingIsSent();
    void enterActsWhereItIsPressed_data();
    void enterActsWhereItIsPressed();
    void filterKeepsMatchingRows_data();
    void filterKeepsMatchingRows();
    void exportWritesTheListAsShown();
    void exportShowsADevicesNamesAsText();
    void noOperationActsOnAHiddenRow_data();
    void noOperationActsOnAHiddenRow();
    void addOffersOnlyAShownDevice_data();
    void addOffersOnlyAShownDevice();
};

void TestCommissioning::conflictsAreMarkedAndCounted()
{
    Window t;
    for (const char *mac : {"0.2.3.4.5.10", "0.2.3.4.5.11", "0.2.3.4.5.12"}) {
        const QTreeWidgetItem *row = t.rowOf(QString::fromLatin1(mac));
        QCOMPARE(frmZanvo_Main::conflictOf(row), Shared);
        QVERIFY(row->toolTip(1).startsWith(Shared));
        QVERIFY(!row->icon(1).isNull());
    }
    QCOMPARE(frmZanvo_Main::conflictOf(t.rowOf("0.2.3.4.5.7")), Own);
    QCOMPARE(frmZanvo_Main::conflictOf(t.rowOf("0.2.3.4.5.6")), QString());
    QVERIFY(t.rowOf("0.2.3.4.5.6")->icon(1).isNull());
    QCOMPARE(t.w->statusText(), QStringLiteral("Scan completed! 4 devices at conflicting addresses (marked)."));
}

void TestCommissioning::operationsByAddressRefuseAConflictedRow_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("reason");
    for (const auto &[button, name] :
         {std::pair{frmZanvo_Main::CmdSettings, "Settings"}, std::pair{frmZanvo_Main::CmdInitialize, "Initialize"},
          std::pair{frmZanvo_Main::CmdRoutingStatus, "Rounting Status"}, std::pair{frmZanvo_Main::CmdBuzz, "Buzz"}}) {
        QTest::addRow("%s, shared address", name) << int(button) << "0.2.3.4.5.11" << Shared;
        QTest::addRow("%s, own address", name) << int(button) << "0.2.3.4.5.7" << Own;
    }
}

void TestCommissioning::operationsByAddressRefuseAConflictedRow()
{
    QFETCH(int, button);
    QFETCH(QString, mac);
    QFETCH(QString, reason);
    Window t;
    t.w->lvw->setCurrentItem(t.rowOf(mac));
    t.varos.socket->sent.clear();
    t.toolkit.answers = {ui::Answer::Yes};

    t.w->cmd_Click(button);

    QCOMPARE(t.toolkit.messages.size(), 1);
    QCOMPARE(t.toolkit.messages[0].text, reason + QStringLiteral(". Nothing was sent."));
    QCOMPARE(t.sentCommands(), QStringList());
    QVERIFY(t.toolkit.modalDialogs.isEmpty());
}

// The change by MAC reaches the one device among those at the shared address.
void TestCommissioning::changeIPWorksOnAConflictedRow()
{
    Window t;
    t.w->lvw->setCurrentItem(t.rowOf("0.2.3.4.5.11"));
    t.varos.socket->sent.clear();
    t.toolkit.modalHandlers = {[](QDialog &dialog) {
        auto &change = dynamic_cast<frmZanvo_ChangeIP &>(dialog);
        change.txtIP_Address->setIP_Address(QStringLiteral("192.168.1.77"));
        change.cmdCtrl[0]->click();
    }};

    t.w->cmd_Click(frmZanvo_Main::CmdChangeIP);

    QCOMPARE(t.sentCommands(), QStringList{"A0.2.3.4.5.11//192.168.1.77"});
    QCOMPARE(t.toolkit.messages.size(), 0);
    QVERIFY(t.w->tmrFirstLoad->isActive()); // the rescan shows it at its new address
}

// A device whose echo names another's MAC: a change by that MAC would move whichever device takes it, so
// neither Change IP nor Assign addresses sends one, and no dialog opens.
void TestCommissioning::changesByMacRefuseAMacHeardTwice_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("Change IP") << "Change IP";
    QTest::newRow("Assign addresses") << "Assign";
}

void TestCommissioning::changesByMacRefuseAMacHeardTwice()
{
    QFETCH(QString, control);
    Window t;
    t.devices.append({"0.2.3.4.5.11", "192.168.1.30", "Fake/B"});
    t.w->ScanDevices();
    t.selectFactoryDevices();
    t.varos.socket->sent.clear();

    if (control == QLatin1String("Assign")) {
        t.w->cmdAssign->click();
    } else {
        t.w->lvw->setCurrentItem(t.rowOf("0.2.3.4.5.11"));
        t.w->cmd_Click(frmZanvo_Main::CmdChangeIP);
    }

    QCOMPARE(t.toolkit.messages.size(), 1);
    QCOMPARE(
        t.toolkit.messages[0].text,
        QStringLiteral("0.2.3.4.5.11 answers at 192.168.1.30 and at 192.168.1.254: a change by its MAC cannot tell "
                       "which device it moves. Nothing was sent."));
    QVERIFY(t.toolkit.modalDialogs.isEmpty());
    QCOMPARE(t.sentCommands(), QStringList());
}

// Three devices at the factory address, chosen together: the plan gives them the next free addresses in MAC
// order past one that answers, the user moves one elsewhere, and each device is changed by its MAC.
void TestCommissioning::assignmentProposesEditsAndRuns()
{
    Window t;
    t.selectFactoryDevices();
    t.varos.socket->sent.clear();
    QStringList proposed;
    QString subnet;
    QString skipped;
    t.toolkit.modalHandlers = {[&](QDialog &dialog) {
        auto &assign = dynamic_cast<frmZanvo_AssignAddresses &>(dialog);
        assign.txtFirst->setIP_Address(QStringLiteral("192.168.1.100"));
        subnet = assign.lblSubnet->text();
        assign.cmdPropose->click();
        proposed = planRows(assign);
        skipped = assign.lblSkipped->text();
        assign.grdPlan->item(2, frmZanvo_AssignAddresses::ColNew)->setText(QStringLiteral("192.168.1.120"));
        assign.cmdCtrl[0]->click();
    }};

    t.w->cmdAssign->click();

    QCOMPARE(subnet, QStringLiteral("Subnet: 192.168.1.0/24 (eth0, 192.168.1.50/24)"));
    QCOMPARE(proposed, (QStringList{"0.2.3.4.5.10 00:02:03:04:05:0a 192.168.1.254 192.168.1.100",
                                    "0.2.3.4.5.11 00:02:03:04:05:0b 192.168.1.254 192.168.1.102",
                                    "0.2.3.4.5.12 00:02:03:04:05:0c 192.168.1.254 192.168.1.103"}));
    QCOMPARE(skipped, QStringLiteral("Passed over: 192.168.1.101 answers a directed echo"));
    QCOMPARE(
        t.sentCommands().filter(QRegularExpression("^A")),
        (QStringList{"A0.2.3.4.5.10//192.168.1.100", "A0.2.3.4.5.11//192.168.1.102", "A0.2.3.4.5.12//192.168.1.120"}));
    // Rescanned: each device alone at its new address, and no conflict left but this computer's address.
    QCOMPARE(t.rowOf("0.2.3.4.5.12")->text(1), QStringLiteral("192.168.1.120"));
    QCOMPARE(frmZanvo_Main::conflictOf(t.rowOf("0.2.3.4.5.10")), QString());
    QCOMPARE(t.toolkit.messages.size(), 1);
    QCOMPARE(t.toolkit.messages[0].icon, ui::Icon::Information);
    QVERIFY2(t.toolkit.messages[0].text.startsWith(QStringLiteral("3 of 3 devices answer at their new address.")),
             qPrintable(t.toolkit.messages[0].text));
    QVERIFY(t.toolkit.messages[0].text.contains(QStringLiteral("0.2.3.4.5.12 -> 192.168.1.120: answers at "
                                                               "192.168.1.120")));
}

// The first address offered is a free one after the chosen devices' own (never the address they share), and
// the dialog says how many devices it is for.
void TestCommissioning::assignmentStartsAtAFreeAddress_data()
{
    QTest::addColumn<NetworkAdapter>("adapter");
    QTest::addColumn<QStringList>("devices"); // "MAC IP" of every device that answers the scan
    QTest::addColumn<int>("chosen");          // the first so many are selected
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("count");

    const NetworkAdapter testNetwork{QStringLiteral("veth0"), 2, QHostAddress(QStringLiteral("198.18.0.1")), 15, true};
    QStringList sixAtOneAddress;
    for (int i = 1; i <= 6; ++i)
        sixAtOneAddress.append(QStringLiteral("0.2.3.4.5.%1 198.18.0.254").arg(i));
    // In a subnet wider than a /24, x.x.x.255 and x.x.x.0 are ordinary addresses, but many devices and people
    // take them for a broadcast or network address: the proposal passes over them.
    QTest::newRow("six at one address, a wide subnet") << testNetwork << sixAtOneAddress << 6 << "198.18.1.1"
                                                       << "6 devices selected";
    QTest::newRow("next address answers the scan")
        << Lan << QStringList{"0.2.3.4.5.1 192.168.1.100", "0.2.3.4.5.2 192.168.1.100", "0.2.3.4.5.3 192.168.1.101"}
        << 2 << "192.168.1.102"
        << "2 devices selected";
    QTest::newRow("this computer's address passed over")
        << Lan << QStringList{"0.2.3.4.5.1 192.168.1.49"} << 1 << "192.168.1.51"
        << "1 device selected";
    QTest::newRow("after the highest of the chosen")
        << Lan << QStringList{"0.2.3.4.5.1 192.168.1.30", "0.2.3.4.5.2 192.168.1.40", "0.2.3.4.5.3 192.168.1.35"} << 3
        << "192.168.1.41"
        << "3 devices selected";
    // No room after .254 in a /24 (the last address is the broadcast): just far enough below it.
    QTest::newRow("at the end of the subnet") << Lan
                                              << QStringList{"0.2.3.4.5.1 192.168.1.254", "0.2.3.4.5.2 192.168.1.254",
                                                             "0.2.3.4.5.3 192.168.1.254", "0.2.3.4.5.4 192.168.1.252"}
                                              << 3 << "192.168.1.250"
                                              << "3 devices selected";
}

void TestCommissioning::assignmentStartsAtAFreeAddress()
{
    QFETCH(NetworkAdapter, adapter);
    QFETCH(QStringList, devices);
    QFETCH(int, chosen);
    QFETCH(QString, first);
    QFETCH(QString, count);
    Window t;
    t.devices.clear();
    for (const QString &device : devices) {
        const QStringList parts = device.split(u' ');
        t.devices.append({parts[0], parts[1], QStringLiteral("New/Box")});
    }
    t.varos.socket->networkAdapters = {adapter};
    t.w->ScanDevices();
    QCOMPARE(t.w->lvw->topLevelItemCount(), devices.size());
    t.w->lvw->clearSelection();
    for (int i = 0; i < chosen; ++i)
        t.w->lvw->topLevelItem(i)->setSelected(true);
    QString offered;
    QStringList labels;
    t.toolkit.modalHandlers = {[&](QDialog &dialog) {
        auto &assign = dynamic_cast<frmZanvo_AssignAddresses &>(dialog);
        offered = assign.txtFirst->IP_Address();
        for (const QLabel *label : assign.findChildren<QLabel *>())
            labels.append(label->text());
        assign.cmdCtrl[1]->click();
    }};

    t.w->cmdAssign->click();

    QCOMPARE(offered, first);
    QVERIFY2(labels.contains(count), qPrintable(labels.join(QStringLiteral(" | "))));
}

void TestCommissioning::anEditedPlanIsCheckedBeforeAnythingIsSent_data()
{
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QString>("words");
    QTest::newRow("given twice") << "192.168.1.100"
                                 << "192.168.1.100 is given to both";
    QTest::newRow("broadcast") << "192.168.1.255"
                               << "broadcast address";
    QTest::newRow("own address") << "192.168.1.50"
                                 << "this computer's own address";
    QTest::newRow("typo") << "192.168.1.1000"
                          << "not an IPv4 address";
    QTest::newRow("other subnet") << "10.0.0.9"
                                  << "none of this computer's subnets";
}

void TestCommissioning::anEditedPlanIsCheckedBeforeAnythingIsSent()
{
    QFETCH(QString, edited);
    QFETCH(QString, words);
    Window t;
    t.selectFactoryDevices();
    t.varos.socket->sent.clear();
    bool stayedOpen = false;
    t.toolkit.modalHandlers = {[&](QDialog &dialog) {
        auto &assign = dynamic_cast<frmZanvo_AssignAddresses &>(dialog);
        assign.txtFirst->setIP_Address(QStringLiteral("192.168.1.100"));
        assign.cmdPropose->click();
        assign.grdPlan->item(1, frmZanvo_AssignAddresses::ColNew)->setText(edited);
        assign.cmdCtrl[0]->click();
        stayedOpen = !assign.IsOK();
        assign.cmdCtrl[1]->click();
    }};

    t.w->cmdAssign->click();

    QVERIFY(stayedOpen);
    QCOMPARE(t.toolkit.messages.size(), 1);
    QVERIFY2(t.toolkit.messages[0].text.contains(words), qPrintable(t.toolkit.messages[0].text));
    QCOMPARE(t.sentCommands().filter(QRegularExpression("^A")), QStringList());
}

// Enter proposes only from the first address. In the plan, whether a cell is being edited or not, it keeps
// the user's edit; on Propose and Cancel it presses them; on Assign it starts nothing.
void TestCommissioning::enterActsWhereItIsPressed_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("newAddresses"); // of the second and third device, after Enter
    QTest::addColumn<bool>("closed");
    const QString edited = QStringLiteral("192.168.1.130 192.168.1.120");
    const QString proposed = QStringLiteral("192.168.1.102 192.168.1.103");
    QTest::newRow("first address") << "first" << proposed << false;
    QTest::newRow("cell being edited") << "editor" << edited << false;
    QTest::newRow("plan") << "plan" << edited << false;
    QTest::newRow("Propose") << "propose" << proposed << false;
    QTest::newRow("Assign") << "assign" << edited << false;
    QTest::newRow("Cancel") << "cancel" << edited << true;
}

void TestCommissioning::enterActsWhereItIsPressed()
{
    QFETCH(QString, control);
    QFETCH(QString, newAddresses);
    QFETCH(bool, closed);
    Window t;
    t.selectFactoryDevices();
    t.varos.socket->sent.clear();
    QString after;
    bool finished = false;
    t.toolkit.modalHandlers = {[&](QDialog &dialog) {
        auto &assign = dynamic_cast<frmZanvo_AssignAddresses &>(dialog);
        assign.show();
        QVERIFY(QTest::qWaitForWindowExposed(&assign));
        QSignalSpy finishedSpy(&assign, &QDialog::finished);
        assign.txtFirst->setIP_Address(QStringLiteral("192.168.1.100"));
        assign.cmdPropose->click();
        assign.grdPlan->item(1, frmZanvo_AssignAddresses::ColNew)->setText(QStringLiteral("192.168.1.130"));
        QTableWidgetItem *edited = assign.grdPlan->item(2, frmZanvo_AssignAddresses::ColNew);
        QWidget *target = nullptr;
        if (control == QLatin1String("editor")) {
            assign.grdPlan->setCurrentItem(edited);
            assign.grdPlan->editItem(edited);
            auto *editor = assign.grdPlan->viewport()->findChild<QLineEdit *>();
            QVERIFY(editor);
            editor->setText(QStringLiteral("192.168.1.120"));
            target = editor;
        } else {
            edited->setText(QStringLiteral("192.168.1.120"));
            const QHash<QString, QWidget *> controls{{QStringLiteral("first"), assign.txtFirst},
                                                     {QStringLiteral("plan"), assign.grdPlan},
                                                     {QStringLiteral("propose"), assign.cmdPropose},
                                                     {QStringLiteral("assign"), assign.cmdCtrl[0]},
                                                     {QStringLiteral("cancel"), assign.cmdCtrl[1]}};
            target = controls.value(control);
        }
        target->setFocus();
        QTest::keyClick(assign.focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents(); // the edited cell takes the editor's text through a queued call
        after = assign.grdPlan->item(1, frmZanvo_AssignAddresses::ColNew)->text() + u' ' +
                assign.grdPlan->item(2, frmZanvo_AssignAddresses::ColNew)->text();
        finished = !finishedSpy.isEmpty();
    }};

    t.w->cmdAssign->click();

    QCOMPARE(after, newAddresses);
    QCOMPARE(finished, closed);
    QCOMPARE(t.sentCommands().filter(QRegularExpression("^A")), QStringList());
}

void TestCommissioning::filterKeepsMatchingRows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("status");
    QTest::newRow("names, any case") << "lab/" << QStringList{"192.168.1.20"} << "1 of 5 shown";
    QTest::newRow("part of an address") << ".254" << QStringList{Factory, Factory, Factory} << "3 of 5 shown";
    QTest::newRow("MAC") << "5.7" << QStringList{"192.168.1.50"} << "1 of 5 shown";
    QTest::newRow("nothing") << "zzz" << QStringList{} << "0 of 5 shown";
}

void TestCommissioning::filterKeepsMatchingRows()
{
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    QFETCH(QString, status);
    Window t;
    const QString scanStatus = t.w->statusText();
    t.w->txtFilter->setText(text);
    QCOMPARE(t.visibleIPs(), shown);
    QCOMPARE(t.w->statusText(), status);
    // The operations take the current row: it is one the user sees.
    if (!shown.isEmpty())
        QVERIFY(!t.w->lvw->currentItem()->isHidden());
    t.w->txtFilter->clear();
    QCOMPARE(t.visibleIPs().size(), 5);
    QCOMPARE(t.w->statusText(), scanStatus);
}

// The file holds the rows as the list shows them, sorted and filtered, with the fields of varo scan --json.
void TestCommissioning::exportWritesTheListAsShown()
{
    Window t;
    t.w->lvw->sortItems(2, Qt::DescendingOrder); // by names: New/C, New/B, New/A, Lab/Press, Hall/Mixer
    t.w->txtFilter->setText(QStringLiteral("New/"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("devices.json"));
    t.toolkit.modalHandlers = {[&](QDialog &dialog) {
        auto &files = dynamic_cast<QFileDialog &>(dialog);
        files.selectFile(path);
        static_cast<QDialog &>(files).accept();
    }};

    t.w->cmdExport->click();

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonArray records = QJsonDocument::fromJson(file.readAll()).array();
    QCOMPARE(records.size(), 3);
    QStringList names;
    for (const QJsonValue &record : records) {
        names.append(record["names"].toString());
        QCOMPARE(record["conflict"].toString(), Shared);
        QCOMPARE(record["adapter"].toString(), QStringLiteral("eth0, 192.168.1.50/24"));
        for (const QString &key : record.toObject().keys())
            QVERIFY2(DeviceRecords::fields().contains(key), qPrintable(key));
    }
    QCOMPARE(names, (QStringList{"New/C", "New/B", "New/A"}));
    QCOMPARE(records[0]["mac_hex"].toString(), QStringLiteral("00:02:03:04:05:0c"));

    const QList<QByteArray> csv = t.w->deviceListExport(false).split('\n');
    QCOMPARE(csv.size(), 5); // header, three rows, the empty text after the last line end
    QVERIFY(csv[1].startsWith("0.2.3.4.5.12,00:02:03:04:05:0c,192.168.1.254,1001,"));
}

// A device that names itself as a formula is written so that a spreadsheet shows its names as text.
void TestCommissioning::exportShowsADevicesNamesAsText()
{
    Window t;
    t.devices = {{"0.2.3.4.5.6", "192.168.1.20", "=cmd|' -C calc'!A0/@SUM(1)"}};
    t.w->ScanDevices();

    const QList<QByteArray> csv = t.w->deviceListExport(false).split('\n');
    QCOMPARE(csv.size(), 3); // header, the device, the empty text after the last line end
    QVERIFY2(csv[1].contains(",\"'=cmd|' -C calc'!A0\",\"'@SUM(1)\",\"'=cmd|' -C calc'!A0/@SUM(1)\","),
             csv[1].constData());
}

// Sorting and filtering are views: with the filter hiding every row, or the row the user had chosen, no
// operation reaches a device or the book; each says why instead.
void TestCommissioning::noOperationActsOnAHiddenRow_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("inBook");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("chosen"); // the current row (and for Assign the selected one), hidden; empty: as left
    QTest::addColumn<QString>("message");

    const QString everyDevice = QStringLiteral("The filter \"zzz\" hides every device: nothing was done.");
    const QString everyEntry = QStringLiteral("The filter \"zzz\" hides every entry: nothing was done.");
    const QString chosenDevice =
        QStringLiteral("The device you chose is hidden by the filter: choose one of those shown. Nothing was done.");
    const QString chosenEntry =
        QStringLiteral("The entry you chose is hidden by the filter: choose one of those shown. Nothing was done.");
    for (const char *control :
         {"Settings", "Initialize", "Rounting Status", "Buzz", "Change IP", "Terminal", "Assign", "Export", "Select"}) {
        QTest::addRow("%s, every device hidden", control) << control << false << "zzz"
                                                          << "" << everyDevice;
        if (QByteArray(control) != "Export") // the export writes the rows shown, whichever is chosen
            QTest::addRow("%s, chosen device hidden", control) << control << false << "Dev1"
                                                               << "192.168.1.14" << chosenDevice;
    }
    for (const char *control :
         {"Settings", "Initialize", "Rounting Status", "Buzz", "Terminal", "Select", "Edit", "Remove"}) {
        QTest::addRow("book: %s, every entry hidden", control) << control << true << "zzz"
                                                               << "" << everyEntry;
        QTest::addRow("book: %s, chosen entry hidden", control) << control << true << "hall"
                                                                << "192.168.1.11" << chosenEntry;
    }
}

void TestCommissioning::noOperationActsOnAHiddenRow()
{
    QFETCH(QString, control);
    QFETCH(bool, inBook);
    QFETCH(QString, filter);
    QFETCH(QString, chosen);
    QFETCH(QString, message);
    SixDevices t;
    QCOMPARE(t.w->lvw->topLevelItemCount(), 6);
    if (inBook)
        t.w->cboAccessMode->setCurrentIndex(1);
    t.w->setInterfaceMode(control == QLatin1String("Select") ? 1 : 0);
    t.w->txtFilter->setText(filter);
    if (filter == QLatin1String("zzz"))
        QCOMPARE(t.w->statusText(), inBook ? QStringLiteral("0 of 2 shown") : QStringLiteral("0 of 6 shown"));
    if (!chosen.isEmpty()) {
        // As a view can leave it: the current (and selected) row is one the filter hides, others are shown.
        QTreeWidgetItem *hidden = t.rowAt(inBook, chosen);
        QVERIFY(hidden && hidden->isHidden());
        t.list(inBook)->setCurrentItem(hidden);
        hidden->setSelected(true);
    }
    const int componentsMade = t.varos.made;
    t.varos.socket->sent.clear();
    t.toolkit.answers = {ui::Answer::Yes, ui::Answer::Yes, ui::Answer::Yes};

    t.press(control);

    QCOMPARE(t.varos.made, componentsMade); // no settings or terminal window made its own
    QCOMPARE(t.varos.socket->sent.size(), 0);
    QCOMPARE(t.requestsMade, 0);
    QCOMPARE(t.toolkit.modalDialogs, QStringList());
    QFile book(t.bookPath);
    QVERIFY(book.open(QIODevice::ReadOnly));
    QCOMPARE(book.readAll(), t.book);
    QCOMPARE(t.w->lvwAddressBook->topLevelItemCount(), 2);
    QVERIFY(!t.w->IsOK());
    QCOMPARE(t.w->IP(), QString());
    QCOMPARE(t.toolkit.messages.size(), 1);
    QCOMPARE(t.toolkit.messages[0].text, message);
    QCOMPARE(t.toolkit.messages[0].icon, ui::Icon::Warning);
}

// Add from the device list starts with the address of the device chosen, but never with a hidden one's.
void TestCommissioning::addOffersOnlyAShownDevice_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("chosen"); // made current
    QTest::addColumn<QString>("offered");
    QTest::newRow("chosen and shown") << "Dev"
                                      << "192.168.1.14"
                                      << "192.168.1.14";
    QTest::newRow("every device hidden") << "zzz"
                                         << ""
                                         << "255.255.255.255";
    QTest::newRow("chosen device hidden") << "Dev1"
                                          << "192.168.1.14"
                                          << "255.255.255.255";
}

void TestCommissioning::addOffersOnlyAShownDevice()
{
    QFETCH(QString, filter);
    QFETCH(QString, chosen);
    QFETCH(QString, offered);
    SixDevices t;
    t.w->txtFilter->setText(filter);
    if (!chosen.isEmpty())
        t.w->lvw->setCurrentItem(t.rowAt(false, chosen));
    QString shown;
    t.toolkit.modalHandlers = {[&shown](QDialog &dialog) {
        auto &entry = dynamic_cast<frmZanvo_AddBookEntry &>(dialog);
        shown = entry.txtIP_Address->IP_Address();
        entry.cmdCtrl[1]->click();
    }};

    t.w->cmd_Click(frmZanvo_Main::CmdAdd);

    QCOMPARE(shown, offered);
    QCOMPARE(t.w->lvwAddressBook->topLevelItemCount(), 2);
}

QTEST_MAIN(TestCommissioning)
#include "tst_commissioning.moc"
