// The commands that look at devices without changing them: scan and status.

#include "CommandLine.h"
#include "CommandLinePasswords.h"
#include "DeviceRecords.h"
#include "DeviceScan.h"
#include "DeviceSession.h"
#include "EchoStatusReplies.h"
#include "Ipv4Text.h"
#include "MacText.h"
#include "MultiEchoRequest.h"
#include "SharedAddressCheck.h"
#include "StatusRows.h"
#include "ValueCheck.h"
#include "ucVaro.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {

// The largest range a scan asks at once: a /20.
constexpr quint32 LargestRange = 4096;
// A status value longer than this is cut in the text output (a reply is far shorter).
constexpr int ShownValueLength = 200;

bool addressLess(const EchoListEntry &a, const EchoListEntry &b)
{
    return QHostAddress(a.SenderIP).toIPv4Address() < QHostAddress(b.SenderIP).toIPv4Address();
}

// FIRST-LAST, or one address alone: a range of one.
std::optional<QStringList> rangeHosts(const QString &range, QString &error)
{
    QStringList ends = range.split(u'-');
    if (ends.size() == 1)
        ends.append(ends.first());
    if (ends.size() != 2) {
        error = QStringLiteral("--range takes FIRST-LAST or one address, e.g. 192.168.1.1-192.168.1.254");
        return std::nullopt;
    }
    quint32 bounds[2] = {};
    for (int i = 0; i < 2; ++i) {
        const std::optional<quint32> end = varo::readIPv4(QStringView(ends[i]).trimmed());
        if (!end) {
            error = QStringLiteral("--range: \"%1\" is not an IPv4 address").arg(printable(ends[i]));
            return std::nullopt;
        }
        bounds[i] = *end;
    }
    const quint32 from = bounds[0];
    const quint32 to = bounds[1];
    if (from > to) {
        error = QStringLiteral("--range: the first address %1 comes after the last, %2")
                    .arg(varo::ipv4Text(from), varo::ipv4Text(to));
        return std::nullopt;
    }
    if (to - from >= LargestRange) {
        error = QStringLiteral("--range: %1 to %2 holds %3 addresses; a range holds at most %4")
                    .arg(varo::ipv4Text(from), varo::ipv4Text(to))
                    .arg(quint64(to) - from + 1)
                    .arg(LargestRange);
        return std::nullopt;
    }
    QStringList hosts;
    for (quint32 a = from;; ++a) {
        hosts.append(varo::ipv4Text(a));
        if (a == to)
            break;
    }
    return hosts;
}

void printDevices(Console &console, const QList<EchoListEntry> &devices, const QList<NetworkAdapter> &adapters,
                  ScanReach reach, bool json)
{
    const QList<DeviceMarks> marks =
        DeviceRecords::marksOf(devices, adapters, AddressConflicts::Face::CommandLine, reach);
    if (json) {
        QJsonArray list;
        for (qsizetype i = 0; i < devices.size(); ++i)
            list.append(DeviceRecords::record(devices[i], marks[i]));
        console.out(jsonText(list));
        return;
    }
    if (devices.isEmpty()) {
        console.err(QStringLiteral("No device answered."));
        return;
    }
    // The hex form beside the device's own, as the label on the device shows it ("-" when the device sent no MAC).
    // A device that cannot be told apart by its address is marked with "!" before its MAC; why goes to standard
    // error, beside the list, as what the scan left out does.
    QList<QStringList> rows{{"MAC", "MAC-HEX", "IP", "STATE", "OWNER/DEVICE"}};
    QStringList conflicts;
    for (qsizetype i = 0; i < devices.size(); ++i) {
        const EchoListEntry &d = devices[i];
        const QString hex = varo::macHexForm(d.MAC);
        const QString mark = marks[i].conflict.isEmpty() ? QString() : QStringLiteral("!");
        rows.append({mark + printable(d.MAC), hex.isEmpty() ? QStringLiteral("-") : hex, d.SenderIP,
                     DescribeConnectionState(d.ConnectionState), printable(d.Names)});
        if (!mark.isEmpty() && !conflicts.contains(marks[i].conflict))
            conflicts.append(marks[i].conflict);
    }
    console.out(textTable(rows));
    for (const QString &conflict : std::as_const(conflicts))
        console.err(QStringLiteral("varo scan: ! ") + conflict);
}

// A section's name as the command line spells it; the status window keeps its own spelling.
QString sectionName(const QString &caption)
{
    return QString(caption).replace(QStringLiteral("Rounting"), QStringLiteral("Routing"));
}

QJsonObject statusJson(const QString &ip, const QList<StatusRow> &rows)
{
    QJsonArray list;
    QString section;
    for (const StatusRow &row : rows) {
        if (row.section) {
            section = sectionName(row.caption);
            continue;
        }
        list.append(QJsonObject{{"section", section},
                                {"caption", QString(row.caption).replace(QStringLiteral("\r\n"), QStringLiteral(" "))},
                                {"value", row.value}});
    }
    return QJsonObject{{"ip", ip}, {"rows", list}};
}

