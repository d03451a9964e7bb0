#pragma once
// The device manager's main window on the real UDP socket, for the integration tests: a scripted toolkit
// answers its message boxes and dialogs, and its first-load scan is held back so that each test acts when
// its simulators are ready.

#include "ScriptedToolkit.h"
#include "frmZanvo_Login.h"
#include "frmZanvo_Main.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

struct Manager {
    ui::ScriptedToolkit toolkit;
    frmZanvo_Main window;

    // makeVaro: the component the window and its settings windows use; bookPath: the address book file
    // (empty: the book lives in memory only).
    explicit Manager(
        VaroFactory makeVaro = [] { return std::make_unique<ucVaro>(); }, const QString &bookPath = {})
        : window(toolkit, std::move(makeVaro), bookPath)
    {
        window.tmrFirstLoad->stop();
    }

    QTreeWidgetItem *row(const QString &ip) const
    {
        const QList<QTreeWidgetItem *> found = window.lvw->findItems(ip, Qt::MatchExactly, 1);
        return found.isEmpty() ? nullptr : found.first();
    }

    // Scans and selects the row of `ip`; false when the scan did not list it.
    bool scanAndSelect(const QString &ip)
    {
        window.ScanDevices();
        QTreeWidgetItem *found = row(ip);
        if (found)
            window.lvw->setCurrentItem(found);
        return found != nullptr;
    }

    QString macOf(const QString &ip) const
    {
        const QTreeWidgetItem *found = row(ip);
        return found ? found->text(0) : QString();
    }

    QStringList listedIPs() const
    {
        QStringList ips;
        for (int i = 0; i < window.lvw->topLevelItemCount(); ++i)
            ips.append(window.lvw->topLevelItem(i)->text(1));
        ips.sort();
        return ips;
    }

    void typePasswords(const QStringList &passwords)
    {
        for (const QString &password : passwords) {
            toolkit.modalHandlers.append([password](QDialog &dialog) {
                auto &login = dynamic_cast<frmZanvo_Login &>(dialog);
                login.txtPassword->setText(password);
                login.cmdCtrl[0]->click();
            });
        }
    }

    QStringList messageTexts() const
    {
        QStringList texts;
        for (const ui::MessageRequest &m : toolkit.messages)
            texts << m.text;
        return texts;
    }
};
