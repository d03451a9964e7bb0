// The address book mode of the main window and its entry dialog: load, Add, Edit, Remove, Refresh, the
// file after each, and the mended faults (a failed load is not silently overwritten, separators never
// enter a field, no broadcast entry, an unreadable reply does not stop a refresh).

#include "FakeDatagramSocket.h"
#include "FakeTickClock.h"
#include "FakeVaroFactory.h"
#include "HostileTexts.h"
#include "ScriptedToolkit.h"
#include "frmZanvo_AddBookEntry.h"
#include "frmZanvo_Main.h"
#include "ucIP_Address.h"

#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

QByteArray echoOf(const QByteArray &owner, const QByteArray &device)
{
    return "A2.0.0.0.0.10/1001/N****/0/" + owner + '/' + device;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

using Handler = ui::ScriptedToolkit::ModalHandler;

// Fills the dialog and presses OK; when OK is refused the dialog stays open and the handler cancels it.
Handler fillAndOk(const QString &ip, const QString &comment = {})
{
    return [ip, comment](QDialog &dialog) {
        auto &entry = dynamic_cast<frmZanvo_AddBookEntry &>(dialog);
        if (!ip.isNull())
            entry.txtIP_Address->setIP_Address(ip);
        entry.txtComment->setText(comment);
        entry.cmdCtrl[0]->click();
        if (entry.isVisible())
            entry.cmdCtrl[1]->click();
    };
}

// A main window with its book in a temporary folder; devices answer directed echoes on the fake sockets
// of both the window's component (Add, Edit) and the refresh's request.
struct Book {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("address_book.txt"));
    ui::ScriptedToolkit toolkit;
    FakeVaroFactory varos;
    QHash<QString, QByteArray> devices;              // IP -> echo reply; IPs not listed are silent
    QList<QHash<QString, QByteArray>> refreshCopies; // extra datagrams per refresh (sender -> payload)
    QStringList progressTexts;
    std::unique_ptr<frmZanvo_Main> w;

    explicit Book(const QByteArray &fileText = {}, bool withFile = true)
    {
        if (withFile)
            writeBytes(path, fileText);
        varos.prepare = [this](FakeDatagramSocket &socket, FakeTickClock &) { answerEchoes(socket); };
        open();
    }

    void open()
    {
        w = std::make_unique<frmZanvo_Main>(toolkit, varos.factory(), path, [this] { return makeRequest(); });
        w->tmrFirstLoad->stop();
    }

    void answerEchoes(FakeDatagramSocket &socket)
    {
        socket.onSend = [this, &socket](const SentDatagram &sent) {
            const QString ip = sent.host.toString();
            if (sent.payload == "X" && devices.contains(ip))
                socket.queueReply(devices.value(ip), ip);
        };
    }

    // The refresh's request: the n-th host asked answers after n * 100 virtual ms, and the status text is
    // read every 100 ms in between.
    std::unique_ptr<MultiEchoRequest> makeRequest()
    {
        auto *socket = new FakeDatagramSocket;
        auto *clock = new FakeTickClock;
        auto request = std::make_unique<MultiEchoRequest>(std::unique_ptr<DatagramSocket>(socket),
                                                          std::unique_ptr<TickClock>(clock));
        socket->onSend = [this, socket, clock](const SentDatagram &sent) {
            const QString ip = sent.host.toString();
            if (devices.contains(ip))
                clock->schedule(100 * socket->sent.size(),
                                [socket, ip, reply = devices.value(ip)] { socket->deliver(reply, ip); });
        };
        progressTexts.clear();
        for (int at = 50; at < 3000; at += 100) {
            clock->schedule(at, [this] {
                if (progressTexts.isEmpty() || progressTexts.last() != w->statusText())
                    progressTexts.append(w->statusText());
            });
        }
        return request;
    }

    void bookMode() { w->cboAccessMode->setCurrentIndex(1); }
    void click(int button) { w->cmd_Click(button); }

    QList<QStringList> rows() const
    {
        QList<QStringList> all;
        for (int i = 0; i < w->lvwAddressBook->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *r = w->lvwAddressBook->topLevelItem(i);
            all.append({r->text(0), r->text(1), r->text(2)});
        }
        return all;
    }
    void select(int row) { w->lvwAddressBook->setCurrentItem(w->lvwAddressBook->topLevelItem(row)); }
    // What a click on a column's header does (a second click turns the order round).
    void sortBy(int column, Qt::SortOrder order) { w->lvwAddressBook->header()->setSortIndicator(column, order); }
    QTreeWidgetItem *rowShowing(const QString &ip) const
    {
        const QList<QTreeWidgetItem *> found = w->lvwAddressBook->findItems(ip, Qt::MatchExactly, 1);
        return found.size() == 1 ? found.first() : nullptr;
    }
    QString namesOf(const QString &ip) const
    {
        const QTreeWidgetItem *row = rowShowing(ip);
        return row ? row->text(2) : QStringLiteral("<no row>");
    }
    QStringList messageTexts() const
    {
        QStringList texts;
        for (const ui::MessageRequest &m : toolkit.messages)
            texts.append(m.text);
        return texts;
    }
};

using Rows = QList<QStringList>;

const QByteArray TwoEntries = "lab\t10.0.0.5\tLab/Press\r\nhall\t10.0.0.6\t\r\n";

} // namespace

