#include "SharedAddressCheck.h"

#include "MultiEchoRequest.h"
#include "SharedAddresses.h"
#include "ucVaro.h"

#include <memory>

QHash<QString, QString> sharedAddressReasons(const QStringList &ips, qint32 timeoutMs, DeviceIntent intent)
{
    MultiEchoRequest request;
    request.setTimeout(timeoutMs);
    // The broadcast goes from a component of its own: the replies of devices that answer late must not be
    // counted against the device the command then works on.
    std::unique_ptr<ucVaro> broadcaster;
    if (intent == DeviceIntent::Write) {
        broadcaster = std::make_unique<ucVaro>();
        broadcaster->setTimeout(timeoutMs);
    }
    return SharedAddresses::find(request, broadcaster.get(), ips, AddressConflicts::Face::CommandLine);
}

QString sharedAddressRefusal(const QString &reason, DeviceIntent intent)
{
    switch (intent) {
    case DeviceIntent::Write:
        return reason + QStringLiteral(". Nothing was written.");
    case DeviceIntent::Signal:
        return reason + QStringLiteral(". Nothing was done.");
    case DeviceIntent::Read:
        break;
    }
    return reason + QStringLiteral(". Nothing was read.");
}

bool refuseSharedAddresses(Console &console, const QString &command, const QStringList &ips, qint32 timeoutMs,
                           DeviceIntent intent)
{
    const QHash<QString, QString> reasons = sharedAddressReasons(ips, timeoutMs, intent);
    for (const QString &ip : ips) {
        if (reasons.contains(ip))
            console.err(QStringLiteral("varo %1: ").arg(command) + sharedAddressRefusal(reasons.value(ip), intent));
    }
    return !reasons.isEmpty();
}
