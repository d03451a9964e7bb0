#include "SimOptions.h"

#include <QCommandLineParser>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace sim {

namespace {

constexpr int MaxDevices = 65000;
constexpr int MaxDatagramBytes = 65507; // largest UDP payload over IPv4
constexpr int MaxLagMs = 600000;

// A reply text from the command line: "\r", "\n" and "\\" stand for CR, LF and a backslash, so that a test can
// send line ends inside a reply; every other character stands for itself (Latin-1).
QByteArray unescaped(const QString &text)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\' && i + 1 < text.size()) {
            const QChar next = text.at(++i);
            bytes += next == u'r' ? '\r' : next == u'n' ? '\n' : next.toLatin1();
            continue;
        }
        bytes += c.toLatin1();
    }
    return bytes.left(MaxDatagramBytes);
}

constexpr int NameLength = 8;
constexpr int PasswordLength = 6;

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "varo-sim: %s\n", qPrintable(message));
    std::exit(2);
}

QString expandNumber(const QString &pattern, int number)
{
    QString text = pattern;
    return text.replace(QStringLiteral("%n"), QString::number(number));
}

int intValue(const QCommandLineParser &parser, const QString &option, int minimum, int maximum)
{
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value < minimum || value > maximum)
        fail(QStringLiteral("--%1 takes a whole number from %2 to %3").arg(option).arg(minimum).arg(maximum));
    return value;
}

QHostAddress testAddress(const QCommandLineParser &parser, const QString &option)
{
    const QHostAddress address(parser.value(option));
    if (address.protocol() != QAbstractSocket::IPv4Protocol || !isTestAddress(address))
        fail(QStringLiteral("--%1 takes an IPv4 address in 127.0.0.0/8 or 198.18.0.0/15").arg(option));
    return address;
}

QByteArray readPasswordFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read the password file %1: %2").arg(path, file.errorString()));
    return file.readLine().trimmed();
}

QSet<int> deviceNumbers(const QString &list, int devices)
{
    QSet<int> numbers;
    for (const QString &item : list.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = item.trimmed().toInt(&ok);
        if (!ok || n < 1 || n > devices)
            fail(QStringLiteral("--fault-devices takes device numbers from 1 to %1").arg(devices));
        numbers.insert(n);
    }
    return numbers;
}

// Command letters as the devices see them: one character each, case-sensitive ("I" is not "i").
QByteArray commandLetters(const QString &letters)
{
    const QByteArray bytes = letters.toLatin1();
    if (bytes.isEmpty() || QString::fromLatin1(bytes) != letters)
        fail(QStringLiteral("--fault-commands takes command letters, e.g. IU"));
    for (char c : bytes) {
        if (c <= ' ' || c > '~')
            fail(QStringLiteral("--fault-commands takes command letters, e.g. IU"));
    }
    return bytes;
}

// Milliseconds as plain decimal digits (no sign, no blanks), 0 to MaxLagMs.
std::optional<int> millisecondsFrom(const QString &text)
{
    const bool digits = !text.isEmpty() && text.size() <= 6 &&
                        std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!digits || text.toInt() > MaxLagMs)
        return std::nullopt;
    return text.toInt();
}

// "--copy-after MS" or "--copy-after MIN-MAX".
LagRange lagRangeFrom(const QString &text)
{
    const QStringList parts = text.split(u'-');
    const auto low = millisecondsFrom(parts.front());
    const auto high = millisecondsFrom(parts.back());
    if (parts.size() > 2 || !low || !high || *low > *high)
        fail(QStringLiteral("--copy-after takes MS or MIN-MAX, e.g. 25 or 25-200"));
    return {*low, *high};
}

// "--late CMD:MS": the last ":" cuts, so that CMD may hold one.
LateReply lateReplyFrom(const QString &text)
{
    const qsizetype colon = text.lastIndexOf(u':');
    const QString command = colon > 0 ? text.left(colon) : QString();
    const auto ms = millisecondsFrom(text.mid(colon + 1));
    if (command.isEmpty() || QString::fromLatin1(command.toLatin1()) != command || !ms)
        fail(QStringLiteral("--late takes CMD:MS, e.g. GBR:1100"));
    return {command.toLatin1(), *ms};
}

