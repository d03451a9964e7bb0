// The settings catalogue: every row's texts, the value conversions in both directions, the search by code
// and where the rows stand in the "All" grid. Links the catalogue alone, which shows it needs no widgets.

#include "SettingsCatalogue.h"
#include "SettingsLayout.h"

#include <QSet>
#include <QTest>

using SettingsLayout::SectionRow;

// Column types pass through Qt's meta-type system, so this declaration lets an optional SectionRow
// be stored by addColumn and read back by QFETCH. It has to stay at global scope, outside the
// unnamed namespace below.
Q_DECLARE_METATYPE(std::optional<SectionRow>)

namespace {

// Filled by position, largest value first: {"65535", "0", "1"} means maximum, minimum, increment.
// Two swapped strings would still compile and only show up as a failed comparison. An empty string
// stands for a limit the row doesn't have.
struct Limits {
    const char *max;
    const char *min;
    const char *increment;
};

// Builds one data row of everyRowHasItsTexts. The values are streamed in the order in which the
// columns were added and with the same types, because QTest checks each streamed value against its
// column. That is why entryType stays a qint32 and the three limits travel as one list.
void addRow(int section, int row, const char *code, const char *caption, qint32 entryType, Limits limits,
            const char *choices, const char *description)
{
    // The tag joins position and code, so a failure for the port number reads "0.5 PN" and the tag
    // can also be given on the command line to run that row alone.
    QTest::addRow("%d.%d %s", section, row, code)
        << section << row << QString::fromLatin1(code) << QString::fromLatin1(caption) << entryType
        << QStringList{QString::fromLatin1(limits.max), QString::fromLatin1(limits.min),
                       QString::fromLatin1(limits.increment)}
        << QString::fromLatin1(choices) << QString::fromLatin1(description);
}

// Each call builds a new catalogue and fills it before returning it by value, so a test may change
// its own rows without touching those of another test.
SettingsCatalogue catalogue()
{
    SettingsCatalogue c;
    c.InitSettingTables();
    return c;
}

// Looks one row up by code and returns a copy, which stays valid after the temporary catalogue is
// gone. The code must exist: value() throws std::bad_optional_access on an empty result, so a
// mistyped code in a data table ends in an exception, not in a failed comparison.
SettingInfo row(const QString &code)
{
    return catalogue().FindSetting(code).value();
}

// The first two texts stand in the tests for what a failed read delivers in place of a value.
// OutOfRange is different: it is a marker in the "shown" column, and no device text or choice may
// equal it, or the test would expect an error there.
const QString InvalidCommand = QStringLiteral("< INVALID_COMMAND >");
const QString TimedOut = QStringLiteral("Error Code: -1");
const QString OutOfRange = QStringLiteral("out of range");

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared. A
// slot ending in _data runs before the slot of the same name without the suffix, which then runs
// once for each data row. The tests share no state, so their order can change freely.
class TestSettingsCatalogue : public QObject {
    Q_OBJECT
private slots:
    void everyRowHasItsTexts_data();
    void everyRowHasItsTexts();
    void valueToEntryText_data();
    void valueToEntryText();
    void failedReadShowsItsErrorTextForEveryType_data();
    void failedReadShowsItsErrorTextForEveryType();
    void entryTextToValue_data();
    void entryTextToValue();
    void everyChoiceGoesBackAsItsNumber();
    void findSetting_data();
    void findSetting();
    void findSettingGivesACopy();
    void onlyChangedRowsAreWritten();
    void allGridRows_data();
    void allGridRows();
    void allGridMapsEverySectionRowBothWays();
    void layoutRefusesRowsThatDoNotExist();
    void tabAndSectionTitles();
};

// The expected texts are written out in full and not taken from the catalogue, so a changed text
// in the catalogue fails here. Section and row are positions: a row inserted in the middle shifts
// those after it. Only the listed rows are looked at; allGridMapsEverySectionRowBothWays compares
// the section sizes with the layout.
void TestSettingsCatalogue::everyRowHasItsTexts_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<qint32>("entryType");
    QTest::addColumn<QStringList>("limits"); // MaxValue, MinValue, Increment
    QTest::addColumn<QString>("choices");    // joined by " | "
    QTest::addColumn<QString>("description");

