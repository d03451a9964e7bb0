#pragma once
// The password of a window's run over many devices, whose sessions run on worker threads. The user is asked
// in "Password Required" (on the window's thread, one dialog at a time) only when a device denies every
// password known so far; a typed password is then tried on the next devices too, and the one a device took
// last is tried first. Cancel in the dialog gives up the login of that device and of every later device that
// denies the known ones, without asking again.

#include "PasswordSource.h"
#include "Toolkit.h"

#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QWidget;

class SharedPasswordPrompt {
public:
    SharedPasswordPrompt(ui::Toolkit &toolkit, QWidget *parent) : m_toolkit(toolkit), m_parent(parent) {}

    // The source for one device's session.
    std::unique_ptr<PasswordSource> forDevice();

    // The password a device took last; empty when none was needed.
    QString lastTaken() const;

private:
    friend class SharedDevicePassword;
    void taken(const QString &password);
    // A known password that the device has not tried yet, else the one the user types; none gives up.
    std::optional<QString> next(const QStringList &tried);
    std::optional<QString> ask(bool wrongBefore);

    ui::Toolkit &m_toolkit;
    QWidget *m_parent;
    mutable QMutex m_mutex;
    QStringList m_typed;
    QString m_lastTaken;
    bool m_cancelled = false;
};