class TestAddressBook : public QObject {
    Q_OBJECT
private slots:
    void loadShowsTheFileWithoutAskingDevices();
    void addTakesTheSelectedDeviceAndItsNames();
    void addInBookModeStartsEmptyAndRefusesTheUntouchedField();
    void addRefusedOrCancelledLeavesTheFile();
    void addWithUnreadableReplyKeepsTheRowAndSaves();
    void editRules_data();
    void editRules();
    void removeTakesTheSelectedEntry();
    void removeOnEmptyBookKeepsTheFile();
    void closedAndReopenedBookIsBack();
    void refreshAppliesAnswersInListOrder();
    void sortedBookRefreshFillsTheRowsAsked_data();
    void sortedBookRefreshFillsTheRowsAsked();
    void sortedBookAddAsksTheAddedAddress_data();
    void sortedBookAddAsksTheAddedAddress();
    void sortedBookOperationsTakeTheChosenEntry_data();
    void sortedBookOperationsTakeTheChosenEntry();
    void unreadLinesStayInTheirPlace_data();
    void unreadLinesStayInTheirPlace();
    void changeOfNothingDoesNotWriteTheFile_data();
    void changeOfNothingDoesNotWriteTheFile();
    void ipColumnSortsByAddressValue_data();
    void ipColumnSortsByAddressValue();
    void entriesAreReadAsDecimalAddressesOrNotAtAll();
    void addReadsLeadingZerosAsDecimal();
    void separatorsNeverEnterAField();
    void failedLoadAsksBeforeReplacingTheFile();
    void failedSaveIsReported();
    void buttonsAreAliveInBookMode();
    void dialogRefusesAddressesOfNoSingleDevice_data();
    void dialogRefusesAddressesOfNoSingleDevice();
    void dialogPlacesTheFocus_data();
    void dialogPlacesTheFocus();
    void dialogCloseBoxIsCancel();
    void hostileTextInTheEntryBoxes_data();
    void hostileTextInTheEntryBoxes();
};

void TestAddressBook::loadShowsTheFileWithoutAskingDevices()
{
    Book t(TwoEntries + "broken line\r\n");
    QCOMPARE(t.rows(), (Rows{{"lab", "10.0.0.5", "Lab/Press"}, {"hall", "10.0.0.6", ""}}));
    t.bookMode();
    QCOMPARE(t.w->SelectedDeviceIP(), QStringLiteral("10.0.0.5"));
    QCOMPARE(t.varos.socket->sent.size(), 0);
    QVERIFY(t.toolkit.messages.isEmpty());
    QCOMPARE(fileBytes(t.path), TwoEntries + "broken line\r\n"); // loading never writes
}

void TestAddressBook::addTakesTheSelectedDeviceAndItsNames()
{
    Book t(TwoEntries);
    t.varos.socket->onSend = [&t](const SentDatagram &) {
        t.varos.socket->queueReply("A0.2.3.4.5.6/1001/1234*/x/Lab/Press", "10.0.0.9");
        t.varos.socket->queueReply("A0.2.3.4.5.7/1001/1234*/x/Yard/Gate", "10.0.0.7");
    };
    t.w->ScanDevices();
    t.w->lvw->setCurrentItem(t.w->lvw->topLevelItem(1));
    t.answerEchoes(*t.varos.socket);
    t.devices.insert("10.0.0.7", echoOf("Yard", "Gate"));

    QString shownAddress;
    t.toolkit.modalHandlers.append([&shownAddress](QDialog &dialog) {
        auto &entry = dynamic_cast<frmZanvo_AddBookEntry &>(dialog);
        QCOMPARE(entry.windowTitle(), QStringLiteral("Add Book Entry"));
        shownAddress = entry.txtIP_Address->IP_Address();
        fillAndOk({}, QStringLiteral("gate"))(dialog);
    });
    t.click(frmZanvo_Main::CmdAdd);
    QCOMPARE(shownAddress, QStringLiteral("10.0.0.7"));
    QCOMPARE(t.rows().last(), (QStringList{"gate", "10.0.0.7", "Yard/Gate"}));
    QCOMPARE(fileBytes(t.path), TwoEntries + "gate\t10.0.0.7\tYard/Gate\r\n");
    QCOMPARE(t.toolkit.busyPointerUses, 1); // the scan's; Add's echo shows none
}

void TestAddressBook::addInBookModeStartsEmptyAndRefusesTheUntouchedField()
{
    Book t;
    t.bookMode();
    t.toolkit.modalHandlers.append(fillAndOk({})); // OK on the untouched field
    t.click(frmZanvo_Main::CmdAdd);
    QCOMPARE(t.rows(), Rows{});
    QCOMPARE(t.toolkit.messages.size(), 1);
    QCOMPARE(t.toolkit.messages[0].icon, ui::Icon::Warning);
    QVERIFY(t.toolkit.messages[0].text.contains(QStringLiteral("255.255.255.255")));
    QCOMPARE(t.varos.socket->sent.size(), 0);
    QCOMPARE(fileBytes(t.path), QByteArray());

    // A silent device is added without names and without a message.
    t.toolkit.modalHandlers.append(fillAndOk(QStringLiteral("10.0.0.8"), QStringLiteral("far")));
    t.click(frmZanvo_Main::CmdAdd);
    QCOMPARE(t.rows(), (Rows{{"far", "10.0.0.8", ""}}));
    QCOMPARE(t.toolkit.messages.size(), 1);
    QCOMPARE(fileBytes(t.path), QByteArray("far\t10.0.0.8\t\r\n"));
}

void TestAddressBook::addRefusedOrCancelledLeavesTheFile()
{
    // Lone LF line ends: a save would write them as CR LF, so the bytes show whether the file was rewritten.
    const QByteArray lfBook = "lab\t10.0.0.5\tLab/Press\nhall\t10.0.0.6\t\n";
    Book t(lfBook);
    t.bookMode();
    t.toolkit.modalHandlers.append(fillAndOk(QStringLiteral("10.0.0.5"), QStringLiteral("again")));
    t.click(frmZanvo_Main::CmdAdd);
    QCOMPARE(t.messageTexts(), QStringList{"IP-address 10.0.0.5 already exists."});
    QCOMPARE(t.toolkit.messages[0].icon, ui::Icon::Warning);
    QCOMPARE(t.toolkit.messages[0].title, QString());
    QCOMPARE(t.rows().size(), 2);
    QCOMPARE(fileBytes(t.path), lfBook);
    QCOMPARE(t.varos.socket->sent.size(), 0);

    // Cancel writes nothing either.
    t.click(frmZanvo_Main::CmdAdd);
    QCOMPARE(fileBytes(t.path), lfBook);
}

