#pragma once
// The addresses a device may be given without being cut off the network. A device that is written an
// address nobody can reach it at (a broadcast, multicast or loopback address, the network or broadcast
// address of its own subnet), a subnet mask with holes, or a gateway it cannot reach, can only be found
// again with a serial cable or a factory reset. Both faces check the address settings as they will be in
// force after the write, before anything is written.

#include <QString>
#include <QStringList>

#include <optional>

// The address settings a device will run with: what is written over what it holds.
struct AddressPlan {
    QString ip;      // IP
    QString netmask; // NM
    QString gateway; // GI; 0.0.0.0 means none
};

struct AddressProblem {
    QString code; // the setting that breaks a rule: "IP", "NM" or "GI"
    QString text; // which rule, with the values
};

namespace AddressRules {

// The setting codes the rules look at.
const QStringList &codes();

// The first rule the plan breaks; none when a device given these addresses stays reachable.
std::optional<AddressProblem> problemWith(const AddressPlan &plan);

} // namespace AddressRules
