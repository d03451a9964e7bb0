#include "MacText.h"

#include <QTest>

class TestMacText : public QObject {
    Q_OBJECT
private slots:
    void readsBothForms_data();
    void readsBothForms();
    void refusesOtherTexts_data();
    void refusesOtherTexts();
    void writesBothForms();
};

void TestMacText::readsBothForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("hex");
    QTest::newRow("device form") << "2.0.0.18.0.10"
                                 << "2.0.0.18.0.10"
                                 << "02:00:00:12:00:0a";
    QTest::newRow("device form, leading zeros are decimal") << "002.000.000.018.000.010"
                                                            << "2.0.0.18.0.10"
                                                            << "02:00:00:12:00:0a";
    QTest::newRow("device form, highest bytes") << "255.255.255.255.255.255"
                                                << "255.255.255.255.255.255"
                                                << "ff:ff:ff:ff:ff:ff";
    QTest::newRow("hex with colons") << "02:00:00:12:00:0a"
                                     << "2.0.0.18.0.10"
                                     << "02:00:00:12:00:0a";
    QTest::newRow("hex with dashes, upper case") << "02-00-00-12-00-0A"
                                                 << "2.0.0.18.0.10"
                                                 << "02:00:00:12:00:0a";
    QTest::newRow("hex, mixed case") << "aB:cD:eF:01:23:45"
                                     << "171.205.239.1.35.69"
                                     << "ab:cd:ef:01:23:45";
    QTest::newRow("hex, all zero") << "00:00:00:00:00:00"
                                   << "0.0.0.0.0.0"
                                   << "00:00:00:00:00:00";
}

void TestMacText::readsBothForms()
{
    QFETCH(QString, text);
    QFETCH(QString, device);
    QFETCH(QString, hex);
    QCOMPARE(varo::macDeviceForm(text), std::optional<QString>(device));
    QCOMPARE(varo::macHexForm(text), hex);
}

void TestMacText::refusesOtherTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("five decimal parts") << "2.0.0.18.0";
    QTest::newRow("seven decimal parts") << "2.0.0.18.0.10.1";
    QTest::newRow("decimal 256") << "2.0.0.256.0.10";
    QTest::newRow("decimal of four digits") << "2.0.0.0018.0.10";
    QTest::newRow("decimal empty part") << "2.0..18.0.10";
    QTest::newRow("decimal with hex digit") << "2.0.0.1a.0.10";
    QTest::newRow("five hex parts") << "02:00:00:12:00";
    QTest::newRow("seven hex parts") << "02:00:00:12:00:0a:01";
    QTest::newRow("short hex parts") << "1:2:3:4:5:6";
    QTest::newRow("three hex digits") << "02:00:00:012:00:0a";
    QTest::newRow("not a hex digit") << "02:00:00:12:00:0g";
    QTest::newRow("mixed colons and dashes") << "02:00:00-12:00:0a";
    QTest::newRow("mixed colons and dots") << "02:00:00.12:00:0a";
    QTest::newRow("twelve digits without separators") << "02000012000a";
    QTest::newRow("leading blank") << " 02:00:00:12:00:0a";
    QTest::newRow("trailing blank") << "2.0.0.18.0.10 ";
    QTest::newRow("blank inside") << "02:00: 00:12:00:0a";
    QTest::newRow("sign") << "+2.0.0.18.0.10";
    QTest::newRow("full-width digits") << QString::fromUtf8("０2:00:00:12:00:0a");
}

void TestMacText::refusesOtherTexts()
{
    QFETCH(QString, text);
    QCOMPARE(varo::readMac(text), std::nullopt);
    QCOMPARE(varo::macDeviceForm(text), std::nullopt);
    QCOMPARE(varo::macHexForm(text), QString());
}

void TestMacText::writesBothForms()
{
    const varo::MacBytes mac{0x02, 0x00, 0xab, 0x12, 0x00, 0xff};
    QCOMPARE(varo::macDeviceText(mac), QStringLiteral("2.0.171.18.0.255"));
    QCOMPARE(varo::macHexText(mac), QStringLiteral("02:00:ab:12:00:ff"));
    QCOMPARE(varo::readMac(varo::macHexText(mac)), std::optional(mac));
}

QTEST_GUILESS_MAIN(TestMacText)
#include "tst_mactext.moc"
