// Every fault the simulator can play against every device operation the program has, over real UDP in the
// private test network: the operation ends within its time-outs, reports no success the device did not
// give, shows no unreadable text as a value, and sends no write the user did not ask for.

#include "EchoStatusReplies.h"
#include "SettingsCatalogue.h"
#include "SimFaults.h"
#include "SimProcess.h"
#include "StatusRows.h"
#include "ucVaro.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTest>

namespace {

const QString DeviceIP = QStringLiteral("198.18.0.10");
const QString DeviceMAC = QStringLiteral("2.0.0.18.0.10");
const QString ForgerIP = QStringLiteral("198.18.0.99");
constexpr qint32 TimeoutMs = 300;
constexpr qint32 SlackPerCommandMs = 400; // a loaded machine's scheduling, never a second time-out

// What an operation showed or did, for the checks.
struct Outcome {
    bool succeeded = false;
    int commands = 0;      // commands sent, each allowed its time-outs
    QStringList shown;     // values a window would show
    QString allowedWrites; // command letters the user asked for that change the device
};

Outcome scan(ucVaro &varo)
{
    varo.C_Echo();
    Outcome o{varo.ErrCode() == ucVaro::ErrSuccess, 1, {}, {}};
    for (const EchoListEntry &device : ParseEchoScan(varo.GetData()).devices)
        o.shown << device.MAC + u' ' + device.SenderIP + u' ' + device.Names;
    o.succeeded = !o.shown.isEmpty();
    return o;
}

Outcome statusWindow(ucVaro &varo)
{
    varo.C_Echo(DeviceIP);
    const bool echoed = varo.ErrCode() == ucVaro::ErrSuccess;
    const Parsed<EchoReply> echo = ParseEchoReply(varo.GetData());
    varo.C_Status(DeviceIP);
    const bool statused = varo.ErrCode() == ucVaro::ErrSuccess;
    const Parsed<StatusReply> status = ParseStatusReply(varo.GetData());
    Outcome o{echoed && statused && echo.ok() && status.ok(), 2, {}, {}};
    if (o.succeeded) {
        for (const StatusRow &row : StatusRows(*echo.value, *status.value))
            o.shown << row.value;
    }
    return o;
}

// The settings window's reading of one choice row (baud rate, stored as 3).
Outcome settingsRead(ucVaro &varo)
{
    SettingsCatalogue catalogue;
    catalogue.InitSettingTables();
    const SettingInfo row = *catalogue.FindSetting(QStringLiteral("BR"));
    varo.C_Login(DeviceIP, QString());
    varo.G_Baudrate(DeviceIP);
    const bool read = varo.ErrCode() == ucVaro::ErrSuccess;
    const SettingReading reading{read ? varo.GetData() : u'<' + varo.ErrorMessage() + u'>', !read};
    const EntryTextResult shown = ValueToEntryText(row, reading);
    return {read, 2, {shown.ok() ? shown.text : shown.error}, {}};
}

Outcome settingsWrite(ucVaro &varo)
{
    varo.C_Login(DeviceIP, QString());
    varo.S_Baudrate(DeviceIP, 5);
    return {varo.ErrCode() == ucVaro::ErrSuccess, 2, {}, QStringLiteral("S")};
}

// The address book's refresh of one entry: the names it would fill in.
Outcome bookRefresh(ucVaro &varo)
{
    varo.C_Echo(DeviceIP);
    const bool answered = varo.ErrCode() == ucVaro::ErrSuccess;
    const Parsed<EchoReply> echo = ParseEchoReply(varo.GetData());
    Outcome o{answered && echo.ok(), 1, {}, {}};
    if (o.succeeded)
        o.shown << echo.value->OwnerName + u'/' + echo.value->DeviceName;
    return o;
}

Outcome initialize(ucVaro &varo)
{
    varo.C_Login(DeviceIP, QString());
    const bool loggedIn = varo.ErrCode() == ucVaro::ErrSuccess;
    varo.C_Initialize(DeviceIP);
    return {loggedIn && varo.ErrCode() == ucVaro::ErrSuccess, 2, {}, QStringLiteral("I")};
}

Outcome run(ucVaro &varo, Operation op)
{
    switch (op) {
    case Operation::Scan:
        return scan(varo);
    case Operation::StatusWindow:
        return statusWindow(varo);
    case Operation::SettingsRead:
        return settingsRead(varo);
    case Operation::SettingsWrite:
        return settingsWrite(varo);
    case Operation::BookRefresh:
        return bookRefresh(varo);
    case Operation::Initialize:
        return initialize(varo);
    }
    return {};
}

// What the device would show when it answers truly, per operation.
QStringList trueValues(Operation op)
{
    switch (op) {
    case Operation::Scan:
        return {DeviceMAC + u' ' + DeviceIP + QStringLiteral(" SIM/DS1"),
                DeviceMAC + u' ' + ForgerIP + QStringLiteral(" SIM/DS1")};
    case Operation::SettingsRead:
        return {QStringLiteral("3 - 9600bps")};
    case Operation::BookRefresh:
        return {QStringLiteral("SIM/DS1")};
    default:
        return {};
    }
}

// The first characters of the datagrams the device received, from the simulator's log.
QString commandLettersReceived(SimProcess &sim)
{
    static const QRegularExpression rx(QStringLiteral("^rx \\S+ <- \\S+ \"(.)"));
    QString letters;
    for (const QString &line : sim.lines()) {
        const QRegularExpressionMatch m = rx.match(line);
        if (m.hasMatch())
            letters += m.captured(1);
    }
    return letters;
}

} // namespace

