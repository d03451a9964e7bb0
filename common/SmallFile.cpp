/*
 * Reads a file into memory under a size limit and reports a refusal as a message with an error
 * number. readSmallFile hands over to the readFile built for the platform, which rejects what is
 * not a regular file or is already too large, then leaves the reading to readOpened, where the
 * size is checked again. Errors are built by failure(), directly or through notRegular and
 * tooLarge, so a failed result carries no bytes.
 */
#include "SmallFile.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

SmallFileRead failure(const QString &error, QFileDevice::FileError number)
{
    SmallFileRead read;
    read.error = error;
    read.errorNumber = int(number);
    return read;
}

SmallFileRead notRegular(const QString &path, const QString &kind)
{
    return failure(
        QStringLiteral("%1 %2 is not a regular file (it is a folder, a device or a pipe): not read").arg(kind, path),
        QFileDevice::OpenError);
}

SmallFileRead tooLarge(const QString &path, const QString &kind, qint64 largestBytes)
{
    return failure(QStringLiteral("%1 %2 is larger than %3, more than any such file holds: not read")
                       .arg(kind, path, sizeText(largestBytes)),
                   QFileDevice::ReadError);
}

// Reads at most one byte more than allowed, so that a file that grew after its size was seen is still
// refused rather than cut.
SmallFileRead readOpened(QFile &file, const QString &path, const QString &kind, qint64 largestBytes)
{
    SmallFileRead read;
    // With a limit of 4096 this asks for 4097 bytes: getting them all shows that the file is too
    // large, while 4096 or fewer pass.
    read.bytes = file.read(largestBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return failure(QStringLiteral("cannot read %1 %2: %3").arg(kind, path, file.errorString()), file.error());
    if (read.bytes.size() > largestBytes)
        return tooLarge(path, kind, largestBytes);
    return read;
}

#ifdef Q_OS_UNIX
// Opened without waiting (a pipe with no writer would block the open itself), then checked on the opened
// file, so that the name cannot be swapped for a pipe between the check and the read.
SmallFileRead readFile(const QString &path, const QString &kind, qint64 largestBytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because the calls that build the message may change errno.
        const int why = errno;
        SmallFileRead read =
            failure(QStringLiteral("cannot read %1 %2: %3").arg(kind, path, QString::fromLocal8Bit(std::strerror(why))),
                    QFileDevice::OpenError);
        // Other causes, such as a lack of permission, leave the flag false, so a caller can tell
        // an absent file from an unreadable one.
        read.missing = why == ENOENT;
        return read;
    }
    // The descriptor is a bare number until QFile takes it over, so each early return below has to
    // close it.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return notRegular(path, kind);
    }
    if (info.st_size > largestBytes) {
        ::close(fd);
        return tooLarge(path, kind, largestBytes);
    }
    QFile file;
    // AutoCloseHandle makes the QFile close the descriptor when it goes out of scope; if this open
    // fails, closing it is still up to this function.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failure(QStringLiteral("cannot read %1 %2: %3").arg(kind, path, file.errorString()), file.error());
    }
    return readOpened(file, path, kind, largestBytes);
}
#else
SmallFileRead readFile(const QString &path, const QString &kind, qint64 largestBytes)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        SmallFileRead read =
            failure(QStringLiteral("cannot read %1 %2: no such file").arg(kind, path), QFileDevice::OpenError);
        read.missing = true;
        return read;
    }
    if (!info.isFile())
        return notRegular(path, kind);
    if (info.size() > largestBytes)
        return tooLarge(path, kind, largestBytes);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("cannot read %1 %2: %3").arg(kind, path, file.errorString()), file.error());
    return readOpened(file, path, kind, largestBytes);
}
#endif

} // namespace

SmallFileRead readSmallFile(const QString &path, const QString &kind, qint64 largestBytes)
{
    return readFile(path, kind, largestBytes);
}

QString sizeText(qint64 bytes)
{
    constexpr qint64 MiB = 1024 * 1024;
    // Only whole multiples are shortened: 1048576 gives "1 MiB", 1572864 gives "1572864 bytes".
    if (bytes >= MiB && bytes % MiB == 0)
        return QStringLiteral("%1 MiB").arg(bytes / MiB);
    return QStringLiteral("%1 bytes").arg(bytes);
}