void readFaults(const QCommandLineParser &parser, SimOptions &o)
{
    FaultOptions &f = o.faults;
    if (parser.isSet(QStringLiteral("drop"))) {
        bool ok = false;
        f.dropFraction = parser.value(QStringLiteral("drop")).toDouble(&ok);
        if (!ok || f.dropFraction < 0 || f.dropFraction > 1)
            fail(QStringLiteral("--drop takes a fraction from 0 to 1"));
    }
    if (parser.isSet(QStringLiteral("delay")))
        f.delayMs = intValue(parser, QStringLiteral("delay"), 0, MaxLagMs);
    if (parser.isSet(QStringLiteral("duplicate")))
        f.duplicates = intValue(parser, QStringLiteral("duplicate"), 0, 100);
    if (parser.isSet(QStringLiteral("copy-after")))
        f.copyAfter = lagRangeFrom(parser.value(QStringLiteral("copy-after")));
    for (const QString &late : parser.values(QStringLiteral("late")))
        f.late.append(lateReplyFrom(late));
    if (parser.isSet(QStringLiteral("status-letter"))) {
        const QByteArray letter = parser.value(QStringLiteral("status-letter")).toLatin1();
        if (letter.size() != 1)
            fail(QStringLiteral("--status-letter takes one character"));
        f.statusLetter = letter.at(0);
    }
    f.garble = parser.isSet(QStringLiteral("garble"));
    f.silent = parser.isSet(QStringLiteral("silent"));
    if (parser.isSet(QStringLiteral("oversize")))
        f.oversizeBytes = intValue(parser, QStringLiteral("oversize"), 1, MaxDatagramBytes);
    if (parser.isSet(QStringLiteral("reply-text")))
        f.replyText = unescaped(parser.value(QStringLiteral("reply-text")));
    if (parser.isSet(QStringLiteral("reply-from")))
        f.replyFrom = testAddress(parser, QStringLiteral("reply-from"));
    if (parser.isSet(QStringLiteral("flood-from"))) {
        f.floodFrom = testAddress(parser, QStringLiteral("flood-from"));
        f.floodCount =
            parser.isSet(QStringLiteral("flood")) ? intValue(parser, QStringLiteral("flood"), 1, 10000) : 100;
    }
    if (parser.isSet(QStringLiteral("answer-other-macs"))) {
        f.otherMacReply = unescaped(parser.value(QStringLiteral("answer-other-macs")));
        if (f.otherMacReply->isEmpty())
            fail(QStringLiteral("--answer-other-macs takes a reply text that is not empty, e.g. D"));
    }
    if (parser.isSet(QStringLiteral("spoof-port")))
        f.spoofPort = quint16(intValue(parser, QStringLiteral("spoof-port"), 1, 65534));
    if (parser.isSet(QStringLiteral("fault-devices")))
        f.devices = deviceNumbers(parser.value(QStringLiteral("fault-devices")), o.devices);
    if (parser.isSet(QStringLiteral("fault-commands")))
        f.commands = commandLetters(parser.value(QStringLiteral("fault-commands")));
    if (parser.isSet(QStringLiteral("seed")))
        f.seed = quint32(intValue(parser, QStringLiteral("seed"), 0, 2147483647));
}

void readFigures(const QCommandLineParser &parser, PortFigures &figures)
{
    if (parser.isSet(QStringLiteral("buffers"))) {
        const QStringList parts = parser.value(QStringLiteral("buffers")).split(u',');
        bool ok = parts.size() == 3;
        for (const QString &part : parts) {
            bool isNumber = false;
            part.toUInt(&isNumber);
            ok = ok && isNumber;
        }
        if (!ok)
            fail(QStringLiteral("--buffers takes three numbers: E2S data, S2E committed, S2E data"));
        figures.e2sData = parts.at(0).toLatin1();
        figures.s2eCommitted = parts.at(1).toLatin1();
        figures.s2eData = parts.at(2).toLatin1();
    }
    if (parser.isSet(QStringLiteral("lines")))
        figures.lines = parser.value(QStringLiteral("lines")).toLatin1();
    if (parser.isSet(QStringLiteral("connection-state"))) {
        const QByteArray state = parser.value(QStringLiteral("connection-state")).toLatin1();
        if (state.size() != 1)
            fail(QStringLiteral("--connection-state takes one character"));
        figures.connectionState = state.at(0);
    }
}

