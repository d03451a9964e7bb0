#include "AddressBookLocation.h"

#include "AddressBookFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace AddressBookLocation {

namespace {

// The manager's application name; the command line has a name of its own but must find the same folder.
const QString ManagerFolderName = QStringLiteral("Varo Manager");

} // namespace

QString locate(const QString &programDir, const QString &userDataDir)
{
    const QString beside = QDir(programDir).filePath(AddressBookFile::FileName);
    if (QFileInfo(beside).isFile())
        return beside;
    return QDir(userDataDir).filePath(AddressBookFile::FileName);
}

QString userDataDir()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(ManagerFolderName);
}

QString managerBookPath()
{
    return locate(QCoreApplication::applicationDirPath(), userDataDir());
}

} // namespace AddressBookLocation
