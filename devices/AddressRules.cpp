/*
 * Judges an address plan by arithmetic on 32-bit numbers and words the first rule it breaks.
 * problemWith parses one text at a time and goes from the address alone, to the mask, to the
 * address within its subnet, to the gateway, because the later tests use the numbers that the
 * earlier ones have accepted. No device is asked and no state is kept.
 */
#include "AddressRules.h"

#include "Ipv4Text.h"

#include <bit>

namespace {

using varo::ipv4Text;
using varo::readIPv4;

struct Range {
    quint32 first;
    quint32 last;
    bool holds(quint32 a) const { return a >= first && a <= last; }
};

constexpr quint32 address(quint32 a, quint32 b, quint32 c, quint32 d)
{
    return a << 24 | b << 16 | c << 8 | d;
}

constexpr quint32 LimitedBroadcast = address(255, 255, 255, 255);
constexpr Range ThisNetwork{address(0, 0, 0, 0), address(0, 255, 255, 255)};
constexpr Range Loopback{address(127, 0, 0, 0), address(127, 255, 255, 255)};
constexpr Range Multicast{address(224, 0, 0, 0), address(239, 255, 255, 255)};
constexpr Range Reserved{address(240, 0, 0, 0), address(255, 255, 255, 254)};

QString ipText(const QString &text)
{
    return QStringLiteral("IP-address ") + text;
}

std::optional<AddressProblem> unreadable(const QString &code, const QString &caption, const QString &text)
{
    return AddressProblem{code, QStringLiteral("%1 \"%2\" is not an IPv4 address").arg(caption, text)};
}

// An address that belongs to no single host anywhere.
std::optional<AddressProblem> specialAddress(quint32 ip, const QString &text)
{
    const QString what = ipText(text);
    // Tested ahead of ThisNetwork, which also holds 0 and would give the less helpful text.
    if (ip == 0)
        return AddressProblem{"IP", what + QStringLiteral(" means \"no address\": nobody could reach the device")};
    if (ip == LimitedBroadcast)
        return AddressProblem{"IP", what + QStringLiteral(" is the broadcast address of every network")};
    if (ThisNetwork.holds(ip))
        return AddressProblem{"IP", what + QStringLiteral(" lies in 0.0.0.0/8, which no host may use")};
    if (Loopback.holds(ip))
        return AddressProblem{"IP", what + QStringLiteral(" is a loopback address (127.0.0.0/8): every computer "
                                                          "keeps it for itself")};
    if (Multicast.holds(ip))
        return AddressProblem{"IP", what + QStringLiteral(" is a multicast address (224.0.0.0 to 239.255.255.255)")};
    if (Reserved.holds(ip))
        return AddressProblem{"IP", what + QStringLiteral(" is reserved (240.0.0.0 to 255.255.255.254)")};
    return std::nullopt;
}

// A mask's one-bits all come before its zero-bits.
bool contiguous(quint32 mask)
{
    return (~mask & (~mask + 1)) == 0;
}

QString subnetText(quint32 ip, quint32 mask, const QString &maskText)
{
    return QStringLiteral("%1/%2 (subnet mask %3)").arg(ipv4Text(ip & mask)).arg(std::popcount(mask)).arg(maskText);
}

} // namespace

namespace AddressRules {

const QStringList &codes()
{
    static const QStringList all{QStringLiteral("IP"), QStringLiteral("NM"), QStringLiteral("GI")};
    return all;
}

std::optional<AddressProblem> problemWith(const AddressPlan &plan)
{
    const std::optional<quint32> ip = readIPv4(plan.ip);
    if (!ip)
        return unreadable(QStringLiteral("IP"), QStringLiteral("IP-address"), plan.ip);
    if (std::optional<AddressProblem> problem = specialAddress(*ip, plan.ip))
        return problem;

    const std::optional<quint32> mask = readIPv4(plan.netmask);
    if (!mask)
        return unreadable(QStringLiteral("NM"), QStringLiteral("Subnet mask"), plan.netmask);
    if (!contiguous(*mask)) {
        return AddressProblem{"NM", QStringLiteral("Subnet mask %1 is not contiguous: its one-bits must all come "
                                                   "before its zero-bits (as in 255.255.255.0)")
                                        .arg(plan.netmask)};
    }
    const quint32 network = *ip & *mask;
    const quint32 broadcast = network | ~*mask;
    if (*ip == network || *ip == broadcast) {
        return AddressProblem{"IP", QStringLiteral("%1 is the %2 address of its subnet %3")
                                        .arg(ipText(plan.ip),
                                             *ip == network ? QStringLiteral("network") : QStringLiteral("broadcast"),
                                             subnetText(*ip, *mask, plan.netmask))};
    }

    const std::optional<quint32> gateway = readIPv4(plan.gateway);
    if (!gateway)
        return unreadable(QStringLiteral("GI"), QStringLiteral("Gateway IP-address"), plan.gateway);
    if (*gateway != 0 && (*gateway & *mask) != network) {
        return AddressProblem{"GI", QStringLiteral("Gateway IP-address %1 is outside the subnet %2 of %3; "
                                                   "0.0.0.0 means no gateway")
                                        .arg(plan.gateway, subnetText(*ip, *mask, plan.netmask), ipText(plan.ip))};
    }
    return std::nullopt;
}

} // namespace AddressRules
