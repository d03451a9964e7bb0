#pragma once
// Reads a whole file that a person named (a password, an address book, a settings file) safely: only a
// regular file is opened (a pipe, a device such as /dev/zero or a folder would block or never end), and
// only up to a size that no real file of its kind reaches, so that a wrong name gives a clear message
// instead of a hang or an exhausted memory.

#include <QByteArray>
#include <QString>

struct SmallFileRead {
    static constexpr qint64 LargestBytes = 1024 * 1024;

    QByteArray bytes;
    bool missing = false; // there is no file of that name
    QString error;        // empty when the whole file was read
    int errorNumber = 0;  // QFileDevice::FileError of the failure
    bool ok() const { return error.isEmpty(); }
};

// The file's bytes, at most `largestBytes` of them; a larger file is refused whole. `kind` names the file in
// messages ("the password file").
SmallFileRead readSmallFile(const QString &path, const QString &kind,
                            qint64 largestBytes = SmallFileRead::LargestBytes);

// "1 MiB", "4096 bytes": a limit as a message states it.
QString sizeText(qint64 bytes);