    // clang-format off
    addRow(0, 0, "ON", "Owner Name", ENTRY_STRING, {"8", "", ""},
           "",
           "Defines the owner name identificator for the DS. The name string, 0-8 characters long.");
    addRow(0, 1, "DN", "Device Name", ENTRY_STRING, {"8", "", ""},
           "",
           "Defines the device name identificator for the DS. The name string, 0-8 characters long.");
    // A MAC-address shares its entry type with the IP rows; the two differ in the first limit, "6"
    // here and "4" there. The conversion test gives this row six dotted numbers, 2.0.0.0.0.10.
    addRow(0, 2, "FE", "MAC-address", ENTRY_IP_ADDRESS, {"6", "", ""},
           "",
           "Defines MAC-address of the DS.");
    addRow(0, 3, "DH", "DHCP", ENTRY_ITEM, {"", "", ""},
           "0 - Disabled | 1 - Enabled",
           "Enables/disables DHCP for the DS.");
    addRow(0, 4, "IP", "IP-address", ENTRY_IP_ADDRESS, {"4", "", ""},
           "",
           "Defines the IP-address of the DS.");
    addRow(0, 5, "PN", "Port Number", ENTRY_NUMBER, {"65535", "0", "1"},
           "",
           "Defines the data port number of the DS.");
    addRow(0, 6, "TP", "Transport Protocol", ENTRY_ITEM, {"", "", ""},
           "0 - UDP | 1 - TCP",
           "Defines whether UDP or TCP protocol is used for data connections.");
    // The leading blanks belong to the caption and are compared exactly, here and in the rows
    // below that have them. Trimming captions in the catalogue would fail this test.
    addRow(0, 7, "BU", "     Broadcast UDP", ENTRY_ITEM, {"", "", ""},
           "0 - Reject | 1 - Accept",
           "Defines whether DS will accept or reject broadcast UDP datagrams.");
    addRow(0, 8, "IB", "     Inband Commands", ENTRY_ITEM, {"", "", ""},
           "0 - Disabled | 1 - Enabled",
           "Enables or disables inband (TCP) programming.");
    addRow(0, 9, "DL", "     Data Login", ENTRY_ITEM, {"", "", ""},
           "0 - Disabled | 1 - Enabled",
           "Enables or disables command-phase (TCP) programming.");
    // The one row of the table that has both numeric limits and a choice. Its cell can hold a
    // plain number or the text of choice 0, so both conversions treat it differently from a pure
    // list.
    addRow(0, 10, "CT", "Connection Timeout", ENTRY_NUMBER_ITEM, {"255", "0", "1"},
           "0 - Disabled",
           "Defines data connection timeout. 0-99 minutes; 0 means connection never times out.");
    addRow(0, 11, "RM", "Routing Mode", ENTRY_ITEM, {"", "", ""},
           "0 - Server (Slave) | 1 - Server / Client (Master) | 2 - Client Only",
           "Defines whether incoming and/or outgoing data connections are allowed.");
    addRow(0, 12, "CM", "     Connection Mode", ENTRY_ITEM, {"", "", ""},
           "0 - Immediately (on powerup) | 1 - On data Or command | 2 - On command only | 3 - On command or DSR=HIGH",
           "Defines conditions under which the DS will attempt to establish an outgoing connection to the remote host.");
    addRow(0, 13, "TL", "     Relaymate Login", ENTRY_ITEM, {"", "", ""},
           "0 - Disabled | 1 - Enabled",
           "Enables or disables Relaymate communication. Relaymate allows you to communicate with your Device Servers across the Internet, in the simplest and most elegant way possible.");
    addRow(0, 14, "DI", "     Destination IP-address", ENTRY_IP_ADDRESS, {"4", "", ""},
           "",
           "Defines the IP-address of the destination network host to which the DS will attempt to connect to (by default).");
    addRow(0, 15, "DP", "     Destination Port", ENTRY_NUMBER, {"65535", "0", "1"},
           "",
           "Defines the port on the destination network host to which the DS will attempt to connect to.");
    addRow(0, 16, "GI", "     Gateway IP-address", ENTRY_IP_ADDRESS, {"4", "", ""},
           "",
           "Defines the IP-address of the default gateway.");
    addRow(0, 17, "NM", "     Subnet mask", ENTRY_IP_ADDRESS, {"4", "", ""},
           "",
           "Defines the IP-address range for the local subnet.");
    addRow(0, 18, "ND", "Notification Destination", ENTRY_ITEM, {"", "", ""},
           "0 - Last port | 1 - Port 65535",
           "Defines which UDP port the DS will send I/O line status change notifications to.");
    addRow(1, 0, "SI", "Serial Interface", ENTRY_ITEM, {"", "", ""},
           "0 - Full-duplex | 1 - Half-duplex | 2 - Automatic",
           "Selects full-duplex or half-duplex mode for the serial port of the DS (when in the data routing mode).");
    addRow(1, 1, "FC", "Flow Control", ENTRY_ITEM, {"", "", ""},
           "0 - Disabled or remote | 1 - Local",
           "Enables or disables hardware (RTS/CTS) flow control for the serial port of the DS (when in the data routing mode).");
    addRow(1, 2, "DT", "DTR Mode", ENTRY_ITEM, {"", "", ""},
           "0 - Idle or remote | 1 - Indicate connection status",
           "Defines the function of the DTR line of the serial port of the DS.");
    // The position of a choice is the number exchanged with the device, so the list must not be
    // sorted by speed: 8 is 150bps although 7 is 115200bps. With twelve choices, 0 to 11, it also
    // supplies the two-digit numbers for the conversion tests.
    addRow(1, 3, "BR", "Baudrate", ENTRY_ITEM, {"", "", ""},
           "0 - 1200bps | 1 - 2400bps | 2 - 4800bps | 3 - 9600bps | 4 - 19200bps | 5 - 38400bps | 6 - 57600bps | 7 - 115200bps | 8 - 150bps | 9 - 300bps | 10 - 600bps | 11 - 28800bps",
           "Defines the baudrate of the serial port of the DS.");
    addRow(1, 4, "PR", "Parity", ENTRY_ITEM, {"", "", ""},
           "0 - None | 1 - Even | 2 - Odd | 3 - Mark | 4 - Space",
           "Defines the parity mode of the serial port of the DS (when in the data routing mode).");
    addRow(1, 5, "BB", "Data Bits", ENTRY_ITEM, {"", "", ""},
           "0 - 7 bits | 1 - 8 bits",
           "Defines the bits/byte mode of the serial port of the DS (when in the data routing mode).");
    addRow(1, 6, "SE", "Soft Entry", ENTRY_ITEM, {"", "", ""},
           "0 - Disabled | 1 - Enabled (option 1) | 2 - Enabled (option 2)",
           "Disables or enabled serial programming mode entry through escape sequence and selects escape sequence type.");
    addRow(1, 7, "RC", "On-the-fly", ENTRY_ITEM, {"", "", ""},
           "0 - Disabled | 1 - Enabled",
           "Enables or disables on-the-fly command processing by the DS.");
    addRow(1, 8, "OP", "     Password for On-the-Fly", ENTRY_ITEM, {"", "", ""},
           "0 - Disabled | 1 - Enabled",
           "Enables or disables password protection for on-the-fly commands.");
    // A dialog row has neither limits nor choices in the catalogue, and its device text is shown
    // unchanged, as the "dialog" rows of the conversion tests expect.
    addRow(1, 9, "NB", "Notification Bitmask", ENTRY_DIALOG, {"", "", ""},
           "",
           "Defines which I/O lines of the DS are monitored for changes.");
    addRow(2, 0, "ML", "Maximum Packet Length", ENTRY_NUMBER, {"255", "0", "10"},
           "",
           "Defines after how many new bytes recorded into the serial-to-Ethernet buffer a break condition will be generated. The number of new bytes in the 1-255 range");
    addRow(2, 1, "MD", "Maximum Intercharacter Delay", ENTRY_NUMBER, {"255", "0", "1"},
           "",
           "Defines the maximum time gap between two consecutive characters recorded into the serial-to-Ethernet buffer, exceeding which will trigger a break condition. The time gap in the 0-255 range (0-2550 ms), value of 0 deactivates break condition generation on time gaps.");
    addRow(2, 2, "SA", "Start On Any Character", ENTRY_ITEM, {"", "", ""},
           "0 - No | 1 - Yes",
           "Defines whether the (next) serial data block can be opened by a specific character or any character.");
    addRow(2, 3, "F1", "Use Start Character", ENTRY_ITEM, {"", "", ""},
           "0 - No | 1 - Yes",
           "Enables or disables the use of the start character.");
    addRow(2, 4, "S1", " Start Character Code", ENTRY_DIALOG, {"", "", ""},
           "",
           "Defines ASCII code of the start character. The ASCII code of the start character in the 0-255 range.");
    addRow(2, 5, "U1", "Use Stop Character", ENTRY_ITEM, {"", "", ""},
           "0 - No | 1 - Yes",
           "Enables or disables the use of the stop character.");
    addRow(2, 6, "E1", "Stop Character Code", ENTRY_DIALOG, {"", "", ""},
           "",
           "Defines ASCII code of the stop character. The ASCII code of the stop character in the 0-255 range.");
    addRow(2, 7, "P1", "Number Of Post Characters", ENTRY_NUMBER, {"15", "0", "1"},
           "",
           "Defines the number of post characters for the stop character. The number of post characters in the 0-15 range.");
    // clang-format on
}

