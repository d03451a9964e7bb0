// What the command line lets through before it talks to any device: values checked against the settings
// catalogue, backup and template files that cannot be trusted, --help of every command and the usage
// errors (exit status 2). Nothing here reaches a device.

#include "Console.h"
#include "NearestWords.h"
#include "SettingsCatalogue.h"
#include "SettingsFile.h"
#include "SmallFile.h"
#include "ValueCheck.h"
#include "VaroProcess.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

SettingsCatalogue catalogue()
{
    SettingsCatalogue c;
    c.InitSettingTables();
    return c;
}

bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 && c != u'\n')
            return true;
    }
    return false;
}

const QString Refused = QStringLiteral("<refused>");

#ifdef Q_OS_UNIX
// Where a Console writes its standard error in a test: a terminal (a pseudo-terminal) or a pipe, and the end
// that reads what it wrote.
struct ErrorStream {
    std::FILE *write = nullptr;
    int readEnd = -1;

    explicit ErrorStream(bool terminal)
    {
        int writeEnd = -1;
        if (terminal) {
            readEnd = posix_openpt(O_RDWR | O_NOCTTY);
            if (readEnd < 0 || grantpt(readEnd) != 0 || unlockpt(readEnd) != 0)
                return;
            writeEnd = open(ptsname(readEnd), O_RDWR | O_NOCTTY);
        } else {
            int ends[2];
            if (pipe(ends) != 0)
                return;
            readEnd = ends[0];
            writeEnd = ends[1];
        }
        if (writeEnd >= 0)
            write = fdopen(writeEnd, "w");
    }
    ~ErrorStream()
    {
        if (readEnd >= 0)
            close(readEnd);
    }
    // Closes the writing end and gives all that was written.
    QByteArray finish()
    {
        std::fclose(write);
        QByteArray text;
        char buffer[4096];
        ssize_t got;
        while ((got = read(readEnd, buffer, sizeof buffer)) > 0)
            text.append(buffer, got);
        return text;
    }
};
#endif

} // namespace

class TestCliInput : public QObject {
    Q_OBJECT
private slots:
    void valuesAreCheckedAgainstTheCatalogue_data();
    void valuesAreCheckedAgainstTheCatalogue();
    void choiceNumbersAreTakenOnlyWhenUnambiguous_data();
    void choiceNumbersAreTakenOnlyWhenUnambiguous();
    void deviceValuesCompareAsTheDeviceMeansThem_data();
    void deviceValuesCompareAsTheDeviceMeansThem();
    void untrustedFilesAreRefusedWhole_data();
    void untrustedFilesAreRefusedWhole();
    void filesThatCannotBeReadAreRefused();
    void namedFilesAreReadOnlyWhenRegularAndSmall_data();
    void namedFilesAreReadOnlyWhenRegularAndSmall();
    void backupValuesOutsideTheCatalogueTravelAsStored_data();
    void backupValuesOutsideTheCatalogueTravelAsStored();
    void goodFileGivesCheckedValuesInCatalogueOrder();
    void backupFileReadsBackAsWritten();
    void everyCommandHasHelp_data();
    void everyCommandHasHelp();
    void usageErrorsEndWithStatus2_data();
    void usageErrorsEndWithStatus2();
    void everyProgramPrintsTheProjectVersion_data();
    void everyProgramPrintsTheProjectVersion();
    void helpOfACommandIsItsHelp_data();
    void helpOfACommandIsItsHelp();
    void helpFitsEightyColumns_data();
    void helpFitsEightyColumns();
    void globalOptionsGoBeforeOrAfterTheCommand_data();
    void globalOptionsGoBeforeOrAfterTheCommand();
    void mistypedWordsGetTheNearest_data();
    void mistypedWordsGetTheNearest();
    void nearestWordsAreOnlyClose_data();
    void nearestWordsAreOnlyClose();
    void progressShowsOnlyOnATerminal_data();
    void progressShowsOnlyOnATerminal();
};

