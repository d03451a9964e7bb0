// The status reply, its buffer figures and the status window's rows: a reply is read only with its ten
// fields, every coded character gets a description, and the line rows say exactly which letters came.

#include "EchoStatusReplies.h"
#include "FuzzSupport.h"
#include "StatusRows.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = deviceText(data, size);
    const Parsed<StatusReply> parsed = ParseStatusReply(text);
    FUZZ_CHECK(parsed.ok() == (!text.isEmpty() && text.count(u'/') == 9), "read exactly the ten-field replies");
    if (!parsed.ok())
        return 0;
    const StatusReply &s = *parsed.value;
    for (const QString *coded : {&s.PortState, &s.CommMode, &s.FlowControl, &s.Parity, &s.DataBits})
        FUZZ_CHECK(coded->size() <= 1, "each port state position is one character");
    FUZZ_CHECK(text.endsWith(u'/' + s.Lines), "the lines end the reply");

    const BufferFigureTexts figures = BufferFigures(s);
    FUZZ_CHECK(figures.EthernetToSerial == s.E2S_Data + QStringLiteral(" / ") + s.E2S_Capacity,
               "Ethernet-to-serial figures as sent");
    FUZZ_CHECK(figures.SerialToEthernet ==
                   s.S2E_Committed + QStringLiteral(" / ") + s.S2E_Data + QStringLiteral(" / ") + s.S2E_Capacity,
               "serial-to-Ethernet figures as sent");
    FUZZ_CHECK(text.contains(u'/' + s.E2S_Data + u'/' + s.E2S_Capacity + u'/' + s.S2E_Committed + u'/' + s.S2E_Data +
                             u'/' + s.S2E_Capacity + u'/' + s.BaudrateCode + u'/'),
               "the figures are the reply's own fields in order");

    const QList<StatusRow> rows = StatusRows(EchoReply{}, s);
    FUZZ_CHECK(rows.size() == StatusRowCount, "every status row is there");
    for (const int described : {1, 2, 4, 9, 10, 11, 12, 13})
        FUZZ_CHECK(!rows[described].value.isEmpty(), "every described row has a text");
    const QString letters = QStringLiteral("CSRT");
    for (int i = 0; i < 4; ++i) {
        const QString expected = s.Lines.contains(letters[i]) ? QStringLiteral("High") : QStringLiteral("Low");
        FUZZ_CHECK(rows[FirstStatusLineRow + i].value == expected, "a line is high exactly when its letter came");
    }
    return 0;
}