void TestSettingsCatalogue::everyRowHasItsTexts()
{
    QFETCH(int, section);
    QFETCH(int, row);
    QFETCH(QString, code);
    QFETCH(QString, caption);
    QFETCH(qint32, entryType);
    QFETCH(QStringList, limits);
    QFETCH(QString, choices);
    QFETCH(QString, description);

    // The reference taken on the next line points into this catalogue, so it needs a name and must
    // outlive the comparisons.
    const SettingsCatalogue c = catalogue();
    const SettingInfo &r = c.section(section)[row];
    QCOMPARE(r.Code, code);
    QCOMPARE(r.Caption, caption);
    QCOMPARE(r.EntryType, entryType);
    // The extra parentheses keep the commas inside the braces from being read as separate
    // arguments of the QCOMPARE macro.
    QCOMPARE((QStringList{r.MaxValue, r.MinValue, r.Increment}), limits);
    QCOMPARE(r.choices().join(QStringLiteral(" | ")), choices);
    QCOMPARE(r.Description, description);
    // A freshly filled row holds no reading yet: its value is empty and it isn't marked as failed.
    // QString compares null and empty as equal, so either passes.
    QCOMPARE(r.Value, QString());
    QVERIFY(!r.ReadFailed);
    // The joined comparison above sees only what choices() returns. This loop walks the rest of
    // Items, so a text left behind the last choice is found too; for DH, with two choices, it
    // starts at index 2. The index is printed on failure.
    for (qsizetype i = r.choices().size(); i < SettingInfo::ItemCount; ++i)
        QVERIFY2(r.Items[i].isEmpty(), qPrintable(QString::number(i)));
}

