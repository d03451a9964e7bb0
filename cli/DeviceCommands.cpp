// The commands that look at devices without changing them: scan and status.

#include "CommandLine.h"
#include "DeviceSession.h"
#include "EchoStatusReplies.h"
#include "MultiEchoRequest.h"
#include "PasswordSource.h"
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

struct FoundDevice {
    QString mac;
    QString ip;
    QString port;
    QString state;
    QString owner;
    QString device;
    QString names; // owner + "/" + device as the device list shows them; empty when both are
};

// One echo record ("A" + fields + "/" + sender), as the broadcast or a directed echo leaves it.
std::optional<FoundDevice> deviceOfRecord(const QString &record)
{
    if (!record.startsWith(u'A'))
        return std::nullopt;
    const Parsed<EchoReply> echo = ParseEchoReply(record);
    if (echo.ok()) {
        const EchoReply &reply = *echo.value;
        FoundDevice found;
        found.mac = reply.MAC;
        found.ip = reply.SenderIP.trimmed();
        found.port = reply.DataPort;
        found.state = DescribeConnectionState(reply.ConnectionState);
        found.owner = reply.OwnerName;
        found.device = reply.DeviceName;
        if (!reply.OwnerName.isEmpty() || !reply.DeviceName.isEmpty())
            found.names = reply.OwnerName + u'/' + reply.DeviceName;
        return found;
    }
    // Names with "/" in them: read from the ends of the record, as the device list does.
    const QList<EchoListEntry> entries = ParseEchoList(record + QStringLiteral("\r\n"));
    if (entries.isEmpty())
        return std::nullopt;
    FoundDevice found;
    found.mac = entries.first().MAC;
    found.ip = entries.first().SenderIP;
    found.names = entries.first().Names;
    return found;
}

QList<FoundDevice> devicesOfEchoList(const QString &text)
{
    QList<FoundDevice> found;
    for (const QString &record : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        if (const auto device = deviceOfRecord(record))
            found.append(*device);
    }
    return found;
}

bool addressLess(const FoundDevice &a, const FoundDevice &b)
{
    return QHostAddress(a.ip).toIPv4Address() < QHostAddress(b.ip).toIPv4Address();
}

std::optional<QStringList> rangeHosts(const QString &range, QString &error)
{
    const QStringList ends = range.split(u'-');
    if (ends.size() != 2) {
        error = QStringLiteral("--range takes FIRST-LAST, e.g. 192.168.1.1-192.168.1.254");
        return std::nullopt;
    }
    QHostAddress first;
    QHostAddress last;
    for (int i = 0; i < 2; ++i) {
        QHostAddress &end = i == 0 ? first : last;
        if (!end.setAddress(ends[i].trimmed()) || end.protocol() != QAbstractSocket::IPv4Protocol) {
            error = QStringLiteral("--range: \"%1\" is no IPv4 address").arg(printable(ends[i]));
            return std::nullopt;
        }
    }
    const quint32 from = first.toIPv4Address();
    const quint32 to = last.toIPv4Address();
    if (from > to || to - from >= LargestRange) {
        error = QStringLiteral("--range: the first address must not come after the last, and a range holds at most "
                               "%1 addresses")
                    .arg(LargestRange);
        return std::nullopt;
    }
    QStringList hosts;
    for (quint32 a = from;; ++a) {
        hosts.append(QHostAddress(a).toString());
        if (a == to)
            break;
    }
    return hosts;
}

QList<FoundDevice> scanRange(const QStringList &hosts, qint32 timeoutMs)
{
    MultiEchoRequest request;
    request.setTimeout(timeoutMs);
    request.start(hosts);
    request.waitForFinished();
    QList<FoundDevice> found;
    for (const MultiEchoRequest::Result &result : request.results()) {
        if (result.ErrCode != ucVaro::ErrSuccess)
            continue;
        if (const auto device = deviceOfRecord(result.data.trimmed()))
            found.append(*device);
    }
    return found;
}

void printDevices(Console &console, const QList<FoundDevice> &devices, bool json)
{
    if (json) {
        QJsonArray list;
        for (const FoundDevice &d : devices) {
            list.append(QJsonObject{{"mac", d.mac},
                                    {"ip", d.ip},
                                    {"port", d.port},
                                    {"state", d.state},
                                    {"owner", d.owner},
                                    {"device", d.device},
                                    {"names", d.names}});
        }
        console.out(jsonText(list));
        return;
    }
    if (devices.isEmpty()) {
        console.err(QStringLiteral("No device answered."));
        return;
    }
    QList<QStringList> rows{{"MAC", "IP", "STATE", "OWNER/DEVICE"}};
    for (const FoundDevice &d : devices)
        rows.append({d.mac, d.ip, d.state, printable(d.names)});
    console.out(textTable(rows));
}

QJsonObject statusJson(const QString &ip, const QList<StatusRow> &rows)
{
    QJsonArray list;
    QString section;
    for (const StatusRow &row : rows) {
        if (row.section) {
            section = row.caption;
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
            text += row.caption + u'\n';
            continue;
        }
        table.append({QStringLiteral("  ") + QString(row.caption).replace(QStringLiteral("\r\n"), QStringLiteral(" ")),
                      row.value});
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
                                        "every address of a range asked at once with a directed echo (for devices "
                                        "behind a router). One line per device: MAC, IP, data connection state, "
                                        "owner/device name."));
    parser.addJson();
    parser.addOption({QStringLiteral("range"), QStringLiteral("Ask every address from FIRST to LAST (at most 4096)."),
                      QStringLiteral("FIRST-LAST")});
    if (const auto end = parser.parse(arguments, context.console))
        return *end;
    if (!parser.positional().isEmpty())
        return parser.usageError(context.console, QStringLiteral("scan takes no arguments"));

    QList<FoundDevice> devices;
    if (parser.isSet(QStringLiteral("range"))) {
        QString error;
        const std::optional<QStringList> hosts = rangeHosts(parser.value(QStringLiteral("range")), error);
        if (!hosts)
            return parser.usageError(context.console, error);
        devices = scanRange(*hosts, parser.timeoutMs());
    } else {
        ucVaro varo;
        varo.setTimeout(parser.timeoutMs());
        varo.C_Echo();
        const QString text = varo.GetData();
        if (varo.ErrCode() == ucVaro::ErrNetworkNotInstalled) {
            context.console.err(QStringLiteral("varo scan: the broadcast could not be sent"));
            return ExitDeviceFailed;
        }
        devices = devicesOfEchoList(text);
    }
    std::sort(devices.begin(), devices.end(), addressLess);
    printDevices(context.console, devices, parser.json());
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

    ucVaro varo;
    varo.setTimeout(parser.timeoutMs());
    PasswordSource noPassword(context.console);
    DeviceSession session(varo, *ip, noPassword, {});
    const std::optional<EchoReply> echo = session.echo();
    const std::optional<StatusReply> status = echo ? session.status() : std::nullopt;
    if (!status) {
        context.console.err(QStringLiteral("varo status: %1: %2").arg(*ip, session.error()));
        return ExitDeviceFailed;
    }
    const QList<StatusRow> rows = StatusRows(*echo, *status);
    context.console.out(parser.json() ? jsonText(statusJson(*ip, rows)) : statusText(rows));
    return ExitSuccess;
}
