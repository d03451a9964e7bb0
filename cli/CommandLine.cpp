/*
 * Turns the arguments of varo into one call of a command's run function, and holds the parser,
 * address, output and message helpers that commands use. runCommandLine() splits off the global
 * options before the command's name, looks the name up in a table and passes those options and the
 * remaining arguments on. A command then sets up a CommandParser, adds its options and calls
 * parse(), whose value, if there is one, is the exit status to end with. The manual page and the
 * completion call the same run functions with shapeRequest set, so that parse() hands over the
 * command's description instead of parsing.
 */
#include "CommandLine.h"

#include "ApplySettings.h"
#include "Completion.h"
#include "DeviceJobs.h"
#include "Ipv4Text.h"
#include "ManualPage.h"
#include "NearestWords.h"
#include "ValueCheck.h"
#include "VaroVersion.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QRegularExpression>

namespace {

// One row per command. Dispatch, the list of commands, the spelling hints, the manual page and the
// completion all read this table, so a new row reaches all of them.
struct Command {
    const char *name;
    const char *summary;
    int (*run)(CommandContext &, const QStringList &);
};

const Command Commands[] = {
    {"scan", "list the devices that answer a broadcast echo, or those of a range", runScan},
    {"status", "show a device's routing status: buffers, connection, serial lines", runStatus},
    {"get", "read settings of a device with their captions and display texts", runGet},
    {"set", "write settings to a device, reboot it and read them back", runSet},
    {"backup", "save all settings of devices to one JSON file each", runBackup},
    {"diff", "show the settings that differ: a file and a device, or two devices", runDiff},
    {"restore", "write a backup's differing settings (a clone keeps its identity)", runRestore},
    {"batch", "put a template's settings on many devices at once", runBatch},
    {"assign", "give many devices their own addresses in one step, by MAC", runAssign},
    {"term", "talk to the serial line behind a device over its data connection", runTerm},
    {"buzz", "make a device buzz, to tell it apart from the others", runBuzz},
    {"reboot", "restart a device and wait until it answers again", runReboot},
    {"initialize", "restore a device's factory settings (all but its IP-address)", runInitialize},
    {"password", "change a device's login password", runPassword},
};

// The width of the name column in the list of commands.
constexpr int CommandColumn = 12;

QString overview()
{
    QString text = QStringLiteral("Usage: varo [global options] COMMAND [options] [arguments]\n\n"
                                  "Finds, reads and configures Varo device servers over UDP port 65535.\n\n"
                                  "Commands:\n");
    // A negative field width aligns to the left: "initialize" has 10 letters and is filled up to
    // 12, which leaves two blanks before the summary. A name of 12 letters or more would touch its
    // summary.
    for (const Command &command : Commands)
        text += QStringLiteral("  %1%2\n")
                    .arg(QString::fromLatin1(command.name), -CommandColumn)
                    .arg(QString::fromLatin1(command.summary));
    text += QStringLiteral("  %1%2\n  %3%4\n")
                .arg(QStringLiteral("help"), -CommandColumn)
                .arg(QStringLiteral("'varo help COMMAND' is 'varo COMMAND --help'"))
                .arg(QStringLiteral("version"), -CommandColumn)
                .arg(QStringLiteral("print varo's version (as --version does)"));
    text += QStringLiteral("\nGlobal options, before or after the command (a command that does not take one\n"
                           "says so): --timeout MS, --json, --password-file FILE, --quiet.\n\n");
    text += QStringLiteral("In place of a command:\n"
                           "  --completion SHELL  print the completion script of bash, zsh or fish\n"
                           "  --manpage           print the manual page varo(1)\n\n");
    text += wrapped(QStringLiteral(
                "Exit status: 0 everything succeeded, 1 a device failed (diff: settings differ), 2 a usage "
                "error (diff: also a file or device that could not be read), 130 set, restore or batch "
                "interrupted by Ctrl-C (the first lets the devices in progress finish, the second stops them "
                "after their current command; a report follows either way).")) +
            u'\n';
    return text;
}

QString versionText()
{
    return QStringLiteral("varo %1").arg(QString::fromLatin1(varo::ProjectVersion));
}

// What `varo` takes in place of a command (the completion offers them beside the commands).
const QList<OptionShape> TopLevelOptions{
    {{QStringLiteral("h"), QStringLiteral("help")}, {}, QStringLiteral("Show the commands.")},
    {{QStringLiteral("version")}, {}, QStringLiteral("Show the version.")},
    {{QStringLiteral("completion")},
     QStringLiteral("SHELL"),
     QStringLiteral("Print the completion script of SHELL: bash, zsh or fish.")},
    {{QStringLiteral("manpage")}, {}, QStringLiteral("Print the manual page varo(1).")}};

// Each name is used both where its option is added and where it is read, so it is spelled once.
// These constants must stay above GlobalOptions, which copies two of them: objects of one file are
// initialised in the order they are written.
const QString TimeoutName = QStringLiteral("timeout");
const QString RebootWaitName = QStringLiteral("reboot-wait");
const QString JobsName = QStringLiteral("jobs");
const QString QuietName = QStringLiteral("quiet");

// The options that every command knows or that several share; they may come before the command's name.
struct GlobalOption {
    // Without dashes, as splitAtCommand() cuts it out of the argument.
    QString name;
    // Tells splitAtCommand() whether the next argument belongs to the option. It has to agree with
    // the way CommandParser adds the option, or a value would be taken for the command's name.
    bool takesValue;
};
const GlobalOption GlobalOptions[] = {
    {TimeoutName, true},
    {QStringLiteral("json"), false},
    {QStringLiteral("password-file"), true},
    {QuietName, false},
};

// Compares whole names, so an abbreviation is not recognised. The result points into the table, or
// is nullptr.
const GlobalOption *globalOption(const QString &name)
{
    for (const GlobalOption &option : GlobalOptions) {
        if (option.name == name)
            return &option;
    }
    return nullptr;
}

// An option's name as it is typed: "--json", "-h".
QString optionText(const QString &name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + printable(name);
}

bool isLocalSubnetEdge(const QHostAddress &address)
{
    for (const QNetworkInterface &nic : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry &entry : nic.addressEntries()) {
            // Prefixes of 31 and 32 bits have no separate network and broadcast address; without
            // this check the computer's own single addresses would count as edges.
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol || entry.prefixLength() >= 31)
                continue;
            const quint32 mask = entry.netmask().toIPv4Address();
            const quint32 network = entry.ip().toIPv4Address() & mask;
            const quint32 a = address.toIPv4Address();
            if ((a & mask) == network && (a == network || a == (network | ~mask)))
                return true;
        }
    }
    return false;
}

