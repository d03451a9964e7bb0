#include "EchoStatusReplies.h"

#include <QTest>

class TestReplies : public QObject {
    Q_OBJECT
private slots:
    void echoReplyFields();
    void echoReplyWrongFieldCount_data();
    void echoReplyWrongFieldCount();
    void connectionState_data();
    void connectionState();
    void statusReplyFields();
    void statusReplyWrongFieldCount_data();
    void statusReplyWrongFieldCount();
    void portStateString_data();
    void portStateString();
    void baudrate_data();
    void baudrate();
    void lines_data();
    void lines();
    void echoList();
    void echoListNames_data();
    void echoListNames();
    void scanListsReadableRecordsOnce_data();
    void scanListsReadableRecordsOnce();
    void macAddressText_data();
    void macAddressText();
};

void TestReplies::echoReplyFields()
{
    const auto parsed = ParseEchoReply(QStringLiteral("A0.2.3.4.5.6/1001/1234*/x/Lab/Press/198.18.0.10\r\n"));
    QVERIFY(parsed.ok());
    const EchoReply &r = *parsed.value;
    QCOMPARE(r.MAC, QStringLiteral("0.2.3.4.5.6"));
    QCOMPARE(r.DataPort, QStringLiteral("1001"));
    QCOMPARE(r.ConnectionState, QStringLiteral("*"));
    QCOMPARE(r.OwnerName, QStringLiteral("Lab"));
    QCOMPARE(r.DeviceName, QStringLiteral("Press"));
    QCOMPARE(r.SenderIP, QStringLiteral("198.18.0.10\r\n"));
}

void TestReplies::echoReplyWrongFieldCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("six fields") << "A1.2.3.4.5.6/1001/....*/x/Lab/10.0.0.1";
    QTest::newRow("eight fields: a name with a slash") << "A1.2.3.4.5.6/1001/....*/x/Lab/Pr/ess/10.0.0.1";
}

void TestReplies::echoReplyWrongFieldCount()
{
    QFETCH(QString, text);
    const auto parsed = ParseEchoReply(text);
    QVERIFY(!parsed.ok());
    QCOMPARE(parsed.failure, QStringLiteral("Unresolved Echo Value: ") + text);
}

void TestReplies::connectionState_data()
{
    QTest::addColumn<QString>("stateField");
    QTest::addColumn<QString>("text");
    QTest::newRow("*") << "1234*"
                       << "Closed";
    QTest::newRow("A") << "1234A"
                       << "Sending ARP";
    QTest::newRow("O") << "1234O"
                       << "Being established";
    QTest::newRow("C") << "1234C"
                       << "TCP connection established or being closed";
    QTest::newRow("U") << "1234U"
                       << "UDP connection established";
    QTest::newRow("R") << "1234R"
                       << "Reset by remote host";
    QTest::newRow("lower-case o") << "1234o"
                                  << "Unknown Conection Status";
    QTest::newRow("four characters") << "1234"
                                     << "Unknown Conection Status";
    QTest::newRow("sixth character ignored") << "1234UX"
                                             << "UDP connection established";
}

void TestReplies::connectionState()
{
    QFETCH(QString, stateField);
    QFETCH(QString, text);
    const auto parsed = ParseEchoReply(QStringLiteral("A1.2.3.4.5.6/1001/%1/x/o/d/10.0.0.1").arg(stateField));
    QVERIFY(parsed.ok());
    QCOMPARE(DescribeConnectionState(parsed.value->ConnectionState), text);
}

void TestReplies::statusReplyFields()
{
    const auto parsed = ParseStatusReply(QStringLiteral("A10.0.0.1/1001/12/1024/0/5/512/7/OH*E8/TC"));
    QVERIFY(parsed.ok());
    const StatusReply &s = *parsed.value;
    QCOMPARE(s.RemoteIP, QStringLiteral("10.0.0.1"));
    QCOMPARE(s.RemotePort, QStringLiteral("1001"));
    QCOMPARE(s.BaudrateCode, QStringLiteral("7"));
    QCOMPARE(s.Lines, QStringLiteral("TC"));
    const BufferFigureTexts figures = BufferFigures(s);
    QCOMPARE(figures.EthernetToSerial, QStringLiteral("12 / 1024"));
    QCOMPARE(figures.SerialToEthernet, QStringLiteral("0 / 5 / 512"));
}

