#include "SettingsCatalogue.h"

#include <QRegularExpression>

#include <cmath>
#include <initializer_list>

namespace {

// A catalogue row as written down: every field of SettingInfo but Value.
struct RowText {
    const char *code;
    const char *caption;
    qint32 entryType;
    const char *maxValue;
    const char *minValue;
    const char *increment;
    std::initializer_list<const char *> choices;
    const char *description;
};

// clang-format off
const RowText NetworkRows[] = {
    {"ON", "Owner Name", ENTRY_STRING, "8", "", "", {},
     "Defines the owner name identificator for the DS. The name string, 0-8 characters long."},
    {"DN", "Device Name", ENTRY_STRING, "8", "", "", {},
     "Defines the device name identificator for the DS. The name string, 0-8 characters long."},
    {"FE", "MAC-address", ENTRY_IP_ADDRESS, "6", "", "", {},
     "Defines MAC-address of the DS."},
    {"DH", "DHCP", ENTRY_ITEM, "", "", "", {"0 - Disabled", "1 - Enabled"},
     "Enables/disables DHCP for the DS."},
    {"IP", "IP-address", ENTRY_IP_ADDRESS, "4", "", "", {},
     "Defines the IP-address of the DS."},
    {"PN", "Port Number", ENTRY_NUMBER, "65535", "0", "1", {},
     "Defines the data port number of the DS."},
    {"TP", "Transport Protocol", ENTRY_ITEM, "", "", "", {"0 - UDP", "1 - TCP"},
     "Defines whether UDP or TCP protocol is used for data connections."},
    {"BU", "     Broadcast UDP", ENTRY_ITEM, "", "", "", {"0 - Reject", "1 - Accept"},
     "Defines whether DS will accept or reject broadcast UDP datagrams."},
    {"IB", "     Inband Commands", ENTRY_ITEM, "", "", "", {"0 - Disabled", "1 - Enabled"},
     "Enables or disables inband (TCP) programming."},
    {"DL", "     Data Login", ENTRY_ITEM, "", "", "", {"0 - Disabled", "1 - Enabled"},
     "Enables or disables command-phase (TCP) programming."},
    {"CT", "Connection Timeout", ENTRY_NUMBER_ITEM, "255", "0", "1", {"0 - Disabled"},
     "Defines data connection timeout. 0-99 minutes; 0 means connection never times out."},
    {"RM", "Routing Mode", ENTRY_ITEM, "", "", "", {"0 - Server (Slave)", "1 - Server / Client (Master)", "2 - Client Only"},
     "Defines whether incoming and/or outgoing data connections are allowed."},
    {"CM", "     Connection Mode", ENTRY_ITEM, "", "", "", {"0 - Immediately (on powerup)", "1 - On data Or command", "2 - On command only", "3 - On command or DSR=HIGH"},
     "Defines conditions under which the DS will attempt to establish an outgoing connection to the remote host."},
    {"TL", "     Relaymate Login", ENTRY_ITEM, "", "", "", {"0 - Disabled", "1 - Enabled"},
     "Enables or disables Relaymate communication. Relaymate allows you to communicate with your Device Servers across the Internet, in the simplest and most elegant way possible."},
    {"DI", "     Destination IP-address", ENTRY_IP_ADDRESS, "4", "", "", {},
     "Defines the IP-address of the destination network host to which the DS will attempt to connect to (by default)."},
    {"DP", "     Destination Port", ENTRY_NUMBER, "65535", "0", "1", {},
     "Defines the port on the destination network host to which the DS will attempt to connect to."},
    {"GI", "     Gateway IP-address", ENTRY_IP_ADDRESS, "4", "", "", {},
     "Defines the IP-address of the default gateway."},
    {"NM", "     Subnet mask", ENTRY_IP_ADDRESS, "4", "", "", {},
     "Defines the IP-address range for the local subnet."},
    {"ND", "Notification Destination", ENTRY_ITEM, "", "", "", {"0 - Last port", "1 - Port 65535"},
     "Defines which UDP port the DS will send I/O line status change notifications to."},
};

const RowText SerialRows[] = {
    {"SI", "Serial Interface", ENTRY_ITEM, "", "", "", {"0 - Full-duplex", "1 - Half-duplex", "2 - Automatic"},
     "Selects full-duplex or half-duplex mode for the serial port of the DS (when in the data routing mode)."},
    {"FC", "Flow Control", ENTRY_ITEM, "", "", "", {"0 - Disabled or remote", "1 - Local"},
     "Enables or disables hardware (RTS/CTS) flow control for the serial port of the DS (when in the data routing mode)."},
    {"DT", "DTR Mode", ENTRY_ITEM, "", "", "", {"0 - Idle or remote", "1 - Indicate connection status"},
     "Defines the function of the DTR line of the serial port of the DS."},
    {"BR", "Baudrate", ENTRY_ITEM, "", "", "", {"0 - 1200bps", "1 - 2400bps", "2 - 4800bps", "3 - 9600bps", "4 - 19200bps", "5 - 38400bps", "6 - 57600bps", "7 - 115200bps", "8 - 150bps", "9 - 300bps", "10 - 600bps", "11 - 28800bps"},
     "Defines the baudrate of the serial port of the DS."},
    {"PR", "Parity", ENTRY_ITEM, "", "", "", {"0 - None", "1 - Even", "2 - Odd", "3 - Mark", "4 - Space"},
     "Defines the parity mode of the serial port of the DS (when in the data routing mode)."},
    {"BB", "Data Bits", ENTRY_ITEM, "", "", "", {"0 - 7 bits", "1 - 8 bits"},
     "Defines the bits/byte mode of the serial port of the DS (when in the data routing mode)."},
    {"SE", "Soft Entry", ENTRY_ITEM, "", "", "", {"0 - Disabled", "1 - Enabled (option 1)", "2 - Enabled (option 2)"},
     "Disables or enabled serial programming mode entry through escape sequence and selects escape sequence type."},
    {"RC", "On-the-fly", ENTRY_ITEM, "", "", "", {"0 - Disabled", "1 - Enabled"},
     "Enables or disables on-the-fly command processing by the DS."},
    {"OP", "     Password for On-the-Fly", ENTRY_ITEM, "", "", "", {"0 - Disabled", "1 - Enabled"},
     "Enables or disables password protection for on-the-fly commands."},
    {"NB", "Notification Bitmask", ENTRY_DIALOG, "", "", "", {},
     "Defines which I/O lines of the DS are monitored for changes."},
};

const RowText OutboundRows[] = {
    {"ML", "Maximum Packet Length", ENTRY_NUMBER, "255", "0", "10", {},
     "Defines after how many new bytes recorded into the serial-to-Ethernet buffer a break condition will be generated. The number of new bytes in the 1-255 range"},
    {"MD", "Maximum Intercharacter Delay", ENTRY_NUMBER, "255", "0", "1", {},
     "Defines the maximum time gap between two consecutive characters recorded into the serial-to-Ethernet buffer, exceeding which will trigger a break condition. The time gap in the 0-255 range (0-2550 ms), value of 0 deactivates break condition generation on time gaps."},
    {"SA", "Start On Any Character", ENTRY_ITEM, "", "", "", {"0 - No", "1 - Yes"},
     "Defines whether the (next) serial data block can be opened by a specific character or any character."},
    {"F1", "Use Start Character", ENTRY_ITEM, "", "", "", {"0 - No", "1 - Yes"},
     "Enables or disables the use of the start character."},
    {"S1", " Start Character Code", ENTRY_DIALOG, "", "", "", {},
     "Defines ASCII code of the start character. The ASCII code of the start character in the 0-255 range."},
    {"U1", "Use Stop Character", ENTRY_ITEM, "", "", "", {"0 - No", "1 - Yes"},
     "Enables or disables the use of the stop character."},
    {"E1", "Stop Character Code", ENTRY_DIALOG, "", "", "", {},
     "Defines ASCII code of the stop character. The ASCII code of the stop character in the 0-255 range."},
    {"P1", "Number Of Post Characters", ENTRY_NUMBER, "15", "0", "1", {},
     "Defines the number of post characters for the stop character. The number of post characters in the 0-15 range."},
};
// clang-format on

SettingInfo rowFrom(const RowText &text)
{
    SettingInfo row;
    row.Code = QString::fromLatin1(text.code);
    row.Caption = QString::fromLatin1(text.caption);
    row.Description = QString::fromLatin1(text.description);
    int i = 0;
    for (const char *choice : text.choices)
        row.Items[i++] = QString::fromLatin1(choice);
    row.EntryType = text.entryType;
    row.MaxValue = QString::fromLatin1(text.maxValue);
    row.MinValue = QString::fromLatin1(text.minValue);
    row.Increment = QString::fromLatin1(text.increment);
    return row;
}

template <std::size_t N, std::size_t M> void fill(std::array<SettingInfo, N> &table, const RowText (&rows)[M])
{
    static_assert(N == M, "a table has exactly its catalogue rows");
    for (std::size_t r = 0; r < N; ++r)
        table[r] = rowFrom(rows[r]);
}

// The device's value as a whole number when it reads as a decimal number (optional sign, blanks around it,
// a decimal part), to the nearest integer with halves going to the even neighbour. A number too large for
// any integer type stays a (huge) double, so the caller's range check sees it instead of an overflow.
std::optional<double> decimalNumber(const QString &text)
{
    static const QRegularExpression decimal(QStringLiteral("^ *[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+) *$"));
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok) // only a number beyond the range of a double gets here
        return text.trimmed().startsWith(u'-') ? -HUGE_VAL : HUGE_VAL;
    return std::nearbyint(value); // the default rounding mode rounds halves to even
}

} // namespace