// For a list row the expected steps are: ignore outer blanks, read a number, round it to the
// nearest integer with halves going to the even one, then accept 0 to 100. An accepted number
// without a choice gives an empty text, and a text that is no number counts as 0.
void TestSettingsCatalogue::valueToEntryText_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("deviceText");
    QTest::addColumn<QString>("shown"); // OutOfRange: an error instead of a text

    // A list: device number n is choice n.
    QTest::newRow("list 7") << "BR"
                            << "7"
                            << "7 - 115200bps";
    QTest::newRow("list 10") << "BR"
                             << "10"
                             << "10 - 600bps";
    QTest::newRow("list 0") << "DH"
                            << "0"
                            << "0 - Disabled";
    QTest::newRow("list blanks and sign") << "BR"
                                          << " +3 "
                                          << "3 - 9600bps";
    // 2.5 lies midway between 2 and 3 and goes to the even 2, while 3.5 in the next row goes to 4.
    // Rounding halves away from zero would give 3 for this row and fail.
    QTest::newRow("list half to even down") << "BR"
                                            << "2.5"
                                            << "2 - 4800bps";
    QTest::newRow("list half to even up") << "BR"
                                          << "3.5"
                                          << "4 - 19200bps";
    // Rounding comes before the range check: -0.4 becomes zero and picks choice 0. Checking the
    // sign first would turn it into an error.
    QTest::newRow("list minus zero") << "BR"
                                     << "-0.4"
                                     << "0 - 1200bps";
    // The last baudrate choice is 11, so 12 has no text. It still lies within the accepted range,
    // so the result is a success with an empty cell and not an error.
    QTest::newRow("list beyond choices") << "BR"
                                         << "12"
                                         << "";
    QTest::newRow("list last index") << "BR"
                                     << "100"
                                     << "";
    // Text that isn't a number counts as zero and shows choice 0, as does the empty text in the
    // next row. A failed read must therefore be flagged separately, or its error text would look
    // like "0 - Disabled".
    QTest::newRow("list not a number") << "DH"
                                       << "x"
                                       << "0 - Disabled";
    QTest::newRow("list empty") << "DH"
                                << ""
                                << "0 - Disabled";
    QTest::newRow("list -1") << "BR"
                             << "-1" << OutOfRange;
    QTest::newRow("list 101") << "BR"
                              << "101" << OutOfRange;
    // The upper bound is checked on the rounded number: 100.5 goes to the even 100 and passes with
    // an empty text, whereas 100.6 goes to 101 and is refused.
    QTest::newRow("list 100.5 rounds to 100") << "BR"
                                              << "100.5"
                                              << "";
    QTest::newRow("list 100.6") << "BR"
                                << "100.6" << OutOfRange;
    // The range has to be checked before the number is narrowed to an integer type. This value
    // doesn't fit 32 bits, and the next one doesn't fit 64.
    QTest::newRow("list beyond 32 bits") << "BR"
                                         << "99999999999" << OutOfRange;
    QTest::newRow("list beyond 64 bits") << "DH"
                                         << "-99999999999999999999999" << OutOfRange;
    QTest::newRow("list beyond a double") << "DH" << QString(400, u'9') << OutOfRange;
    // The counterpart to the row above: the text is just as long, but its value is 1. Length alone
    // must not decide that a number is too large.
    QTest::newRow("list many zeros") << "DH" << QString(400, u'0') + u'1' << "1 - Enabled";

    // The number list: only a zero becomes choice 0.
    QTest::newRow("number list 0") << "CT"
                                   << "0"
                                   << "0 - Disabled";
    // The zero is recognised by its numeric value and not by its spelling, so " 0.0 " also becomes
    // choice 0.
    QTest::newRow("number list 0.0") << "CT"
                                     << " 0.0 "
                                     << "0 - Disabled";
    QTest::newRow("number list 15") << "CT"
                                    << "15"
                                    << "15";
    // Apart from zero, a number in this type passes through as text without the list's range
    // check, however large it is. The next row shows the same for a negative one.
    QTest::newRow("number list huge") << "CT"
                                      << "99999999999"
                                      << "99999999999";
    QTest::newRow("number list -1") << "CT"
                                    << "-1"
                                    << "-1";
    // The rule that a non-number counts as zero holds for this type too, so "x" shows choice 0 and
    // isn't passed through.
    QTest::newRow("number list not a number") << "CT"
                                              << "x"
                                              << "0 - Disabled";

    // Every other type shows the device's text as it is.
    QTest::newRow("number") << "PN"
                            << "1001"
                            << "1001";
    QTest::newRow("number zero") << "ML"
                                 << "0"
                                 << "0";
    QTest::newRow("number not a number") << "PN"
                                         << "x"
                                         << "x";
    // Blanks are kept on the way to the cell. They are removed only on the way back, as the "text
    // trimmed" row of entryTextToValue_data expects.
    QTest::newRow("text with blanks") << "ON"
                                      << " Lab "
                                      << " Lab ";
    QTest::newRow("text zero") << "DN"
                               << "0"
                               << "0";
    QTest::newRow("address") << "IP"
                             << "127.0.0.10"
                             << "127.0.0.10";
    QTest::newRow("MAC") << "FE"
                         << "2.0.0.0.0.10"
                         << "2.0.0.0.0.10";
    QTest::newRow("dialog") << "NB"
                            << "20"
                            << "20";
    QTest::newRow("dialog huge") << "S1"
                                 << "99999999999"
                                 << "99999999999";
}