void TestCliInput::valuesAreCheckedAgainstTheCatalogue_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("sent"); // Refused: the catalogue refuses it

    QTest::newRow("choice number") << "BR"
                                   << "7"
                                   << "7";
    QTest::newRow("choice label") << "BR"
                                  << "115200bps"
                                  << "7";
    QTest::newRow("whole choice text, other case") << "BR"
                                                   << "7 - 115200BPS"
                                                   << "7";
    QTest::newRow("choice 10 is not choice 1") << "BR"
                                               << "10 - 600bps"
                                               << "10";
    QTest::newRow("choice beyond the list") << "BR"
                                            << "12" << Refused;
    QTest::newRow("negative choice") << "BR"
                                     << "-1" << Refused;
    QTest::newRow("empty choice") << "PR"
                                  << "" << Refused;
    QTest::newRow("label of another setting") << "PR"
                                              << "Enabled" << Refused;
    QTest::newRow("timeout as its choice") << "CT"
                                           << "0 - Disabled"
                                           << "0";
    QTest::newRow("timeout as the label") << "CT"
                                          << "disabled"
                                          << "0";
    QTest::newRow("timeout at its top") << "CT"
                                        << "255"
                                        << "255";
    QTest::newRow("timeout above") << "CT"
                                   << "256" << Refused;
    QTest::newRow("port with leading zero") << "PN"
                                            << "01001"
                                            << "1001";
    QTest::newRow("port above 65535") << "PN"
                                      << "65536" << Refused;
    QTest::newRow("port with an exponent") << "PN"
                                           << "1e3" << Refused;
    QTest::newRow("port with a sign") << "PN"
                                      << "+5" << Refused;
    QTest::newRow("port, very long number") << "PN"
                                            << "99999999999999999999" << Refused;
    QTest::newRow("post characters above 15") << "P1"
                                              << "16" << Refused;
    QTest::newRow("character code") << "S1"
                                    << "13"
                                    << "13";
    QTest::newRow("bitmask above a byte") << "NB"
                                          << "256" << Refused;
    QTest::newRow("address normalised") << "IP"
                                        << "192.168.001.005"
                                        << "192.168.1.5";
    QTest::newRow("address of three parts") << "GI"
                                            << "1.2.3" << Refused;
    QTest::newRow("address part above 255") << "NM"
                                            << "255.255.256.0" << Refused;
    QTest::newRow("MAC of six parts") << "FE"
                                      << "2.0.0.0.0.10"
                                      << "2.0.0.0.0.10";
    QTest::newRow("MAC of four parts") << "FE"
                                       << "2.0.0.10" << Refused;
    QTest::newRow("MAC in hex with colons, sent in the device's form") << "FE"
                                                                       << "02:00:00:12:00:0a"
                                                                       << "2.0.0.18.0.10";
    QTest::newRow("MAC in hex with dashes, upper case, blanks around") << "FE"
                                                                       << " 02-00-00-12-00-0A "
                                                                       << "2.0.0.18.0.10";
    QTest::newRow("MAC in short hex") << "FE"
                                      << "2:0:0:12:0:a" << Refused;
    QTest::newRow("MAC with mixed separators") << "FE"
                                               << "02:00-00:12:00:0a" << Refused;
    QTest::newRow("MAC in hex of five parts") << "FE"
                                              << "02:00:00:12:00" << Refused;
    QTest::newRow("address in hex is no address") << "IP"
                                                  << "0a:00:00:01" << Refused;
    QTest::newRow("name with blanks around") << "ON"
                                             << "  Line 1  "
                                             << "Line 1";
    QTest::newRow("name of eight") << "DN"
                                   << "Welder12"
                                   << "Welder12";
    QTest::newRow("name of nine") << "DN"
                                  << "Welder123" << Refused;
    QTest::newRow("name with a slash") << "ON"
                                       << "a/b" << Refused;
    QTest::newRow("name with Latin-1") << "ON" << QString::fromUtf8("K\xc3\xbchl") << QString::fromUtf8("K\xc3\xbchl");
    QTest::newRow("name beyond one byte") << "ON" << QString::fromUtf8("\xe2\x82\xac") << Refused;
    QTest::newRow("name with escape") << "ON"
                                      << "\x1b[2J" << Refused;
}

void TestCliInput::valuesAreCheckedAgainstTheCatalogue()
{
    QFETCH(QString, code);
    QFETCH(QString, given);
    QFETCH(QString, sent);
    const CheckedValue checked = checkValue(*catalogue().FindSetting(code), given);
    if (sent == Refused) {
        QVERIFY2(!checked.ok(), qPrintable(checked.value));
        QVERIFY(checked.error.contains(code));
        QVERIFY(!hasControlCharacter(checked.error));
    } else {
        QVERIFY2(checked.ok(), qPrintable(checked.error));
        QCOMPARE(checked.value, sent);
    }
}

void TestCliInput::choiceNumbersAreTakenOnlyWhenUnambiguous_data()
{
    QTest::addColumn<QString>("code");        // a catalogue row, or a made-up list when `choices` are given
    QTest::addColumn<QStringList>("choices"); // the made-up list
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("sent");      // Refused: refused
    QTest::addColumn<QStringList>("named"); // the choices a refusal must name

    QTest::newRow("baud rate by its number") << "BR" << QStringList{} << "115200"
                                             << "7" << QStringList{};
    QTest::newRow("a number beyond the indexes") << "BR" << QStringList{} << "150"
                                                 << "8" << QStringList{};
    QTest::newRow("the number with a leading zero") << "BR" << QStringList{} << "0600"
                                                    << "10" << QStringList{};
    QTest::newRow("an index stays an index") << "BR" << QStringList{} << "11"
                                             << "11" << QStringList{};
    QTest::newRow("no choice has the number") << "BR" << QStringList{} << "9601" << Refused << QStringList{};
    QTest::newRow("data bits by their number") << "BB" << QStringList{} << "7"
                                               << "0" << QStringList{};
    QTest::newRow("data bits by their index") << "BB" << QStringList{} << "1"
                                              << "1" << QStringList{};
    QTest::newRow("a number inside the label") << "ND" << QStringList{} << "65535"
                                               << "1" << QStringList{};
    QTest::newRow("index and number of one choice") << "SE" << QStringList{} << "2"
                                                    << "2" << QStringList{};
    QTest::newRow("a label without a number") << "PR" << QStringList{} << "3"
                                              << "3" << QStringList{};
    const QStringList stopBits{"0 - 1 stop bit", "1 - 2 stop bits"};
    QTest::newRow("index of one, number of another")
        << "XX" << stopBits << "1" << Refused << QStringList{"1 - 2 stop bits", "0 - 1 stop bit"};
    QTest::newRow("a number only one choice has") << "XX" << stopBits << "2"
                                                  << "1" << QStringList{};
    QTest::newRow("an index no number shadows") << "XX" << stopBits << "0"
                                                << "0" << QStringList{};
    QTest::newRow("two labels with one number") << "XX" << QStringList{"0 - 8 bits", "1 - 8 bits with parity"} << "8"
                                                << Refused << QStringList{"0 - 8 bits", "1 - 8 bits with parity"};
    QTest::newRow("two numbers in a label name neither")
        << "XX" << QStringList{"0 - 5 of 8", "1 - 6 of 8"} << "8" << Refused << QStringList{};
}

