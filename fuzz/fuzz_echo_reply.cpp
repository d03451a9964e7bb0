// The directed echo reply and the status window's rows built from it: whatever a device sends, a reply
// is read only when it has its seven fields, and its fields are the text's own fields.

#include "EchoStatusReplies.h"
#include "FuzzSupport.h"
#include "StatusRows.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = deviceText(data, size);
    const Parsed<EchoReply> parsed = ParseEchoReply(text);
    FUZZ_CHECK(parsed.ok() == (!text.isEmpty() && text.count(u'/') == 6), "read exactly the seven-field replies");
    if (!parsed.ok()) {
        FUZZ_CHECK(parsed.failure.endsWith(text), "a refusal names the text");
        return 0;
    }
    const EchoReply &echo = *parsed.value;
    for (const QString *field :
         {&echo.MAC, &echo.DataPort, &echo.ConnectionState, &echo.OwnerName, &echo.DeviceName, &echo.SenderIP})
        FUZZ_CHECK(!field->contains(u'/'), "no field holds a separator");
    FUZZ_CHECK(echo.ConnectionState.size() <= 1, "the state is one character");
    const QString afterLetter = text.startsWith(u'/') ? text : text.mid(1);
    FUZZ_CHECK(afterLetter.startsWith(echo.MAC + u'/' + echo.DataPort + u'/'), "MAC and port lead");
    FUZZ_CHECK(text.endsWith(u'/' + echo.OwnerName + u'/' + echo.DeviceName + u'/' + echo.SenderIP),
               "names and sender end the reply");

    const QList<StatusRow> rows = StatusRows(echo, StatusReply{});
    FUZZ_CHECK(rows.size() == StatusRowCount, "every status row is there");
    FUZZ_CHECK(rows[5].value == echo.DataPort, "the local port is the reply's");
    FUZZ_CHECK(!rows[4].value.isEmpty(), "the connection state is described");
    return 0;
}
