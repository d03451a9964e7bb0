#include "AddressBookFile.h"

#include "AddressBookLocation.h"

#include "Ipv4Text.h"
#include "SmallFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr char Tab = '\t';

// Only the blank is removed around a field: other characters (a no-break space among them) are data.
QString withoutBlanksAround(const QString &field)
{
    qsizetype first = 0;
    qsizetype last = field.size();
    while (first < last && field.at(first) == u' ')
        ++first;
    while (last > first && field.at(last - 1) == u' ')
        --last;
    return field.mid(first, last - first);
}

// A field of the file as the program holds it. A CR inside a line (another editor's) reads as the blank a
// save would write for it, so that an entry read and saved again reads back the same.
QString fieldOfLine(const QByteArray &bytes)
{
    return withoutBlanksAround(AddressBookFile::storableField(QString::fromLatin1(bytes)));
}

// An address written with leading zeros ("10.0.0.040", as another editor may write it) is the address
// without them; any other text, a shorthand like "10.1" included, stays as written and names no address.
QString entryIP(const QString &field)
{
    return varo::normalIPv4Text(field).value_or(field);
}

// A line's bytes as an entry, or nothing when the line does not hold exactly three fields.
std::optional<BookEntry> entryOfLine(QByteArray line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    const QList<QByteArray> fields = line.split(Tab);
    if (fields.size() != 3)
        return std::nullopt;
    return BookEntry{fieldOfLine(fields[0]), entryIP(fieldOfLine(fields[1])), fieldOfLine(fields[2])};
}

// Latin-1 bytes of a field; characters beyond it cannot come from the file or from the dialog's checks,
// but a name typed elsewhere could hold one: it is kept as "?" rather than dropping the entry.
QByteArray fieldBytes(const QString &field)
{
    return AddressBookFile::storableField(field).toLatin1();
}

QList<BookLine> linesOf(const QList<BookEntry> &entries)
{
    QList<BookLine> lines;
    lines.reserve(entries.size());
    for (const BookEntry &entry : entries)
        lines.append({entry, {}});
    return lines;
}

QList<BookEntry> entriesOf(const QList<BookLine> &lines)
{
    QList<BookEntry> entries;
    for (const BookLine &line : lines) {
        if (line.entry)
            entries.append(*line.entry);
    }
    return entries;
}

} // namespace

QString AddressBookFile::storableField(QString field)
{
    for (QChar &c : field) {
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    }
    return field;
}

QByteArray AddressBookFile::format(const QList<BookEntry> &entries)
{
    return format(linesOf(entries));
}

QByteArray AddressBookFile::format(const QList<BookLine> &lines)
{
    QByteArray text;
    for (const BookLine &line : lines) {
        // A last line without its line end would run into the line written after it.
        if (!text.isEmpty() && !text.endsWith('\n'))
            text += "\r\n";
        if (!line.entry) {
            text += line.unread;
            continue;
        }
        text += fieldBytes(line.entry->comment);
        text += Tab;
        text += fieldBytes(line.entry->IP);
        text += Tab;
        text += fieldBytes(line.entry->names);
        text += "\r\n";
    }
    return text;
}

QList<BookEntry> AddressBookFile::parse(const QByteArray &text)
{
    return entriesOf(parseLines(text));
}

QList<BookLine> AddressBookFile::parseLines(const QByteArray &text)
{
    QList<BookLine> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size() - 1; // a last line without its line end still counts
        const QByteArray bytes = text.mid(start, end + 1 - start);
        std::optional<BookEntry> entry = entryOfLine(bytes.endsWith('\n') ? bytes.chopped(1) : bytes);
        lines.append(entry ? BookLine{std::move(entry), {}} : BookLine{std::nullopt, bytes});
        start = end + 1;
    }
    return lines;
}

AddressBookFile::ReadResult AddressBookFile::read() const
{
    ReadResult result;
    const SmallFileRead read = readSmallFile(m_path, QStringLiteral("the address book"));
    result.exists = !read.missing;
    if (!result.exists)
        return result;
    if (!read.ok()) {
        result.failed = true;
        result.error = read.error;
        result.errorNumber = read.errorNumber;
        return result;
    }
    result.lines = parseLines(read.bytes);
    result.entries = entriesOf(result.lines);
    return result;
}

AddressBookFile::SaveResult AddressBookFile::save(const QList<BookEntry> &entries) const
{
    return save(linesOf(entries));
}

AddressBookFile::SaveResult AddressBookFile::save(const QList<BookLine> &lines) const
{
    // The per-user folder of a first book may not exist yet; any other folder was named by someone and a
    // missing one is an error to report, not to paper over.
    const QString folder = QFileInfo(m_path).absolutePath();
    if (folder == AddressBookLocation::userDataDir() && !QDir().mkpath(folder))
        return {false, QStringLiteral("cannot create the folder ") + folder, int(QFileDevice::OpenError)};
    QSaveFile file(m_path);
    const QByteArray text = format(lines);
    // Unbuffered: a write cut short (disk full, size limit) must show in write()'s count. Through the
    // buffer, Qt can lose a short write at the final flush and commit a cut-off book as a success.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return {false, file.errorString(), int(file.error())};
    const qint64 written = file.write(text);
    if (written != text.size()) {
        const QString why = written < 0
                                ? file.errorString()
                                : QStringLiteral("only %1 of %2 bytes could be written").arg(written).arg(text.size());
        return {false, why, int(QFileDevice::WriteError)};
    }
    if (!file.commit())
        return {false, file.errorString(), int(file.error())};
    return {};
}