// Set while describeCommand() asks a command for its shape: its parser then hands it over and ends the run.
CommandShape *shapeRequest = nullptr;

} // namespace

// Fills each line with as many words as fit in width. Only blanks separate words, so a line break
// already in the text is not seen as one. The indent goes before every line but the first, a word
// longer than width is never cut, and the last line gets no line break.
QString wrapped(const QString &paragraph, qsizetype width, const QString &indent)
{
    QString text;
    QString line;
    for (const QString &word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
        // The 1 is the blank that would join the word to the line. With a width of 10, "reboot"
        // and "it" make 9 and stay together, while "reboot" and "them" make 11 and are parted.
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            text += line + u'\n';
            line = indent;
        }
        // A line that holds nothing but the indent counts as empty, so its first word gets no
        // extra blank.
        line += (line.isEmpty() || line == indent ? QString() : QStringLiteral(" ")) + word;
    }
    return text + line;
}

// --- The parser of one command -----------------------------------------------------------------------

CommandParser::CommandParser(QString command, QString argumentsSyntax, const QString &description)
    : m_command(std::move(command)), m_syntax(std::move(argumentsSyntax))
{
    m_parser.setApplicationDescription(wrapped(description));
    // Makes "-json" mean the same as "--json" rather than four one-letter options.
    // splitAtCommand() likewise accepts one dash or two.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    m_shape.name = m_command;
    m_shape.syntax = m_syntax;
    m_shape.description = description;
    // Added here, these three are known to every command; the other shared options are left for
    // each command to add.
    addOption({{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help.")});
    addOption({TimeoutName, QStringLiteral("How long each command waits for a device's reply (default 2000)."),
               QStringLiteral("MS"), QStringLiteral("2000")});
    addOption({QuietName, QStringLiteral("Show no progress line (one shows only on a terminal anyway).")});
}

// Every option has to come in this way. It is recorded three times: for parsing, for the spelling
// hints, and for the shape that the manual page and the completion are made from.
void CommandParser::addOption(const QCommandLineOption &option)
{
    m_parser.addOption(option);
    m_optionNames += option.names();
    m_shape.options.append({option.names(), option.valueName(), option.description()});
}

void CommandParser::addJson()
{
    addOption({QStringLiteral("json"), QStringLiteral("Print JSON instead of text lines.")});
}

void CommandParser::addPasswordFile()
{
    addOption({QStringLiteral("password-file"),
               QStringLiteral("Log in with the password on the first line of FILE. Without it a device "
                              "that has a password makes varo ask for it on the terminal."),
               QStringLiteral("FILE")});
}

void CommandParser::addJobs()
{
    // checkNumbers() reads --jobs only when this is set, because QCommandLineParser prints a
    // warning when asked for an option it does not know. addRebootWait() does the same for its
    // option.
    m_hasJobs = true;
    addOption({JobsName,
               QStringLiteral("Work on at most N devices at once (default %1, at most %2).")
                   .arg(DeviceJobs::DefaultLimit)
                   .arg(DeviceJobs::LargestLimit),
               QStringLiteral("N"), QString::number(DeviceJobs::DefaultLimit)});
}

void CommandParser::addRebootWait()
{
    m_hasRebootWait = true;
    addOption({RebootWaitName, QStringLiteral("How long a rebooted device may take to answer again (default 30000)."),
               QStringLiteral("MS"), QStringLiteral("30000")});
}

void CommandParser::addArgument(const QString &name, const QString &description, const QString &syntax)
{
    // This only feeds the help text: QCommandLineParser does not check how many arguments were
    // given, so each command counts its own.
    m_parser.addPositionalArgument(name, description, syntax);
    // An argument may be repeated if its syntax holds "...": "[IP...]" is recorded as repeatable,
    // "[IP]" is not.
    m_shape.arguments.append({name, syntax.contains(QStringLiteral("..."))});
}

// Converts the number options and gives the text of the first error, or nullopt. toInt() clears ok
// for text that is no number as well as for one too large for an int. The defaults pass through
// the same checks, so the number members are set whether or not the user gave the options.
std::optional<QString> CommandParser::checkNumbers()
{
    bool ok = false;
    m_timeoutMs = m_parser.value(TimeoutName).toInt(&ok);
    if (!ok || m_timeoutMs <= 0 || m_timeoutMs > LargestTimeoutMs)
        return QStringLiteral("--timeout takes milliseconds from 1 to %1").arg(LargestTimeoutMs);
    if (m_hasRebootWait) {
        m_rebootWaitMs = m_parser.value(RebootWaitName).toInt(&ok);
        if (!ok || m_rebootWaitMs <= 0 || m_rebootWaitMs > LargestTimeoutMs)
            return QStringLiteral("--reboot-wait takes milliseconds from 1 to %1").arg(LargestTimeoutMs);
    }
    if (m_hasJobs) {
        m_jobs = m_parser.value(JobsName).toInt(&ok);
        if (!ok || m_jobs < 1 || m_jobs > DeviceJobs::LargestLimit)
            return QStringLiteral("--jobs takes a number from 1 to %1").arg(DeviceJobs::LargestLimit);
    }
    return std::nullopt;
}

// Gives nullopt when the command should go on, else the exit status it must return at once. The
// numbers are checked on the way, so timeoutMs() and its like are meant to be read only after a
// nullopt.
std::optional<int> CommandParser::parse(const QStringList &arguments, Console &console)
{
    // Comes before any look at the arguments, since describeCommand() passes none. The status
    // returned makes the command end just as it does after --help.
    if (shapeRequest) {
        *shapeRequest = m_shape;
        return ExitSuccess;
    }
    // The parser reads the program's name from the first argument.
    if (!m_parser.parse(QStringList{QStringLiteral("varo")} + arguments))
        return usageError(console, parserError());
    console.setQuiet(m_parser.isSet(QuietName));
    // Help comes before the number checks, so "varo set --timeout x --help" still shows the help.
    if (m_parser.isSet(QStringLiteral("help"))) {
        console.out(helpText());
        return ExitSuccess;
    }
    if (const std::optional<QString> error = checkNumbers())
        return usageError(console, *error);
    return std::nullopt;
}

// The parser's messages said as varo says its own.
QString CommandParser::parserError() const
{
    // Unknown options are handled first and only the first is named, because a hint can be given
    // for one name.
    const QStringList unknown = m_parser.unknownOptionNames();
    if (!unknown.isEmpty())
        return unknownOptionError(unknown.first());
    const QString qtText = m_parser.errorText();
    // These two patterns follow the English wording of QCommandLineParser. A message worded
    // differently is not lost: it falls through to the general form below.
    const QRegularExpression missing(QStringLiteral("^Missing value after '(.*)'\\.?$"));
    const QRegularExpression unexpected(QStringLiteral("^Unexpected value after '(.*)'\\.?$"));
    if (const QRegularExpressionMatch match = missing.match(qtText); match.hasMatch())
        return QStringLiteral("%1 needs a value").arg(printable(match.captured(1)));
    if (const QRegularExpressionMatch match = unexpected.match(qtText); match.hasMatch())
        return QStringLiteral("%1 takes no value").arg(printable(match.captured(1)));
    // Fits the sentence into varo's "varo COMMAND: text" form by dropping the final full stop and
    // starting with a small letter.
    QString text = printable(qtText, 200);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text.isEmpty() ? text : text.front().toLower() + text.mid(1);
}

QString CommandParser::unknownOptionError(const QString &name) const
{
    // An option that varo knows but this command did not add gets a message of its own. It may
    // have stood before the command's name, where splitAtCommand() lets every global option
    // through without knowing whether the command takes it.
    if (globalOption(name))
        return QStringLiteral("%1 does not take %2").arg(m_command, optionText(name));
    QString text = QStringLiteral("unknown option %1").arg(optionText(name));
    QStringList hints;
    // Names of up to four letters may be one edit off, longer ones two. "jsn" is one letter short
    // of "json" and gets a hint; two edits in so short a name would match almost anything.
    for (const QString &near : varo::nearestWords(name, m_optionNames, name.size() > 4 ? 2 : 1))
        hints.append(optionText(near));
    if (!hints.isEmpty())
        text += QStringLiteral("; ") + varo::didYouMean(hints);
    return text;
}

QString CommandParser::helpText() const
{
    QString text = m_parser.helpText();
    // The first line made by QCommandLineParser is replaced by varo's own usage line. The rest is
    // kept from its line break on, so the new line needs none.
    const qsizetype firstLineEnd = text.indexOf(u'\n');
    text = QStringLiteral("Usage: varo %1 [options] %2").arg(m_command, m_syntax) + text.mid(firstLineEnd);
    if (!m_epilogue.isEmpty())
        text += u'\n' + m_epilogue;
    return text;
}

// Returns the exit status, so that a command can print the error and end in one return statement.
int CommandParser::usageError(Console &console, const QString &text) const
{
    console.err(QStringLiteral("varo %1: %2\nTry 'varo %1 --help'.").arg(m_command, text));
    return ExitUsage;
}

// --- Addresses ---------------------------------------------------------------------------------------

std::optional<QString> deviceAddress(const QString &text, QString &error)
{
    // error is written only on failure and keeps its old content otherwise, so callers must go by
    // the returned value.
    const std::optional<quint32> read = varo::readIPv4(text);
    if (!read) {
        error = QStringLiteral("\"%1\" is not an IPv4 address (four numbers from 0 to 255 joined by \".\")")
                    .arg(printable(text));
        return std::nullopt;
    }
    const quint32 a = *read;
    // Group addresses have 1110 as their top four bits: the first number runs from 224 (0xE0) to
    // 239 (0xEF). 240 is 0xF0, gives 0xF here and is not one of them.
    const bool multicast = (a >> 28) == 0xE;
    if (a == 0 || a == 0xFFFFFFFFu || multicast || isLocalSubnetEdge(QHostAddress(a))) {
        error = QStringLiteral("%1 is a broadcast, network or group address, not one device").arg(varo::ipv4Text(a));
        return std::nullopt;
    }
    // Made from the number and not from the typed text, so that two equal addresses always have
    // equal texts. The checks for duplicates rest on this.
    return varo::ipv4Text(a);
}

// All or nothing: the first bad address ends it with nullopt and its reason in error. Duplicates
// are dropped and the first one keeps its place. An empty list is no error and gives an empty
// result, which the caller has to deal with.
std::optional<QStringList> deviceAddresses(const QStringList &texts, QString &error)
{
    QStringList addresses;
    for (const QString &text : texts) {
        const std::optional<QString> address = deviceAddress(text, error);
        if (!address)
            return std::nullopt;
        if (!addresses.contains(*address))
            addresses.append(*address);
    }
    return addresses;
}

// --- Shared by the commands ------------------------------------------------------------------------

QString settingCodesHelp(const SettingsCatalogue &catalogue)
{
    QString text = QStringLiteral("Setting codes:\n");
    for (const QString &code : allCodes(catalogue)) {
        // Dereferenced without a check, so allCodes() may only name codes that the catalogue
        // holds.
        const SettingInfo setting = *catalogue.FindSetting(code);
        // Two blanks, a code of two letters, two blanks and a caption filled up to 30 make 36
        // columns, so the values get HelpWidth - 36. A longer caption is not cut: it pushes its
        // own values to the right and leaves them less room.
        const QString start = QStringLiteral("  %1  %2").arg(code, plainCaption(setting).leftJustified(30));
        QString line;
        const QStringList choices = setting.choices();
        // The kind of entry decides how the allowed values are worded. ENTRY_IP_ADDRESS covers two
        // kinds, told apart by MaxValue: "6" means the six numbers of a MAC address, anything else
        // an IPv4 address. The limits are texts, hence the comparison with a string.
        if (setting.EntryType == ENTRY_ITEM)
            line += choices.join(QStringLiteral(", "));
        else if (setting.EntryType == ENTRY_NUMBER_ITEM)
            line += QStringLiteral("%1 to %2, or %3")
                        .arg(setting.MinValue, setting.MaxValue, choices.join(QStringLiteral(", ")));
        else if (setting.EntryType == ENTRY_NUMBER)
            line += QStringLiteral("%1 to %2").arg(setting.MinValue, setting.MaxValue);
        else if (setting.EntryType == ENTRY_DIALOG)
            line += QStringLiteral("0 to 255");
        else if (setting.EntryType == ENTRY_IP_ADDRESS)
            line += setting.MaxValue == QStringLiteral("6")
                        ? QStringLiteral("MAC address: 2.0.0.18.0.10 or 02:00:00:12:00:0a")
                        : QStringLiteral("IPv4 address");
        else if (setting.EntryType == ENTRY_STRING)
            line += QStringLiteral("text of at most %1 characters").arg(setting.MaxValue);
        // The values go on beside the caption, wrapped under their first line.
        text += start +
                wrapped(line, HelpWidth - start.size(), QString()).replace(u'\n', u'\n' + QString(start.size(), u' ')) +
                u'\n';
    }
    return text;
}

QString unknownCodeError(const QString &typed, const SettingsCatalogue &catalogue, const QString &command)
{
    QString text = QStringLiteral("\"%1\" is not a setting code").arg(printable(typed));
    // Codes are two letters: only one edit away is near enough to be meant.
    const QStringList near = varo::nearestWords(normalisedCode(typed), allCodes(catalogue), 1);
    if (!near.isEmpty())
        text += QStringLiteral("; ") + varo::didYouMean(near);
    return text + QStringLiteral(" ('varo %1 --help' lists them)").arg(command);
}

QString aboutDevice(const QString &ip, const QString &failure)
{
    // A silent device's text names what to do; the address leads it as the subject.
    if (failure.startsWith(QStringLiteral("did not answer")))
        return ip + u' ' + failure;
    return ip + QStringLiteral(": ") + failure;
}

// Fills in the advice that ApplyOptions has by default, for callers with no options of their own.
QString silentDeviceText(int tries, qint32 timeoutMs)
{
    return silentDeviceText(tries, timeoutMs, ApplyOptions().silentAdvice);
}

// nullopt means go on, both when no password file was named and when it was loaded. A value is the
// exit status after the error has been printed.
std::optional<int> loadPasswordFile(const CommandParser &parser, Console &console, CommandLinePasswords &passwords)
{
    if (!parser.isSet(QStringLiteral("password-file")))
        return std::nullopt;
    const QString error = passwords.loadFile(parser.passwordFile());
    if (error.isEmpty())
        return std::nullopt;
    return parser.usageError(console, error);
}

// --- Output ------------------------------------------------------------------------------------------

QString textTable(const QList<QStringList> &rows)
{
    // The first pass finds the widest cell of each column, the second prints. Rows may differ in
    // length, so the list of widths grows as longer rows turn up.
    QList<qsizetype> widths;
    for (const QStringList &row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (widths.size() <= c)
                widths.append(0);
            widths[c] = qMax(widths[c], row[c].size());
        }
    }
    QString text;
    for (const QStringList &row : rows) {
        QString line;
        for (qsizetype c = 0; c < row.size(); ++c)
            line += c + 1 < row.size() ? row[c].leftJustified(widths[c] + 2) : row[c];
        // An empty last cell would otherwise leave the filling of the cell before it at the end of
        // the line.
        while (line.endsWith(u' '))
            line.chop(1);
        text += line + u'\n';
    }
    return text;
}

QString jsonText(const QJsonValue &value)
{
    // A JSON document holds an array or an object at its top. A value of any other kind turns into
    // an empty object here and prints as "{}".
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return QString::fromUtf8(document.toJson(QJsonDocument::Indented));
}

// --- Dispatch ----------------------------------------------------------------------------------------

CommandShape describeCommand(int (*run)(CommandContext &, const QStringList &), CommandContext &context)
{
    CommandShape shape;
    // parse() writes through this pointer to the local above, so it must be cleared before the
    // function returns. Left set, it would point to a dead object and make the next real command
    // end without doing its work. As it is one shared pointer, only one description can be under
    // way at a time.
    shapeRequest = &shape;
    // The status does not matter here. A command that did anything before its call of parse()
    // would do it now too, with no arguments. The summary stays empty, since the parser does not
    // know it; commandShapes() adds it.
    run(context, {});
    shapeRequest = nullptr;
    return shape;
}

namespace {

const Command *findCommand(const QString &name)
{
    for (const Command &command : Commands) {
        if (name == QString::fromLatin1(command.name))
            return &command;
    }
    return nullptr;
}

QStringList commandNames()
{
    // help and version are handled by runCommandLine() and have no row in the table, so they are
    // added by hand for the hints.
    QStringList names{QStringLiteral("help"), QStringLiteral("version")};
    for (const Command &command : Commands)
        names.append(QString::fromLatin1(command.name));
    return names;
}

// For errors met before a command is known, hence the pointer to the general help;
// CommandParser::usageError() points to a command's own.
int topLevelError(Console &console, const QString &text)
{
    console.err(QStringLiteral("varo: %1\nTry 'varo --help'.").arg(text));
    return ExitUsage;
}

int unknownCommand(Console &console, const QString &name)
{
    QString text = QStringLiteral("unknown command \"%1\"").arg(printable(name));
    // Two edits are allowed from four letters on, one below that, as many command names are short:
    // with two edits "gte" would be near several of them.
    const QString hint = varo::didYouMean(varo::nearestWords(name, commandNames(), name.size() > 3 ? 2 : 1));
    if (!hint.isEmpty())
        text += QStringLiteral("; ") + hint;
    return topLevelError(console, text);
}

// The arguments before the command's name: global options (moved behind the name, where the command's
// parser checks them), --help, --version, then the name.
struct Split {
    // The options as typed. A value given as a separate argument follows its option as the next
    // entry.
    QStringList globals;
    QString command; // empty: none was given
    QStringList rest;
    // Not empty: the split stopped there, and the other fields are not to be used.
    QString error;
};

Split splitAtCommand(const QStringList &arguments)
{
    Split split;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // The first argument that is no option is the command's name. A lone "-" counts as one
        // too, and is then reported as an unknown command.
        if (!argument.startsWith(u'-') || argument == QStringLiteral("-")) {
            split.command = argument;
            split.rest = arguments.mid(i + 1);
            return split;
        }
        // What follows is dropped, so "varo --help set" shows the general help, while "varo help
        // set" shows that of set.
        if (argument == QStringLiteral("--help") || argument == QStringLiteral("-h") ||
            argument == QStringLiteral("--version")) {
            split.command = argument;
            return split;
        }
        if (argument == QStringLiteral("--completion") || argument == QStringLiteral("--manpage")) {
            split.command = argument;
            split.rest = arguments.mid(i + 1);
            return split;
        }
        // One or two dashes are cut off, then everything from the first "=" on: "--timeout=500"
        // and "-timeout" both give "timeout".
        const QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1).section(u'=', 0, 0);
        const GlobalOption *option = globalOption(name);
        if (!option) {
            split.error = QStringLiteral("unknown option %1 before the command; a command's own options go after "
                                         "its name")
                              .arg(optionText(name));
            return split;
        }
        split.globals.append(argument);
        // With "=" the value is already part of the argument. Otherwise the next argument is taken
        // whatever it looks like; if it stayed behind, the 500 of "--timeout 500" would be read as
        // the command's name.
        if (option->takesValue && !argument.contains(u'=')) {
            if (i + 1 >= arguments.size()) {
                split.error = QStringLiteral("%1 needs a value").arg(optionText(name));
                return split;
            }
            split.globals.append(arguments[++i]);
        }
    }
    return split;
}

QList<CommandShape> commandShapes(CommandContext &context)
{
    // The shapes come in the order of the table, each made by running its command in describing
    // mode.
    QList<CommandShape> shapes;
    for (const Command &command : Commands) {
        CommandShape shape = describeCommand(command.run, context);
        shape.summary = QString::fromLatin1(command.summary);
        shapes.append(shape);
    }
    return shapes;
}

// `varo --manpage`: the manual page varo(1), made from the commands' own parsers and help texts.
int printManualPage(Console &console)
{
    CommandContext context(console);
    QList<std::pair<QString, QString>> codes;
    for (const QString &code : allCodes(context.catalogue))
        codes.append({code, context.catalogue.FindSetting(code)->Caption.trimmed()});
    console.out(manualPage(commandShapes(context), codes, QString::fromLatin1(varo::ProjectVersion)));
    return ExitSuccess;
}

// What completion offers after "CODE=" for each setting with a list of choices: the label where it is one
// plain word ("115200bps", "Even"), else the choice's number, which checkValue() takes as well.
QList<ChoiceValues> choiceValues(const SettingsCatalogue &catalogue)
{
    static const QRegularExpression plainWord(QStringLiteral("^[A-Za-z0-9.-]+$"));
    QList<ChoiceValues> list;
    for (const QString &code : allCodes(catalogue)) {
        const SettingInfo setting = *catalogue.FindSetting(code);
        // Only settings with a pure list of choices get values offered. Those that take a number
        // or a choice (ENTRY_NUMBER_ITEM) are passed over.
        if (setting.EntryType != ENTRY_ITEM)
            continue;
        ChoiceValues values{code, {}, setting.choices()};
        // words and texts run in parallel, so each choice must add exactly one word.
        for (qsizetype i = 0; i < values.texts.size(); ++i) {
            // The label is what follows the first " - ": "1 - Even" gives "Even". A text without "
            // - " gives an empty label, and one like "8 bits" holds a blank. Neither matches
            // plainWord, so the choice's position, counted from 0, is offered instead.
            const QString label = values.texts[i].section(QStringLiteral(" - "), 1);
            values.words.append(plainWord.match(label).hasMatch() ? label : QString::number(i));
        }
        list.append(values);
    }
    return list;
}

// `varo --completion SHELL`: the completion script of a shell, made from the commands' own parsers.
int printCompletion(Console &console, const QStringList &arguments)
{
    CommandContext context(console);
    const QList<CommandShape> shapes = commandShapes(context);
    const CompletionSettings settings{allCodes(context.catalogue), choiceValues(context.catalogue)};
    const QString script =
        arguments.size() == 1 ? completionScript(arguments.first(), shapes, TopLevelOptions, settings) : QString();
    // An empty script stands for a wrong number of arguments as well as for a shell that
    // completionScript() gives nothing for, so one message listing the shells serves both.
    if (script.isEmpty()) {
        console.err(QStringLiteral("varo --completion takes one of: %1").arg(CompletionShells.join(u' ')));
        return ExitUsage;
    }
    console.out(script);
    return ExitSuccess;
}

} // namespace