void TestReplies::statusReplyWrongFieldCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("nine") << "A10.0.0.1/1001/12/1024/0/5/512/7/OH*E8";
    QTest::newRow("eleven") << "A10.0.0.1/1001/12/1024/0/5/512/7/OH*E8/TC/x";
    QTest::newRow("empty") << "";
}

void TestReplies::statusReplyWrongFieldCount()
{
    QFETCH(QString, text);
    const auto parsed = ParseStatusReply(text);
    QVERIFY(!parsed.ok());
    QCOMPARE(parsed.failure, QStringLiteral("Unresolved Status Value: ") + text);
}

void TestReplies::portStateString_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("texts"); // port, comm mode, flow control, parity, data bits
    QTest::newRow("O H * E 8") << "OH*E8" << QStringList{"Opened", "Half-duplex", "Disabled", "Even", "8"};
    QTest::newRow("* F R N 7") << "*FRN7"
                               << QStringList{"Closed", "Full-duplex", "RTS/CTS flow control", "Unknown Parity", "7"};
    QTest::newRow("odd, too short for data bits")
        << "xxxO" << QStringList{"Unknown Port State", "Unknown Comm Mode", "Unknown Flow Control", "Odd", ""};
    QTest::newRow("mark") << "OF*M7" << QStringList{"Opened", "Full-duplex", "Disabled", "Mark", "7"};
    QTest::newRow("space") << "OF*S7" << QStringList{"Opened", "Full-duplex", "Disabled", "Space", "7"};
    QTest::newRow("empty") << ""
                           << QStringList{"Unknown Port State", "Unknown Comm Mode", "Unknown Flow Control",
                                          "Unknown Parity", ""};
}

void TestReplies::portStateString()
{
    QFETCH(QString, field);
    QFETCH(QStringList, texts);
    const auto parsed = ParseStatusReply(QStringLiteral("A10.0.0.1/1001/0/1024/0/0/512/3/%1/").arg(field));
    QVERIFY(parsed.ok());
    const StatusReply &s = *parsed.value;
    QCOMPARE(DescribePortState(s.PortState), texts[0]);
    QCOMPARE(DescribeCommMode(s.CommMode), texts[1]);
    QCOMPARE(DescribeFlowControl(s.FlowControl), texts[2]);
    QCOMPARE(DescribeParity(s.Parity), texts[3]);
    QCOMPARE(s.DataBits, texts[4]);
}

void TestReplies::baudrate_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    const char *rates[] = {"1200bps",  "2400bps",   "4800bps", "9600bps", "19200bps", "38400bps",
                           "57600bps", "115200bps", "150bps",  "300bps",  "600bps",   "28800bps"};
    for (int code = 0; code < 12; ++code)
        QTest::newRow(rates[code]) << QString::number(code) << QString::fromLatin1(rates[code]);
    QTest::newRow("twelve") << "12"
                            << "Baudrate";
    QTest::newRow("leading blank") << " 3"
                                   << "Baudrate";
    QTest::newRow("empty") << ""
                           << "Baudrate";
}

void TestReplies::baudrate()
{
    QFETCH(QString, code);
    QFETCH(QString, text);
    QCOMPARE(DescribeBaudrate(code), text);
}

void TestReplies::lines_data()
{
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QStringList>("cts_dsr_rts_dtr");
    QTest::newRow("T and C") << "TC" << QStringList{"High", "Low", "Low", "High"};
    QTest::newRow("empty") << "" << QStringList{"Low", "Low", "Low", "Low"};
    QTest::newRow("lower-case c") << "c" << QStringList{"Low", "Low", "Low", "Low"};
    QTest::newRow("all") << "RTSC" << QStringList{"High", "High", "High", "High"};
}

