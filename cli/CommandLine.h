#pragma once
// The command line `varo COMMAND ...`: finds the command, parses its options with its own parser (so that
// every command has its own --help), and runs it. The options every command knows (--timeout, --json,
// --password-file, --quiet) may also come before the command's name. Exit status 0 when everything
// succeeded, 1 when any device failed (for diff: when settings differ), 2 for a usage error (nothing was
// sent then; for diff also a file or device that could not be read), 130 when Ctrl-C interrupted set,
// restore or batch (after their report).

#include "CommandLinePasswords.h"
#include "CommandShape.h"
#include "Console.h"
#include "DeviceSession.h"
#include "SettingsCatalogue.h"
#include "SettingsFile.h"

#include <QCommandLineParser>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

enum ExitStatus : int {
    ExitSuccess = 0,
    ExitDeviceFailed = 1,
    ExitUsage = 2,
    ExitDiffers = 1,       // diff found settings that differ (as diff(1) and cmp say it)
    ExitDiffTrouble = 2,   // diff could not read a file or a device (as diff(1) says trouble)
    ExitInterrupted = 130, // Ctrl-C came during set, restore or batch (as a shell reports a run ended by it)
};

// The width every --help text keeps to, so that it reads whole on a terminal of 80 columns.
constexpr qsizetype HelpWidth = 80;

// A paragraph broken at blanks into lines of at most `width` characters; lines after the first start with
// `indent` (counted in the width).
QString wrapped(const QString &paragraph, qsizetype width = HelpWidth, const QString &indent = {});

// One command's parser with the options every command shares (--help, --timeout, --quiet) and those it
// opts into.
class CommandParser {
public:
    static constexpr qint32 LargestTimeoutMs = 600000;

    CommandParser(QString command, QString argumentsSyntax, const QString &description);

    void addJson();
    void addPasswordFile();
    void addJobs();
    void addRebootWait();
    void addOption(const QCommandLineOption &option);
    void addArgument(const QString &name, const QString &description, const QString &syntax = {});
    // Lines after the options in --help (a list of codes, examples).
    void setEpilogue(const QString &text) { m_epilogue = text; }

    // Parses `arguments` (the command's own, without "varo" and the command name). Returns an exit status
    // when the run ends here (after --help: 0; after a usage error, which it prints: 2; while the command's
    // shape is asked for with describeCommand(): 0, nothing parsed).
    std::optional<int> parse(const QStringList &arguments, Console &console);

    QStringList positional() const { return m_parser.positionalArguments(); }
    bool isSet(const QString &name) const { return m_parser.isSet(name); }
    QString value(const QString &name) const { return m_parser.value(name); }
    bool json() const { return m_parser.isSet(QStringLiteral("json")); }
    qint32 timeoutMs() const { return m_timeoutMs; }
    qint32 rebootWaitMs() const { return m_rebootWaitMs; }
    // A device session's options as this command's options set them.
    SessionOptions sessionOptions() const
    {
        SessionOptions options;
        options.rebootWaitMs = m_rebootWaitMs;
        return options;
    }
    int jobs() const { return m_jobs; }
    QString passwordFile() const { return m_parser.value(QStringLiteral("password-file")); }

    QString helpText() const;
    // Prints "varo COMMAND: text" and the hint to --help; returns ExitUsage.
    int usageError(Console &console, const QString &text) const;

private:
    std::optional<QString> checkNumbers();
    QString parserError() const;
    QString unknownOptionError(const QString &name) const;

    QString m_command;
    QString m_syntax;
    CommandShape m_shape;
    QString m_epilogue;
    QCommandLineParser m_parser;
    QStringList m_optionNames; // every name of every option, for the hint to a mistyped one
    bool m_hasRebootWait = false;
    bool m_hasJobs = false;
    qint32 m_timeoutMs = 2000;
    qint32 m_rebootWaitMs = 30000;
    int m_jobs = 100;
};

// What every command needs: where to print, and the settings catalogue.
struct CommandContext {
    Console &console;
    SettingsCatalogue catalogue;

    explicit CommandContext(Console &c) : console(c) { catalogue.InitSettingTables(); }
};

// The options and arguments of a command, as its parser declares them; the command runs no further.
CommandShape describeCommand(int (*run)(CommandContext &, const QStringList &), CommandContext &context);

// Runs `varo` with its arguments (program name first).
int runCommandLine(const QStringList &arguments, Console &console);

// A device address as the commands take it: four numbers joined by ".", one device (not 0.0.0.0, not a
// broadcast or multicast address, not the network or broadcast address of a local subnet). The normalised
// text, or none with `error` set.
std::optional<QString> deviceAddress(const QString &text, QString &error);

// The addresses of a list of arguments, each once, in order; none with `error` set at the first bad one.
std::optional<QStringList> deviceAddresses(const QStringList &texts, QString &error);

// "\"XX\" is not a setting code" with the nearest codes as a hint, and where they are listed.
QString unknownCodeError(const QString &typed, const SettingsCatalogue &catalogue, const QString &command);
// The --help lines that list every setting code (allCodes()) with its caption.
QString settingCodesHelp(const SettingsCatalogue &catalogue);

// The message about a device that failed, "198.18.0.10: why", or "198.18.0.10 did not answer (...)"
// when it never answered.
QString aboutDevice(const QString &ip, const QString &failure);

// The failure of a device that did not answer at all, told with its tries and what to do about it.
QString silentDeviceText(int tries, qint32 timeoutMs);

// Reads --password-file into `passwords` when it was given; an exit status when the file cannot be read.
std::optional<int> loadPasswordFile(const CommandParser &parser, Console &console, CommandLinePasswords &passwords);

// Rows of text as columns padded to the widest cell (the last column is not padded).
QString textTable(const QList<QStringList> &rows);

// An indented JSON text of an object or an array.
QString jsonText(const QJsonValue &value);

// The commands; each gets the arguments after its name.
int runScan(CommandContext &context, const QStringList &arguments);
int runStatus(CommandContext &context, const QStringList &arguments);
int runGet(CommandContext &context, const QStringList &arguments);
int runSet(CommandContext &context, const QStringList &arguments);
int runBackup(CommandContext &context, const QStringList &arguments);
int runDiff(CommandContext &context, const QStringList &arguments);
int runRestore(CommandContext &context, const QStringList &arguments);
int runBatch(CommandContext &context, const QStringList &arguments);
int runAssign(CommandContext &context, const QStringList &arguments);
int runTerm(CommandContext &context, const QStringList &arguments);
int runBuzz(CommandContext &context, const QStringList &arguments);
int runReboot(CommandContext &context, const QStringList &arguments);
int runInitialize(CommandContext &context, const QStringList &arguments);
int runPassword(CommandContext &context, const QStringList &arguments);
