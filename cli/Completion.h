#pragma once
// The completion scripts of bash, zsh and fish for `varo`: its commands (also after `varo help`), each
// command's options, the setting codes where a command takes them and the choices after "CODE=", made from the
// commands' own shapes (`varo --completion SHELL` prints one; the build installs them where the shells look).

#include "CommandShape.h"

#include <QList>
#include <QString>
#include <QStringList>

inline const QStringList CompletionShells{QStringLiteral("bash"), QStringLiteral("zsh"), QStringLiteral("fish")};

// The values offered after "CODE=" for a setting with a list of choices: the words to type (one per choice)
// and, for the shells that show a description beside a word, the choice texts.
struct ChoiceValues {
    QString code;
    QStringList words;
    QStringList texts;
};

// What the shells need to know of the settings: their codes, and the choices of those that have a list.
struct CompletionSettings {
    QStringList codes;
    QList<ChoiceValues> choices;
};

// The script for `shell`; an empty text for a shell it does not know. `topLevel` are the options taken in
// place of a command.
QString completionScript(const QString &shell, const QList<CommandShape> &commands, const QList<OptionShape> &topLevel,
                         const CompletionSettings &settings);

// What an option's value or an argument is, for completion: "file", "dir", "code" (a setting code),
// "assign" (a setting code and "="), or "none".
QString valueKind(const QString &valueName);
QString argumentKind(const ArgumentShape &argument);