void TestCliInput::choiceNumbersAreTakenOnlyWhenUnambiguous()
{
    QFETCH(QString, code);
    QFETCH(QStringList, choices);
    QFETCH(QString, given);
    QFETCH(QString, sent);
    QFETCH(QStringList, named);
    SettingInfo setting;
    if (choices.isEmpty()) {
        setting = *catalogue().FindSetting(code);
    } else {
        setting.Code = code;
        setting.Caption = QStringLiteral("Stop Bits");
        setting.EntryType = ENTRY_ITEM;
        for (qsizetype i = 0; i < choices.size(); ++i)
            setting.Items[size_t(i)] = choices[i];
    }
    const CheckedValue checked = checkValue(setting, given);
    if (sent != Refused) {
        QVERIFY2(checked.ok(), qPrintable(checked.error));
        QCOMPARE(checked.value, sent);
        return;
    }
    QVERIFY2(!checked.ok(), qPrintable(checked.value));
    for (const QString &choice : named)
        QVERIFY2(checked.error.contains(u'"' + choice + u'"'), qPrintable(checked.error));
    // A number that could mean two choices is named as such, not refused as if it meant none.
    QCOMPARE(checked.error.contains(QStringLiteral("could mean")), !named.isEmpty());
}

void TestCliInput::deviceValuesCompareAsTheDeviceMeansThem_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");

    QTest::newRow("address with leading zeros") << "IP"
                                                << "010.0.0.1"
                                                << "10.0.0.1" << true;
    QTest::newRow("other address") << "IP"
                                   << "10.0.0.1"
                                   << "10.0.0.2" << false;
    QTest::newRow("choice with a leading zero") << "BR"
                                                << "07"
                                                << "7" << true;
    QTest::newRow("names differ in case") << "ON"
                                          << "line"
                                          << "Line" << false;
    QTest::newRow("name with a zero") << "ON"
                                      << "07"
                                      << "7" << false;
    QTest::newRow("MAC in hex and in the device's form") << "FE"
                                                         << "02:00:00:12:00:0A"
                                                         << "2.0.0.18.0.10" << true;
    QTest::newRow("MAC with leading zeros") << "FE"
                                            << "2.0.0.018.0.10"
                                            << "02-00-00-12-00-0a" << true;
    QTest::newRow("other MAC in hex") << "FE"
                                      << "02:00:00:12:00:0b"
                                      << "2.0.0.18.0.10" << false;
    QTest::newRow("no MAC against a MAC") << "FE"
                                          << "x"
                                          << "2.0.0.18.0.10" << false;
    QTest::newRow("no number against a number") << "PN"
                                                << "x"
                                                << "0" << false;
}

void TestCliInput::deviceValuesCompareAsTheDeviceMeansThem()
{
    QFETCH(QString, code);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(sameDeviceValue(*catalogue().FindSetting(code), a, b), same);
}

void TestCliInput::untrustedFilesAreRefusedWhole_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    QTest::newRow("empty") << QByteArray() << "not readable JSON";
    QTest::newRow("cut short") << QByteArray(R"({"settings": {"BR": "7")") << "not readable JSON";
    QTest::newRow("a list") << QByteArray("[1, 2]") << "one JSON object";
    QTest::newRow("no settings") << QByteArray(R"({"mac": "2.0.0.0.0.10"})") << "\"settings\" must be an object";
    QTest::newRow("settings a list") << QByteArray(R"({"settings": ["BR", "7"]})") << "\"settings\" must be an object";
    QTest::newRow("settings empty") << QByteArray(R"({"settings": {}})") << "holds no setting";
    QTest::newRow("unknown code") << QByteArray(R"({"settings": {"BR": "7", "XX": "1"}})") << "not a setting code";
    QTest::newRow("the password") << QByteArray(R"({"settings": {"PW": "secret"}})") << "not a setting code";
    QTest::newRow("value refused") << QByteArray(R"({"settings": {"BR": "12"}})") << "does not take";
    QTest::newRow("value true") << QByteArray(R"({"settings": {"BR": true}})") << "a text or a whole number";
    QTest::newRow("value a fraction") << QByteArray(R"({"settings": {"BR": 7.5}})") << "a text or a whole number";
    QTest::newRow("value an object") << QByteArray(R"({"settings": {"ON": {"a": 1}}})") << "a text or a whole number";
    QTest::newRow("code twice") << QByteArray(R"({"settings": {"BR": "7", "br": "3"}})") << "given twice";
    // The JSON reader would keep one of two equal keys without a word.
    QTest::newRow("key twice") << QByteArray(R"({"settings": {"BR": "7", "BR": "3"}})")
                               << "the key \"BR\" is given twice";
    QTest::newRow("key twice, once escaped")
        << QByteArray(R"({"settings": {"BR": "7", "B\u0052": "3"}})") << "the key \"BR\" is given twice";
    QTest::newRow("settings twice") << QByteArray(R"({"settings": {"BR": "7"}, "settings": {"PR": "1"}})")
                                    << "the key \"settings\" is given twice";
    QTest::newRow("mac twice") << QByteArray(R"({"mac": "2.0.0.0.0.1", "settings": {"BR": "7"}, "mac": "2.0.0.0.0.2"})")
                               << "the key \"mac\" is given twice";
    QTest::newRow("escape sequence in a name")
        << QByteArray(R"({"settings": {"ON": "\u001b]0;owned\u0007"}})") << "does not take";
    QTest::newRow("escape sequence in a code")
        << QByteArray(R"({"settings": {"\u001b[2J": "1"}})") << "not a setting code";
    QTest::newRow("long name") << QByteArray(R"({"settings": {"ON": ")" + QByteArray(100000, 'x') + R"("}})")
                               << "does not take";
    QTest::newRow("mac a number") << QByteArray(R"({"mac": 5, "settings": {"BR": "7"}})") << "must be a text";
    QTest::newRow("mac no MAC") << QByteArray(R"({"mac": "1.2.3", "settings": {"BR": "7"}})") << "not a MAC";
    QTest::newRow("mac_hex no MAC") << QByteArray(R"({"mac_hex": "2:0:0:0:0:1", "settings": {"BR": "7"}})")
                                    << "\"mac_hex\" is not a MAC";
    QTest::newRow("nested without end") << QByteArray(100000, '[') << "not readable JSON";
}

