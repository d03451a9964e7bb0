#include "AssignmentStart.h"

#include "AdapterReach.h"
#include "AddressRules.h"
#include "Ipv4Text.h"

#include <QSet>

#include <algorithm>
#include <optional>

namespace {

constexpr int AssumedPrefix = 24; // as the plan assumes for an address outside every local subnet

quint32 maskOf(int prefix)
{
    return prefix <= 0 ? 0 : ~quint32(0) << (32 - prefix);
}

// The addresses one must not start from, as numbers.
QSet<quint32> takenAddresses(const QStringList &taken, const QList<NetworkAdapter> &adapters)
{
    QSet<quint32> numbers;
    for (const QString &ip : taken) {
        if (const std::optional<quint32> number = varo::readIPv4(ip))
            numbers.insert(*number);
    }
    for (const NetworkAdapter &adapter : adapters)
        numbers.insert(adapter.ip.toIPv4Address());
    return numbers;
}

std::optional<quint32> highestAddress(const QList<AssignmentDevice> &devices)
{
    std::optional<quint32> highest;
    for (const AssignmentDevice &device : devices) {
        if (const std::optional<quint32> number = varo::readIPv4(QStringView(device.ip).trimmed()))
            highest = std::max(highest.value_or(0), *number);
    }
    return highest;
}

} // namespace

QString AssignmentStart::propose(const QList<AssignmentDevice> &devices, const QStringList &taken,
                                 const QList<NetworkAdapter> &adapters)
{
    const std::optional<quint32> base = highestAddress(devices);
    if (!base)
        return {};
    const std::optional<NetworkAdapter> holder = adapterHolding(varo::ipv4Text(*base), adapters);
    const quint32 mask = maskOf(holder ? holder->prefixLength : AssumedPrefix);
    const quint32 network = *base & mask;
    const quint32 broadcast = network | ~mask;
    const QString netmask = varo::ipv4Text(mask);
    const QSet<quint32> notFree = takenAddresses(taken, adapters);
    // The rule the plan applies to every address it gives, and no address that looks like a broadcast.
    const auto usable = [&](quint32 address) {
        const quint32 lastPart = address & 0xFF;
        return lastPart != 0 && lastPart != 0xFF && !notFree.contains(address) &&
               !AddressRules::problemWith({varo::ipv4Text(address), netmask, QStringLiteral("0.0.0.0")});
    };
    const qsizetype wanted = devices.size();

    // Forwards from the devices' address: the first usable one, once the subnet's end is far enough.
    qsizetype after = 0;
    std::optional<quint32> first;
    for (quint64 address = quint64(*base) + 1; address < broadcast && after < wanted; ++address) {
        if (usable(quint32(address))) {
            first = first.value_or(quint32(address));
            ++after;
        }
    }
    if (after >= wanted)
        return varo::ipv4Text(*first);
    // Too near the end: back below the devices' address until the plan finds room for them all.
    qsizetype room = after;
    for (quint64 address = *base; address > quint64(network) + 1 && room < wanted;) {
        --address;
        if (usable(quint32(address)) && ++room >= wanted)
            return varo::ipv4Text(quint32(address));
    }
    return {};
}
