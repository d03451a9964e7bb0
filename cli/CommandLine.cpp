#include "CommandLine.h"

#include "Completion.h"
#include "DeviceJobs.h"
#include "Ipv4Text.h"
#include "ValueCheck.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>

namespace {

struct Command {
    const char *name;
    const char *summary;
    int (*run)(CommandContext &, const QStringList &);
};

const Command Commands[] = {
    {"scan", "list the devices that answer a broadcast echo, or every address of a range", runScan},
    {"status", "show a device's routing status: buffers, data connection, serial port and lines", runStatus},
    {"get", "read settings of a device with their captions and display texts", runGet},
    {"set", "write settings to a device, reboot it and read them back", runSet},
    {"backup", "save all settings of devices to one JSON file each", runBackup},
    {"diff", "show the settings that differ between a file and a device, or two devices", runDiff},
    {"restore", "write a backup's differing settings to a device (a clone keeps its identity)", runRestore},
    {"batch", "put a template's settings on many devices at once", runBatch},
};

QString overview()
{
    QString text = QStringLiteral("Usage: varo COMMAND [options] [arguments]\n\n"
                                  "Finds, reads and configures Varo device servers over UDP port 65535.\n\n"
                                  "Commands:\n");
    for (const Command &command : Commands)
        text += QStringLiteral("  %1%2\n")
                    .arg(QString::fromLatin1(command.name), -10)
                    .arg(QString::fromLatin1(command.summary));
    text +=
        QStringLiteral("\n'varo COMMAND --help' tells the options and arguments of a command.\n"
                       "Exit status: 0 everything succeeded, 1 a device failed, 2 a usage error, 130 set, restore or\n"
                       "batch interrupted by Ctrl-C (the first lets the devices in progress finish, the second\n"
                       "stops them after their current command; a report follows either way).\n");
    return text;
}

// What `varo` takes in place of a command (the completion offers them beside the commands).
const QList<OptionShape> TopLevelOptions{
    {{QStringLiteral("h"), QStringLiteral("help")}, {}, QStringLiteral("Show the commands.")}};

const QString TimeoutName = QStringLiteral("timeout");
const QString RebootWaitName = QStringLiteral("reboot-wait");
const QString JobsName = QStringLiteral("jobs");

// A paragraph broken into lines of at most 100 characters at blanks.
QString wrapped(const QString &paragraph)
{
    constexpr qsizetype Width = 100;
    QString text;
    QString line;
    for (const QString &word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > Width) {
            text += line + u'\n';
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    return text + line;
}

bool isLocalSubnetEdge(const QHostAddress &address)
{
    for (const QNetworkInterface &nic : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry &entry : nic.addressEntries()) {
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

// --- The parser of one command -----------------------------------------------------------------------

CommandParser::CommandParser(QString command, QString argumentsSyntax, const QString &description)
    : m_command(std::move(command)), m_syntax(std::move(argumentsSyntax))
{
    m_parser.setApplicationDescription(wrapped(description));
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    m_shape.name = m_command;
    addOption({{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help.")});
    addOption({TimeoutName, QStringLiteral("How long each command waits for a device's reply (default 2000)."),
               QStringLiteral("MS"), QStringLiteral("2000")});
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

void CommandParser::addOption(const QCommandLineOption &option)
{
    m_parser.addOption(option);
    m_shape.options.append({option.names(), option.valueName(), option.description()});
}

void CommandParser::addArgument(const QString &name, const QString &description, const QString &syntax)
{
    m_parser.addPositionalArgument(name, description, syntax);
    m_shape.arguments.append({name, syntax.contains(QStringLiteral("..."))});
}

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

std::optional<int> CommandParser::parse(const QStringList &arguments, Console &console)
{
    if (shapeRequest) {
        *shapeRequest = m_shape;
        return ExitSuccess;
    }
    // The parser reads the program's name from the first argument.
    if (!m_parser.parse(QStringList{QStringLiteral("varo")} + arguments))
        return usageError(console, m_parser.errorText());
    if (m_parser.isSet(QStringLiteral("help"))) {
        console.out(helpText());
        return ExitSuccess;
    }
    if (const std::optional<QString> error = checkNumbers())
        return usageError(console, *error);
    return std::nullopt;
}

QString CommandParser::helpText() const
{
    QString text = m_parser.helpText();
    const qsizetype firstLineEnd = text.indexOf(u'\n');
    text = QStringLiteral("Usage: varo %1 [options] %2").arg(m_command, m_syntax) + text.mid(firstLineEnd);
    if (!m_epilogue.isEmpty())
        text += u'\n' + m_epilogue;
    return text;
}

int CommandParser::usageError(Console &console, const QString &text) const
{
    console.err(QStringLiteral("varo %1: %2\nTry 'varo %1 --help'.").arg(m_command, text));
    return ExitUsage;
}

// --- Addresses ---------------------------------------------------------------------------------------

std::optional<QString> deviceAddress(const QString &text, QString &error)
{
    const std::optional<quint32> read = varo::readIPv4(text);
    if (!read) {
        error =
            QStringLiteral("\"%1\" is no IPv4 address (four numbers from 0 to 255 joined by \".\")").arg(text.left(40));
        return std::nullopt;
    }
    const quint32 a = *read;
    const bool multicast = (a >> 28) == 0xE;
    if (a == 0 || a == 0xFFFFFFFFu || multicast || isLocalSubnetEdge(QHostAddress(a))) {
        error = QStringLiteral("%1 is a broadcast, network or group address, not one device").arg(varo::ipv4Text(a));
        return std::nullopt;
    }
    return varo::ipv4Text(a);
}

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

QStringList allCodes(const SettingsCatalogue &catalogue)
{
    QStringList codes;
    for (int s = 0; s < 3; ++s) {
        for (const SettingInfo &row : catalogue.section(s))
            codes.append(row.Code);
    }
    return codes;
}

QString settingCodesHelp(const SettingsCatalogue &catalogue)
{
    QString text = QStringLiteral("Setting codes:\n");
    for (const QString &code : allCodes(catalogue)) {
        const SettingInfo setting = *catalogue.FindSetting(code);
        QString line = QStringLiteral("  %1  %2").arg(code, plainCaption(setting).leftJustified(30));
        const QStringList choices = setting.choices();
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
        text += line + u'\n';
    }
    return text;
}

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
        while (line.endsWith(u' '))
            line.chop(1);
        text += line + u'\n';
    }
    return text;
}

QString jsonText(const QJsonValue &value)
{
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return QString::fromUtf8(document.toJson(QJsonDocument::Indented));
}

// --- Dispatch ----------------------------------------------------------------------------------------

CommandShape describeCommand(int (*run)(CommandContext &, const QStringList &), CommandContext &context)
{
    CommandShape shape;
    shapeRequest = &shape;
    run(context, {});
    shapeRequest = nullptr;
    return shape;
}

namespace {

// `varo --completion SHELL`: the completion script of a shell, made from the commands' own parsers.
int printCompletion(Console &console, const QStringList &arguments)
{
    CommandContext context(console);
    QList<CommandShape> shapes;
    for (const Command &command : Commands) {
        CommandShape shape = describeCommand(command.run, context);
        shape.summary = QString::fromLatin1(command.summary);
        shapes.append(shape);
    }
    const QString script = arguments.size() == 1 ? completionScript(arguments.first(), shapes, TopLevelOptions,
                                                                    allCodes(context.catalogue))
                                                 : QString();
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
    const QStringList rest = arguments.mid(1);
    if (rest.isEmpty()) {
        console.err(overview());
        return ExitUsage;
    }
    const QString name = rest.first();
    if (name == QStringLiteral("--help") || name == QStringLiteral("-h") || name == QStringLiteral("help")) {
        console.out(overview());
        return ExitSuccess;
    }
    if (name == QStringLiteral("--completion"))
        return printCompletion(console, rest.mid(1));
    for (const Command &command : Commands) {
        if (name == QString::fromLatin1(command.name)) {
            CommandContext context(console);
            return command.run(context, rest.mid(1));
        }
    }
    console.err(QStringLiteral("varo: \"%1\" is no command.\n\n").arg(name.left(40)) + overview());
    return ExitUsage;
}