void TestSettingsCatalogue::valueToEntryText()
{
    QFETCH(QString, code);
    QFETCH(QString, deviceText);
    QFETCH(QString, shown);

    const EntryTextResult result = ValueToEntryText(row(code), deviceText);
    // The marker asks for an error. The message must contain both the words "out of range" and the
    // code of the row, so that a reader can tell which setting was refused.
    if (shown == OutOfRange) {
        QVERIFY(!result.ok());
        QVERIFY2(result.error.contains(QStringLiteral("out of range")), qPrintable(result.error));
        QVERIFY2(result.error.contains(code), qPrintable(result.error));
    } else {
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.text, shown);
    }
}

void TestSettingsCatalogue::failedReadShowsItsErrorTextForEveryType_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("errorText");

    // The codes cover the six entry types used in the catalogue table, some of them twice. The
    // list types matter most, because without the failure flag these texts would be converted like
    // any non-number and show choice 0.
    for (const char *code : {"DH", "BR", "CT", "PN", "IP", "FE", "ON", "NB", "S1"}) {
        QTest::addRow("%s invalid", code) << QString::fromLatin1(code) << InvalidCommand;
        QTest::addRow("%s timeout", code) << QString::fromLatin1(code) << TimedOut;
    }
}

void TestSettingsCatalogue::failedReadShowsItsErrorTextForEveryType()
{
    QFETCH(QString, code);
    QFETCH(QString, errorText);

    SettingInfo r = row(code);
    // The second member marks the reading as failed. The conversion itself still succeeds: the
    // error text is what the cell has to show, so ok() is true and the text comes back unchanged.
    const EntryTextResult shown = ValueToEntryText(r, SettingReading{errorText, true});
    QVERIFY(shown.ok());
    QCOMPARE(shown.text, errorText);

    // Left as read, the row is not written back.
    r.Value = shown.text;
    r.ReadFailed = true;
    QCOMPARE(ValueToWrite(r, shown.text), std::nullopt);
}

