// The address book file: its text for a list and the list a text gives, byte for byte; reads that fail;
// saves that fail or are interrupted; and where the program keeps the file.

#include "AddressBookFile.h"
#include "AddressBookLocation.h"
#include "BookSaveLists.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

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

using Entries = QList<BookEntry>;

} // namespace

Q_DECLARE_METATYPE(BookEntry)

namespace QTest {
template <> char *toString(const BookEntry &e)
{
    return qstrdup(QStringLiteral("{%1|%2|%3}").arg(e.comment, e.IP, e.names).toLocal8Bit().constData());
}
} // namespace QTest

class TestAddressBookFile : public QObject {
    Q_OBJECT
private slots:
    void readsText_data();
    void readsText();
    void writesText_data();
    void writesText();
    void linesItCannotReadAreWrittenBack_data();
    void linesItCannotReadAreWrittenBack();
    void missingFileIsAnEmptyBook();
    void unreadableFileIsReportedAsFailed();
    void failedSaveLeavesTheOldFile();
    void killedSaveLeavesOldOrNewList();
    void locatesTheBook_data();
    void locatesTheBook();
    void firstSaveMakesTheUserFolder();
};

// What a file's bytes read as; and whether writing that list gives the same bytes back.
void TestAddressBookFile::readsText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<bool>("sameBytesWhenWritten");

    QTest::newRow("empty book") << QByteArray() << Entries{} << true;
    QTest::newRow("one entry") << QByteArray("lab printer\t10.0.0.17\tlab/prn1\r\n")
                               << Entries{{"lab printer", "10.0.0.17", "lab/prn1"}} << true;
    QTest::newRow("no comment, no names") << QByteArray("\t10.0.0.17\t\r\n") << Entries{{"", "10.0.0.17", ""}} << true;
    QTest::newRow("file order, repeated IP kept")
        << QByteArray("b\t10.0.0.2\t\r\na\t10.0.0.1\tx/y\r\nc\t10.0.0.2\t\r\n")
        << Entries{{"b", "10.0.0.2", ""}, {"a", "10.0.0.1", "x/y"}, {"c", "10.0.0.2", ""}} << true;
    QTest::newRow("every 8-bit byte survives")
        << QByteArray("caf\xe9 \x80\xa0\xff\t10.0.0.1\t\xc4gypten/\xdf\r\n")
        << Entries{{QString::fromLatin1("caf\xe9 \x80\xa0\xff"), "10.0.0.1", QString::fromLatin1("\xc4gypten/\xdf")}}
        << true;
    QTest::newRow("any IP text accepted")
        << QByteArray("x\tnot an address\t\r\n") << Entries{{"x", "not an address", ""}} << true;
    // Another editor may write leading zeros: they are decimal, and a save writes the address without them.
    QTest::newRow("IP with leading zeros is the address without them")
        << QByteArray("a\t127.0.0.040\t\r\nb\t192.168.001.010\tn/d\r\n")
        << Entries{{"a", "127.0.0.40", ""}, {"b", "192.168.1.10", "n/d"}} << false;
    QTest::newRow("shorthand IP kept as written, not made an address")
        << QByteArray("a\t127.1\t\r\nb\t0x7f.0.0.1\t\r\nc\t1.2.3.256\t\r\n")
        << Entries{{"a", "127.1", ""}, {"b", "0x7f.0.0.1", ""}, {"c", "1.2.3.256", ""}} << true;
    QTest::newRow("two and four fields skipped")
        << QByteArray("ok\t10.0.0.1\tn/d\r\ntwo\t10.0.0.2\r\nfour\t10.0.0.3\tn/d\t\r\n")
        << Entries{{"ok", "10.0.0.1", "n/d"}} << false;
    QTest::newRow("empty and one-field lines skipped")
        << QByteArray("\r\njunk\r\n\t10.0.0.1\t\r\n\r\n") << Entries{{"", "10.0.0.1", ""}} << false;
    QTest::newRow("blanks around fields removed")
        << QByteArray("  lab  \t 10.0.0.5 \t\r\n") << Entries{{"lab", "10.0.0.5", ""}} << false;
    QTest::newRow("only blanks removed, not no-break spaces")
        << QByteArray("\xa0lab\xa0\t10.0.0.5\t\r\n") << Entries{{QString::fromLatin1("\xa0lab\xa0"), "10.0.0.5", ""}}
        << true;
    QTest::newRow("lone LF ends a line") << QByteArray("a\t10.0.0.1\t\nb\t10.0.0.2\tn/d\n")
                                         << Entries{{"a", "10.0.0.1", ""}, {"b", "10.0.0.2", "n/d"}} << false;
    QTest::newRow("mixed line ends") << QByteArray("a\t10.0.0.1\t\r\nb\t10.0.0.2\t\nc\t10.0.0.3\t\r\n")
                                     << Entries{{"a", "10.0.0.1", ""}, {"b", "10.0.0.2", ""}, {"c", "10.0.0.3", ""}}
                                     << false;
    // Another editor's stray CR would be written as a blank: it reads as one, so a save changes nothing.
    QTest::newRow("CR inside a line reads as a blank")
        << QByteArray("Office\t10.0.0.1\rx\tn/d\r\r\n") << Entries{{"Office", "10.0.0.1 x", "n/d"}} << false;
    QTest::newRow("last line without line end") << QByteArray("a\t10.0.0.1\t\r\nb\t10.0.0.2\tn/d")
                                                << Entries{{"a", "10.0.0.1", ""}, {"b", "10.0.0.2", "n/d"}} << false;
}