int runCommandLine(const QStringList &arguments, Console &console)
{
    // The first argument is the program's own name.
    const Split split = splitAtCommand(arguments.mid(1));
    if (!split.error.isEmpty())
        return topLevelError(console, split.error);
    // Without a command the list goes to standard error with a usage status. Asked for with
    // --help, the same text goes to standard output and counts as success.
    if (split.command.isEmpty()) {
        console.err(overview());
        return ExitUsage;
    }
    const QString &name = split.command;
    if (name == QStringLiteral("--version") || name == QStringLiteral("version")) {
        console.out(versionText());
        return ExitSuccess;
    }
    const bool help =
        name == QStringLiteral("--help") || name == QStringLiteral("-h") || name == QStringLiteral("help");
    // "varo help help" and "varo help version" show the general help, because neither word is in
    // the table and the lookup below would call it unknown.
    const QStringList ownWords{QStringLiteral("help"), QStringLiteral("version")};
    // This also takes the case of an empty rest, which is why rest.first() can be used below when
    // help is set.
    if (help && (split.rest.isEmpty() || ownWords.contains(split.rest.first()))) {
        console.out(overview());
        return ExitSuccess;
    }
    if (name == QStringLiteral("--completion"))
        return printCompletion(console, split.rest);
    if (name == QStringLiteral("--manpage"))
        return printManualPage(console);
    // "varo help set" is "varo set --help".
    const QString commandName = help ? split.rest.first() : name;
    const Command *command = findCommand(commandName);
    if (!command)
        return unknownCommand(console, commandName);
    // For help, only --help is passed on. The global options are dropped, so that one the command
    // does not take cannot turn the help into an error.
    CommandContext context(console);
    // The global options go first, so that a "--" among the command's own arguments cannot make them
    // positional.
    return command->run(context, help ? QStringList{QStringLiteral("--help")} : split.globals + split.rest);
}
