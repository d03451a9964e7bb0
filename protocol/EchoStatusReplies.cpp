#include "EchoStatusReplies.h"

#include <QHash>
#include <QStringList>

#include <array>
#include <utility>

namespace {

constexpr qsizetype EchoFieldCount = 7;
constexpr qsizetype StatusFieldCount = 10;
constexpr qsizetype MacParts = 6;

// The character at 1-based `position`, or the empty text when the field is shorter.
QString characterAt(const QString &field, qsizetype position)
{
    return field.size() >= position ? field.mid(position - 1, 1) : QString();
}

template <std::size_t N>
QString lookUp(const std::array<std::pair<const char *, const char *>, N> &table, const QString &code,
               const char *otherwise)
{
    for (const auto &[key, text] : table) {
        if (code == QLatin1String(key))
            return QString::fromLatin1(text);
    }
    return QString::fromLatin1(otherwise);
}

} // namespace

Parsed<EchoReply> ParseEchoReply(const QString &text)
{
    const QStringList f = text.split(u'/');
    if (text.isEmpty() || f.size() != EchoFieldCount)
        return {std::nullopt, QStringLiteral("Unresolved Echo Value: ") + text};
    EchoReply reply;
    reply.MAC = f[0].mid(1);
    reply.DataPort = f[1];
    reply.ConnectionState = characterAt(f[2], 5);
    reply.OwnerName = f[4];
    reply.DeviceName = f[5];
    reply.SenderIP = f[6];
    return {reply, {}};
}

Parsed<StatusReply> ParseStatusReply(const QString &text)
{
    const QStringList f = text.split(u'/');
    if (text.isEmpty() || f.size() != StatusFieldCount)
        return {std::nullopt, QStringLiteral("Unresolved Status Value: ") + text};
    StatusReply s;
    s.RemoteIP = f[0].mid(1);
    s.RemotePort = f[1];
    s.E2S_Data = f[2];
    s.E2S_Capacity = f[3];
    s.S2E_Committed = f[4];
    s.S2E_Data = f[5];
    s.S2E_Capacity = f[6];
    s.BaudrateCode = f[7];
    s.PortState = characterAt(f[8], 1);
    s.CommMode = characterAt(f[8], 2);
    s.FlowControl = characterAt(f[8], 3);
    s.Parity = characterAt(f[8], 4);
    s.DataBits = characterAt(f[8], 5);
    s.Lines = f[9];
    return {s, {}};
}

QList<EchoListEntry> ParseEchoList(const QString &text)
{
    QStringList pieces = text.split(QStringLiteral("\r\n"));
    pieces.removeLast(); // what follows the last CR LF is not a record
    QList<EchoListEntry> entries;
    entries.reserve(pieces.size());
    for (const QString &piece : std::as_const(pieces)) {
        // Counting from the end keeps names readable when a device adds fields before them.
        const QStringList f = piece.mid(1).split(u'/');
        EchoListEntry entry;
        entry.MAC = f.first();
        entry.SenderIP = f.last();
        if (f.size() > 3) {
            const QString &owner = f[f.size() - 3];
            const QString &device = f[f.size() - 2];
            if (!owner.isEmpty() || !device.isEmpty())
                entry.Names = owner + u'/' + device;
        }
        entries.append(entry);
    }
    return entries;
}

