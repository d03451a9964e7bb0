// The settings catalogue against the simulator over real UDP: values that a device may hold but "S" would
// refuse (--preset), and setting codes it does not know (--unknown-codes), read and shown as the settings
// window does. Directed commands on 127.0.0.x only; nothing broadcasts.

#include "SettingsCatalogue.h"
#include "SimProcess.h"
#include "ucVaro.h"

#include <QTest>

namespace {

// One read of a setting, as the settings window reads it: the value, or an error text in its place.
SettingReading readSetting(ucVaro &varo, const QString &ip, const QString &code)
{
    varo.Z_ExecuteCommand(ip, QStringLiteral("G"), code, QString());
    if (varo.ErrCode() == 0)
        return {varo.GetData(), false};
    return {QStringLiteral("< ") + varo.ErrorMessage() + QStringLiteral(" >"), true};
}

const QString OutOfRange = QStringLiteral("out of range");

} // namespace

class TestSimSettings : public QObject {
    Q_OBJECT
private slots:
    void oddValuesAndUnknownCodesAreShown_data();
    void oddValuesAndUnknownCodesAreShown();
    void presetValueIsNotWhatSetAccepts();
};

void TestSimSettings::oddValuesAndUnknownCodesAreShown_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("shown"); // OutOfRange: the conversion refuses the value

    QTest::newRow("baudrate beyond the list") << "127.0.0.60" << QStringList{"--preset", "BR=12"} << "BR"
                                              << "";
    QTest::newRow("baudrate -1") << "127.0.0.61" << QStringList{"--preset", "BR=-1"} << "BR" << OutOfRange;
    QTest::newRow("baudrate beyond 32 bits")
        << "127.0.0.62" << QStringList{"--preset", "BR=99999999999"} << "BR" << OutOfRange;
    QTest::newRow("timeout not a number") << "127.0.0.63" << QStringList{"--preset", "CT=x"} << "CT"
                                          << "0 - Disabled";
    QTest::newRow("MAC of seven parts") << "127.0.0.64" << QStringList{"--preset", "FE=1.2.3.4.5.6.7"} << "FE"
                                        << "1.2.3.4.5.6.7";
    QTest::newRow("unknown list code") << "127.0.0.65" << QStringList{"--unknown-codes", "TL,SE"} << "TL"
                                       << "< INVALID_COMMAND >";
    QTest::newRow("unknown text code") << "127.0.0.66" << QStringList{"--unknown-codes", "ON"} << "ON"
                                       << "< INVALID_COMMAND >";
    QTest::newRow("known code beside unknown ones") << "127.0.0.67" << QStringList{"--unknown-codes", "TL,SE"} << "BR"
                                                    << "3 - 9600bps";
}

void TestSimSettings::oddValuesAndUnknownCodesAreShown()
{
    QFETCH(QString, ip);
    QFETCH(QStringList, options);
    QFETCH(QString, code);
    QFETCH(QString, shown);

    SimProcess sim(QStringList{QStringLiteral("--first-ip"), ip} + options);
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    ucVaro varo;
    varo.C_Login(ip, QString());
    QCOMPARE(varo.ErrCode(), 0);

    SettingsCatalogue catalogue;
    catalogue.InitSettingTables();
    const SettingInfo row = catalogue.FindSetting(code).value();
    const EntryTextResult result = ValueToEntryText(row, readSetting(varo, ip, code));
    if (shown == OutOfRange) {
        QVERIFY2(!result.ok(), qPrintable(result.text));
    } else {
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.text, shown);
    }
}

void TestSimSettings::presetValueIsNotWhatSetAccepts()
{
    const QString ip = QStringLiteral("127.0.0.68");
    SimProcess sim({"--first-ip", ip, "--preset", "BR=12", "--unknown-codes", "SE"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    ucVaro varo;
    varo.C_Login(ip, QString());

    // The device holds 12, but refuses to be given it; an unknown code cannot be written either.
    varo.Z_ExecuteCommand(ip, QStringLiteral("S"), QStringLiteral("BR"), QStringLiteral("12"));
    QCOMPARE(varo.ErrCode(), -3);
    varo.Z_ExecuteCommand(ip, QStringLiteral("S"), QStringLiteral("SE"), QStringLiteral("1"));
    QCOMPARE(varo.ErrCode(), -2);
    varo.Z_ExecuteCommand(ip, QStringLiteral("S"), QStringLiteral("BR"), QStringLiteral("7"));
    QCOMPARE(varo.ErrCode(), 0);
    QCOMPARE(readSetting(varo, ip, QStringLiteral("BR")).text, QStringLiteral("7"));
}

QTEST_GUILESS_MAIN(TestSimSettings)
#include "tst_sim_settings.moc"
