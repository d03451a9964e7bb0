// The broadcast echo list as the component stores it and as a scan reads it: every device listed comes from
// a record of the text, has a MAC, is listed once, and every record is counted as listed, duplicate or
// unreadable.

#include "EchoStatusReplies.h"
#include "FuzzSupport.h"

#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = deviceText(data, size);
    const QStringList records = text.split(QStringLiteral("\r\n")).mid(0, text.count(QStringLiteral("\r\n")));

    const QList<EchoListEntry> list = ParseEchoList(text);
    FUZZ_CHECK(list.size() == records.size(), "one entry per record");
    for (qsizetype i = 0; i < list.size(); ++i) {
        FUZZ_CHECK(records[i].endsWith(list[i].SenderIP), "the sender ends its record");
        FUZZ_CHECK((records[i].mid(1) + u'/').startsWith(list[i].MAC + u'/'), "the MAC begins its record");
    }

    const EchoScan scan = ParseEchoScan(text);
    FUZZ_CHECK(scan.devices.size() + scan.duplicates + scan.unreadable == records.size(),
               "every record is listed, a duplicate or unreadable");
    QSet<QString> seen;
    for (const EchoListEntry &device : scan.devices) {
        FUZZ_CHECK(IsMacAddressText(device.MAC), "a listed device has a MAC");
        FUZZ_CHECK(!device.SenderIP.contains(u'/') && !device.SenderIP.contains(QStringLiteral("\r\n")),
                   "the sender is one field");
        const QString key = device.MAC + u'/' + device.SenderIP;
        FUZZ_CHECK(!seen.contains(key), "a device is listed once");
        seen.insert(key);
        bool fromARecord = false;
        for (const QString &record : records)
            fromARecord = fromARecord || (record.startsWith(u'A' + device.MAC + u'/') &&
                                          record.endsWith(u'/' + device.SenderIP) && record.count(u'/') >= 6);
        FUZZ_CHECK(fromARecord, "a listed device comes from a record of the text");
    }
    return 0;
}