void TestCliInput::untrustedFilesAreRefusedWhole()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const SettingsFileRead read = parseSettingsFile(bytes, QStringLiteral("t.json"), catalogue());
    QVERIFY(!read.ok());
    QVERIFY2(read.error.contains(error), qPrintable(read.error));
    QVERIFY2(read.error.startsWith(QStringLiteral("t.json")), qPrintable(read.error));
    QVERIFY(!hasControlCharacter(read.error));
    QVERIFY2(read.error.size() < 400, "a message must not repeat what a hostile file holds");
    QVERIFY(read.file.settings.isEmpty());
}

void TestCliInput::filesThatCannotBeReadAreRefused()
{
    QTemporaryDir dir;
    const QString huge = dir.filePath(QStringLiteral("huge.json"));
    QFile file(huge);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"settings": {"ON": ")" + QByteArray(SettingsFile::LargestFileBytes, 'x') + R"("}})");
    file.close();

    const struct {
        QString path;
        QString error;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing.json")), QStringLiteral("cannot read")},
        {huge, QStringLiteral("larger than")},
        {dir.path(), QStringLiteral("not a regular file")},
    };
    for (const auto &c : cases) {
        const SettingsFileRead read = readSettingsFile(c.path, catalogue());
        QVERIFY2(!read.ok() && read.error.contains(c.error), qPrintable(c.path + u' ' + read.error));
    }
}

void TestCliInput::namedFilesAreReadOnlyWhenRegularAndSmall_data()
{
    // %1 stands for the file under test; a FIFO without a writer or /dev/zero must give an error, not a hang.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");  // "fifo", "folder", "huge", "missing", or a path
    QTest::addColumn<QString>("error"); // a pattern

    const QString ip = QStringLiteral("198.51.100.1");
    const struct {
        const char *name;
        QStringList arguments;
    } readers[] = {
        {"password", {"get", ip, "--password-file", "%1"}},
        {"book", {"batch", "%t", "--book-file", "%1"}},
        {"template", {"batch", "%1", ip}},
        {"backup", {"restore", "%1", ip}},
        {"diff file", {"diff", "%1", ip}},
    };
    const struct {
        const char *file;
        const char *error;
    } files[] = {
        {"/dev/zero", "is not a regular file"},
        {"fifo", "is not a regular file"},
        {"folder", "is not a regular file"},
        {"huge", "more than any such file holds"},
        {"missing", "cannot read|there is no address book"},
    };
    for (const auto &reader : readers) {
        for (const auto &file : files) {
#ifndef Q_OS_UNIX
            // Windows has neither /dev/zero nor named pipes in the file system.
            if (file.file == std::string_view("/dev/zero") || file.file == std::string_view("fifo"))
                continue;
#endif
            QTest::addRow("%s: %s", reader.name, file.file)
                << reader.arguments << QString::fromLatin1(file.file) << QString::fromLatin1(file.error);
        }
    }
}

void TestCliInput::namedFilesAreReadOnlyWhenRegularAndSmall()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QString path = file;
    if (file == QStringLiteral("fifo")) {
        path = dir.filePath(file);
        QVERIFY(QProcess::execute(QStringLiteral("mkfifo"), {path}) == 0);
    } else if (file == QStringLiteral("folder")) {
        path = dir.path();
    } else if (file == QStringLiteral("huge")) {
        path = dir.filePath(file);
        QFile huge(path);
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(SmallFileRead::LargestBytes + 1));
    } else if (file == QStringLiteral("missing")) {
        path = dir.filePath(file);
    }
    QFile templ(dir.filePath(QStringLiteral("t.json")));
    QVERIFY(templ.open(QIODevice::WriteOnly) && templ.write(R"({"settings": {"BR": "7"}})") > 0);
    templ.close();
    for (QString &argument : arguments)
        argument.replace(QStringLiteral("%1"), path).replace(QStringLiteral("%t"), templ.fileName());

    const VaroRun run = runVaro(arguments, {}, 10000);
    QVERIFY2(run.finished, qPrintable(run.describe()));
    QVERIFY2(run.exitCode == 2, qPrintable(run.describe()));
    QVERIFY2(run.err.contains(QRegularExpression(error)), qPrintable(run.describe()));
    QVERIFY2(run.err.contains(path), qPrintable(run.describe()));
}

