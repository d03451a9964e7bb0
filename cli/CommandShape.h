#pragma once
// What a command takes, as its own parser declares it: its options (with the name of the value an option
// takes) and its arguments. The shell completion scripts are made from these, so they cannot drift from
// what the commands accept.

#include <QList>
#include <QString>
#include <QStringList>

struct OptionShape {
    QStringList names;   // "o", "output" (without dashes)
    QString valueName;   // "DIR", "MS"; empty for a switch
    QString description; // the --help text
};

struct ArgumentShape {
    QString name; // "IP", "FILE", "CODE=VALUE"
    bool repeats; // "IP..." takes any number of them
};

struct CommandShape {
    QString name;
    QString summary;
    QString syntax;      // "IP CODE=VALUE..."
    QString description; // the paragraph of its --help
    QList<OptionShape> options;
    QList<ArgumentShape> arguments;
};
