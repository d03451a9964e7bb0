// The address book file: whatever bytes the file holds, the entries read from it are written and read
// again unchanged; and entries typed with any characters keep what they hold through a save and a read,
// except that TAB, CR and LF become blanks, outer blanks go and an IP address loses its leading zeros.

#include "AddressBookFile.h"
#include "FuzzSupport.h"
#include "Ipv4Text.h"

namespace {

// The field without the blanks around it (only blanks: other characters are data).
QString withoutOuterBlanks(const QString &field)
{
    qsizetype first = 0;
    qsizetype last = field.size();
    while (first < last && field[first] == u' ')
        ++first;
    while (last > first && field[last - 1] == u' ')
        --last;
    return field.mid(first, last - first);
}

// A typed IP as a read gives it back: an address written with leading zeros without them, other text as is.
QString ipAsRead(const QString &ip)
{
    const QString text = withoutOuterBlanks(ip);
    return varo::normalIPv4Text(text).value_or(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray file(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<BookEntry> read = AddressBookFile::parse(file);
    for (const BookEntry &e : read) {
        for (const QString *field : {&e.comment, &e.IP, &e.names}) {
            FUZZ_CHECK(!field->contains(u'\t') && !field->contains(u'\r') && !field->contains(u'\n'),
                       "a field is one field of one line");
            FUZZ_CHECK(*field == withoutOuterBlanks(*field), "blanks around fields go");
        }
    }
    FUZZ_CHECK(AddressBookFile::parse(AddressBookFile::format(read)) == read, "read, written, read again: same");

    // The same bytes as typed entries: three fields at a time, split where the input has a 0 byte.
    const QList<QByteArray> parts = file.split('\0');
    QList<BookEntry> typed;
    for (qsizetype i = 0; i + 2 < parts.size(); i += 3) {
        typed.append({AddressBookFile::storableField(QString::fromLatin1(parts[i])),
                      AddressBookFile::storableField(QString::fromLatin1(parts[i + 1])),
                      AddressBookFile::storableField(QString::fromLatin1(parts[i + 2]))});
    }
    const QList<BookEntry> saved = AddressBookFile::parse(AddressBookFile::format(typed));
    FUZZ_CHECK(saved.size() == typed.size(), "every typed entry is kept");
    for (qsizetype i = 0; i < typed.size(); ++i) {
        FUZZ_CHECK(saved[i].comment == withoutOuterBlanks(typed[i].comment) && saved[i].IP == ipAsRead(typed[i].IP) &&
                       saved[i].names == withoutOuterBlanks(typed[i].names),
                   "a typed entry keeps its text");
    }
    return 0;
}
