// varo term: the serial line behind one device on standard input and output, over the data connection its
// settings allow from here.

#include "CommandLine.h"
#include "CommandLinePasswords.h"
#include "DataChannel.h"
#include "DataLink.h"
#include "DataRoute.h"
#include "DeviceSession.h"
#include "SharedAddressCheck.h"
#include "StandardInputReader.h"
#include "TerminalControl.h"
#include "TerminalText.h"
#include "ucVaro.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkInterface>
#include <QTime>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <utility>

namespace {

constexpr int LongestRunSeconds = 86400;
// What may wait here for the connection to take it: typed lines wait for a device that has not connected yet;
// beyond it standard input is not read, and a pipe waits in its own buffer.
constexpr qsizetype PendingLimit = 64 * 1024;
// A hex line may be this long; a longer one is not sent, as a line that is no hex is not.
constexpr qsizetype LongestHexLine = 64 * 1024;
// A datagram the system could not take at once is tried again this much later.
constexpr int RetryMs = 50;

// --send's text: "\r", "\n" and "\\" stand for CR, LF and a backslash, so that a script can end a line as
// the equipment wants it; with --hex, hex pairs.
std::optional<QByteArray> textToSend(const QString &text, bool hex)
{
    if (hex)
        return bytesFromHex(text);
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() > 0xff)
            return std::nullopt; // the serial line carries bytes: nothing is sent in another form
        if (c == u'\\' && i + 1 < text.size()) {
            const QChar next = text.at(++i);
            bytes += next == u'r' ? '\r' : next == u'n' ? '\n' : char(next.toLatin1());
            continue;
        }
        bytes += char(c.toLatin1());
    }
    return bytes;
}

void writeOut(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// What a run needs to know while its event loop turns.
struct TermRun {
    DataLink *link = nullptr;
    StandardInputReader *input = nullptr;
    QEventLoop loop;
    QTimer retry;
    QByteArray pending;        // given (--send, standard input) and not yet taken by the link
    QByteArray hexLine;        // in hex mode: the start of a line whose end has not been read yet
    bool skippingLine = false; // in hex mode: the rest of a line too long to send
    bool hex = false;
    bool reached = false; // the device connected, or was heard

    // Hands the link what it takes now; standard input is read on only while little waits here.
    void sendPending()
    {
        while (!pending.isEmpty() && link->takesMore()) {
            const QByteArray block = pending.left(DataChannel::LargestBlock);
            if (!link->send(block)) {
                retry.start();
                break;
            }
            pending.remove(0, block.size());
        }
        if (input)
            input->setPaused(pending.size() >= PendingLimit);
    }

    void takeStandardInput(const QByteArray &bytes)
    {
        if (!hex) {
            pending += bytes;
        } else {
            // A line may come in several reads: its start waits for its end.
            qsizetype from = 0;
            for (qsizetype end = bytes.indexOf('\n'); end >= 0; from = end + 1, end = bytes.indexOf('\n', from)) {
                addToHexLine(bytes.mid(from, end - from));
                takeHexLine();
            }
            addToHexLine(bytes.mid(from));
        }
        sendPending();
    }

    void endStandardInput()
    {
        if (!hexLine.isEmpty())
            takeHexLine(); // the last line may have no line end
        sendPending();
    }

private:
    void addToHexLine(const QByteArray &part)
    {
        if (skippingLine)
            return;
        hexLine += part;
        if (hexLine.size() <= LongestHexLine)
            return;
        std::fprintf(stderr, "varo term: a line of more than %lld characters, not sent\n", qint64(LongestHexLine));
        hexLine.clear();
        skippingLine = true;
    }

    // In hex mode each line is a run of hex pairs; a line that is none is left out and said so.
    void takeHexLine()
    {
        const QByteArray line = std::exchange(hexLine, {}).trimmed();
        if (std::exchange(skippingLine, false) || line.isEmpty())
            return;
        if (const auto decoded = bytesFromHex(QString::fromLatin1(line)))
            pending += *decoded;
        else
            std::fprintf(stderr, "varo term: not hex, not sent: %s\n", line.constData());
    }
};

// Why a run that --for ended did not do what it was there for (a connection, and sending what it was given);
// none when it did.
std::optional<QString> unfinishedText(const QString &ip, const DataRoute &route, bool reached, qint64 unsent,
                                      int seconds)
{
    const QString within = QStringLiteral("within %1 s").arg(seconds);
    const QString nothingSent = unsent > 0 ? QStringLiteral(", so nothing was sent") : QString();
    const QString ours = QStringLiteral("%1:%2").arg(route.address).arg(route.port);
    if (!reached && route.kind == DataRouteKind::Listen && route.tcp)
        return QStringLiteral("%1 did not connect to %2 %3%4; check its Destination IP-address and Port, or raise "
                              "--for")
            .arg(ip, ours, within, nothingSent);
    if (!reached && route.kind == DataRouteKind::Listen)
        return QStringLiteral("%1 sent nothing to %2 %3%4 (over UDP it is sent to once it has sent); check its "
                              "Destination IP-address and Port, or raise --for")
            .arg(ip, ours, within, nothingSent);
    if (!reached && route.tcp)
        return QStringLiteral("%1 did not take the TCP connection to its data port %2 %3%4; check the address, or "
                              "raise --for")
            .arg(ip)
            .arg(route.port)
            .arg(within, nothingSent);
    if (unsent > 0)
        return QStringLiteral("%1 did not take the last %2 bytes %3; they were not sent")
            .arg(ip)
            .arg(unsent)
            .arg(within);
    return std::nullopt;
}

} // namespace

