#pragma once
// Where a device session gets a password when the device denies access. The face supplies it: a window
// asks in a dialog, the command line reads a file or asks on the terminal.

#include <QString>

#include <optional>

class PasswordSource {
public:
    virtual ~PasswordSource() = default;

    // The password the first login tries: the empty one unless the face knows better (a file).
    virtual QString firstPassword() { return {}; }

    // The password to try after the device has denied access `denials` times in a row (1 after the first
    // denial); none gives up (the user cancelled, or there is no one to ask).
    virtual std::optional<QString> passwordAfterDenial(int denials) = 0;

    // The device took `password` at a login: a source shared by many devices may try it first on the next.
    virtual void passwordTaken(const QString &password) { Q_UNUSED(password); }

    // Why the login gave up after `denials` denials, as the session's error() says it.
    virtual QString whyNoPassword(int denials) const
    {
        Q_UNUSED(denials);
        return QStringLiteral("login: wrong password (ACCESS_DENIED)");
    }
};