void TestCliInput::backupValuesOutsideTheCatalogueTravelAsStored_data()
{
    QTest::addColumn<QByteArray>("settings"); // the "settings" object
    QTest::addColumn<bool>("backup");         // marked as saved by varo from a device
    QTest::addColumn<QString>("value");       // the value taken for the first code, or Refused

    QTest::newRow("choice beyond the list") << QByteArray(R"({"BR": "12"})") << true << "12";
    QTest::newRow("number beyond its range") << QByteArray(R"({"CT": "300"})") << true << "300";
    QTest::newRow("name longer than the catalogue's") << QByteArray(R"({"ON": "Ninechars"})") << true << "Ninechars";
    QTest::newRow("the same in a template") << QByteArray(R"({"BR": "12"})") << false << Refused;
    QTest::newRow("control character") << QByteArray(R"({"ON": "a\u001b[2J"})") << true << Refused;
    QTest::newRow("slash in a name") << QByteArray(R"({"DN": "a/b"})") << true << Refused;
    QTest::newRow("beyond one byte") << QByteArray(R"({"ON": "\u20ac"})") << true << Refused;
    QTest::newRow("longer than any reply")
        << QByteArray(R"({"ON": ")" + QByteArray(65, 'x') + R"("})") << true << Refused;
    QTest::newRow("unknown code") << QByteArray(R"({"XX": "1"})") << true << Refused;
}

void TestCliInput::backupValuesOutsideTheCatalogueTravelAsStored()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, backup);
    QFETCH(QString, value);
    const QByteArray format = backup ? R"("format": "varo-settings", )" : "";
    const SettingsFileRead read =
        parseSettingsFile("{" + format + R"("settings": )" + settings + "}", QStringLiteral("b.json"), catalogue());
    if (value == Refused) {
        QVERIFY2(!read.ok(), qPrintable(read.file.value(read.file.settings.value(0).code)));
        QVERIFY(read.warnings.isEmpty());
        return;
    }
    QVERIFY2(read.ok(), qPrintable(read.error));
    QCOMPARE(read.file.settings.size(), 1);
    QCOMPARE(read.file.settings[0].value, value);
    QCOMPARE(read.warnings.size(), 1);
    const QString code = read.file.settings[0].code;
    QVERIFY2(read.warnings[0].contains(code) && read.warnings[0].contains(u'"' + value + u'"') &&
                 read.warnings[0].contains(QStringLiteral("outside the catalogue")),
             qPrintable(read.warnings[0]));
}

void TestCliInput::goodFileGivesCheckedValuesInCatalogueOrder()
{
    const SettingsFileRead read = parseSettingsFile(
        R"({"mac": "2.0.0.0.0.010", "future": [1], "settings": {"PR": "Even", "BR": 7, "on": " Line 1 ", "IP": "10.0.0.010"}})",
        QStringLiteral("t.json"), catalogue());
    QVERIFY2(read.ok(), qPrintable(read.error));
    const QList<CodeValue> expected{{"ON", "Line 1"}, {"IP", "10.0.0.10"}, {"BR", "7"}, {"PR", "1"}};
    QCOMPARE(read.file.settings, expected);
    QCOMPARE(read.file.mac, QStringLiteral("2.0.0.0.0.10"));
}

void TestCliInput::backupFileReadsBackAsWritten()
{
    SettingsFile file;
    file.ip = QStringLiteral("127.0.0.10");
    file.mac = QStringLiteral("2.0.0.0.0.10");
    file.owner = QStringLiteral("Line 1");
    file.device = QStringLiteral("Press");
    file.firmware = QStringLiteral("varo-sim 1.0");
    file.time = QDateTime(QDate(2024, 5, 1), QTime(12, 30, 5), Qt::UTC);
    file.settings = {{"ON", "Line 1"}, {"NM", "255.255.255.0"}, {"BR", "7"}}; // catalogue order

    const SettingsFileRead read = parseSettingsFile(formatSettingsFile(file), QStringLiteral("b.json"), catalogue());
    QVERIFY2(read.ok(), qPrintable(read.error));
    QCOMPARE(read.file.settings, file.settings);
    QCOMPARE(read.file.mac, file.mac);
    QCOMPARE(read.file.macHex, file.mac); // written beside it in hex, read back in the device's form
    QVERIFY(formatSettingsFile(file).contains(R"("mac_hex": "02:00:00:00:00:0a")"));
    QCOMPARE(read.file.owner, file.owner);
    QCOMPARE(read.file.firmware, file.firmware);
    QCOMPARE(read.file.time, file.time);
}

void TestCliInput::everyCommandHasHelp_data()
{
    QTest::addColumn<QString>("command");
    for (const char *command : {"scan", "status", "get", "set", "backup", "diff", "restore", "batch", "buzz", "reboot",
                                "initialize", "password"})
        QTest::newRow(command) << QString::fromLatin1(command);
}

