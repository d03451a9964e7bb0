#pragma once
// The one way the program reads an IPv4 address that someone wrote: exactly four decimal numbers from 0 to
// 255, of one to three digits each, joined by ".". A leading zero changes nothing ("040" is 40), as the
// devices read their own addresses. The shorter and other-base forms that the system's readers also take
// ("127.1", "0x7f.0.0.1", "2130706433", "010" read as eight) are no address here: read that way they name
// another device than the one the user meant.

#include <QList>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

namespace varo {

// The numbers of a text of exactly `count` decimal numbers from 0 to 255 joined by ".", each of one to
// three ASCII digits; nothing for any other text (blanks included).
std::optional<QList<int>> readDottedNumbers(QStringView text, int count);

// The address that four such numbers stand for.
std::optional<quint32> readIPv4(QStringView text);

// The address's usual text, without leading zeros: "192.168.001.010" gives "192.168.1.10".
std::optional<QString> normalIPv4Text(QStringView text);

// "a.b.c.d" of an address.
QString ipv4Text(quint32 address);

} // namespace varo