void TestAddressBookFile::readsText()
{
    QFETCH(QByteArray, text);
    QFETCH(Entries, entries);
    QFETCH(bool, sameBytesWhenWritten);

    QTemporaryDir dir;
    const QString path = dir.filePath(AddressBookFile::FileName);
    QVERIFY(writeBytes(path, text));
    const AddressBookFile book(path);
    const AddressBookFile::ReadResult read = book.read();
    QVERIFY(read.exists);
    QVERIFY(!read.failed);
    QCOMPARE(read.entries, entries);

    QVERIFY(book.save(read.entries).ok());
    if (sameBytesWhenWritten)
        QCOMPARE(fileBytes(path), text);
    // Whatever the file held, what is written reads back as the same list.
    QCOMPARE(book.read().entries, entries);
}

// The bytes written for a list, including fields that could not be stored as they are.
void TestAddressBookFile::writesText_data()
{
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("empty list is zero bytes") << Entries{} << QByteArray();
    QTest::newRow("empty comment and names") << Entries{{"", "10.0.0.5", ""}} << QByteArray("\t10.0.0.5\t\r\n");
    QTest::newRow("list order") << Entries{{"z", "10.0.0.9", "a/b"}, {"a", "10.0.0.1", ""}}
                                << QByteArray("z\t10.0.0.9\ta/b\r\na\t10.0.0.1\t\r\n");
    QTest::newRow("separators in fields become blanks")
        << Entries{{"tab\there\r\nnext", "10.0.0.5", "own\ter/dev\nice"}}
        << QByteArray("tab here  next\t10.0.0.5\town er/dev ice\r\n");
}

void TestAddressBookFile::writesText()
{
    QFETCH(Entries, entries);
    QFETCH(QByteArray, text);
    QTemporaryDir dir;
    const AddressBookFile book(dir.filePath(AddressBookFile::FileName));
    QVERIFY(book.save(entries).ok());
    QCOMPARE(fileBytes(book.path()), text);
    QCOMPARE(book.read().entries.size(), entries.size()); // no entry lost at the next load
}

