#include "DeviceRecords.h"

#include "AdapterReach.h"
#include "AddressConflicts.h"
#include "CsvText.h"
#include "MacText.h"

namespace DeviceRecords {

const QStringList &fields()
{
    static const QStringList all{"mac",    "mac_hex", "ip",      "port",     "state",  "owner",
                                 "device", "names",   "adapter", "conflict", "outside"};
    return all;
}

QList<DeviceMarks> marksOf(const QList<EchoListEntry> &devices, const QList<NetworkAdapter> &adapters,
                           AddressConflicts::Face face, ScanReach reach)
{
    const QHash<QString, QString> conflicts = AddressConflicts::find(devices, adapters, face);
    QList<DeviceMarks> marks;
    for (const EchoListEntry &device : devices) {
        const QString ip = device.SenderIP.trimmed();
        DeviceMarks mark;
        mark.conflict = conflicts.value(ip);
        if (!adapters.isEmpty()) {
            const std::optional<NetworkAdapter> holder = adapterHolding(ip, adapters);
            mark.adapter = holder ? holder->describe() : QString();
            mark.outside = holder ? QString() : outsideEverySubnetText(ip, adapters, reach);
        }
        marks.append(mark);
    }
    return marks;
}

QJsonObject record(const EchoListEntry &device, const DeviceMarks &marks)
{
    QJsonObject fields{{"mac", device.MAC},
                       {"mac_hex", varo::macHexForm(device.MAC)},
                       {"ip", device.SenderIP},
                       {"port", device.DataPort},
                       {"state", DescribeConnectionState(device.ConnectionState)},
                       {"owner", device.OwnerName},
                       {"device", device.DeviceName},
                       {"names", device.Names}};
    const std::pair<const char *, QString> optional[] = {
        {"adapter", marks.adapter}, {"conflict", marks.conflict}, {"outside", marks.outside}};
    for (const auto &[name, value] : optional) {
        if (!value.isEmpty())
            fields.insert(QLatin1String(name), value);
    }
    return fields;
}

QByteArray csv(const QList<QJsonObject> &records)
{
    QByteArray text = varo::csvLine(fields()).toUtf8() + "\r\n";
    for (const QJsonObject &record : records) {
        QStringList cells;
        for (const QString &field : fields())
            cells.append(record.value(field).toString());
        text += varo::csvLine(cells).toUtf8() + "\r\n";
    }
    return text;
}

} // namespace DeviceRecords