QStringList SettingInfo::choices() const
{
    QStringList list;
    for (const QString &item : Items) {
        if (item.isEmpty())
            break;
        list.append(item);
    }
    return list;
}

void SettingsCatalogue::InitSettingTables()
{
    fill(NetworkSettings, NetworkRows);
    fill(SerialSettings, SerialRows);
    fill(OutboundSettings, OutboundRows);
}

std::optional<SettingInfo> SettingsCatalogue::FindSetting(const QString &code) const
{
    if (code.isEmpty())
        return std::nullopt;
    for (int s = 0; s < 3; ++s) {
        for (const SettingInfo &row : section(s)) {
            if (row.Code == code)
                return row;
        }
    }
    return std::nullopt;
}

std::span<SettingInfo> SettingsCatalogue::section(int index)
{
    switch (index) {
    case 0:
        return NetworkSettings;
    case 1:
        return SerialSettings;
    case 2:
        return OutboundSettings;
    default:
        return {};
    }
}

std::span<const SettingInfo> SettingsCatalogue::section(int index) const
{
    return const_cast<SettingsCatalogue *>(this)->section(index);
}

EntryTextResult ValueToEntryText(const SettingInfo &R, const QString &T)
{
    const double n = decimalNumber(T).value_or(0);
    if (R.EntryType == ENTRY_ITEM) {
        if (!(n >= 0 && n < SettingInfo::ItemCount))
            return {
                {},
                QStringLiteral("Subscript out of range: the device's value \"%1\" of %2 is no choice.").arg(T, R.Code)};
        return {R.Items[static_cast<std::size_t>(n)], {}};
    }
    if (R.EntryType == ENTRY_NUMBER_ITEM && n == 0)
        return {R.Items[0], {}};
    return {T, {}};
}

EntryTextResult ValueToEntryText(const SettingInfo &R, const SettingReading &reading)
{
    if (reading.failed)
        return {reading.text, {}};
    return ValueToEntryText(R, reading.text);
}

QString trimBlanks(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == u' ')
        ++first;
    while (last > first && text[last - 1] == u' ')
        --last;
    return text.mid(first, last - first);
}

QString EntryTextToValue(const SettingInfo &R, const QString &S)
{
    QString value = S;
    if (R.EntryType == ENTRY_ITEM)
        value = S.left(2);
    else if (R.EntryType == ENTRY_NUMBER_ITEM && S.startsWith(QStringLiteral("0 - ")))
        value = QStringLiteral("0");
    return trimBlanks(value);
}

std::optional<QString> ValueToWrite(const SettingInfo &R, const QString &S)
{
    if (S == R.Value)
        return std::nullopt;
    return EntryTextToValue(R, S);
}