// A list cell gives back the number at the start of its text, and other cells give their text
// without outer blanks. The input is what stands in the cell, so no range is checked in these
// rows.
void TestSettingsCatalogue::entryTextToValue_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("value");

    QTest::newRow("list one digit") << "DH"
                                    << "1 - Enabled"
                                    << "1";
    QTest::newRow("list two digits") << "BR"
                                     << "10 - 600bps"
                                     << "10";
    // Checks a one-digit number in a list that also has two-digit ones. Taking the first two
    // characters gives "9 " here, so the blank still has to go.
    QTest::newRow("list one digit and blank") << "BR"
                                              << "9 - 300bps"
                                              << "9";
    // An empty cell is what a device number without a choice shows. It goes back as an empty value
    // and not as 0, which would select the first baudrate.
    QTest::newRow("list empty cell") << "BR"
                                     << ""
                                     << "";
    QTest::newRow("number list choice 0") << "CT"
                                          << "0 - Disabled"
                                          << "0";
    QTest::newRow("number list number") << "CT"
                                        << "30"
                                        << "30";
    QTest::newRow("number list zero typed") << "CT"
                                            << "0"
                                            << "0";
    QTest::newRow("number list blanks") << "CT"
                                        << " 30 "
                                        << "30";
    QTest::newRow("text trimmed") << "ON"
                                  << "  Lab 1  "
                                  << "Lab 1";
    // Only blanks are stripped, and a leading tab survives. QString::trimmed() removes all outer
    // whitespace and would fail this row.
    QTest::newRow("text keeps tabs") << "ON"
                                     << "\tLab"
                                     << "\tLab";
    QTest::newRow("number") << "PN"
                            << " 1001"
                            << "1001";
    QTest::newRow("address") << "IP"
                             << "127.0.0.10 "
                             << "127.0.0.10";
    QTest::newRow("dialog") << "NB"
                            << "20"
                            << "20";
}

void TestSettingsCatalogue::entryTextToValue()
{
    QFETCH(QString, code);
    QFETCH(QString, shown);
    QFETCH(QString, value);

    QCOMPARE(EntryTextToValue(row(code), shown), value);
}

// Takes each choice of the list rows through both conversions. For BR, "10" shows "10 - 600bps",
// which gives "10" again. A choice whose leading number differs from its position would fail here.
void TestSettingsCatalogue::everyChoiceGoesBackAsItsNumber()
{
    const SettingsCatalogue c = catalogue();
    for (int s = 0; s < SettingsLayout::SectionCount; ++s) {
        for (const SettingInfo &r : c.section(s)) {
            // Only pure lists have a choice for each of their numbers. The single choice of CT is
            // covered in both directions by the data tables above.
            if (r.EntryType != ENTRY_ITEM)
                continue;
            for (qsizetype n = 0; n < r.choices().size(); ++n) {
                const QString number = QString::number(n);
                const EntryTextResult shown = ValueToEntryText(r, number);
                QCOMPARE(shown.text, r.Items[n]);
                QCOMPARE(EntryTextToValue(r, shown.text), number);
            }
        }
    }
}

void TestSettingsCatalogue::findSetting_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("caption"); // empty: none found

    QTest::newRow("network first") << "ON"
                                   << "Owner Name";
    QTest::newRow("network last") << "ND"
                                  << "Notification Destination";
    QTest::newRow("serial") << "BR"
                            << "Baudrate";
    QTest::newRow("outbound") << "S1"
                              << " Start Character Code";
    QTest::newRow("outbound last") << "P1"
                                   << "Number Of Post Characters";
    // An empty code must find nothing. The empty caption is the sign for "none found", which works
    // because the catalogue rows all have a caption.
    QTest::newRow("section row") << ""
                                 << "";
    QTest::newRow("password") << "PW"
                              << "";
    // The search is exact: it distinguishes upper and lower case, and the next row shows that it
    // doesn't strip a trailing blank.
    QTest::newRow("lower case") << "br"
                                << "";
    QTest::newRow("longer") << "BR "
                            << "";
}

