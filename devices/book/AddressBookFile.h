#pragma once
// The address book file: one line per entry (comment, TAB, IP, TAB, names, CR LF), 8-bit text read and
// written as Latin-1 so that every byte survives. A line that holds no entry (another editor's, a note, a
// blank line) is kept as its bytes, so that a save writes it back where it stood: the program never drops
// what it could not read. A save replaces the file only once the whole new text is written, so an
// interrupted save leaves the previous book. Knows nothing of windows.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// One row of the address book, in column order.
struct BookEntry {
    QString comment;
    QString IP;
    QString names; // owner + "/" + device as last reported, or empty

    friend bool operator==(const BookEntry &, const BookEntry &) = default;
};

// One line of the file: an entry, or a line that holds none, kept as the file held it.
struct BookLine {
    std::optional<BookEntry> entry; // none: the line could not be read as an entry
    QByteArray unread;              // such a line's bytes, its line end included (the file's last line may have none)

    friend bool operator==(const BookLine &, const BookLine &) = default;
};

class AddressBookFile {
public:
    static inline const QString FileName = QStringLiteral("address_book.txt");

    // What a read gives: the entries, whether the file was there at all, and why the read failed (then no
    // entry: only a regular file of at most 1 MiB is read, whole or not at all).
    struct ReadResult {
        QList<BookEntry> entries;
        QList<BookLine> lines; // every line in file order: the entries and the lines that hold none
        bool exists = false;
        bool failed = false;
        QString error;       // description of the failure
        int errorNumber = 0; // the file layer's error number
    };

    // Whether a save succeeded, and why not.
    struct SaveResult {
        bool succeeded = true;
        QString error;
        int errorNumber = 0;
        bool ok() const { return succeeded; }
    };

    explicit AddressBookFile(QString path) : m_path(std::move(path)) {}
    QString path() const { return m_path; }

    ReadResult read() const;
    SaveResult save(const QList<BookEntry> &entries) const;
    // Writes the lines in their order: each entry as the format says, each unread line as its bytes.
    SaveResult save(const QList<BookLine> &lines) const;

    // The file's text for a list, and the list a text gives (lines of other than three fields skipped,
    // blanks around fields removed, CR LF or a lone LF ending a line, an IP with leading zeros read as the
    // address without them: "10.0.0.040" is 10.0.0.40; an IP field that is no address is kept as written).
    static QByteArray format(const QList<BookEntry> &entries);
    static QList<BookEntry> parse(const QByteArray &text);
    // The same with the lines that hold no entry: parseLines keeps each as its bytes and format writes it
    // back so. An unread line without a line end (the file's last) gets CR LF only when a line follows it,
    // as it would otherwise run into that line.
    static QByteArray format(const QList<BookLine> &lines);
    static QList<BookLine> parseLines(const QByteArray &text);

    // A field as it may be stored: TAB, CR and LF would split the line, so each becomes a blank.
    static QString storableField(QString field);

private:
    QString m_path;
};
