// Commissioning many devices in the main window on a fake network: devices that share an address (or use
// this computer's) are marked and refused by the operations that go by address, the "Assign addresses"
// plan is proposed, edited, checked and carried out by MAC, and the list is filtered and exported with the
// fields of `varo scan --json`.
#include "DeviceRecords.h"
#include "FakeVaroFactory.h"
#include "ScriptedToolkit.h"
#include "frmZanvo_AssignAddresses.h"
#include "frmZanvo_ChangeIP.h"
#include "frmZanvo_Main.h"
#include "ucIP_Address.h"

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

class TestCommissioning : public QObject {
    Q_OBJECT
private slots:
    void conflictsAreMarkedAndCounted();
    void operationsByAddressRefuseAConflictedRow_data();
    void operationsByAddressRefuseAConflictedRow();
    void changeIPWorksOnAConflictedRow();
    void assignmentProposesEditsAndRuns();
    void anEditedPlanIsCheckedBeforeAnythingIsSent_data();
    void anEditedPlanIsCheckedBeforeAnythingIsSent();
    void enterActsWhereItIsPressed_data();
    void enterActsWhereItIsPressed();
    void filterKeepsMatchingRows_data();
    void filterKeepsMatchingRows();
    void exportWritesTheListAsShown();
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

QTEST_MAIN(TestCommissioning)
#include "tst_commissioning.moc"