void TestSettingsCatalogue::findSetting()
{
    QFETCH(QString, code);
    QFETCH(QString, caption);

    const std::optional<SettingInfo> found = catalogue().FindSetting(code);
    if (caption.isEmpty()) {
        QVERIFY(!found);
    } else {
        // QVERIFY leaves the test function on failure, so the empty optional is never dereferenced
        // in the lines below.
        QVERIFY(found);
        QCOMPARE(found->Code, code);
        QCOMPARE(found->Caption, caption);
    }
}

void TestSettingsCatalogue::findSettingGivesACopy()
{
    SettingsCatalogue c = catalogue();
    // Index 3 is the baudrate row, as in position 1.3 of the texts table. If the serial rows are
    // reordered, this index has to follow.
    c.SerialSettings[3].Value = QStringLiteral("3 - 9600bps");

    std::optional<SettingInfo> found = c.FindSetting(QStringLiteral("BR"));
    QCOMPARE(found->Value, QStringLiteral("3 - 9600bps"));
    // Changing the found row must leave the table as it was. Code that wants to change a setting
    // therefore has to write to the table itself and not to the result of a search.
    found->Value = QStringLiteral("changed");
    QCOMPARE(c.SerialSettings[3].Value, QStringLiteral("3 - 9600bps"));
}

// ValueToWrite compares the cell text with the text kept in the row. Equal texts give no value,
// which means nothing to write; otherwise the cell text is converted, so "7 - 115200bps" gives
// "7". The kept value is thus the shown text and not the device's number.
void TestSettingsCatalogue::onlyChangedRowsAreWritten()
{
    SettingInfo baudrate = row(QStringLiteral("BR"));
    baudrate.Value = QStringLiteral("3 - 9600bps");
    QCOMPARE(ValueToWrite(baudrate, QStringLiteral("3 - 9600bps")), std::nullopt);
    QCOMPARE(ValueToWrite(baudrate, QStringLiteral("7 - 115200bps")), QStringLiteral("7"));

    // A failed read of a list row whose user then picks a choice writes that choice.
    baudrate.Value = InvalidCommand;
    baudrate.ReadFailed = true;
    QCOMPARE(ValueToWrite(baudrate, QStringLiteral("0 - 1200bps")), QStringLiteral("0"));
}

// Each section in the grid is a title row followed by its settings. The titles stand at 0, 20 and
// 31, so a setting is at title row + 1 + its own row: {1, 9} gives 20 + 1 + 9 = 30. The rows test
// the first and last setting of each section and both outer edges.
void TestSettingsCatalogue::allGridRows_data()
{
    QTest::addColumn<int>("allRow");
    QTest::addColumn<std::optional<SectionRow>>("shows");
    QTest::addColumn<QString>("caption"); // of the catalogue row shown, or the section title

    QTest::newRow("0 title") << 0 << std::optional<SectionRow>() << "Network Settings";
    QTest::newRow("1") << 1 << std::optional(SectionRow{0, 0}) << "Owner Name";
    QTest::newRow("19") << 19 << std::optional(SectionRow{0, 18}) << "Notification Destination";
    QTest::newRow("20 title") << 20 << std::optional<SectionRow>() << "Serial Settings";
    QTest::newRow("21") << 21 << std::optional(SectionRow{1, 0}) << "Serial Interface";
    QTest::newRow("30") << 30 << std::optional(SectionRow{1, 9}) << "Notification Bitmask";
    QTest::newRow("31 title") << 31 << std::optional<SectionRow>() << "Outbound Packets Settings";
    QTest::newRow("32") << 32 << std::optional(SectionRow{2, 0}) << "Maximum Packet Length";
    QTest::newRow("39") << 39 << std::optional(SectionRow{2, 7}) << "Number Of Post Characters";
    // Row 39 is the last one. Outside the grid the mapping is empty, just as for a title, but here
    // the caption is empty as well.
    QTest::newRow("40 beyond") << 40 << std::optional<SectionRow>() << "";
    QTest::newRow("-1 before") << -1 << std::optional<SectionRow>() << "";
}