bool IsMacAddressText(QStringView text)
{
    const QList<QStringView> parts = text.split(u'.');
    if (parts.size() != MacParts)
        return false;
    for (const QStringView part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return false;
        }
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

namespace {

// One record of an echo list (without its CR LF) as a device, or nothing when it does not read as one.
std::optional<EchoListEntry> readDeviceRecord(QStringView record)
{
    if (!record.startsWith(u'A'))
        return std::nullopt;
    const QList<QStringView> f = record.sliced(1).split(u'/');
    if (f.size() < EchoFieldCount || !IsMacAddressText(f.first()))
        return std::nullopt;
    EchoListEntry entry;
    entry.MAC = f.first().toString();
    entry.SenderIP = f.last().toString();
    entry.DataPort = f[1].toString();
    entry.ConnectionState = characterAt(f[2].toString(), 5);
    entry.OwnerName = f[f.size() - 3].toString();
    entry.DeviceName = f[f.size() - 2].toString();
    if (!entry.OwnerName.isEmpty() || !entry.DeviceName.isEmpty())
        entry.Names = entry.OwnerName + u'/' + entry.DeviceName;
    return entry;
}

} // namespace

EchoScan ParseEchoScan(const QString &text)
{
    EchoScan scan;
    QHash<QString, qsizetype> listed; // MAC + "/" + sender: its index in the list
    const QStringView all(text);
    // What follows the last CR LF is not a record. Views keep a scan of huge replies from copying them.
    for (qsizetype start = 0, end = 0; (end = all.indexOf(u"\r\n", start)) >= 0; start = end + 2) {
        const std::optional<EchoListEntry> entry = readDeviceRecord(all.sliced(start, end - start));
        if (!entry) {
            ++scan.unreadable;
            continue;
        }
        const QString key = entry->MAC + u'/' + entry->SenderIP;
        if (const auto at = listed.constFind(key); at != listed.cend()) {
            ++scan.duplicates;
            ++scan.devices[*at].Replies;
            continue;
        }
        listed.insert(key, scan.devices.size());
        scan.devices.append(*entry);
    }
    return scan;
}

BufferFigureTexts BufferFigures(const StatusReply &status)
{
    const QString sep = QStringLiteral(" / ");
    return {status.E2S_Data + sep + status.E2S_Capacity,
            status.S2E_Committed + sep + status.S2E_Data + sep + status.S2E_Capacity};
}

QString DescribeConnectionState(const QString &state)
{
    static const std::array<std::pair<const char *, const char *>, 6> table{{
        {"*", "Closed"},
        {"A", "Sending ARP"},
        {"O", "Being established"},
        {"C", "TCP connection established or being closed"},
        {"U", "UDP connection established"},
        {"R", "Reset by remote host"},
    }};
    return lookUp(table, state, "Unknown Conection Status");
}

QString DescribePortState(const QString &state)
{
    static const std::array<std::pair<const char *, const char *>, 2> table{{{"*", "Closed"}, {"O", "Opened"}}};
    return lookUp(table, state, "Unknown Port State");
}

QString DescribeCommMode(const QString &mode)
{
    static const std::array<std::pair<const char *, const char *>, 2> table{
        {{"F", "Full-duplex"}, {"H", "Half-duplex"}}};
    return lookUp(table, mode, "Unknown Comm Mode");
}

QString DescribeFlowControl(const QString &flowControl)
{
    static const std::array<std::pair<const char *, const char *>, 2> table{
        {{"*", "Disabled"}, {"R", "RTS/CTS flow control"}}};
    return lookUp(table, flowControl, "Unknown Flow Control");
}

QString DescribeParity(const QString &parity)
{
    static const std::array<std::pair<const char *, const char *>, 5> table{
        {{"*", "None"}, {"E", "Even"}, {"O", "Odd"}, {"M", "Mark"}, {"S", "Space"}}};
    return lookUp(table, parity, "Unknown Parity");
}

QString DescribeBaudrate(const QString &code)
{
    // The codes of the baud-rate setting: the slow rates and 28800 come after 115200.
    static const std::array<std::pair<const char *, const char *>, 12> table{{
        {"0", "1200bps"},
        {"1", "2400bps"},
        {"2", "4800bps"},
        {"3", "9600bps"},
        {"4", "19200bps"},
        {"5", "38400bps"},
        {"6", "57600bps"},
        {"7", "115200bps"},
        {"8", "150bps"},
        {"9", "300bps"},
        {"10", "600bps"},
        {"11", "28800bps"},
    }};
    return lookUp(table, code, "Baudrate");
}

QString DescribeLine(const QString &lines, QChar letter)
{
    return lines.contains(letter) ? QStringLiteral("High") : QStringLiteral("Low");
}