void TestCliInput::everyCommandHasHelp()
{
    QFETCH(QString, command);
    const VaroRun run = runVaro({command, QStringLiteral("--help")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY2(run.out.startsWith(QStringLiteral("Usage: varo ") + command + u' '), qPrintable(run.out));
    QVERIFY(run.out.contains(QStringLiteral("--timeout")));
    const VaroRun overview = runVaro({QStringLiteral("--help")});
    QCOMPARE(overview.exitCode, 0);
    QVERIFY(overview.out.contains(u' ' + command + u' '));
}

void TestCliInput::usageErrorsEndWithStatus2_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    QTest::newRow("no command") << QStringList{} << "Usage: varo [global options] COMMAND";
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << "varo: unknown command \"frobnicate\"\n";
    QTest::newRow("unknown option") << QStringList{"status", "--colour", "198.51.100.1"} << "colour";
    QTest::newRow("no address") << QStringList{"get"} << "needs the device's IP address";
    QTest::newRow("three-part address") << QStringList{"get", "198.51.100"} << "is not an IPv4 address";
    QTest::newRow("host name") << QStringList{"status", "localhost"} << "is not an IPv4 address";
    // Shorthand that the system would read as 127.0.0.1; a leading zero is decimal, never octal.
    QTest::newRow("two-part address") << QStringList{"set", "127.1", "CT=33"} << "\"127.1\" is not an IPv4 address";
    QTest::newRow("hex address") << QStringList{"get", "0x7f.0.0.1"} << "is not an IPv4 address";
    QTest::newRow("one-number address") << QStringList{"status", "2130706433"} << "is not an IPv4 address";
    QTest::newRow("part of four digits") << QStringList{"get", "127.0.0.0040"} << "is not an IPv4 address";
    QTest::newRow("leading zeros name the same device")
        << QStringList{"diff", "--timeout", "100", "127.0.0.040", "127.0.0.40"} << "the same device";
    QTest::newRow("shorthand range end") << QStringList{"scan", "--range", "127.1-127.0.0.5"}
                                         << "--range: \"127.1\" is not an IPv4 address";
    QTest::newRow("range with leading zeros backwards")
        << QStringList{"scan", "--timeout", "100", "--range", "127.0.0.010-127.0.0.9"}
        << "varo scan: --range: the first address 127.0.0.10 comes after the last, 127.0.0.9\n";
    QTest::newRow("broadcast") << QStringList{"set", "255.255.255.255", "BR=7"} << "not one device";
    QTest::newRow("any address") << QStringList{"get", "0.0.0.0"} << "not one device";
    QTest::newRow("group address") << QStringList{"backup", "224.0.0.1"} << "not one device";
    QTest::newRow("unknown code") << QStringList{"get", "198.51.100.1", "XX"} << "\"XX\" is not a setting code";
    QTest::newRow("set without a value") << QStringList{"set", "198.51.100.1", "BR"} << "is not of the form CODE=VALUE";
    QTest::newRow("set refused value") << QStringList{"set", "198.51.100.1", "BR=12"} << "does not take \"12\"";
    QTest::newRow("set twice") << QStringList{"set", "198.51.100.1", "BR=7", "br=3"} << "given twice";
    QTest::newRow("timeout 0") << QStringList{"status", "--timeout", "0", "198.51.100.1"} << "--timeout";
    QTest::newRow("jobs 0") << QStringList{"backup", "--jobs", "0", "198.51.100.1"} << "--jobs";
    QTest::newRow("range of three addresses")
        << QStringList{"scan", "--range", "127.0.0.1-127.0.0.2-127.0.0.3"}
        << "varo scan: --range takes FIRST-LAST or one address, e.g. 192.168.1.1-192.168.1.254\n";
    QTest::newRow("range without its last address")
        << QStringList{"scan", "--range", "127.0.0.1-"} << "--range: \"\" is not an IPv4 address";
    QTest::newRow("range backwards") << QStringList{"scan", "--range", "198.51.100.9-198.51.100.1"} << "--range";
    QTest::newRow("range too large") << QStringList{"scan", "--range", "10.0.0.0-10.0.255.255"}
                                     << "varo scan: --range: 10.0.0.0 to 10.0.255.255 holds 65536 addresses; a range "
                                        "holds at most 4096\n";
    QTest::newRow("buzz of no device") << QStringList{"buzz"} << "varo buzz: buzz takes one IP address";
    QTest::newRow("reboot of two devices")
        << QStringList{"reboot", "198.51.100.1", "198.51.100.2"} << "reboot takes one IP address";
    QTest::newRow("initialize of a broadcast")
        << QStringList{"initialize", "--yes", "255.255.255.255"} << "not one device";
    // Standard input is no terminal here: nobody could answer the question or type the new password.
    QTest::newRow("initialize unconfirmed") << QStringList{"initialize", "198.51.100.1"} << "give --yes";
    QTest::newRow("password without a way to give it")
        << QStringList{"password", "198.51.100.1"} << "give --new-password-file FILE";
    QTest::newRow("password from a missing file")
        << QStringList{"password", "198.51.100.1", "--new-password-file", "/no/such/file"} << "cannot read";
    QTest::newRow("buzz takes no password") << QStringList{"buzz", "198.51.100.1", "--password-file", "/etc/hostname"}
                                            << "buzz does not take --password-file";
    QTest::newRow("password file missing")
        << QStringList{"get", "--password-file", "/no/such/file", "198.51.100.1"} << "cannot read the password file";
    QTest::newRow("backup of nothing") << QStringList{"backup"} << "at least one IP";
    QTest::newRow("batch without devices") << QStringList{"batch", "t.json"} << "either as IP addresses or with --book";
    QTest::newRow("batch with both") << QStringList{"batch", "t.json", "198.51.100.1", "--book"} << "either as IP";
    QTest::newRow("restore missing file") << QStringList{"restore", "/no/such.json", "198.51.100.1"} << "cannot read";
    QTest::newRow("diff of one device") << QStringList{"diff", "198.51.100.1", "198.51.100.1"} << "the same device";
}

void TestCliInput::usageErrorsEndWithStatus2()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    const VaroRun run = runVaro(arguments, {}, 10000);
    QVERIFY2(run.exitCode == 2, qPrintable(run.describe()));
    QVERIFY2(run.err.contains(error), qPrintable(run.describe()));
    QVERIFY2(run.out.isEmpty(), qPrintable(run.describe()));
    // One style: varo's own words, never the parser's, never "is no ..." phrasing.
    if (!arguments.isEmpty())
        QVERIFY2(run.err.startsWith(QStringLiteral("varo ")) || run.err.startsWith(QStringLiteral("varo:")),
                 qPrintable(run.err));
    QVERIFY2(!run.err.contains(QStringLiteral("Unknown option")), qPrintable(run.err));
    QVERIFY2(!run.err.contains(QStringLiteral(" is no ")), qPrintable(run.err));
}