int runTerm(CommandContext &context, const QStringList &arguments)
{
    Console &console = context.console;
    CommandParser parser(
        QStringLiteral("term"), QStringLiteral("IP"),
        QStringLiteral("Connects to the serial line behind one device the way its data settings allow: a TCP "
                       "connection or UDP datagrams to its data port when it accepts connections, or listening "
                       "on this computer when it connects out to it. What arrives goes to standard output; "
                       "standard input (or --send) goes to the device, and nothing else. Logs in to read the "
                       "settings; a device with data login enabled gets its password first. How it connects "
                       "is said on standard error. Exit status 1 when the connection fails or ends, or when --for "
                       "ends the run before the device connected (listening for UDP: before it sent anything) or "
                       "took all it was given, which is said too."));
    parser.addPasswordFile();
    parser.addArgument(QStringLiteral("IP"), QStringLiteral("The device's IPv4 address."));
    parser.addOption(
        {QStringLiteral("hex"), QStringLiteral("Show each received block as a time stamp and hex pairs; --send and "
                                               "standard input take hex pairs.")});
    parser.addOption({QStringLiteral("send"),
                      QStringLiteral("Send TEXT once connected (\\r, \\n and \\\\ stand for CR, LF and \\), "
                                     "instead of standard input."),
                      QStringLiteral("TEXT")});
    parser.addOption({QStringLiteral("for"),
                      QStringLiteral("End after SECONDS (1 to 86400); without it, when the connection ends or on "
                                     "Ctrl-C."),
                      QStringLiteral("SECONDS")});
    if (const auto end = parser.parse(arguments, console))
        return *end;
    if (parser.positional().size() != 1)
        return parser.usageError(console, QStringLiteral("term takes one IP address"));
    QString error;
    const std::optional<QString> ip = deviceAddress(parser.positional().first(), error);
    if (!ip)
        return parser.usageError(console, error);
    const bool hex = parser.isSet(QStringLiteral("hex"));
    std::optional<QByteArray> toSend;
    if (parser.isSet(QStringLiteral("send"))) {
        toSend = textToSend(parser.value(QStringLiteral("send")), hex);
        if (!toSend || toSend->isEmpty())
            return parser.usageError(console, hex ? QStringLiteral("--send takes hex pairs with --hex, e.g. 53 54 0D")
                                                  : QStringLiteral("--send takes text of Latin-1 characters"));
    }
    int seconds = 0;
    if (parser.isSet(QStringLiteral("for"))) {
        bool ok = false;
        seconds = parser.value(QStringLiteral("for")).toInt(&ok);
        if (!ok || seconds < 1 || seconds > LongestRunSeconds)
            return parser.usageError(console, QStringLiteral("--for takes whole seconds from 1 to 86400"));
    }

    CommandLinePasswords passwords(console);
    if (const auto end = loadPasswordFile(parser, console, passwords))
        return *end;
    if (refuseSharedAddresses(console, QStringLiteral("term"), {*ip}, parser.timeoutMs(), DeviceIntent::Read))
        return ExitDeviceFailed;
    DataRoute route;
    QString password;
    {
        ucVaro varo;
        varo.setTimeout(parser.timeoutMs());
        DevicePasswords devicePasswords(passwords, *ip);
        DeviceSession session(varo, *ip, devicePasswords, parser.sessionOptions());
        std::optional<DataSettings> settings;
        if (session.login())
            settings = readDataSettings(session, error);
        else
            error = session.timedOut() ? silentDeviceText(session.options().tries.login, parser.timeoutMs())
                                       : session.error();
        if (!settings) {
            console.err(QStringLiteral("varo term: ") + aboutDevice(*ip, error));
            return ExitDeviceFailed;
        }
        route = chooseDataRoute(*settings, *ip, QNetworkInterface::allAddresses());
        password = session.acceptedPassword();
    }
    if (route.kind == DataRouteKind::None) {
        console.err(QStringLiteral("varo term: %1: %2").arg(*ip, route.why));
        return ExitDeviceFailed;
    }

    // From here on standard input and output are the serial line's bytes, exactly as they come.
    terminal::passBytesUnchanged();
    NetworkDataChannel channel;
    DataLink link(channel);
    TermRun run;
    run.link = &link;
    run.hex = hex;
    run.retry.setSingleShot(true);
    run.retry.setInterval(RetryMs);
    QObject::connect(&run.retry, &QTimer::timeout, &link, [&] { run.sendPending(); });
    int status = ExitSuccess;
    // Written at once and waited for: while standard output cannot take more, nothing more is read from the
    // device, and TCP's window makes it wait.
    QObject::connect(&link, &DataLink::received, &link, [&](const QByteArray &bytes) {
        writeOut(hex ? (timeStamp(QTime::currentTime()) + QStringLiteral("  ") + hexText(bytes) + u'\n').toLatin1()
                     : bytes);
    });
    QObject::connect(&channel, &DataChannel::opened, &link, [&](const QString &text, bool) {
        console.err(QStringLiteral("varo term: ") + text);
        run.sendPending();
    });
    QObject::connect(&link, &DataLink::stateChanged, &link, [&] {
        if (link.state() == DataLink::State::Closed) {
            console.err(QStringLiteral("varo term: %1: %2").arg(*ip, link.stateText()));
            status = ExitDeviceFailed;
            run.loop.quit();
            return;
        }
        run.reached = run.reached || link.state() == DataLink::State::Open;
        run.sendPending(); // a UDP device that has sent can be sent to
    });
    QObject::connect(&link, &DataLink::bytesWritten, &link, [&] { run.sendPending(); });
    std::optional<StandardInputReader> input;
    if (toSend) {
        run.pending = *toSend;
    } else {
        input.emplace();
        run.input = &*input;
        QObject::connect(&*input, &StandardInputReader::bytesRead, &link,
                         [&](const QByteArray &bytes) { run.takeStandardInput(bytes); });
        QObject::connect(&*input, &StandardInputReader::ended, &link, [&] { run.endStandardInput(); });
    }
    if (seconds > 0)
        QTimer::singleShot(seconds * 1000, &run.loop, [&] { run.loop.quit(); });
    console.err(QStringLiteral("varo term: %1").arg(route.description()));
    link.open(route, password);
    if (link.state() != DataLink::State::Closed)
        run.loop.exec();
    QObject::disconnect(&link, &DataLink::stateChanged, nullptr, nullptr);
    // What the device has not taken by now is lost with the connection: it is said, never passed over.
    const qint64 unsent = run.pending.size() + link.bytesToWrite();
    link.close();
    if (status != ExitSuccess) {
        if (unsent > 0)
            console.err(QStringLiteral("varo term: %1: %2 bytes were not sent").arg(*ip).arg(unsent));
        return status;
    }
    if (const auto unfinished = unfinishedText(*ip, route, run.reached, unsent, seconds)) {
        console.err(QStringLiteral("varo term: ") + *unfinished);
        return ExitDeviceFailed;
    }
    return ExitSuccess;
}