// "--preset CODE=VALUE": any value, even one the device would refuse from "S"; only the address the device
// answers on and the password have options of their own.
QPair<QByteArray, QByteArray> presetFrom(const QString &text)
{
    const qsizetype equals = text.indexOf(u'=');
    const QByteArray code = text.left(equals).toLatin1();
    if (equals < 0 || !findSettingRule(code))
        fail(QStringLiteral("--preset takes CODE=VALUE with a setting code, e.g. BR=12 (got %1)").arg(text));
    if (code == "IP" || code == "PW")
        fail(QStringLiteral("--preset cannot set %1: use --first-ip or --password").arg(QString::fromLatin1(code)));
    return {code, text.mid(equals + 1).toLatin1()};
}

QSet<QByteArray> codesFrom(const QString &list, const char *option)
{
    QSet<QByteArray> codes;
    for (const QString &item : list.split(u',', Qt::SkipEmptyParts)) {
        const QByteArray code = item.trimmed().toLatin1();
        if (!findSettingRule(code))
            fail(QStringLiteral("--%1 takes setting codes, e.g. TL,SE (got %2)").arg(QLatin1String(option), item));
        codes.insert(code);
    }
    return codes;
}

void readSettingOptions(const QCommandLineParser &parser, SimOptions &o)
{
    for (const QString &preset : parser.values(QStringLiteral("preset")))
        o.presets.append(presetFrom(preset));
    for (const QString &list : parser.values(QStringLiteral("unknown-codes")))
        o.unknownCodes.unite(codesFrom(list, "unknown-codes"));
    for (const QString &list : parser.values(QStringLiteral("refuse-codes")))
        o.refusedCodes.unite(codesFrom(list, "refuse-codes"));
}

void readSerialEnd(const QCommandLineParser &parser, SerialEnd &serial)
{
    serial.echo = parser.isSet(QStringLiteral("serial-echo"));
    if (parser.isSet(QStringLiteral("serial-sends"))) {
        serial.text = unescaped(parser.value(QStringLiteral("serial-sends")));
        serial.everyMs =
            parser.isSet(QStringLiteral("every")) ? intValue(parser, QStringLiteral("every"), 10, MaxLagMs) : 1000;
        if (serial.text.isEmpty())
            fail(QStringLiteral("--serial-sends takes a text that is not empty"));
    } else if (parser.isSet(QStringLiteral("every"))) {
        fail(QStringLiteral("--every goes with --serial-sends"));
    }
}

void checkNames(const SimOptions &o)
{
    for (int n : {1, o.devices}) {
        if (o.ownerOf(n).size() > NameLength || o.nameOf(n).size() > NameLength)
            fail(QStringLiteral("owner and device names are at most %1 characters (device %2)").arg(NameLength).arg(n));
    }
    if (o.password.size() > PasswordLength)
        fail(QStringLiteral("the password is at most %1 characters").arg(PasswordLength));
}

const char *HelpText = R"(
Plays one or many device servers over UDP, for tests, demos and benchmarks. Each device answers from
its own address and port to the sender's address and port. Device N (from 1) has the address
--first-ip + N - 1 and the MAC 2.0.0.b.c.d, where b.c.d are the last three parts of its first address.
Only addresses in 127.0.0.0/8 and 198.18.0.0/15 are used or answered. Broadcasts to 255.255.255.255
are heard only inside the private test network (scripts/with-test-network). Prints "ready ..." on
standard output once every socket is bound. sim/README.md describes how the devices behave.

Faults (--drop, --delay, --duplicate, --copy-after, --status-letter, --garble, --silent, --oversize,
--reply-text, --reply-from, --flood-from, --spoof-port) change the replies of the devices named by
--fault-devices (default all) to the commands named by --fault-commands (default all). --late and
--answer-other-macs name their own commands; only --fault-devices restricts them.)";

void addOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QString::fromLatin1(HelpText));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        {QStringLiteral("devices"), QStringLiteral("Number of devices to play (default 1)."), QStringLiteral("N")},
        {QStringLiteral("first-ip"), QStringLiteral("Address of device 1 (default 198.18.0.10)."), QStringLiteral("A")},
        {QStringLiteral("same-ip"),
         QStringLiteral("Play N devices that all start at --first-ip, each with its own MAC (as --first-ip + N - 1 "
                        "would give it); a change of IP by MAC moves one of them away."),
         QStringLiteral("N")},
        {QStringLiteral("port"), QStringLiteral("UDP port the devices listen on (default 65535)."),
         QStringLiteral("P")},
        {QStringLiteral("owner"), QStringLiteral("Owner name, %n = device number (default SIM)."),
         QStringLiteral("TEXT")},
        {QStringLiteral("name"), QStringLiteral("Device name, %n = device number (default DS%n)."),
         QStringLiteral("TEXT")},
        {QStringLiteral("password"), QStringLiteral("Login password (default none). Visible to ps."),
         QStringLiteral("TEXT")},
        {QStringLiteral("password-file"), QStringLiteral("Login password: first line of FILE."),
         QStringLiteral("FILE")},
        {QStringLiteral("reboot-ms"), QStringLiteral("Downtime of a reboot in ms (default 1000)."),
         QStringLiteral("MS")},
        {QStringLiteral("answer-order"),
         QStringLiteral("Order in which the devices answer a broadcast: ascending (default) or descending."),
         QStringLiteral("ORDER")},
        {QStringLiteral("no-broadcast"), QStringLiteral("Do not listen for broadcasts, even in the test network.")},
        {QStringLiteral("connection-state"), QStringLiteral("Data connection state at start (default *)."),
         QStringLiteral("C")},
        {QStringLiteral("lines"), QStringLiteral("Serial lines that are high, of C S R T (default RT)."),
         QStringLiteral("LETTERS")},
        {QStringLiteral("buffers"), QStringLiteral("E2S data, S2E committed, S2E data (default 0,0,0)."),
         QStringLiteral("A,B,C")},
        {QStringLiteral("preset"),
         QStringLiteral("Store VALUE for CODE at start, unchecked (e.g. BR=12); repeatable; not IP or PW."),
         QStringLiteral("CODE=VALUE")},
        {QStringLiteral("refuse-codes"), QStringLiteral("Answer \"F\" to S of these codes, e.g. PR,ML."),
         QStringLiteral("LIST")},
        {QStringLiteral("unknown-codes"), QStringLiteral("Answer \"C\" to G and S of these codes, e.g. TL,SE."),
         QStringLiteral("LIST")},
        {QStringLiteral("serial-echo"), QStringLiteral("The serial equipment sends back every byte it receives.")},
        {QStringLiteral("serial-sends"),
         QStringLiteral(
             "The serial equipment sends TEXT (\\r, \\n and \\\\ stand for CR, LF and \\) every --every ms."),
         QStringLiteral("TEXT")},
        {QStringLiteral("every"), QStringLiteral("Interval of --serial-sends in ms, 10 to 600000 (default 1000)."),
         QStringLiteral("MS")},
        {QStringLiteral("log"), QStringLiteral("Print one line per datagram on standard output.")},
        {QStringLiteral("drop"), QStringLiteral("Fault: drop this fraction (0..1) of the replies."),
         QStringLiteral("F")},
        {QStringLiteral("delay"), QStringLiteral("Fault: send every reply MS later."), QStringLiteral("MS")},
        {QStringLiteral("duplicate"), QStringLiteral("Fault: send N extra copies of every reply."),
         QStringLiteral("N")},
        {QStringLiteral("copy-after"),
         QStringLiteral("Fault: send one more copy of every reply MS later, or a random MIN to MAX ms later "
                        "(0 to 600000)."),
         QStringLiteral("LAG")},
        {QStringLiteral("late"),
         QStringLiteral("Fault: send the reply to a datagram beginning with CMD MS later, e.g. GBR:1100; "
                        "repeatable."),
         QStringLiteral("CMD:MS")},
        {QStringLiteral("status-letter"), QStringLiteral("Fault: begin every reply with L instead."),
         QStringLiteral("L")},
        {QStringLiteral("garble"), QStringLiteral("Fault: replace what follows the status letter with random text.")},
        {QStringLiteral("silent"), QStringLiteral("Fault: never answer.")},
        {QStringLiteral("oversize"), QStringLiteral("Fault: pad every reply with # to N bytes."), QStringLiteral("N")},
        {QStringLiteral("reply-text"),
         QStringLiteral("Fault: send TEXT instead of every reply (\\r, \\n and \\\\ stand for CR, LF and \\)."),
         QStringLiteral("TEXT")},
        {QStringLiteral("reply-from"), QStringLiteral("Fault: send replies from address A instead."),
         QStringLiteral("A")},
        {QStringLiteral("flood-from"),
         QStringLiteral("Fault: before every reply, forged success replies come from address A, port 65535."),
         QStringLiteral("A")},
        {QStringLiteral("flood"), QStringLiteral("Number of forged replies per reply with --flood-from (default 100)."),
         QStringLiteral("N")},
        {QStringLiteral("spoof-port"),
         QStringLiteral("Fault: before every reply, a forged success reply comes from the device's address, port P."),
         QStringLiteral("P")},
        {QStringLiteral("answer-other-macs"),
         QStringLiteral("Fault: answer TEXT to a change of IP (A) or a selection (W) by another device's MAC, "
                        "which a device ignores, e.g. D."),
         QStringLiteral("TEXT")},
        {QStringLiteral("fault-devices"), QStringLiteral("Devices the faults concern, e.g. 1,3 (default all)."),
         QStringLiteral("LIST")},
        {QStringLiteral("fault-commands"),
         QStringLiteral("Commands whose replies the faults concern, by their letters, e.g. IU (default all)."),
         QStringLiteral("LETTERS")},
        {QStringLiteral("seed"), QStringLiteral("Seed of the random faults and lags (default 1)."),
         QStringLiteral("S")},
    });
}

} // namespace

