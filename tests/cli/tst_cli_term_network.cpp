// varo term against simulated devices over real TCP and UDP, in each routing mode and transport: what the
// serial equipment sends arrives, what the script sends reaches it and nothing else does, a device that
// cannot be reached from here, refuses, never connects or ends the connection says so, standard input waits
// for a device that does not read and reaches one that does whole, and the status reply follows the
// connection. Where varo-sim cannot play the device (one that never connects, or does not read), a fake device
// in this program does. CTest starts it in the private test network, so that the 127.0.0.x devices are its own.

#include "FakeDataDevice.h"
#include "SimProcess.h"
#include "VaroProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QStringList Quick{QStringLiteral("--timeout"), QStringLiteral("500")};
const QString Scale = QStringLiteral("ST,GS,+001.25kg");

// What the simulator's data side received from the network, in order ("data 127.0.0.40 <- ... \"text\"").
QStringList dataReceived(SimProcess &sim)
{
    QStringList texts;
    for (const QString &line : sim.lines()) {
        if (line.startsWith(QStringLiteral("data ")) && line.contains(QStringLiteral(" <- ")))
            texts.append(line.section(u'"', 1, -2));
    }
    return texts;
}

// The same, once the first block has been logged (the simulator's output is read as it comes).
QStringList dataReceivedBy(SimProcess &sim, const QString &ip)
{
    sim.waitForLine(QStringLiteral("data %1 <- ").arg(ip));
    return dataReceived(sim);
}

QString statusValue(const QString &ip, const QString &caption)
{
    const VaroRun run = runVaro({QStringLiteral("status"), ip, QStringLiteral("--json")});
    for (const QJsonValue &row : QJsonDocument::fromJson(run.out.toUtf8())[QStringLiteral("rows")].toArray()) {
        if (row[QStringLiteral("caption")].toString() == caption)
            return row[QStringLiteral("value")].toString();
    }
    return QStringLiteral("(no row %1: %2)").arg(caption, run.describe());
}

} // namespace

class TestCliTermNetwork : public QObject {
    Q_OBJECT
private slots:
    void echoComesBack_data();
    void echoComesBack();
    void scaleLinesArrive_data();
    void scaleLinesArrive();
    void hexBothWays();
    void noWayFromHere_data();
    void noWayFromHere();
    void secondConnectionIsRefused();
    void deviceEndsTheConnection_data();
    void deviceEndsTheConnection();
    void deviceThatNeverComesFails_data();
    void deviceThatNeverComesFails();
    void standardInputArrivesWhole_data();
    void standardInputArrivesWhole();
    void deviceThatDoesNotReadHoldsInputBack();
    void dataLoginSendsThePasswordFirst();
    void statusFollowsTheConnection();
    void usageErrors_data();
    void usageErrors();
};

// Server modes, TCP and UDP: the text sent reaches the equipment as it was given, and its echo comes back.
void TestCliTermNetwork::echoComesBack_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("route");
    QTest::newRow("server, TCP") << "127.0.0.40" << QStringList{} << "TCP connection to 127.0.0.40:1001";
    QTest::newRow("server, UDP") << "127.0.0.41" << QStringList{"--preset", "TP=0"}
                                 << "UDP datagrams to and from 127.0.0.41:1001";
    QTest::newRow("server/client, TCP, port 4001")
        << "127.0.0.42" << QStringList{"--preset", "RM=1", "--preset", "PN=4001"}
        << "TCP connection to 127.0.0.42:4001";
}

void TestCliTermNetwork::echoComesBack()
{
    QFETCH(QString, ip);
    QFETCH(QStringList, settings);
    QFETCH(QString, route);
    SimProcess sim(QStringList{"--first-ip", ip, "--serial-echo"} + settings);
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    const VaroRun run = runVaro(QStringList{"term", ip, "--send", "W\\r", "--for", "2"} + Quick);
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QCOMPARE(run.out, QStringLiteral("W\r"));
    QVERIFY2(run.err.contains(route), qPrintable(run.err));
    // Only what the script gave went over the data connection.
    QCOMPARE(dataReceivedBy(sim, ip), QStringList{QStringLiteral("W\\x0d")});
}

// The equipment's lines arrive over each way the device allows, connecting out to this computer included.
void TestCliTermNetwork::scaleLinesArrive_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("send"); // UDP server mode: the device learns where to send from a datagram
    QTest::newRow("server, TCP") << "127.0.0.50" << QStringList{} << QString();
    QTest::newRow("server, UDP") << "127.0.0.51" << QStringList{"--preset", "TP=0"} << "\\r";
    QTest::newRow("client only, TCP, connects out here")
        << "127.0.0.52" << QStringList{"--preset", "RM=2", "--preset", "DI=127.0.0.1", "--preset", "DP=40052"}
        << QString();
    QTest::newRow("client only, UDP, sends here")
        << "127.0.0.53"
        << QStringList{"--preset", "RM=2", "--preset", "TP=0", "--preset", "DI=127.0.0.1", "--preset", "DP=40053"}
        << QString();
}