void TestSettingsCatalogue::allGridRows()
{
    QFETCH(int, allRow);
    QFETCH(std::optional<SectionRow>, shows);
    QFETCH(QString, caption);

    const std::optional<SectionRow> mapped = SettingsLayout::SectionRowOfAllRow(allRow);
    QCOMPARE(mapped, shows);
    if (mapped) {
        QCOMPARE(catalogue().section(mapped->section)[mapped->row].Caption, caption);
        // Mapping back must give the row the test started from, so the two layout functions can't
        // drift apart.
        QCOMPARE(SettingsLayout::AllRowOf(*mapped), allRow);
        return;
    }
    QString title;
    // An empty mapping means either a title or a row outside the grid. Searching the title rows
    // tells them apart: for 20 it finds "Serial Settings", while for 40 and -1 the title stays
    // empty and matches the empty caption.
    for (int s = 0; s < SettingsLayout::SectionCount; ++s) {
        if (SettingsLayout::SectionTitleRow(s) == allRow)
            title = SettingsLayout::SectionTitle(s);
    }
    QCOMPARE(title, caption);
}

void TestSettingsCatalogue::allGridMapsEverySectionRowBothWays()
{
    QSet<int> used;
    for (int s = 0; s < SettingsLayout::SectionCount; ++s) {
        // The layout gives its row counts without a catalogue, so a row added to one side only
        // would go unnoticed without this comparison.
        QCOMPARE(SettingsLayout::SectionRowCount(s), int(catalogue().section(s).size()));
        used.insert(SettingsLayout::SectionTitleRow(s).value());
        for (int r = 0; r < SettingsLayout::SectionRowCount(s); ++r) {
            const int allRow = SettingsLayout::AllRowOf({s, r}).value();
            QVERIFY(allRow >= 0 && allRow < SettingsLayout::AllGridRowCount);
            QCOMPARE(SettingsLayout::SectionRowOfAllRow(allRow), std::optional(SectionRow{s, r}));
            used.insert(allRow);
        }
    }
    // The set drops duplicates, so two entries sharing a grid row would make it smaller than the
    // grid. With 3 titles and 19 + 10 + 8 settings it has to hold 40 different rows.
    QCOMPARE(used.size(), SettingsLayout::AllGridRowCount); // every All-grid row is used exactly once
}

void TestSettingsCatalogue::layoutRefusesRowsThatDoNotExist()
{
    // The first three are one past the last row of their section, the fourth is one past the last
    // section, and the others are negative. Each must give an empty result and not the number of a
    // neighbouring row: {0, 19} would otherwise land on 20, the serial title.
    for (const SectionRow bad : {SectionRow{0, 19}, SectionRow{1, 10}, SectionRow{2, 8}, SectionRow{3, 0},
                                 SectionRow{-1, 0}, SectionRow{0, -1}})
        QCOMPARE(SettingsLayout::AllRowOf(bad), std::nullopt);
    for (int bad : {-1, 3})
        QCOMPARE(SettingsLayout::SectionTitleRow(bad), std::nullopt);
    // Asking for a section outside 0 to 2 gives an empty range, so a caller can loop over it
    // without checking the index first.
    QVERIFY(catalogue().section(3).empty());
    QVERIFY(catalogue().section(-1).empty());
}

void TestSettingsCatalogue::tabAndSectionTitles()
{
    QStringList tabs;
    for (int t = 0; t < SettingsLayout::TabCount; ++t)
        tabs << SettingsLayout::TabCaption(t);
    // The first three tabs follow the order of the sections, and "All" comes last. Tab captions
    // and section titles are separate texts: the third tab omits the word "Settings" that its
    // section title has.
    QCOMPARE(tabs, (QStringList{"Network Settings", "Serial Settings", "Outbound Packets", "All"}));
    QCOMPARE(SettingsLayout::SectionTitle(2), QStringLiteral("Outbound Packets Settings"));
    // Index 4 is one past the last tab and gives an empty caption.
    QCOMPARE(SettingsLayout::TabCaption(4), QString());
}

// Runs the tests without creating an application object, so nothing tested here may depend on one
// or on an event loop. The moc include below is needed because the class with Q_OBJECT is defined
// in a source file and not in a header.
QTEST_APPLESS_MAIN(TestSettingsCatalogue)
#include "tst_settings_catalogue.moc"
