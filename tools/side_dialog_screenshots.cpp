// Saves a picture of each settings side dialog, as the settings window would show it for a typical row,
// into the directory given as the only argument. Each dialog draws its own picture, so no screen-capture
// tool is needed; nothing is sent anywhere.

#include "ScriptedToolkit.h"
#include "frmZanvo_Settings_ASCII_Code.h"
#include "frmZanvo_Settings_NotificationBitmask.h"
#include "frmZanvo_Settings_Password.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>

#include <cstdio>

namespace {

bool save(QDialog &dialog, const QDir &directory, const QString &name)
{
    dialog.show();
    QApplication::processEvents();
    const QString path = directory.filePath(name);
    const bool saved = dialog.grab().save(path);
    std::printf("%s %s\n", saved ? "saved" : "FAILED", qPrintable(path));
    dialog.hide();
    return saved;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: side-dialog-screenshots DIRECTORY\n");
        return 2;
    }
    const QDir directory(QString::fromLocal8Bit(argv[1]));
    ui::ScriptedToolkit toolkit;

    frmZanvo_Settings_Password password(toolkit);
    password.txtPassword[0]->setText(QStringLiteral("abc"));
    password.txtPassword[1]->setText(QStringLiteral("ab"));
    frmZanvo_Settings_NotificationBitmask bitmask;
    bitmask.setNotificationBitmask(4);
    frmZanvo_Settings_ASCII_Code character(toolkit);
    character.setASCII_Code(13);

    bool ok = save(password, directory, QStringLiteral("settings-password-dialog.png"));
    ok = save(bitmask, directory, QStringLiteral("settings-notification-bitmask-dialog.png")) && ok;
    ok = save(character, directory, QStringLiteral("settings-character-code-dialog.png")) && ok;
    return ok ? 0 : 1;
}