void TestAddressBook::addWithUnreadableReplyKeepsTheRowAndSaves()
{
    Book t;
    t.bookMode();
    t.devices.insert("10.0.0.7", "Aq8ZkT3mW0pXr7Yb2Nc4L"); // garbled: no "/" left
    t.toolkit.modalHandlers.append(fillAndOk(QStringLiteral("10.0.0.7")));
    t.click(frmZanvo_Main::CmdAdd);
    QCOMPARE(t.rows(), (Rows{{"", "10.0.0.7", ""}}));
    QCOMPARE(t.toolkit.messages.size(), 1);
    QVERIFY(t.toolkit.messages[0].text.startsWith(QStringLiteral("Unresolved Echo Value: Aq8ZkT3mW0pXr7Yb2Nc4L")));
    QCOMPARE(fileBytes(t.path), QByteArray("\t10.0.0.7\t\r\n"));
}

// Edit of the second entry of three (10.0.0.5 twice in the file, then 10.0.0.6 with names).
void TestAddressBook::editRules_data()
{
    QTest::addColumn<QString>("newIP");
    QTest::addColumn<QByteArray>("reply"); // empty: the device is silent
    QTest::addColumn<QStringList>("edited");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("unchanged IP never a duplicate")
        << "10.0.0.5" << echoOf("New", "Name") << QStringList{"note", "10.0.0.5", "New/Name"} << QStringList{};
    QTest::newRow("IP of another entry refused")
        << "10.0.0.6" << echoOf("New", "Name") << QStringList{"b", "10.0.0.5", "Old/Names"}
        << QStringList{"IP-address 10.0.0.6 already exists."};
    QTest::newRow("silent device clears names")
        << "10.0.0.9" << QByteArray() << QStringList{"note", "10.0.0.9", ""} << QStringList{};
    QTest::newRow("empty owner keeps names")
        << "10.0.0.9" << echoOf("", "Dev") << QStringList{"note", "10.0.0.9", "Old/Names"} << QStringList{};
    QTest::newRow("error letter clears names")
        << "10.0.0.9" << QByteArray("C") << QStringList{"note", "10.0.0.9", ""} << QStringList{};
    QTest::newRow("unreadable reply keeps names, reports")
        << "10.0.0.9" << QByteArray("A2.0.0.0.0.10/1001/N****/Own") << QStringList{"note", "10.0.0.9", "Old/Names"}
        << QStringList{"Unresolved Echo Value: A2.0.0.0.0.10/1001/N****/Own/10.0.0.9\r\n"};
}

void TestAddressBook::editRules()
{
    QFETCH(QString, newIP);
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, edited);
    QFETCH(QStringList, messages);
    Book t("a\t10.0.0.5\t\r\nb\t10.0.0.5\tOld/Names\r\nc\t10.0.0.6\tC/D\r\n");
    t.bookMode();
    t.select(1);
    if (!reply.isEmpty())
        t.devices.insert(newIP, reply);
    QString shownIP, shownComment, title;
    t.toolkit.modalHandlers.append([&](QDialog &dialog) {
        auto &entry = dynamic_cast<frmZanvo_AddBookEntry &>(dialog);
        title = entry.windowTitle();
        shownIP = entry.txtIP_Address->IP_Address();
        shownComment = entry.txtComment->text();
        fillAndOk(newIP, QStringLiteral("note"))(dialog);
    });
    t.click(frmZanvo_Main::CmdEdit);
    QCOMPARE(title, QStringLiteral("Edit Book Entry"));
    QCOMPARE(shownIP, QStringLiteral("10.0.0.5"));
    QCOMPARE(shownComment, QStringLiteral("b"));
    QCOMPARE(t.rows().value(1), edited);
    QCOMPARE(t.messageTexts(), messages);
    QCOMPARE(t.toolkit.busyDepthAtMessages, QList<int>(messages.size(), 0));
    QCOMPARE(fileBytes(t.path),
             QByteArray("a\t10.0.0.5\t\r\n" + edited.join(u'\t').toLatin1() + "\r\nc\t10.0.0.6\tC/D\r\n"));
}

void TestAddressBook::removeTakesTheSelectedEntry()
{
    Book t(TwoEntries);
    t.bookMode();
    t.select(1);
    t.click(frmZanvo_Main::CmdRemove);
    QCOMPARE(t.rows(), (Rows{{"lab", "10.0.0.5", "Lab/Press"}}));
    QCOMPARE(fileBytes(t.path), QByteArray("lab\t10.0.0.5\tLab/Press\r\n"));
    QVERIFY(t.toolkit.messages.isEmpty()); // no question
}

void TestAddressBook::removeOnEmptyBookKeepsTheFile()
{
    Book t("only junk\r\n");
    t.bookMode();
    t.click(frmZanvo_Main::CmdRemove);
    t.click(frmZanvo_Main::CmdEdit);
    QCOMPARE(t.toolkit.modalDialogs, QStringList{}); // Edit on an empty book shows no dialog
    QCOMPARE(fileBytes(t.path), QByteArray("only junk\r\n"));
}

void TestAddressBook::closedAndReopenedBookIsBack()
{
    Book t({}, false);
    t.bookMode();
    t.devices.insert("10.0.0.7", echoOf("Yard", "Gate"));
    t.toolkit.modalHandlers.append(fillAndOk(QStringLiteral("10.0.0.7"), QStringLiteral("gate")));
    t.click(frmZanvo_Main::CmdAdd);
    t.w.reset();
    t.open();
    QCOMPARE(t.rows(), (Rows{{"gate", "10.0.0.7", "Yard/Gate"}}));
    QCOMPARE(t.w->cboAccessMode->currentIndex(), 0);
}