class TestFaultScenarios : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("varo.*.debug=false\nvaro.*.info=false")); }
    void operationUnderFault_data();
    void operationUnderFault();
};

void TestFaultScenarios::operationUnderFault_data()
{
    QTest::addColumn<QStringList>("fault");
    QTest::addColumn<int>("operation");
    QTest::addColumn<bool>("deviceCanSucceed"); // the device's own reply is still a success
    QTest::addColumn<bool>("textIntact");       // the device's text arrives as it sent it

    const QList<SimFault> faults = simFaults(TimeoutMs, ForgerIP);
    const auto operations = faultOperations();
    for (const SimFault &f : faults) {
        for (const auto &[opName, op] : operations) {
            const bool canSucceed = f.expect != Expect::Failure || (op == Operation::Scan && scanMaySucceedUnder(f));
            QTest::addRow("%s / %s", f.name, opName) << f.args << int(op) << canSucceed << f.intact;
        }
    }
}

void TestFaultScenarios::operationUnderFault()
{
    QFETCH(QStringList, fault);
    QFETCH(int, operation);
    QFETCH(bool, deviceCanSucceed);
    QFETCH(bool, textIntact);
    const auto op = Operation(operation);

    SimProcess sim(QStringList{"--first-ip", DeviceIP, "--log"} + fault);
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    ucVaro varo;
    varo.setTimeout(TimeoutMs);

    QElapsedTimer took;
    took.start();
    const Outcome outcome = run(varo, op);
    const qint64 elapsed = took.elapsed();

    // Each command may wait its time-out, and once more for a late reply of the one before.
    const qint64 allowed =
        (op == Operation::Scan ? ucVaro::EchoPreWait : 0) + outcome.commands * (2 * TimeoutMs + SlackPerCommandMs);
    QVERIFY2(elapsed <= allowed, qPrintable(QStringLiteral("waited %1 ms of %2").arg(elapsed).arg(allowed)));
    if (!deviceCanSucceed)
        QVERIFY2(!outcome.succeeded, "a success the device did not give");
    if (outcome.succeeded && textIntact && !trueValues(op).isEmpty()) {
        for (const QString &value : outcome.shown)
            QVERIFY2(trueValues(op).contains(value), qPrintable(QStringLiteral("shown: ") + value));
    }
    if (op == Operation::Scan) {
        for (const QString &value : outcome.shown)
            QVERIFY2(value.startsWith(DeviceMAC + u' '), qPrintable(QStringLiteral("listed: ") + value.left(80)));
    }
    if (op == Operation::SettingsRead && !outcome.succeeded)
        QVERIFY2(outcome.shown.value(0).startsWith(u'<'), "a failed read shows its error, never a choice");

    QTest::qWait(50); // the simulator's last log lines
    const QString received = commandLettersReceived(sim);
    for (const QChar letter : {u'S', u'I', u'E', u'A', u'P'}) {
        if (!outcome.allowedWrites.contains(letter))
            QVERIFY2(!received.contains(letter), qPrintable(QStringLiteral("unasked: ") + received));
    }
    QVERIFY2(received.count(u'S') <= 1 && received.count(u'I') <= 1,
             qPrintable(QStringLiteral("repeated: ") + received));
}

QTEST_GUILESS_MAIN(TestFaultScenarios)
#include "tst_fault_scenarios.moc"
