// The address book against simulated device servers over real UDP on 127.0.0.x: a refresh with answering,
// silent, error-letter, garbled and absent devices, and Add naming an entry from its device. CTest runs it
// inside scripts/with-test-network so that no other simulator on 127.0.0.x can answer for these devices.

#include "ScriptedToolkit.h"
#include "SimProcess.h"
#include "frmZanvo_AddBookEntry.h"
#include "frmZanvo_Main.h"
#include "ucIP_Address.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList rowOf(const frmZanvo_Main &w, int i)
{
    const QTreeWidgetItem *row = w.lvwAddressBook->topLevelItem(i);
    return row ? QStringList{row->text(0), row->text(1), row->text(2)} : QStringList{};
}

} // namespace

class TestAddressBookOnNetwork : public QObject {
    Q_OBJECT
private slots:
    void refreshAsksEveryEntryAtOnce();
    void addNamesTheEntryFromItsDevice();
};

void TestAddressBookOnNetwork::refreshAsksEveryEntryAtOnce()
{
    SimProcess answering({"--first-ip", "127.0.0.30", "--devices", "3", "--owner", "Lab", "--name", "Dev%n"});
    SimProcess silent({"--first-ip", "127.0.0.40", "--silent"});
    SimProcess errorLetter({"--first-ip", "127.0.0.41", "--status-letter", "C"});
    SimProcess garbled({"--first-ip", "127.0.0.42", "--garble"});
    for (SimProcess *sim : {&answering, &silent, &errorLetter, &garbled})
        QVERIFY2(sim->waitForReady(), qPrintable(sim->diagnostics()));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("address_book.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("one\t127.0.0.30\t\r\n"
               "silent\t127.0.0.40\tWas/Here\r\n"
               "two\t127.0.0.31\tOld/Name\r\n"
               "letter\t127.0.0.41\tKeep/Me\r\n"
               "garbled\t127.0.0.42\tKeep/Too\r\n"
               "nobody\t127.0.0.43\t\r\n"
               "three\t127.0.0.32\t\r\n");
    file.close();

    ui::ScriptedToolkit toolkit;
    frmZanvo_Main window(
        toolkit, [] { return std::make_unique<ucVaro>(); }, path);
    window.tmrFirstLoad->stop();
    window.cboAccessMode->setCurrentIndex(1);
    window.cmd_Click(frmZanvo_Main::CmdRefresh);

    QCOMPARE(rowOf(window, 0), (QStringList{"one", "127.0.0.30", "Lab/Dev1"}));
    QCOMPARE(rowOf(window, 1), (QStringList{"silent", "127.0.0.40", "Was/Here"}));
    QCOMPARE(rowOf(window, 2), (QStringList{"two", "127.0.0.31", "Lab/Dev2"}));
    QCOMPARE(rowOf(window, 3), (QStringList{"letter", "127.0.0.41", "Keep/Me"}));
    QCOMPARE(rowOf(window, 4), (QStringList{"garbled", "127.0.0.42", "Keep/Too"}));
    QCOMPARE(rowOf(window, 5), (QStringList{"nobody", "127.0.0.43", ""}));
    QCOMPARE(rowOf(window, 6), (QStringList{"three", "127.0.0.32", "Lab/Dev3"}));
    QCOMPARE(toolkit.messages.size(), 1);
    QVERIFY2(toolkit.messages[0].text.endsWith(QStringLiteral(":\n127.0.0.42 (garbled)")),
             qPrintable(toolkit.messages[0].text));
    QCOMPARE(window.statusText(), QStringLiteral("Refreshed: 5 of 7 answered."));
    QCOMPARE(fileBytes(path), QByteArray("one\t127.0.0.30\tLab/Dev1\r\n"
                                         "silent\t127.0.0.40\tWas/Here\r\n"
                                         "two\t127.0.0.31\tLab/Dev2\r\n"
                                         "letter\t127.0.0.41\tKeep/Me\r\n"
                                         "garbled\t127.0.0.42\tKeep/Too\r\n"
                                         "nobody\t127.0.0.43\t\r\n"
                                         "three\t127.0.0.32\tLab/Dev3\r\n"));
}

void TestAddressBookOnNetwork::addNamesTheEntryFromItsDevice()
{
    SimProcess device({"--first-ip", "127.0.0.50", "--owner", "Yard", "--name", "Gate"});
    QVERIFY2(device.waitForReady(), qPrintable(device.diagnostics()));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("address_book.txt"));

    ui::ScriptedToolkit toolkit;
    {
        frmZanvo_Main window(
            toolkit, [] { return std::make_unique<ucVaro>(); }, path);
        window.tmrFirstLoad->stop();
        window.cboAccessMode->setCurrentIndex(1);
        toolkit.modalHandlers.append([](QDialog &dialog) {
            auto &entry = dynamic_cast<frmZanvo_AddBookEntry &>(dialog);
            entry.txtIP_Address->setIP_Address(QStringLiteral("127.0.0.50"));
            entry.txtComment->setText(QStringLiteral("gate"));
            entry.cmdCtrl[0]->click();
        });
        window.cmd_Click(frmZanvo_Main::CmdAdd);
    }
    frmZanvo_Main reopened(
        toolkit, [] { return std::make_unique<ucVaro>(); }, path);
    reopened.tmrFirstLoad->stop();
    QCOMPARE(rowOf(reopened, 0), (QStringList{"gate", "127.0.0.50", "Yard/Gate"}));
    QVERIFY(toolkit.messages.isEmpty());
}

QTEST_MAIN(TestAddressBookOnNetwork)
#include "tst_address_book_network.moc"