void TestReplies::lines()
{
    QFETCH(QString, lines);
    QFETCH(QStringList, cts_dsr_rts_dtr);
    QCOMPARE(DescribeLine(lines, u'C'), cts_dsr_rts_dtr[0]);
    QCOMPARE(DescribeLine(lines, u'S'), cts_dsr_rts_dtr[1]);
    QCOMPARE(DescribeLine(lines, u'R'), cts_dsr_rts_dtr[2]);
    QCOMPARE(DescribeLine(lines, u'T'), cts_dsr_rts_dtr[3]);
}

void TestReplies::echoList()
{
    const QList<EchoListEntry> entries =
        ParseEchoList(QStringLiteral("A0.2.3.4.5.7/1001/....U/x/Lab/Press/10.0.0.7\r\n"
                                     "A0.2.3.4.5.6/1001/....*/x/Hall/Saw/10.0.0.6\r\n"));
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].MAC, QStringLiteral("0.2.3.4.5.7"));
    QCOMPARE(entries[0].SenderIP, QStringLiteral("10.0.0.7"));
    QCOMPARE(entries[0].Names, QStringLiteral("Lab/Press"));
    QCOMPARE(entries[1].MAC, QStringLiteral("0.2.3.4.5.6"));
    QCOMPARE(entries[1].SenderIP, QStringLiteral("10.0.0.6"));
    QCOMPARE(entries[1].Names, QStringLiteral("Hall/Saw"));
    QVERIFY(ParseEchoList(QString()).isEmpty());
}

void TestReplies::echoListNames_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("names");
    QTest::addColumn<QString>("senderIP");
    QTest::newRow("both empty") << "A1.2.3.4.5.6/1001/....*/x///10.0.0.1"
                                << ""
                                << "10.0.0.1";
    QTest::newRow("owner only") << "A1.2.3.4.5.6/1001/....*/x/Lab//10.0.0.1"
                                << "Lab/"
                                << "10.0.0.1";
    QTest::newRow("extra field before names") << "A1.2.3.4.5.6/1001/....*/x/y/Lab/Saw/10.0.0.1"
                                              << "Lab/Saw"
                                              << "10.0.0.1";
    QTest::newRow("three fields: no names") << "A1.2.3.4.5.6/1001/10.0.0.1"
                                            << ""
                                            << "10.0.0.1";
    QTest::newRow("error letter alone") << "C/10.0.0.1"
                                        << ""
                                        << "10.0.0.1";
}

void TestReplies::echoListNames()
{
    QFETCH(QString, record);
    QFETCH(QString, names);
    QFETCH(QString, senderIP);
    const QList<EchoListEntry> entries = ParseEchoList(record + QStringLiteral("\r\n"));
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].Names, names);
    QCOMPARE(entries[0].SenderIP, senderIP);
}

