#pragma once
// Address settings that would, or would not, cut a device off the network: one table for the rules
// themselves, for varo set against simulated devices and for the settings window on the fake socket.

#include <QList>
#include <QString>
#include <QTest>

struct AddressRuleCase {
    const char *name;
    QString ip;
    QString netmask;
    QString gateway;
    QString code;  // the setting refused; empty: allowed
    QString words; // part of the refusal, naming the rule and the values
    // False for texts that the settings catalogue already refuses as no address (never reach the rules there).
    bool wellFormed = true;
};

inline const QList<AddressRuleCase> &addressRuleCases()
{
    static const QString m24 = QStringLiteral("255.255.255.0");
    static const QList<AddressRuleCase> cases{
        // Allowed: an ordinary host, no gateway, a gateway in the subnet, other mask widths, leading zeros.
        {"host /24, no gateway", "198.18.0.10", m24, "0.0.0.0", "", ""},
        {"host /24, gateway inside", "198.18.0.10", m24, "198.18.0.1", "", ""},
        {"host /16, gateway far inside", "10.1.200.7", "255.255.0.0", "10.1.0.1", "", ""},
        {"host /30, last host", "192.168.5.6", "255.255.255.252", "192.168.5.5", "", ""},
        {"host /0", "8.8.8.8", "0.0.0.0", "1.2.3.4", "", ""},
        {"leading zeros", "198.018.000.010", m24, "198.18.0.001", "", ""},
        {"link-local", "169.254.10.20", "255.255.0.0", "0.0.0.0", "", ""},
        {"a host under /24 that /25 would make a broadcast", "198.18.0.127", m24, "0.0.0.0", "", ""},

        // Addresses no single host may have, whatever the mask.
        {"no address", "0.0.0.0", m24, "0.0.0.0", "IP", "IP-address 0.0.0.0 means \"no address\""},
        {"this network", "0.1.2.3", m24, "0.0.0.0", "IP", "0.0.0.0/8"},
        {"limited broadcast", "255.255.255.255", m24, "0.0.0.0", "IP", "broadcast address of every network"},
        {"multicast low", "224.0.0.1", m24, "0.0.0.0", "IP", "IP-address 224.0.0.1 is a multicast address"},
        {"multicast high", "239.255.255.255", m24, "0.0.0.0", "IP", "multicast"},
        {"loopback", "127.0.0.1", "255.0.0.0", "0.0.0.0", "IP", "loopback"},
        {"reserved", "240.0.0.1", m24, "0.0.0.0", "IP", "IP-address 240.0.0.1 is reserved"},
        {"reserved top", "255.255.255.254", m24, "0.0.0.0", "IP", "reserved"},

        // The mask must be contiguous.
        {"mask with a hole", "198.18.0.10", "255.0.255.0", "0.0.0.0", "NM",
         "Subnet mask 255.0.255.0 is not contiguous"},
        {"mask of one low bit", "198.18.0.10", "0.0.0.1", "0.0.0.0", "NM", "not contiguous"},
        {"mask 255.255.255.1", "198.18.0.10", "255.255.255.1", "0.0.0.0", "NM", "not contiguous"},

        // The network and broadcast addresses of the subnet under the mask in force.
        {"broadcast /24", "198.18.0.255", m24, "0.0.0.0", "IP",
         "IP-address 198.18.0.255 is the broadcast address of its subnet 198.18.0.0/24 (subnet mask 255.255.255.0)"},
        {"network /24", "198.18.0.0", m24, "0.0.0.0", "IP", "network address of its subnet"},
        {"broadcast only under /25", "198.18.0.127", "255.255.255.128", "0.0.0.0", "IP",
         "broadcast address of its subnet 198.18.0.0/25"},
        {"network /16", "10.1.0.0", "255.255.0.0", "0.0.0.0", "IP", "network address"},
        {"no host in /32", "198.18.0.10", "255.255.255.255", "0.0.0.0", "IP", "/32"},

        // The gateway must lie in the subnet; 0.0.0.0 means none.
        {"gateway outside", "198.18.0.10", m24, "198.18.1.1", "GI",
         "Gateway IP-address 198.18.1.1 is outside the subnet 198.18.0.0/24"},
        {"gateway outside after a narrower mask", "10.1.200.7", m24, "10.1.0.1", "GI",
         "outside the subnet 10.1.200.0/24"},

        // Texts that are no address (a device's own value can be anything).
        {"unreadable ip", "198.18.0", m24, "0.0.0.0", "IP", "is not an IPv4 address", false},
        {"unreadable mask", "198.18.0.10", "", "0.0.0.0", "NM", "Subnet mask \"\"", false},
        {"unreadable gateway", "198.18.0.10", m24, "x", "GI", "Gateway IP-address \"x\"", false},
    };
    return cases;
}

// The cases as rows of a data-driven test, with the columns ip, netmask, gateway, code (empty: allowed) and
// words; `wellFormedOnly` leaves out the texts that the catalogue refuses before any rule is asked.
inline void addAddressRuleRows(bool wellFormedOnly)
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("netmask");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("words");
    for (const AddressRuleCase &c : addressRuleCases()) {
        if (c.wellFormed || !wellFormedOnly)
            QTest::newRow(c.name) << c.ip << c.netmask << c.gateway << c.code << c.words;
    }
}