void TestCliInput::everyProgramPrintsTheProjectVersion_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("name");

    QTest::newRow("varo --version") << VARO_PATH << QStringList{"--version"} << "varo";
    QTest::newRow("varo version") << VARO_PATH << QStringList{"version"} << "varo";
    QTest::newRow("varo --version after a global option")
        << VARO_PATH << QStringList{"--timeout", "500", "--version"} << "varo";
    QTest::newRow("varo-sim --version") << VARO_SIM_PATH << QStringList{"--version"} << "varo-sim";
    // Answered before any window is made: no display is needed.
    QTest::newRow("varo-manager --version") << VARO_MANAGER_PATH << QStringList{"--version"} << "varo-manager";
}

void TestCliInput::everyProgramPrintsTheProjectVersion()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, name);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    QVERIFY2(process.waitForFinished(10000), qPrintable(program));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(programText(process.readAllStandardOutput()), name + u' ' + QStringLiteral(VARO_PROJECT_VERSION) + u'\n');
}

void TestCliInput::helpOfACommandIsItsHelp_data()
{
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("sameAs");

    for (const char *command : {"scan", "status", "get", "set", "backup", "diff", "restore", "batch", "buzz", "reboot",
                                "initialize", "password"})
        QTest::addRow("help %s", command) << QStringList{"help", command} << QStringList{command, "--help"};
    QTest::newRow("help") << QStringList{"help"} << QStringList{"--help"};
    QTest::newRow("-h") << QStringList{"-h"} << QStringList{"--help"};
    QTest::newRow("help help") << QStringList{"help", "help"} << QStringList{"--help"};
    QTest::newRow("--help after a global option") << QStringList{"--json", "--help"} << QStringList{"--help"};
    QTest::newRow("command help after a global option")
        << QStringList{"--timeout", "500", "get", "--help"} << QStringList{"get", "--help"};
}

void TestCliInput::helpOfACommandIsItsHelp()
{
    QFETCH(QStringList, asked);
    QFETCH(QStringList, sameAs);
    const VaroRun run = runVaro(asked);
    const VaroRun expected = runVaro(sameAs);
    QVERIFY2(run.exitCode == 0 && run.err.isEmpty(), qPrintable(run.describe()));
    QVERIFY(run.out.startsWith(QStringLiteral("Usage: varo ")));
    QCOMPARE(run.out, expected.out);
}

void TestCliInput::helpFitsEightyColumns_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("overview") << QStringList{"--help"};
    for (const char *command : {"scan", "status", "get", "set", "backup", "diff", "restore", "batch", "buzz", "reboot",
                                "initialize", "password"})
        QTest::newRow(command) << QStringList{command, "--help"};
}

void TestCliInput::helpFitsEightyColumns()
{
    QFETCH(QStringList, arguments);
    const VaroRun run = runVaro(arguments);
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.out.split(u'\n');
    QVERIFY(lines.size() > 5);
    for (const QString &line : lines)
        QVERIFY2(line.size() <= 80, qPrintable(QStringLiteral("%1 characters: %2").arg(line.size()).arg(line)));
}

void TestCliInput::globalOptionsGoBeforeOrAfterTheCommand_data()
{
    // Each run is stopped by a usage error before anything is sent; the same error either way shows that the
    // option was read where it stood.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("error");

    const QString ip = QStringLiteral("198.51.100.1");
    QTest::newRow("--timeout") << QStringList{"--timeout", "0", "get", ip} << QStringList{"get", ip, "--timeout", "0"}
                               << "varo get: --timeout takes milliseconds from 1 to 600000\n";
    QTest::newRow("--timeout=") << QStringList{"--timeout=0", "status", ip} << QStringList{"status", "--timeout=0", ip}
                                << "varo status: --timeout takes milliseconds";
    QTest::newRow("--password-file") << QStringList{"--password-file", "/no/such/file", "get", ip}
                                     << QStringList{"get", ip, "--password-file", "/no/such/file"}
                                     << "cannot read the password file";
    QTest::newRow("--json with a usage error")
        << QStringList{"--json", "--quiet", "get", ip, "XX"} << QStringList{"get", ip, "XX", "--quiet", "--json"}
        << "varo get: \"XX\" is not a setting code";
    QTest::newRow("--json where not taken")
        << QStringList{"--json", "set", ip, "BR=7"} << QStringList{"set", ip, "BR=7", "--json"}
        << "varo set: set does not take --json\nTry 'varo set --help'.\n";
    QTest::newRow("--password-file where not taken")
        << QStringList{"--password-file", "p.txt", "scan"} << QStringList{"scan", "--password-file", "p.txt"}
        << "varo scan: scan does not take --password-file";
}

