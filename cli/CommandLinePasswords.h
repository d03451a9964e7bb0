#pragma once
// Where the command line's device password comes from: a file named with --password-file (its first line),
// or the terminal, asked once without echo when a device first denies access. Never from the command line.
// Shared by the worker threads of a run: the first that needs the password asks, the others wait for it.

#include "Console.h"
#include "PasswordSource.h"

#include <QMutex>
#include <QString>

#include <optional>

class CommandLinePasswords final : public PasswordSource {
public:
    static constexpr qint64 LargestFileBytes = 4096;

    // No file: the password is asked on the console's terminal when needed (only when standard input is
    // a terminal).
    explicit CommandLinePasswords(Console &console) : m_console(console) {}

    // Reads the file; an empty text when it worked, else why not.
    QString loadFile(const QString &path);

    // The file's password, else the empty one.
    QString firstPassword() override { return m_fromFile.value_or(QString()); }
    // A file's password is the only one tried; without a file, the one typed on the terminal, once.
    std::optional<QString> passwordAfterDenial(int denials) override { return passwordFor({}, denials); }
    // The same, with the terminal's prompt naming the device at `ip` ("Password for 198.18.0.10: ").
    std::optional<QString> passwordFor(const QString &ip, int denials);
    QString whyNoPassword(int denials) const override;

    // The prompt's first word when it names a device: "Password" unless a command asks another.
    void setPromptWord(const QString &word) { m_promptWord = word; }

private:
    // The password typed on the terminal (asked once per run), or none when there is no terminal to ask.
    std::optional<QString> askedPassword(const QString &ip);

    Console &m_console;
    QString m_promptWord = QStringLiteral("Password");
    std::optional<QString> m_fromFile;
    QMutex m_askMutex;
    bool m_asked = false;
    std::optional<QString> m_typed;
};

// The passwords of a run as one device's session asks for them: the terminal's prompt names that device. The
// first device that asks names the prompt; its answer serves the others as before.
class DevicePasswords final : public PasswordSource {
public:
    DevicePasswords(CommandLinePasswords &shared, QString ip) : m_shared(shared), m_ip(std::move(ip)) {}

    QString firstPassword() override { return m_shared.firstPassword(); }
    std::optional<QString> passwordAfterDenial(int denials) override { return m_shared.passwordFor(m_ip, denials); }
    QString whyNoPassword(int denials) const override { return m_shared.whyNoPassword(denials); }

private:
    CommandLinePasswords &m_shared;
    QString m_ip;
};