// Every line that holds no entry is kept byte for byte, its line end included, in its place among the
// entries, whatever becomes of them.
void TestAddressBookFile::linesItCannotReadAreWrittenBack_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("removeEntry"); // index of the entry taken out before the save; -1: none
    QTest::addColumn<bool>("addEntry");   // an entry appended before the save
    QTest::addColumn<QByteArray>("written");

    const QByteArray mixed = "ok\t10.0.0.1\tn/d\r\ntwo\t10.0.0.2\r\n\r\nfour\t10.0.0.3\tn/d\t\n"
                             "last\t10.0.0.4\t\r\n \t";
    QTest::newRow("unchanged") << mixed << -1 << false << mixed;
    QTest::newRow("first entry removed") << mixed << 0 << false
                                         << QByteArray("two\t10.0.0.2\r\n\r\nfour\t10.0.0.3\tn/d\t\n"
                                                       "last\t10.0.0.4\t\r\n \t");
    QTest::newRow("entry between them removed") << mixed << 1 << false
                                                << QByteArray("ok\t10.0.0.1\tn/d\r\ntwo\t10.0.0.2\r\n\r\n"
                                                              "four\t10.0.0.3\tn/d\t\n \t");
    // The last line has no line end: it gets one only because an entry now follows it.
    QTest::newRow("entry added after a line without its end")
        << mixed << -1 << true << QByteArray(mixed + "\r\nnew\t10.0.0.9\t\r\n");
    QTest::newRow("only lines it cannot read")
        << QByteArray("\n\n# notes\r\n") << -1 << false << QByteArray("\n\n# notes\r\n");
    QTest::newRow("only lines it cannot read, one entry added")
        << QByteArray("# notes\r\n") << -1 << true << QByteArray("# notes\r\nnew\t10.0.0.9\t\r\n");
}

void TestAddressBookFile::linesItCannotReadAreWrittenBack()
{
    QFETCH(QByteArray, text);
    QFETCH(int, removeEntry);
    QFETCH(bool, addEntry);
    QFETCH(QByteArray, written);
    QTemporaryDir dir;
    const QString path = dir.filePath(AddressBookFile::FileName);
    QVERIFY(writeBytes(path, text));
    const AddressBookFile book(path);
    const AddressBookFile::ReadResult read = book.read();
    QList<BookLine> lines = read.lines;
    QCOMPARE(AddressBookFile::format(lines), text);
    int entry = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].entry && ++entry == removeEntry) {
            lines.removeAt(i);
            break;
        }
    }
    if (addEntry)
        lines.append({BookEntry{"new", "10.0.0.9", ""}, {}});

    QVERIFY(book.save(lines).ok());

    QCOMPARE(fileBytes(path), written);
    QCOMPARE(book.read().entries.size(), read.entries.size() - (removeEntry >= 0 ? 1 : 0) + (addEntry ? 1 : 0));
}

void TestAddressBookFile::missingFileIsAnEmptyBook()
{
    QTemporaryDir dir;
    const AddressBookFile::ReadResult read = AddressBookFile(dir.filePath(AddressBookFile::FileName)).read();
    QVERIFY(!read.exists);
    QVERIFY(!read.failed);
    QVERIFY(read.entries.isEmpty());
}

void TestAddressBookFile::unreadableFileIsReportedAsFailed()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(AddressBookFile::FileName);
    QVERIFY(QDir().mkdir(path)); // something is there, but it cannot be read as a file
    const AddressBookFile::ReadResult read = AddressBookFile(path).read();
    QVERIFY(read.exists);
    QVERIFY(read.failed);
    QVERIFY(!read.error.isEmpty());
    QVERIFY(read.entries.isEmpty());
}

void TestAddressBookFile::failedSaveLeavesTheOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(AddressBookFile::FileName);
    const QByteArray old = "keep\t10.0.0.1\tme/too\r\n";
    QVERIFY(writeBytes(path, old));
    QList<BookEntry> longer;
    for (int i = 0; i < 100; ++i)
        longer.append({QStringLiteral("entry %1").arg(i), QStringLiteral("10.0.1.%1").arg(i), {}});

#ifdef Q_OS_UNIX
    // A file size limit makes the write fail part way (as a full disk would), also for root. (Windows has no
    // such limit; there only the missing folder below is tried.)
    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const AddressBookFile::SaveResult result = AddressBookFile(path).save(longer);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!result.ok());
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(fileBytes(path), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{AddressBookFile::FileName}); // no leftovers
#endif

    // A folder that is not there: reported as well.
    QVERIFY(!AddressBookFile(dir.filePath(QStringLiteral("no-such-folder/address_book.txt"))).save(longer).ok());
}