// An echo list as the component collects it: one record per datagram, "/" + sender + CR LF after each.
void TestReplies::scanListsReadableRecordsOnce_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("listed"); // sender of each listed device, in order, and "xN" for N replies
    QTest::addColumn<int>("duplicates");
    QTest::addColumn<int>("unreadable");

    const QString a = QStringLiteral("A0.2.3.4.5.6/1001/....*/x/Own/Dev/10.0.0.5\r\n");
    const QString b = QStringLiteral("A0.2.3.4.5.7/1001/....U/x///10.0.0.6\r\n");
    const QStringList both{"10.0.0.5", "10.0.0.6"};
    QTest::newRow("two devices") << a + b << both << 0 << 0;
    QTest::newRow("nothing") << QString() << QStringList() << 0 << 0;
    QTest::newRow("each twice more") << a + a + b + a + b + b << QStringList{"10.0.0.5 x3", "10.0.0.6 x3"} << 4 << 0;
    QTest::newRow("one MAC at two addresses, twice at one")
        << a + QStringLiteral("A0.2.3.4.5.6/1001/....*/x/Own/Dev/10.0.0.9\r\n") + a
        << QStringList{"10.0.0.5 x2", "10.0.0.9"} << 1 << 0;
    QTest::newRow("first record with an error letter") << QStringLiteral("C/10.0.0.4\r\n") + a + b << both << 0 << 1;
    QTest::newRow("garbled: no fields") << a + QStringLiteral("AmIRROeZeQ0UlBjUIzFjKDrVkI9ou8AGj4X/10.0.0.7\r\n") + b
                                        << both << 0 << 1;
    QTest::newRow("MAC part above 255") << QStringLiteral("A0.2.3.4.5.256/1001/....*/x/O/D/10.0.0.7\r\n") + a
                                        << QStringList{"10.0.0.5"} << 0 << 1;
    QTest::newRow("MAC of five parts") << QStringLiteral("A0.2.3.4.5/1001/....*/x/O/D/10.0.0.7\r\n") + a
                                       << QStringList{"10.0.0.5"} << 0 << 1;
    QTest::newRow("MAC with a letter") << QStringLiteral("A0.2.3.4.5.a/1001/....*/x/O/D/10.0.0.7\r\n") + a
                                       << QStringList{"10.0.0.5"} << 0 << 1;
    QTest::newRow("a field missing") << QStringLiteral("A0.2.3.4.5.8/1001/....*/O/D/10.0.0.7\r\n") + a
                                     << QStringList{"10.0.0.5"} << 0 << 1;
    QTest::newRow("an extra field before the names")
        << QStringLiteral("A0.2.3.4.5.8/1001/....*/x/y/O/D/10.0.0.7\r\n") << QStringList{"10.0.0.7"} << 0 << 0;
    QTest::newRow("same address, other MAC: both") << a + QStringLiteral("A0.2.3.4.5.9/1001/....*/x/O/D/10.0.0.5\r\n")
                                                   << QStringList{"10.0.0.5", "10.0.0.5"} << 0 << 0;
    QTest::newRow("empty line") << QStringLiteral("\r\n") + a << QStringList{"10.0.0.5"} << 0 << 1;
    QTest::newRow("text after the last CR LF is no record")
        << a + QStringLiteral("A0.2.3") << QStringList{"10.0.0.5"} << 0 << 0;
}

void TestReplies::scanListsReadableRecordsOnce()
{
    QFETCH(QString, text);
    QFETCH(QStringList, listed);
    QFETCH(int, duplicates);
    QFETCH(int, unreadable);
    const EchoScan scan = ParseEchoScan(text);
    QStringList senders;
    for (const EchoListEntry &e : scan.devices)
        senders.append(e.Replies > 1 ? e.SenderIP + QStringLiteral(" x%1").arg(e.Replies) : e.SenderIP);
    QCOMPARE(senders, listed);
    QCOMPARE(scan.duplicates, qsizetype(duplicates));
    QCOMPARE(scan.unreadable, qsizetype(unreadable));
}

void TestReplies::macAddressText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("mac");
    QTest::newRow("six parts") << "0.2.3.4.5.6" << true;
    QTest::newRow("largest parts") << "255.255.255.255.255.255" << true;
    QTest::newRow("leading zeros") << "000.2.3.4.5.06" << true;
    QTest::newRow("256") << "0.2.3.4.5.256" << false;
    QTest::newRow("four digits") << "0.2.3.4.5.0001" << false;
    QTest::newRow("seven parts") << "0.2.3.4.5.6.7" << false;
    QTest::newRow("empty part") << "0.2..4.5.6" << false;
    QTest::newRow("sign") << "0.2.3.4.5.+6" << false;
    QTest::newRow("hexadecimal") << "0.2.3.4.5.ff" << false;
    QTest::newRow("empty") << "" << false;
}

void TestReplies::macAddressText()
{
    QFETCH(QString, text);
    QFETCH(bool, mac);
    QCOMPARE(IsMacAddressText(text), mac);
}

QTEST_GUILESS_MAIN(TestReplies)
#include "tst_replies.moc"