// Answering, silent, error-letter, empty-owner and unreadable entries, with an entry listed twice.
void TestAddressBook::refreshAppliesAnswersInListOrder()
{
    Book t("a\t10.0.0.1\tOld/A\r\n"
           "b\t10.0.0.2\tOld/B\r\n"
           "c\t10.0.0.3\tOld/C\r\n"
           "d\t10.0.0.4\tOld/D\r\n"
           "e\t10.0.0.5\tOld/E\r\n"
           "f\t10.0.0.1\t\r\n"
           "g\t255.255.255.255\tOld/G\r\n"
           "h\t10.0.0.6\tOld/H\r\n");
    t.devices = {{"10.0.0.1", echoOf("New", "A")},
                 {"10.0.0.3", "C"},
                 {"10.0.0.4", echoOf("", "D")},
                 {"10.0.0.5", "Aq8ZkT3mW0pXr7Yb2Nc4L"},
                 {"10.0.0.6", echoOf("New", "H") + QByteArray(1990, '#')}}; // names longer than a device keeps
    t.bookMode();
    t.click(frmZanvo_Main::CmdRefresh);

    QCOMPARE(t.rows(), (Rows{{"a", "10.0.0.1", "New/A"},
                             {"b", "10.0.0.2", "Old/B"},
                             {"c", "10.0.0.3", "Old/C"},
                             {"d", "10.0.0.4", "Old/D"},
                             {"e", "10.0.0.5", "Old/E"},
                             {"f", "10.0.0.1", "New/A"},
                             {"g", "255.255.255.255", "Old/G"},
                             {"h", "10.0.0.6", "Old/H"}}));
    QCOMPARE(t.messageTexts(), QStringList{"The replies of these entries could not be read; they were left as they "
                                           "were:\n10.0.0.5 (e)\n10.0.0.6 (h)"});
    QCOMPARE(t.toolkit.busyDepthAtMessages, QList<int>{0});
    QCOMPARE(t.varos.socket->sent.size(), 0); // all through the request, none one by one
    QCOMPARE(t.progressTexts, (QStringList{"Refreshing: 0 of 8 answered...", "Refreshing: 2 of 8 answered...",
                                           "Refreshing: 3 of 8 answered...", "Refreshing: 4 of 8 answered...",
                                           "Refreshing: 5 of 8 answered...", "Refreshing: 6 of 8 answered..."}));
    QCOMPARE(t.w->statusText(), QStringLiteral("Refreshed: 6 of 8 answered."));
    QCOMPARE(fileBytes(t.path), QByteArray("a\t10.0.0.1\tNew/A\r\nb\t10.0.0.2\tOld/B\r\nc\t10.0.0.3\tOld/C\r\n"
                                           "d\t10.0.0.4\tOld/D\r\ne\t10.0.0.5\tOld/E\r\nf\t10.0.0.1\tNew/A\r\n"
                                           "g\t255.255.255.255\tOld/G\r\nh\t10.0.0.6\tOld/H\r\n"));
}

// Columns of the address book list, by header.
enum BookColumn { CommentHeader = 0, IpHeader = 1, NamesHeader = 2 };

// A sort is a view: each device's names go to its own entry, and the file keeps the order of the book.
void TestAddressBook::sortedBookRefreshFillsTheRowsAsked_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    // Names sorted: every name that comes in moves its row while the others are still being filled.
    QTest::newRow("by names") << int(NamesHeader) << Qt::AscendingOrder;
    QTest::newRow("by names, descending") << int(NamesHeader) << Qt::DescendingOrder;
    QTest::newRow("by IP") << int(IpHeader) << Qt::AscendingOrder;
    QTest::newRow("by comment, descending") << int(CommentHeader) << Qt::DescendingOrder;
}

void TestAddressBook::sortedBookRefreshFillsTheRowsAsked()
{
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    Book t("c12\t198.18.0.12\t\r\nc10\t198.18.0.10\t\r\nc11\t198.18.0.11\t\r\n");
    t.devices = {
        {"198.18.0.10", echoOf("O1", "N1")}, {"198.18.0.11", echoOf("O2", "N2")}, {"198.18.0.12", echoOf("O3", "N3")}};
    t.bookMode();
    t.sortBy(column, order);
    t.click(frmZanvo_Main::CmdRefresh);

    QCOMPARE(t.namesOf("198.18.0.10"), QStringLiteral("O1/N1"));
    QCOMPARE(t.namesOf("198.18.0.11"), QStringLiteral("O2/N2"));
    QCOMPARE(t.namesOf("198.18.0.12"), QStringLiteral("O3/N3"));
    QCOMPARE(fileBytes(t.path), QByteArray("c12\t198.18.0.12\tO3/N3\r\nc10\t198.18.0.10\tO1/N1\r\n"
                                           "c11\t198.18.0.11\tO2/N2\r\n"));
}

// The echo of an Add goes to the address added, and its names to the new entry, which ends the file.
void TestAddressBook::sortedBookAddAsksTheAddedAddress_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QString>("comment");
    QTest::newRow("by comment, new first") << int(CommentHeader) << Qt::AscendingOrder << QStringLiteral("a");
    QTest::newRow("by comment, new last") << int(CommentHeader) << Qt::AscendingOrder << QStringLiteral("z");
    QTest::newRow("by IP, descending") << int(IpHeader) << Qt::DescendingOrder << QStringLiteral("a");
    QTest::newRow("by names") << int(NamesHeader) << Qt::DescendingOrder << QStringLiteral("a");
}

