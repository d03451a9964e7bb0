#pragma once
// The completion scripts of bash, zsh and fish for `varo`: its commands, each command's options and the
// setting codes where a command takes them, made from the commands' own shapes (`varo --completion SHELL`
// prints one; the build installs them where the shells look).

#include "CommandShape.h"

#include <QList>
#include <QString>
#include <QStringList>

inline const QStringList CompletionShells{QStringLiteral("bash"), QStringLiteral("zsh"), QStringLiteral("fish")};

// The script for `shell`; an empty text for a shell it does not know. `topLevel` are the options taken in
// place of a command, `codes` the setting codes.
QString completionScript(const QString &shell, const QList<CommandShape> &commands, const QList<OptionShape> &topLevel,
                         const QStringList &codes);

// What an option's value or an argument is, for completion: "file", "dir", "code" (a setting code),
// "assign" (a setting code and "="), or "none".
QString valueKind(const QString &valueName);
QString argumentKind(const ArgumentShape &argument);