void TestCliTermNetwork::scaleLinesArrive()
{
    QFETCH(QString, ip);
    QFETCH(QStringList, settings);
    QFETCH(QString, send);
    SimProcess sim(QStringList{"--first-ip", ip, "--serial-sends", Scale + "\\r\\n", "--every", "200"} + settings);
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    QStringList arguments{"term", ip, "--for", "3"};
    if (!send.isEmpty())
        arguments << "--send" << send;
    const VaroRun run = runVaro(arguments + Quick);
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY2(run.out.count(Scale + "\r\n") >= 2, qPrintable(run.describe()));
    if (send.isEmpty())
        QVERIFY2(dataReceived(sim).isEmpty(), qPrintable(dataReceived(sim).join(u',')));
}

void TestCliTermNetwork::hexBothWays()
{
    SimProcess sim({"--first-ip", "127.0.0.55", "--serial-echo"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    const VaroRun run =
        runVaro(QStringList{"term", "127.0.0.55", "--hex", "--send", "53 54 0d 00", "--for", "2"} + Quick);
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  53 54 0D 00\n$"))
                 .match(run.out)
                 .hasMatch(),
             qPrintable(run.describe()));
    QCOMPARE(dataReceivedBy(sim, "127.0.0.55"), QStringList{QStringLiteral("ST\\x0d\\x00")});
}

// Settings that allow no connection from here end with the sentence that says why, and nothing is sent.
void TestCliTermNetwork::noWayFromHere_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("why");
    QTest::newRow("client only, to another host")
        << "127.0.0.60" << QStringList{"--preset", "RM=2", "--preset", "DI=127.0.0.200"}
        << "only connects out (Routing Mode \"2 - Client Only\"), to 127.0.0.200:1001, which is not this computer";
    QTest::newRow("client only, to 0.0.0.0")
        << "127.0.0.61" << QStringList{"--preset", "RM=2"} << "to 0.0.0.0:1001, which is not this computer";
    QTest::newRow("server on port 0") << "127.0.0.62" << QStringList{"--preset", "PN=0"} << "Port Number, which is 0";
}

void TestCliTermNetwork::noWayFromHere()
{
    QFETCH(QString, ip);
    QFETCH(QStringList, settings);
    QFETCH(QString, why);
    SimProcess sim(QStringList{"--first-ip", ip, "--serial-echo"} + settings);
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    const VaroRun run = runVaro(QStringList{"term", ip, "--send", "X", "--for", "2"} + Quick);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(why), qPrintable(run.describe()));
    QVERIFY(run.out.isEmpty());
    QVERIFY(dataReceived(sim).isEmpty());
}

void TestCliTermNetwork::secondConnectionIsRefused()
{
    SimProcess sim({"--first-ip", "127.0.0.65", "--serial-echo"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    VaroInBackground first(QStringList{"term", "127.0.0.65", "--for", "20"} + Quick);
    QVERIFY(first.waitForError(QStringLiteral("Connected (TCP)")));
    const VaroRun second = runVaro(QStringList{"term", "127.0.0.65", "--send", "X", "--for", "2"} + Quick);
    QCOMPARE(second.exitCode, 1);
    QVERIFY2(second.err.contains(QStringLiteral("refused the TCP connection to its data port 1001")),
             qPrintable(second.describe()));
    QVERIFY(dataReceived(sim).isEmpty());
}

// The device goes away in the middle of a run, in every route: over TCP the run ends with the reason and exit
// status 1, having printed what came before; UDP has no connection to end, so the run goes on to its end.
void TestCliTermNetwork::deviceEndsTheConnection_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("send");
    QTest::addColumn<bool>("tcp");
    QTest::newRow("server, TCP") << "127.0.0.56" << QStringList{} << QString() << true;
    QTest::newRow("client only, TCP, connects out here")
        << "127.0.0.57" << QStringList{"--preset", "RM=2", "--preset", "DI=127.0.0.1", "--preset", "DP=40057"}
        << QString() << true;
    QTest::newRow("server, UDP") << "127.0.0.58" << QStringList{"--preset", "TP=0"} << "\\r" << false;
    QTest::newRow("client only, UDP, sends here")
        << "127.0.0.59"
        << QStringList{"--preset", "RM=2", "--preset", "TP=0", "--preset", "DI=127.0.0.1", "--preset", "DP=40059"}
        << QString() << false;
}

void TestCliTermNetwork::deviceEndsTheConnection()
{
    QFETCH(QString, ip);
    QFETCH(QStringList, settings);
    QFETCH(QString, send);
    QFETCH(bool, tcp);
    auto sim = std::make_unique<SimProcess>(
        QStringList{"--first-ip", ip, "--serial-sends", Scale + "\\r\\n", "--every", "100"} + settings);
    QVERIFY2(sim->waitForReady(), qPrintable(sim->diagnostics()));
    QStringList arguments{"term", ip, "--for", tcp ? "30" : "4"};
    if (!send.isEmpty())
        arguments << "--send" << send;
    VaroInBackground term(arguments + Quick);
    QVERIFY(term.waitForError(tcp ? QStringLiteral("Connected (TCP)") : QStringLiteral("UDP")));
    QTest::qWait(700); // some readings
    sim.reset();       // the device's end closes with its process
    const VaroRun run = term.finish();
    QVERIFY2(run.finished, qPrintable(run.describe()));
    QVERIFY2(run.out.startsWith(Scale + "\r\n"), qPrintable(run.describe()));
    if (tcp) {
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("varo term: %1: The device closed the data connection.").arg(ip)),
                 qPrintable(run.describe()));
    } else {
        QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    }
}