void TestAddressBook::sortedBookAddAsksTheAddedAddress()
{
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QString, comment);
    const QByteArray before = "b\t198.18.0.12\tB/B\r\nc\t198.18.0.11\tC/C\r\n";
    Book t(before);
    t.devices = {{"198.18.0.10", echoOf("New", "Dev")},
                 {"198.18.0.11", echoOf("Wrong", "C")},
                 {"198.18.0.12", echoOf("Wrong", "B")}};
    t.bookMode();
    t.sortBy(column, order);
    t.toolkit.modalHandlers.append(fillAndOk(QStringLiteral("198.18.0.10"), comment));
    t.click(frmZanvo_Main::CmdAdd);

    QStringList asked;
    for (const SentDatagram &sent : t.varos.socket->sent)
        asked << sent.host.toString() + u' ' + QString::fromLatin1(sent.payload);
    QCOMPARE(asked, QStringList{"198.18.0.10 X"});
    QCOMPARE(t.namesOf("198.18.0.10"), QStringLiteral("New/Dev"));
    QCOMPARE(t.namesOf("198.18.0.11"), QStringLiteral("C/C"));
    QCOMPARE(t.namesOf("198.18.0.12"), QStringLiteral("B/B"));
    QCOMPARE(t.w->SelectedDeviceIP(), QStringLiteral("198.18.0.10"));
    QCOMPARE(fileBytes(t.path), before + comment.toLatin1() + "\t198.18.0.10\tNew/Dev\r\n");
}

// Edit, Remove and a device operation on a sorted book take the entry the user selected; the file keeps
// the book's order.
void TestAddressBook::sortedBookOperationsTakeTheChosenEntry_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QByteArray>("file");   // afterwards
    QTest::addColumn<QStringList>("asked"); // host and datagram of each command sent

    const QByteArray a = "a\t198.18.0.10\tA/A\r\n";
    const QByteArray c = "c\t198.18.0.12\tC/C\r\n";
    QTest::newRow("edit") << int(frmZanvo_Main::CmdEdit) << QByteArray(a + "edited\t198.18.0.13\tNew/Dev\r\n" + c)
                          << QStringList{"198.18.0.13 X"};
    QTest::newRow("remove") << int(frmZanvo_Main::CmdRemove) << QByteArray(a + c) << QStringList{};
    QTest::newRow("buzz") << int(frmZanvo_Main::CmdBuzz) << QByteArray(a + "b\t198.18.0.11\tB/B\r\n" + c)
                          << QStringList{"198.18.0.11 B"};
}

void TestAddressBook::sortedBookOperationsTakeTheChosenEntry()
{
    QFETCH(int, button);
    QFETCH(QByteArray, file);
    QFETCH(QStringList, asked);
    Book t("a\t198.18.0.10\tA/A\r\nb\t198.18.0.11\tB/B\r\nc\t198.18.0.12\tC/C\r\n");
    t.devices = {{"198.18.0.13", echoOf("New", "Dev")}};
    t.bookMode();
    t.sortBy(CommentHeader, Qt::DescendingOrder);
    t.w->lvwAddressBook->setCurrentItem(t.rowShowing("198.18.0.11"));
    t.toolkit.modalHandlers.append(fillAndOk(QStringLiteral("198.18.0.13"), QStringLiteral("edited")));
    t.varos.socket->sent.clear();
    t.click(button);

    QStringList sent;
    for (const SentDatagram &datagram : t.varos.socket->sent)
        sent << datagram.host.toString() + u' ' + QString::fromLatin1(datagram.payload);
    sent.removeDuplicates(); // a silent device is asked again
    QCOMPARE(sent, asked);
    QCOMPARE(fileBytes(t.path), file);
}

// A book with lines that hold no entry: two fields, an extra field (with a lone LF for its end), a blank
// line, and a last line without its line end. Whatever changes, each of them is written back as it was,
// where it was.
namespace {
const QByteArray Lab = "lab\t10.0.0.5\tLab/Press\r\n";
const QByteArray TwoFields = "two\t10.0.0.6\r\n";
const QByteArray Blank = "\r\n";
const QByteArray Hall = "hall\t10.0.0.7\t\r\n";
const QByteArray FourFields = "four\t10.0.0.8\tx/y\t\n";
const QByteArray Yard = "yard\t10.0.0.9\tOld/Yard\r\n";
const QByteArray NoLineEnd = "# kept by hand";
const QByteArray Mixed = Lab + TwoFields + Blank + Hall + FourFields + Yard + NoLineEnd;
} // namespace

void TestAddressBook::unreadLinesStayInTheirPlace_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("selected"); // IP of the entry chosen first
    QTest::addColumn<QByteArray>("file");  // afterwards

    QTest::newRow("add") << int(frmZanvo_Main::CmdAdd) << "10.0.0.5"
                         << QByteArray(Mixed + "\r\ngate\t10.0.0.10\tYard/Gate\r\n");
    QTest::newRow("edit") << int(frmZanvo_Main::CmdEdit) << "10.0.0.7"
                          << QByteArray(Lab + TwoFields + Blank + "gate\t10.0.0.10\tYard/Gate\r\n" + FourFields + Yard +
                                        NoLineEnd);
    QTest::newRow("remove between them") << int(frmZanvo_Main::CmdRemove) << "10.0.0.7"
                                         << QByteArray(Lab + TwoFields + Blank + FourFields + Yard + NoLineEnd);
    QTest::newRow("remove the first") << int(frmZanvo_Main::CmdRemove) << "10.0.0.5"
                                      << QByteArray(TwoFields + Blank + Hall + FourFields + Yard + NoLineEnd);
    QTest::newRow("remove the last") << int(frmZanvo_Main::CmdRemove) << "10.0.0.9"
                                     << QByteArray(Lab + TwoFields + Blank + Hall + FourFields + NoLineEnd);
    QTest::newRow("refresh") << int(frmZanvo_Main::CmdRefresh) << "10.0.0.5"
                             << QByteArray("lab\t10.0.0.5\tNew/Lab\r\n" + TwoFields + Blank + Hall + FourFields + Yard +
                                           NoLineEnd);
}

