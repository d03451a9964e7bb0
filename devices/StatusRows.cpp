/*
 * Builds the rows of a device's status table by joining two lists that match by position: the
 * fixed captions and explanations in Rows, and the value texts that valuesOf makes from an echo
 * reply and a status reply. StatusRows walks both with one index, so a row added, removed or moved
 * in one list must change in the other and in StatusRowCount.
 */
#include "StatusRows.h"

namespace {

// The fixed part of one row. A section row is a heading: its value is empty.
struct RowText {
    const char *caption;
    const char *explanation; // nullptr: none
    bool section;
};

// Captions and explanations as the device's documentation words them.
const RowText Rows[StatusRowCount] = {
    {"Rounting Buffers", nullptr, true},
    {"Ethernet->Serial\r\n(data/capacity)",
     "The total number of data bytes in the Ethernet-to-serial buffer and the capacity of this buffer. Capacity "
     "information is included because the buffer size is different for different models of the DS.",
     false},
    {"Serial->Ethernet\r\n(committed/data/capacity)",
     "The number of committed bytes in the serial-to-Ethernet buffer, total number of bytes in this buffer, and "
     "the buffer capacity. Again, buffer capacity is included because it differs depending on the DS model.",
     false},
    {"Network Settings", nullptr, true},
    {"Connection State", "Data connection status.", false},
    {"Local Port", "The data port number of the DS.", false},
    {"Remote IP", "The IP-address of the network host with which the data connection is (was/ to be) established.",
     false},
    {"Remote Port",
     "The data port number on the network host with which the data connection is (was/ to be) established.", false},
    {"Serial Port", nullptr, true},
    {"Port State", "Serial port state.", false},
    {"Comm Mode", "Serial port mode.", false},
    {"Baudrate", nullptr, false},
    {"Flow Control", nullptr, false},
    {"Parity", nullptr, false},
    {"Data Bit", nullptr, false},
    {"CTS", "Current state of the CTS (input) line.", false},
    {"DSR", "Current state of the DSR (input) line", false},
    {"RTS", "Current state of the RTS (output) line.", false},
    {"DTR", "Current state of the DTR (output) line.", false},
};

// The value column, row by row; section rows have none.
QStringList valuesOf(const EchoReply &echo, const StatusReply &status)
{
    // Both buffer rows take their texts from this one call.
    const BufferFigureTexts buffers = BufferFigures(status);
    return {
        QString(),
        buffers.EthernetToSerial,
        buffers.SerialToEthernet,
        QString(),
        DescribeConnectionState(echo.ConnectionState),
        echo.DataPort,
        status.RemoteIP,
        status.RemotePort,
        QString(),
        DescribePortState(status.PortState),
        DescribeCommMode(status.CommMode),
        DescribeBaudrate(status.BaudrateCode),
        DescribeFlowControl(status.FlowControl),
        DescribeParity(status.Parity),
        status.DataBits,
        DescribeLine(status.Lines, u'C'),
        DescribeLine(status.Lines, u'S'),
        DescribeLine(status.Lines, u'R'),
        DescribeLine(status.Lines, u'T'),
    };
}

} // namespace

// The connection state and the local port come from the echo, the other values from the status
// reply, so a caller needs both.
QList<StatusRow> StatusRows(const EchoReply &echo, const StatusReply &status)
{
    // The compiler does not compare the length of this list with StatusRowCount: one value too few
    // would make values[r] run past the end, and a swapped pair would show under the wrong
    // captions.
    const QStringList values = valuesOf(echo, status);
    QList<StatusRow> rows;
    rows.reserve(StatusRowCount);
    for (int r = 0; r < StatusRowCount; ++r) {
        const RowText &text = Rows[r];
        // fromLatin1 reads one byte as one character, so the texts in Rows must stay within
        // Latin-1. A null explanation becomes an empty QString.
        rows.append({QString::fromLatin1(text.caption), values[r],
                     text.explanation ? QString::fromLatin1(text.explanation) : QString(), text.section});
    }
    return rows;
}