// Listening for a device that never comes: the run ends with a sentence that says so, and what it was to send
// was not sent; exit status 1, not a silent success.
void TestCliTermNetwork::deviceThatNeverComesFails_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<QString>("send");
    QTest::addColumn<QString>("message");
    QTest::newRow("TCP, --send") << "127.0.0.90" << true << "P\\r"
                                 << "127.0.0.90 did not connect to 127.0.0.1:40090 within 2 s, so nothing was sent; "
                                    "check its Destination IP-address and Port, or raise --for";
    QTest::newRow("TCP, nothing to send")
        << "127.0.0.91" << true << QString() << "127.0.0.91 did not connect to 127.0.0.1:40091 within 2 s; check";
    QTest::newRow("UDP, --send") << "127.0.0.92" << false << "P\\r"
                                 << "127.0.0.92 sent nothing to 127.0.0.1:40092 within 2 s, so nothing was sent";
}

void TestCliTermNetwork::deviceThatNeverComesFails()
{
    QFETCH(QString, ip);
    QFETCH(bool, tcp);
    QFETCH(QString, send);
    QFETCH(QString, message);
    const QByteArray port = "400" + ip.section(u'.', 3).toLatin1();
    FakeDataDevice device(
        QHostAddress(ip),
        {{"PN", "4001"}, {"TP", tcp ? "1" : "0"}, {"RM", "2"}, {"DI", "127.0.0.1"}, {"DP", port}, {"DL", "0"}});
    QVERIFY2(device.start(), qPrintable(device.errorText()));
    QStringList arguments{"term", ip, "--for", "2"};
    if (!send.isEmpty())
        arguments << "--send" << send;
    const VaroRun run = runVaroAmidEvents(arguments + Quick);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("varo term: ") + message), qPrintable(run.describe()));
    QVERIFY(run.out.isEmpty());
}

// What a script pipes in reaches a device that reads it, byte for byte, however the reads cut it: as it is, and
// as hex lines, which are read whole although a read may end in the middle of one.
void TestCliTermNetwork::standardInputArrivesWhole_data()
{
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("arrived");
    QByteArray bytes;
    for (int i = 0; bytes.size() < 3 << 20; ++i)
        bytes += char(i * 13 / 7);
    QTest::newRow("3 MiB as they are") << false << bytes << bytes;
    QByteArray lines;
    QByteArray decoded;
    for (int i = 0; i < 20000; ++i) {
        lines += QStringLiteral("%1 0d\n").arg(i % 256, 2, 16, QChar(u'0')).toLatin1();
        decoded += char(i % 256);
        decoded += '\r';
    }
    QTest::newRow("20000 hex lines") << true << lines << decoded;
}

void TestCliTermNetwork::standardInputArrivesWhole()
{
    QFETCH(bool, hex);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, arrived);
    const QString ip = QStringLiteral("127.0.0.93");
    FakeDataDevice device(QHostAddress(ip),
                          {{"PN", "4093"}, {"TP", "1"}, {"RM", "0"}, {"DI", "0.0.0.0"}, {"DP", "0"}, {"DL", "0"}});
    QVERIFY2(device.start(), qPrintable(device.errorText()));
    QStringList arguments{"term", ip, "--for", "4"};
    if (hex)
        arguments << "--hex";
    const VaroRun run = runVaroAmidEvents(arguments + Quick, input);
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QCOMPARE(device.receivedCount(), qint64(arrived.size()));
    QVERIFY(device.received() == arrived.left(FakeDataDevice::KeptBytes));
}