void TestAddressBook::unreadLinesStayInTheirPlace()
{
    QFETCH(int, button);
    QFETCH(QString, selected);
    QFETCH(QByteArray, file);
    Book t(Mixed);
    t.devices = {{"10.0.0.10", echoOf("Yard", "Gate")}, {"10.0.0.5", echoOf("New", "Lab")}};
    t.bookMode();
    QCOMPARE(t.rows(),
             (Rows{{"lab", "10.0.0.5", "Lab/Press"}, {"hall", "10.0.0.7", ""}, {"yard", "10.0.0.9", "Old/Yard"}}));
    t.w->lvwAddressBook->setCurrentItem(t.rowShowing(selected));
    t.toolkit.modalHandlers.append(fillAndOk(QStringLiteral("10.0.0.10"), QStringLiteral("gate")));

    t.click(button);

    QCOMPARE(fileBytes(t.path), file);
    QVERIFY(t.toolkit.messages.isEmpty());
    // Read again, the book keeps them through the next change too; the line without its end gets one only
    // because a line now follows it.
    t.toolkit.modalHandlers = {fillAndOk(QStringLiteral("10.0.0.11"), QStringLiteral("more"))};
    t.open();
    t.bookMode();
    t.click(frmZanvo_Main::CmdAdd);
    QCOMPARE(fileBytes(t.path), file + (file.endsWith('\n') ? "" : "\r\n") + "more\t10.0.0.11\t\r\n");
}

// An operation that changes nothing leaves the file alone: not even rewritten with the same bytes.
void TestAddressBook::changeOfNothingDoesNotWriteTheFile_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("ok"); // OK in the dialog, else Cancel
    QTest::addColumn<QString>("ip");
    QTest::newRow("add cancelled") << int(frmZanvo_Main::CmdAdd) << false << "10.0.0.9";
    QTest::newRow("add of an address already there") << int(frmZanvo_Main::CmdAdd) << true << "10.0.0.6";
    QTest::newRow("edit cancelled") << int(frmZanvo_Main::CmdEdit) << false << "10.0.0.9";
    QTest::newRow("refresh with no device answering") << int(frmZanvo_Main::CmdRefresh) << true << "";
}