// A process saving in a loop is killed at random moments; each time the file reads as one of the two
// lists it writes, whole, never as a mix or a cut-off list.
void TestAddressBookFile::killedSaveLeavesOldOrNewList()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(AddressBookFile::FileName);
    const QByteArray lists[2] = {AddressBookFile::format(bookSaveList(0)), AddressBookFile::format(bookSaveList(1))};
    QVERIFY(writeBytes(path, lists[0]));

    bool killedWhileSaving = false;
    for (int round = 0; round < 60; ++round) {
        QProcess saver;
        saver.start(QStringLiteral(BOOK_SAVE_LOOP_PATH), {path});
        QVERIFY2(saver.waitForStarted(), qPrintable(saver.errorString()));
        if (round % 2 == 0) // half the rounds: kill during the steady loop; the others: also in the first save
            killedWhileSaving |= saver.waitForReadyRead(5000);
        QTest::qSleep(int(QRandomGenerator::global()->bounded(40)));
        saver.kill(); // SIGKILL on Linux, TerminateProcess on Windows: no chance to finish the save
        QVERIFY(saver.waitForFinished(5000));

        const QByteArray now = fileBytes(path);
        QVERIFY2(now == lists[0] || now == lists[1],
                 qPrintable(QStringLiteral("round %1: %2 bytes").arg(round).arg(now.size())));
    }
    QVERIFY(killedWhileSaving);
}

void TestAddressBookFile::locatesTheBook_data()
{
    QTest::addColumn<bool>("bookBeside");
    QTest::addColumn<bool>("programFolderWritable");
    QTest::addColumn<bool>("besideWins");

    // A folder the user can write (an installation run as root) does not get a new book.
    QTest::newRow("no book, writable program folder") << false << true << false;
    QTest::newRow("no book, read-only program folder") << false << false << false;
    // A portable copy keeps its book, even where the folder cannot be written.
    QTest::newRow("book beside, writable program folder") << true << true << true;
    QTest::newRow("book beside, read-only program folder") << true << false << true;
}

void TestAddressBookFile::locatesTheBook()
{
    QFETCH(bool, bookBeside);
    QFETCH(bool, programFolderWritable);
    QFETCH(bool, besideWins);

    QTemporaryDir dir;
    const QString programDir = dir.filePath(QStringLiteral("usr/local/bin"));
    const QString userDir = dir.filePath(QStringLiteral("home/.local/share/Varo Manager"));
    QVERIFY(QDir().mkpath(programDir));
    const QString beside = QDir(programDir).filePath(AddressBookFile::FileName);
    if (bookBeside)
        QVERIFY(writeBytes(beside, "\t10.0.0.1\t\r\n"));
    if (!programFolderWritable)
        QFile::setPermissions(programDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    const QString found = AddressBookLocation::locate(programDir, userDir);
    QFile::setPermissions(programDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QCOMPARE(found, besideWins ? beside : QDir(userDir).filePath(AddressBookFile::FileName));
    QCOMPARE(QFileInfo::exists(beside), bookBeside); // finding the place writes nothing
}

// The per-user folder of a first book does not exist yet: the save makes it (in the test location of the
// user's data, never the user's own). A folder named otherwise is not made up.
void TestAddressBookFile::firstSaveMakesTheUserFolder()
{
    QStandardPaths::setTestModeEnabled(true);
    QDir userDir(AddressBookLocation::userDataDir());
    QVERIFY(userDir.path().contains(QStringLiteral("qttest")));
    QVERIFY(userDir.removeRecursively());
    QTemporaryDir dir;
    const QString path = AddressBookLocation::locate(dir.filePath(QStringLiteral("bin")), userDir.path());
    const Entries entries{{QStringLiteral("lab"), QStringLiteral("10.0.0.1"), QString()}};
    QVERIFY(AddressBookFile(path).save(entries).ok());
    QCOMPARE(AddressBookFile(path).read().entries, entries);
    QVERIFY(userDir.removeRecursively());

    const QString elsewhere = dir.filePath(QStringLiteral("gone/address_book.txt"));
    QVERIFY(!AddressBookFile(elsewhere).save(entries).ok());
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("gone"))));
}

QTEST_GUILESS_MAIN(TestAddressBookFile)
#include "tst_address_book_file.moc"