bool isTestAddress(const QHostAddress &address)
{
    return address.isInSubnet(QHostAddress(QStringLiteral("127.0.0.0")), 8) ||
           address.isInSubnet(QHostAddress(QStringLiteral("198.18.0.0")), 15);
}

QByteArray SimOptions::ownerOf(int number) const
{
    return expandNumber(owner, number).toLatin1();
}

QByteArray SimOptions::nameOf(int number) const
{
    return expandNumber(name, number).toLatin1();
}

QHostAddress SimOptions::addressOf(int number) const
{
    return sameIP ? firstIP : macSourceOf(number);
}

QHostAddress SimOptions::macSourceOf(int number) const
{
    return QHostAddress(firstIP.toIPv4Address() + quint32(number - 1));
}

SimOptions parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    addOptions(parser);
    parser.process(arguments);
    if (!parser.positionalArguments().isEmpty())
        fail(QStringLiteral("unexpected argument %1 (see --help)").arg(parser.positionalArguments().first()));

    SimOptions o;
    if (parser.isSet(QStringLiteral("devices")))
        o.devices = intValue(parser, QStringLiteral("devices"), 1, MaxDevices);
    if (parser.isSet(QStringLiteral("same-ip"))) {
        if (parser.isSet(QStringLiteral("devices")))
            fail(QStringLiteral("--same-ip N and --devices N both say how many devices: give one of them"));
        o.devices = intValue(parser, QStringLiteral("same-ip"), 1, MaxDevices);
        o.sameIP = true;
    }
    if (parser.isSet(QStringLiteral("first-ip")))
        o.firstIP = testAddress(parser, QStringLiteral("first-ip"));
    if (!isTestAddress(o.macSourceOf(o.devices)))
        fail(QStringLiteral("the last device's address %1 is outside 127.0.0.0/8 and 198.18.0.0/15")
                 .arg(o.macSourceOf(o.devices).toString()));
    if (parser.isSet(QStringLiteral("port")))
        o.port = quint16(intValue(parser, QStringLiteral("port"), 1, 65535));
    if (parser.isSet(QStringLiteral("owner")))
        o.owner = parser.value(QStringLiteral("owner"));
    if (parser.isSet(QStringLiteral("name")))
        o.name = parser.value(QStringLiteral("name"));
    if (parser.isSet(QStringLiteral("password")))
        o.password = parser.value(QStringLiteral("password")).toLatin1();
    if (parser.isSet(QStringLiteral("password-file")))
        o.password = readPasswordFile(parser.value(QStringLiteral("password-file")));
    if (parser.isSet(QStringLiteral("reboot-ms")))
        o.rebootMs = intValue(parser, QStringLiteral("reboot-ms"), 0, 600000);
    if (parser.isSet(QStringLiteral("answer-order"))) {
        const QString order = parser.value(QStringLiteral("answer-order"));
        if (order != QStringLiteral("ascending") && order != QStringLiteral("descending"))
            fail(QStringLiteral("--answer-order takes ascending or descending"));
        o.answerOrder = order == QStringLiteral("ascending") ? AnswerOrder::Ascending : AnswerOrder::Descending;
    }
    o.broadcastAllowed = !parser.isSet(QStringLiteral("no-broadcast"));
    o.log = parser.isSet(QStringLiteral("log"));
    readFigures(parser, o.figures);
    readSerialEnd(parser, o.serial);
    readFaults(parser, o);
    readSettingOptions(parser, o);
    checkNames(o);
    return o;
}

} // namespace sim