void TestAddressBook::changeOfNothingDoesNotWriteTheFile()
{
    QFETCH(int, button);
    QFETCH(bool, ok);
    QFETCH(QString, ip);
    // Written as another editor might: a save would change these bytes.
    const QByteArray book = "lab \t10.0.0.5\tLab/Press\nhall\t10.0.0.6\t\n\r\nx\r\n";
    Book t(book);
    const QDateTime longAgo(QDate(2001, 2, 3), QTime(4, 5, 6));
    {
        QFile file(t.path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
    }
    t.bookMode();
    if (ok)
        t.toolkit.modalHandlers.append(fillAndOk(ip, QStringLiteral("c")));
    else
        t.toolkit.modalHandlers.append(
            [](QDialog &dialog) { dynamic_cast<frmZanvo_AddBookEntry &>(dialog).cmdCtrl[1]->click(); });

    t.click(button);

    QCOMPARE(fileBytes(t.path), book);
    QCOMPARE(QFileInfo(t.path).lastModified(), longAgo);
}

// The IP column sorts by the address's value, as the device list does (and not as text: .100 before .9).
void TestAddressBook::ipColumnSortsByAddressValue_data()
{
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QStringList>("ips");
    const QStringList ascending{"198.18.0.9", "198.18.0.50", "198.18.0.60", "198.18.0.100", "198.18.1.2"};
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    QTest::newRow("ascending") << Qt::AscendingOrder << ascending;
    QTest::newRow("descending") << Qt::DescendingOrder << descending;
}

void TestAddressBook::ipColumnSortsByAddressValue()
{
    QFETCH(Qt::SortOrder, order);
    QFETCH(QStringList, ips);
    Book t("a\t198.18.0.60\t\r\nb\t198.18.0.100\t\r\nc\t198.18.1.2\t\r\nd\t198.18.0.9\t\r\n"
           "e\t198.18.0.50\t\r\n");
    t.bookMode();
    t.sortBy(IpHeader, order);
    QStringList shown;
    for (const QStringList &row : t.rows())
        shown.append(row[1]);
    QCOMPARE(shown, ips);
}

// An entry written with leading zeros is the address without them; shorthand is no address and is not
// asked (the system would read 10.0.0.010 as 10.0.0.8 and 10.1 as 10.0.0.1, both of which answer here).
void TestAddressBook::entriesAreReadAsDecimalAddressesOrNotAtAll()
{
    Book t("a\t10.0.0.010\tOld/A\r\nb\t10.1\tOld/B\r\n");
    t.devices = {
        {"10.0.0.10", echoOf("New", "A")}, {"10.0.0.8", echoOf("Wrong", "A")}, {"10.0.0.1", echoOf("Wrong", "B")}};
    t.bookMode();
    QCOMPARE(t.rows(), (Rows{{"a", "10.0.0.10", "Old/A"}, {"b", "10.1", "Old/B"}}));

    t.click(frmZanvo_Main::CmdRefresh);

    QCOMPARE(t.rows(), (Rows{{"a", "10.0.0.10", "New/A"}, {"b", "10.1", "Old/B"}}));
    QCOMPARE(fileBytes(t.path), QByteArray("a\t10.0.0.10\tNew/A\r\nb\t10.1\tOld/B\r\n"));
    QCOMPARE(t.w->statusText(), QStringLiteral("Refreshed: 1 of 2 answered."));
}

// The number boxes give the address without leading zeros: the entry, its file line and its echo use it.
void TestAddressBook::addReadsLeadingZerosAsDecimal()
{
    Book t;
    t.bookMode();
    t.devices.insert("10.0.0.10", echoOf("Yard", "Gate"));
    t.devices.insert("10.0.0.8", echoOf("Wrong", "One"));
    t.toolkit.modalHandlers.append(fillAndOk(QStringLiteral("010.000.000.010"), QStringLiteral("gate")));
    t.click(frmZanvo_Main::CmdAdd);
    QCOMPARE(t.rows(), (Rows{{"gate", "10.0.0.10", "Yard/Gate"}}));
    QCOMPARE(fileBytes(t.path), QByteArray("gate\t10.0.0.10\tYard/Gate\r\n"));
    QCOMPARE(t.varos.socket->sent.size(), 1);
    QCOMPARE(t.varos.socket->sent[0].host, QHostAddress(QStringLiteral("10.0.0.10")));
}

void TestAddressBook::separatorsNeverEnterAField()
{
    Book t;
    t.bookMode();
    t.devices.insert("10.0.0.7", echoOf("Own\ter", "Dev\rice"));
    t.toolkit.modalHandlers.append(fillAndOk(QStringLiteral("10.0.0.7"), QStringLiteral("two\tparts\r\nline")));
    t.click(frmZanvo_Main::CmdAdd);
    QCOMPARE(t.rows(), (Rows{{"two parts  line", "10.0.0.7", "Own er/Dev ice"}}));
    QCOMPARE(fileBytes(t.path), QByteArray("two parts  line\t10.0.0.7\tOwn er/Dev ice\r\n"));

    // The same through a refresh, and the entry is still there at the next load.
    t.devices.insert("10.0.0.7", echoOf("A\nB", "C"));
    t.click(frmZanvo_Main::CmdRefresh);
    t.open();
    QCOMPARE(t.rows(), (Rows{{"two parts  line", "10.0.0.7", "A B/C"}}));
}

void TestAddressBook::failedLoadAsksBeforeReplacingTheFile()
{
    Book t({}, false);
    QVERIFY(QDir().mkdir(t.path)); // not readable as a file
    t.open();
    QCOMPARE(t.toolkit.messages.size(), 1);
    QVERIFY(t.toolkit.messages[0].text.contains(QStringLiteral("could not be read")));
    QCOMPARE(t.toolkit.busyDepthAtMessages, QList<int>{0});

    // The file comes back (say, a network share was offline) while the window shows an empty book.
    QVERIFY(QDir().rmdir(t.path));
    const QByteArray kept = TwoEntries;
    QVERIFY(writeBytes(t.path, kept));
    t.bookMode();
    t.toolkit.messages.clear();
    t.toolkit.answers = {ui::Answer::No};
    t.toolkit.modalHandlers.append(fillAndOk(QStringLiteral("10.0.0.9")));
    t.click(frmZanvo_Main::CmdAdd);
    QCOMPARE(t.toolkit.messages.size(), 1);
    QCOMPARE(t.toolkit.messages[0].text,
             QStringLiteral("The address book could not be read completely. Saving now replaces it with the entries "
                            "shown. Continue?"));
    QCOMPARE(t.toolkit.messages[0].buttons, ui::Buttons::YesNo);
    QCOMPARE(fileBytes(t.path), kept);

    // Asked again at the next change; Yes replaces the file with what is shown.
    t.toolkit.answers = {ui::Answer::Yes};
    t.click(frmZanvo_Main::CmdRemove);
    QCOMPARE(t.toolkit.messages.size(), 2);
    QCOMPARE(fileBytes(t.path), QByteArray());
    t.click(frmZanvo_Main::CmdRemove);
    QCOMPARE(t.toolkit.messages.size(), 2); // once saved, no more questions
}

void TestAddressBook::failedSaveIsReported()
{
    Book t;
    t.bookMode();
    // The folder goes away under the window: the next save cannot create its file.
    QVERIFY(QFile::remove(t.path));
    QVERIFY(t.dir.remove());
    t.toolkit.modalHandlers.append(fillAndOk(QStringLiteral("10.0.0.9")));
    t.click(frmZanvo_Main::CmdAdd);
    QCOMPARE(t.toolkit.messages.size(), 1);
    QVERIFY(t.toolkit.messages[0].text.startsWith(QStringLiteral("The address book could not be saved to ") + t.path));
    QVERIFY(t.toolkit.messages[0].text.endsWith(QStringLiteral("The file keeps its previous entries.")));
    QCOMPARE(t.rows().size(), 1); // the list keeps the entry
}

void TestAddressBook::buttonsAreAliveInBookMode()
{
    Book t(TwoEntries);
    t.bookMode();
    for (int button :
         {frmZanvo_Main::CmdRefresh, frmZanvo_Main::CmdAdd, frmZanvo_Main::CmdRemove, frmZanvo_Main::CmdEdit})
        QVERIFY(t.w->cmd[button]->isEnabled());

    // Picker mode: a double click on an entry hands its address back.
    t.w->setInterfaceMode(1);
    t.w->show();
    t.select(1);
    emit t.w->lvwAddressBook->itemDoubleClicked(t.w->lvwAddressBook->topLevelItem(1), 0);
    QVERIFY(t.w->IsOK());
    QCOMPARE(t.w->IP(), QStringLiteral("10.0.0.6"));
}

void TestAddressBook::dialogRefusesAddressesOfNoSingleDevice_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("device") << "10.0.0.7" << true;
    QTest::newRow("any numbers the field gives") << "999.0.0.1" << true;
    QTest::newRow("broadcast") << "255.255.255.255" << false;
    QTest::newRow("unspecified") << "0.0.0.0" << false;
    QTest::newRow("unspecified with leading zeros") << "000.000.000.000" << false;
    QTest::newRow("empty part") << "10.0..7" << false;
    QTest::newRow("empty last part") << "10.0.0." << false;
}