// A device that takes nothing: varo reads standard input only while little waits for the device, so a pipe of
// 64 MiB is left mostly unread, and the run says what it could not send.
void TestCliTermNetwork::deviceThatDoesNotReadHoldsInputBack()
{
    const QString ip = QStringLiteral("127.0.0.94");
    FakeDataDevice device(QHostAddress(ip),
                          {{"PN", "4094"}, {"TP", "1"}, {"RM", "0"}, {"DI", "0.0.0.0"}, {"DP", "0"}, {"DL", "0"}});
    QVERIFY2(device.start(), qPrintable(device.errorText()));
    device.setReading(false);
    const QByteArray input(64 << 20, 'x');
    qint64 unwritten = 0;
    const VaroRun run = runVaroAmidEvents(QStringList{"term", ip, "--for", "3"} + Quick, input, 60000, &unwritten);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(unwritten > input.size() / 2, qPrintable(QString::number(unwritten)));
    QVERIFY2(QRegularExpression(QStringLiteral("varo term: 127.0.0.94 did not take the last \\d+ bytes within 3 s; "
                                               "they were not sent"))
                 .match(run.err)
                 .hasMatch(),
             qPrintable(run.describe()));
}

void TestCliTermNetwork::dataLoginSendsThePasswordFirst()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("pw")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Sesam\n");
    file.close();
    SimProcess sim({"--first-ip", "127.0.0.67", "--serial-echo", "--password", "Sesam", "--preset", "DL=1"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    const VaroRun run = runVaro(
        QStringList{"term", "127.0.0.67", "--password-file", file.fileName(), "--send", "W\\r", "--for", "2"} + Quick);
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY(sim.waitForLine(QStringLiteral("data 127.0.0.67: data login of 127.0.0.1 accepted")));
    // The password opened the connection; only the typed text went through to the equipment.
    QCOMPARE(run.out, QStringLiteral("W\r"));
    QCOMPARE(dataReceivedBy(sim, "127.0.0.67"), QStringList{QStringLiteral("W\\x0d")});
}

void TestCliTermNetwork::statusFollowsTheConnection()
{
    const QString buffer = QStringLiteral("Serial->Ethernet (committed/data/capacity)");
    SimProcess sim({"--first-ip", "127.0.0.70", "--serial-sends", "x", "--every", "200"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    QCOMPARE(statusValue("127.0.0.70", "Connection State"), QStringLiteral("Closed"));
    QCOMPARE(statusValue("127.0.0.70", "Remote IP"), QStringLiteral("0.0.0.0"));
    // Unheard readings wait in the serial-to-Ethernet buffer.
    QTRY_VERIFY_WITH_TIMEOUT(statusValue("127.0.0.70", buffer) != QStringLiteral("0 / 0 / 16384"), 15000);
    QVERIFY2(QRegularExpression(QStringLiteral("^([1-9]\\d*) / \\1 / 16384$"))
                 .match(statusValue("127.0.0.70", buffer))
                 .hasMatch(),
             qPrintable(statusValue("127.0.0.70", buffer)));
    {
        VaroInBackground term(QStringList{"term", "127.0.0.70", "--for", "20"} + Quick);
        QVERIFY(term.waitForError(QStringLiteral("Connected (TCP)")));
        // The connection takes them at once.
        QCOMPARE(statusValue("127.0.0.70", buffer), QStringLiteral("0 / 0 / 16384"));
        QCOMPARE(statusValue("127.0.0.70", "Connection State"),
                 QStringLiteral("TCP connection established or being closed"));
        QCOMPARE(statusValue("127.0.0.70", "Remote IP"), QStringLiteral("127.0.0.1"));
        QCOMPARE(statusValue("127.0.0.70", "Port State"), QStringLiteral("Opened"));
    }
    QVERIFY(sim.waitForLine(QStringLiteral("data 127.0.0.70: connection with 127.0.0.1")));
    QCOMPARE(statusValue("127.0.0.70", "Connection State"), QStringLiteral("Closed"));
}

void TestCliTermNetwork::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("no address") << QStringList{"term"} << "term takes one IP address";
    QTest::newRow("bad hex") << QStringList{"term", "127.0.0.75", "--hex", "--send", "5"}
                             << "--send takes hex pairs with --hex";
    QTest::newRow("--for 0") << QStringList{"term", "127.0.0.75", "--for", "0"} << "--for takes whole seconds";
    QTest::newRow("not Latin-1") << QStringList{"term", "127.0.0.75", "--send", QString::fromUtf8("\u20ac")}
                                 << "--send takes text of Latin-1 characters";
}

void TestCliTermNetwork::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    SimProcess sim({"--first-ip", "127.0.0.75"});
    QVERIFY2(sim.waitForReady(), qPrintable(sim.diagnostics()));
    const VaroRun run = runVaro(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message), qPrintable(run.describe()));
    QVERIFY2(sim.receivedCommands().isEmpty(), qPrintable(sim.receivedCommands().join(u',')));
}

QTEST_GUILESS_MAIN(TestCliTermNetwork)
#include "tst_cli_term_network.moc"