void TestCliInput::globalOptionsGoBeforeOrAfterTheCommand()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QString, error);
    const VaroRun first = runVaro(before, {}, 10000);
    const VaroRun second = runVaro(after, {}, 10000);
    QVERIFY2(first.exitCode == 2 && first.err.contains(error), qPrintable(first.describe()));
    QCOMPARE(first.err, second.err);
    QCOMPARE(first.exitCode, second.exitCode);
}

void TestCliInput::mistypedWordsGetTheNearest_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error"); // the whole first line of the message

    const QString ip = QStringLiteral("198.51.100.1");
    QTest::newRow("command, letters swapped")
        << QStringList{"scna"} << "varo: unknown command \"scna\"; did you mean \"scan\"?";
    QTest::newRow("command, letter missing")
        << QStringList{"restor", ip} << "varo: unknown command \"restor\"; did you mean \"restore\"?";
    QTest::newRow("command, other case") << QStringList{"Get"}
                                         << "varo: unknown command \"Get\"; did you mean \"get\"?";
    QTest::newRow("command far from all") << QStringList{"frobnicate"} << "varo: unknown command \"frobnicate\"";
    QTest::newRow("command after a global option") << QStringList{"--timeout", "500", "stauts", ip}
                                                   << "varo: unknown command \"stauts\"; did you mean \"status\"?";
    QTest::newRow("help of a mistyped command")
        << QStringList{"help", "bakup"} << "varo: unknown command \"bakup\"; did you mean \"backup\"?";
    QTest::newRow("code with a letter more")
        << QStringList{"get", ip, "BRR"}
        << "varo get: \"BRR\" is not a setting code; did you mean \"BR\"? ('varo get --help' lists them)";
    QTest::newRow("code near several")
        << QStringList{"set", ip, "pq=1"}
        << "varo set: \"pq\" is not a setting code; did you mean \"PN\", \"PR\" or \"P1\"? ('varo set --help' lists "
           "them)";
    QTest::newRow("code far from all") << QStringList{"get", ip, "QQ"}
                                       << "varo get: \"QQ\" is not a setting code ('varo get --help' lists them)";
    QTest::newRow("option mistyped") << QStringList{"get", ip, "--timout", "5"}
                                     << "varo get: unknown option --timout; did you mean \"--timeout\"?";
    QTest::newRow("option of the parser's own")
        << QStringList{"status", "--bogus", ip} << "varo status: unknown option --bogus";
    QTest::newRow("option without its value")
        << QStringList{"get", ip, "--timeout"} << "varo get: --timeout needs a value";
    QTest::newRow("unknown option before the command")
        << QStringList{"--jobs", "3", "backup", ip}
        << "varo: unknown option --jobs before the command; a command's own options go after its name";
}

void TestCliInput::mistypedWordsGetTheNearest()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    const VaroRun run = runVaro(arguments, {}, 10000);
    QVERIFY2(run.exitCode == 2, qPrintable(run.describe()));
    QCOMPARE(run.err.section(u'\n', 0, 0), error);
    QVERIFY2(run.err.contains(QStringLiteral("Try 'varo")), qPrintable(run.err));
}

void TestCliInput::nearestWordsAreOnlyClose_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("largest");
    QTest::addColumn<QStringList>("nearest");

    const QStringList words{"scan", "status", "set", "get"};
    QTest::newRow("exact") << "set" << 1 << QStringList{"set"};
    QTest::newRow("swap counts one") << "sacn" << 1 << QStringList{"scan"};
    QTest::newRow("two nearest at once") << "xet" << 1 << QStringList{"set", "get"};
    QTest::newRow("too far") << "stat" << 1 << QStringList{};
    QTest::newRow("near enough when allowed") << "stat" << 2 << QStringList{"scan", "status", "set"};
    QTest::newRow("empty") << "" << 2 << QStringList{};
}

void TestCliInput::nearestWordsAreOnlyClose()
{
    QFETCH(QString, typed);
    QFETCH(int, largest);
    QFETCH(QStringList, nearest);
    QCOMPARE(varo::nearestWords(typed, {"scan", "status", "set", "get"}, largest), nearest);
}

void TestCliInput::progressShowsOnlyOnATerminal_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<bool>("shown");
    QTest::newRow("terminal") << true << false << true;
    QTest::newRow("terminal, --quiet") << true << true << false;
    QTest::newRow("pipe") << false << false << false;
    QTest::newRow("pipe, --quiet") << false << true << false;
}

void TestCliInput::progressShowsOnlyOnATerminal()
{
    QFETCH(bool, terminal);
    QFETCH(bool, quiet);
    QFETCH(bool, shown);
#ifndef Q_OS_UNIX
    QSKIP("the test makes its terminal with a POSIX pseudo-terminal");
#else
    ErrorStream err(terminal);
    QVERIFY(err.write);
    std::FILE *out = std::tmpfile();
    QVERIFY(out);
    {
        Console console(out, err.write);
        console.setQuiet(quiet);
        console.progress(QStringLiteral("backup: 1 of 2 devices done"));
        console.endProgress();
        console.err(QStringLiteral("varo backup: the end"));
    }
    std::fclose(out);
    const QByteArray written = err.finish();
    QCOMPARE(written.contains("devices done"), shown);
    QVERIFY2(written.contains("varo backup: the end"), written.constData()); // messages always go there
#endif
}

QTEST_GUILESS_MAIN(TestCliInput)
#include "tst_cli_input.moc"