void TestAddressBook::dialogRefusesAddressesOfNoSingleDevice()
{
    QFETCH(QString, address);
    QFETCH(bool, accepted);
    ui::ScriptedToolkit toolkit;
    frmZanvo_AddBookEntry dialog(toolkit);
    dialog.show();
    dialog.txtIP_Address->setIP_Address(address);
    dialog.txtComment->setText(QStringLiteral("c"));
    dialog.cmdCtrl[0]->click();
    QCOMPARE(dialog.IsOK(), accepted);
    QCOMPARE(dialog.isVisible(), !accepted);
    QCOMPARE(toolkit.messages.size(), accepted ? 0 : 1);
    if (accepted) {
        QCOMPARE(dialog.IP_Address(), address);
        QCOMPARE(dialog.Comment(), QStringLiteral("c"));
    } else {
        QCOMPARE(toolkit.messages[0].icon, ui::Icon::Warning);
    }
}

void TestAddressBook::dialogPlacesTheFocus_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("address"); // empty: not set
    QTest::addColumn<bool>("onComment");
    QTest::newRow("add with a device") << "Add Book Entry"
                                       << "10.0.0.7" << true;
    QTest::newRow("add, nothing filled in") << "Add Book Entry"
                                            << "" << false;
    QTest::newRow("edit") << "Edit Book Entry"
                          << "10.0.0.7" << false;
}

void TestAddressBook::dialogPlacesTheFocus()
{
    QFETCH(QString, title);
    QFETCH(QString, address);
    QFETCH(bool, onComment);
    ui::ScriptedToolkit toolkit;
    frmZanvo_AddBookEntry dialog(toolkit);
    dialog.setWindowTitle(title);
    if (!address.isEmpty())
        dialog.setIP_Address(address);
    QCOMPARE(dialog.tmrFirstLoad->interval(), 50);
    QVERIFY(dialog.tmrFirstLoad->isActive());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTRY_VERIFY(!dialog.tmrFirstLoad->isActive());
    if (onComment) {
        QTRY_COMPARE(QApplication::focusWidget(), dialog.txtComment);
    } else {
        QTRY_COMPARE(QApplication::focusWidget(), dialog.txtIP_Address->txt[0]);
        QCOMPARE(dialog.txtIP_Address->txt[0]->selectedText(), dialog.txtIP_Address->txt[0]->text());
    }
}

void TestAddressBook::dialogCloseBoxIsCancel()
{
    ui::ScriptedToolkit toolkit;
    frmZanvo_AddBookEntry dialog(toolkit);
    dialog.setIP_Address(QStringLiteral("10.0.0.7"));
    dialog.setComment(QStringLiteral("kept"));
    QCOMPARE(dialog.txtComment->text(), QStringLiteral("kept"));
    QVERIFY(dialog.cmdCtrl[0]->isDefault());
    dialog.show();
    dialog.close(); // the close box
    QVERIFY(!dialog.IsOK());
    QCOMPARE(dialog.IP_Address(), QStringLiteral("10.0.0.7"));
    QCOMPARE(dialog.Comment(), QStringLiteral("kept"));
}

// Whatever reaches the comment box is kept as the box shows it, or refused with a message; the address
// field takes only what it can show as digits. The book and its file hold exactly what the user saw.
void TestAddressBook::hostileTextInTheEntryBoxes_data()
{
    QTest::addColumn<bool>("inComment"); // else pasted into the address field
    QTest::addColumn<QString>("typed");

    const QList<hostile::NamedText> texts = hostile::texts();
    for (const auto &[name, text] : texts) {
        QTest::addRow("comment / %s", name) << true << text;
        QTest::addRow("address / %s", name) << false << text;
    }
}

void TestAddressBook::hostileTextInTheEntryBoxes()
{
    QFETCH(bool, inComment);
    QFETCH(QString, typed);
    Book t;
    t.bookMode();
    QString shownComment, shownAddress;
    t.toolkit.modalHandlers.append([&](QDialog &dialog) {
        auto &entry = dynamic_cast<frmZanvo_AddBookEntry &>(dialog);
        if (inComment) {
            entry.txtIP_Address->setIP_Address(QStringLiteral("10.0.0.8"));
            entry.txtComment->setText(typed); // as a paste puts it there
        } else {
            QGuiApplication::clipboard()->setText(typed);
            entry.txtIP_Address->txt[0]->selectAll();
            QTest::keyClick(entry.txtIP_Address->txt[0], Qt::Key_V, Qt::ControlModifier);
        }
        shownComment = entry.txtComment->text();
        shownAddress = entry.txtIP_Address->IP_Address();
        entry.cmdCtrl[0]->click();
        if (entry.isVisible())
            entry.cmdCtrl[1]->click();
    });
    t.click(frmZanvo_Main::CmdAdd);

    for (QChar c : shownComment + shownAddress)
        QVERIFY2(c != u'\t' && c != u'\r' && c != u'\n', "the boxes never hold what would split a line");
    const bool latin1 =
        std::all_of(shownComment.cbegin(), shownComment.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
    const bool kept = inComment && latin1;
    if (kept) {
        QCOMPARE(t.toolkit.messages.size(), 0);
        QCOMPARE(t.rows(), (Rows{{shownComment, "10.0.0.8", ""}}));
        QCOMPARE(fileBytes(t.path), shownComment.toLatin1() + "\t10.0.0.8\t\r\n");
        if (!typed.contains(u'\t') && !typed.contains(u'\r') && !typed.contains(u'\n'))
            QCOMPARE(shownComment, typed.left(shownComment.size())); // only the box's own length limit
    } else {
        QCOMPARE(t.toolkit.messages.size(), 1); // said why, and nothing was added
        QCOMPARE(t.toolkit.messages[0].icon, ui::Icon::Warning);
        QCOMPARE(t.rows(), Rows{});
        QCOMPARE(fileBytes(t.path), QByteArray());
    }
}

QTEST_MAIN(TestAddressBook)
#include "tst_address_book.moc"