QString statusText(const QList<StatusRow> &rows)
{
    QString text;
    QList<QStringList> table;
    const auto flush = [&] {
        text += textTable(table);
        table.clear();
    };
    for (const StatusRow &row : rows) {
        if (row.section) {
            flush();
            text += sectionName(row.caption) + u'\n';
            continue;
        }
        // The values carry the device's own texts (remote address, buffer figures, data port): shown escaped,
        // so that a device cannot steer the terminal.
        table.append({QStringLiteral("  ") + QString(row.caption).replace(QStringLiteral("\r\n"), QStringLiteral(" ")),
                      printable(row.value, ShownValueLength)});
    }
    flush();
    return text;
}

} // namespace

int runScan(CommandContext &context, const QStringList &arguments)
{
    CommandParser parser(QStringLiteral("scan"), QString(),
                         QStringLiteral("Lists the devices that answer: by default every device of this subnet, "
                                        "through one broadcast echo (it takes 2 seconds and more); with --range, "
                                        "every address of a range (or one address) asked at once with a directed "
                                        "echo (for devices behind a router). One line per device: MAC, IP, data "
                                        "connection state, owner/device name."));
    parser.addJson();
    parser.addOption({QStringLiteral("range"),
                      QStringLiteral("Ask every address from FIRST to LAST (at most 4096); FIRST alone asks that "
                                     "one address."),
                      QStringLiteral("FIRST[-LAST]")});
    if (const auto end = parser.parse(arguments, context.console))
        return *end;
    if (!parser.positional().isEmpty())
        return parser.usageError(context.console, QStringLiteral("scan takes no arguments"));

    DeviceScan scan;
    QList<NetworkAdapter> adapters;
    if (parser.isSet(QStringLiteral("range"))) {
        QString error;
        const std::optional<QStringList> hosts = rangeHosts(parser.value(QStringLiteral("range")), error);
        if (!hosts)
            return parser.usageError(context.console, error);
        MultiEchoRequest request;
        request.setTimeout(parser.timeoutMs());
        scan = scanHosts(request, *hosts);
    } else {
        ucVaro varo;
        varo.setTimeout(parser.timeoutMs());
        scan = scanByBroadcast(varo);
        adapters = varo.Adapters();
        if (!scan.sent) {
            context.console.err(QStringLiteral("varo scan: the broadcast could not be sent"));
            return ExitDeviceFailed;
        }
    }
    // What the list leaves out goes beside it, never into it, so that scripts read the list as before.
    const QString leftOut = scanLeftOut(scan.found, scan.lostReplies);
    if (!leftOut.isEmpty())
        context.console.err(QStringLiteral("varo scan: ") + leftOut);
    QList<EchoListEntry> devices = scan.found.devices;
    std::stable_sort(devices.begin(), devices.end(), addressLess);
    if (adapters.isEmpty())
        adapters = ucVaro().Adapters();
    printDevices(context.console, devices, adapters, scan.reach, parser.json());
    return ExitSuccess;
}

int runStatus(CommandContext &context, const QStringList &arguments)
{
    CommandParser parser(QStringLiteral("status"), QStringLiteral("IP"),
                         QStringLiteral("Shows the routing status of one device, as the status window does: its "
                                        "two buffers, its data connection, its serial port and lines. Needs no "
                                        "login."));
    parser.addJson();
    parser.addArgument(QStringLiteral("IP"), QStringLiteral("The device's IPv4 address."));
    if (const auto end = parser.parse(arguments, context.console))
        return *end;
    if (parser.positional().size() != 1)
        return parser.usageError(context.console, QStringLiteral("status takes one IP address"));
    QString error;
    const std::optional<QString> ip = deviceAddress(parser.positional().first(), error);
    if (!ip)
        return parser.usageError(context.console, error);
    if (refuseSharedAddresses(context.console, QStringLiteral("status"), {*ip}, parser.timeoutMs(), DeviceIntent::Read))
        return ExitDeviceFailed;

    ucVaro varo;
    varo.setTimeout(parser.timeoutMs());
    CommandLinePasswords noPassword(context.console);
    DeviceSession session(varo, *ip, noPassword);
    const std::optional<std::pair<EchoReply, StatusReply>> replies = session.echoAndStatus();
    if (!replies) {
        const QString why =
            session.timedOut() ? silentDeviceText(session.options().tries.query, parser.timeoutMs()) : session.error();
        context.console.err(QStringLiteral("varo status: ") + aboutDevice(*ip, why));
        return ExitDeviceFailed;
    }
    const QList<StatusRow> rows = StatusRows(replies->first, replies->second);
    context.console.out(parser.json() ? jsonText(statusJson(*ip, rows)) : statusText(rows));
    return ExitSuccess;
}
