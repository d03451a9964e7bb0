// The shell completion scripts that `varo --completion SHELL` prints, run by the shells themselves: each
// registers itself, offers the commands, each command's options exactly as its --help lists them, and the
// setting codes where a command takes them. A shell that is not installed skips its rows.

#include "VaroProcess.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Stand-ins for the zsh completion system's functions, which exist only inside a completion widget: each
// prints what it would offer (the words that begin with the word being typed), one a line.
const QString ZshStandIns =
    QStringLiteral("compdef() { print -r -- \"compdef $*\" }\n"
                   "_varo_typed() { local cur=${words[CURRENT]}; print -rl -- ${(M)@:#${(b)cur}*} }\n"
                   "_describe() { local name=${@[-1]}; local -a rows; rows=(${(P)name}); _varo_typed ${rows%%:*} }\n"
                   "compadd() { while [[ $1 != -- ]]; do shift; done; shift; _varo_typed \"$@\" }\n"
                   "_files() { print -r -- \"(files $*)\" }\n");

struct ShellRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ShellRun runShell(const QString &shell, const QStringList &arguments)
{
    QProcess process;
    process.start(shell, arguments);
    ShellRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("did not finish");
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

class CompletionScripts {
public:
    // The script of `shell`, written to a file; an empty path (and `why`) when the shell is missing or
    // varo would not print it.
    QString scriptOf(const QString &shell, QString &why)
    {
        if (QStandardPaths::findExecutable(shell).isEmpty()) {
            why = shell + QStringLiteral(" is not installed");
            return {};
        }
        const VaroRun run = runVaro({QStringLiteral("--completion"), shell});
        if (run.exitCode != 0) {
            why = run.describe();
            return {};
        }
        const QString path = m_dir.filePath(QStringLiteral("varo.") + shell);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(run.out.toUtf8()) < 0) {
            why = QStringLiteral("cannot write ") + path;
            return {};
        }
        return path;
    }

private:
    QTemporaryDir m_dir;
};

// What the shell's completion offers for a command line whose last word is being typed (words split at
// blanks; a trailing blank starts an empty word).
QStringList offered(const QString &shell, const QString &script, const QString &line, QString &errors)
{
    QStringList words = line.split(u' ');
    ShellRun run;
    if (shell == QStringLiteral("bash")) {
        run = runShell(shell, QStringList{QStringLiteral("-c"),
                                          QStringLiteral("source \"$1\"; shift; COMP_WORDS=(\"$@\"); "
                                                         "COMP_CWORD=$(($# - 1)); _varo; "
                                                         "printf '%s\\n' \"${COMPREPLY[@]}\""),
                                          QStringLiteral("bash"), script} +
                                  words);
    } else if (shell == QStringLiteral("zsh")) {
        run = runShell(shell, QStringList{QStringLiteral("-f"), QStringLiteral("-c"),
                                          ZshStandIns + QStringLiteral("compdef() { }; source \"$1\"; shift; "
                                                                       "words=(\"$@\"); "
                                                                       "CURRENT=$#; _varo"),
                                          QStringLiteral("zsh"), script} +
                                  words);
    } else {
        run = runShell(shell, {QStringLiteral("--no-config"), QStringLiteral("-c"),
                               QStringLiteral("source $argv[1]; complete -C $argv[2]"), script, line});
    }
    errors = run.err;
    QStringList result;
    for (const QString &row : run.out.split(u'\n', Qt::SkipEmptyParts))
        result.append(row.section(u'\t', 0, 0)); // fish puts a description after a tab
    result.sort();
    result.removeDuplicates();
    return result;
}

// The long options a command's --help lists.
QStringList helpOptions(const QString &command)
{
    const VaroRun help = runVaro({command, QStringLiteral("--help")});
    static const QRegularExpression optionLine(QStringLiteral("^ +(?:-\\w, )?(--[\\w-]+)"),
                                               QRegularExpression::MultilineOption);
    QStringList options;
    for (auto it = optionLine.globalMatch(help.out); it.hasNext();)
        options.append(it.next().captured(1));
    options.sort();
    return options;
}

// The commands `varo --help` lists in its "Commands:" block, without its own help and version.
QStringList overviewCommands()
{
    const VaroRun help = runVaro({QStringLiteral("--help")});
    const QString block = help.out.section(QStringLiteral("Commands:\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
    QStringList commands;
    for (const QString &line : block.split(u'\n', Qt::SkipEmptyParts)) {
        const QString name = line.simplified().section(u' ', 0, 0);
        if (name != QStringLiteral("help") && name != QStringLiteral("version"))
            commands.append(name);
    }
    return commands;
}

// The long options the manual page lists in one command's section (bold, dashes escaped for roff).
QStringList pageOptions(const QString &section)
{
    static const QRegularExpression option(QStringLiteral("\\\\fB((?:\\\\-){2}[\\w\\\\-]+)\\\\fR"));
    QStringList options;
    for (auto it = option.globalMatch(section); it.hasNext();)
        options.append(it.next().captured(1).replace(QStringLiteral("\\-"), QStringLiteral("-")));
    options.sort();
    options.removeDuplicates();
    return options;
}

const QStringList Shells{QStringLiteral("bash"), QStringLiteral("zsh"), QStringLiteral("fish")};
const QStringList Commands{"scan",    "status", "get",  "set",    "backup",     "diff",
                           "restore", "batch",  "buzz", "reboot", "initialize", "password"};

} // namespace

class TestCliCompletion : public QObject {
    Q_OBJECT
private slots:
    void eachShellTakesItsScript_data();
    void eachShellTakesItsScript();
    void completionOffersWhatVaroTakes_data();
    void completionOffersWhatVaroTakes();
    void optionsAreThoseOfEachCommandsHelp_data();
    void optionsAreThoseOfEachCommandsHelp();
    void anUnknownShellIsAUsageError();
    void manualPageListsWhatHelpLists();

private:
    CompletionScripts m_scripts;
};

void TestCliCompletion::eachShellTakesItsScript_data()
{
    QTest::addColumn<QString>("shell");
    QTest::addColumn<QStringList>("check");    // run after the script is sourced
    QTest::addColumn<QString>("registration"); // what the check prints
    QTest::newRow("bash") << "bash" << QStringList{"-c", "source \"$1\" && complete -p varo", "bash"}
                          << "complete -F _varo varo";
    QTest::newRow("zsh") << "zsh" << QStringList{"-f", "-c", ZshStandIns + "source \"$1\"", "zsh"}
                         << "compdef _varo varo";
    QTest::newRow("fish") << "fish" << QStringList{"--no-config", "-c", "source $argv[1]; and complete -c varo"}
                          << "complete --no-files varo";
}

void TestCliCompletion::eachShellTakesItsScript()
{
    QFETCH(QString, shell);
    QFETCH(QStringList, check);
    QFETCH(QString, registration);
    QString why;
    const QString script = m_scripts.scriptOf(shell, why);
    if (script.isEmpty() && QStandardPaths::findExecutable(shell).isEmpty())
        QSKIP(qPrintable(why));
    QVERIFY2(!script.isEmpty(), qPrintable(why));
    const ShellRun syntax = runShell(shell, {QStringLiteral("-n"), script});
    QVERIFY2(syntax.exitCode == 0 && syntax.err.isEmpty(), qPrintable(syntax.err));
    const ShellRun run = runShell(shell, check << script);
    QVERIFY2(run.exitCode == 0 && run.err.isEmpty(), qPrintable(run.err));
    QVERIFY2(run.out.contains(registration), qPrintable(run.out));
}

void TestCliCompletion::completionOffersWhatVaroTakes_data()
{
    QTest::addColumn<QString>("shell");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("expected"); // exactly these, or (a leading "...") at least these
    QTest::addColumn<QStringList>("never");

    for (const QString &shell : Shells) {
        const auto row = [&](const char *name) { return &QTest::newRow(qPrintable(shell + u' ' + name)); };
        *row("a command") << shell << "varo s" << QStringList{"scan", "set", "status"} << QStringList{};
        *row("every command") << shell << "varo "
                              << QStringList{"...",     "backup", "batch",      "diff",     "get",
                                             "restore", "buzz",   "initialize", "password", "reboot"}
                              << QStringList{"BR"};
        *row("help: the commands") << shell << "varo help re" << QStringList{"reboot", "restore"} << QStringList{};
        *row("help: one command only") << shell << "varo help set " << QStringList{} << QStringList{"set", "BR"};
        *row("set: the codes with \"=\"")
            << shell << "varo set 10.0.0.5 B" << QStringList{"BB=", "BR=", "BU="} << QStringList{};
        *row("set: a second code") << shell << "varo set 10.0.0.5 BR=7 P" << QStringList{"P1=", "PN=", "PR="}
                                   << QStringList{};
        *row("set: the address comes first") << shell << "varo set B" << QStringList{} << QStringList{"BR="};
        *row("set: after an option's value")
            << shell << "varo set --timeout 500 10.0.0.5 C" << QStringList{"CM=", "CT="} << QStringList{};
        *row("get: the codes") << shell << "varo get 10.0.0.5 BR D" << QStringList{"DH", "DI", "DL", "DN", "DP", "DT"}
                               << QStringList{"DH="};
        *row("a command's options") << shell << "varo scan --"
                                    << QStringList{"--help", "--json", "--quiet", "--range", "--timeout"}
                                    << QStringList{};
        *row("status takes no code") << shell << "varo status 10.0.0.5 " << QStringList{} << QStringList{"BR"};
        *row("no number is made up") << shell << "varo set 10.0.0.5 CT=" << QStringList{} << QStringList{};
        *row("no name is made up") << shell << "varo set 10.0.0.5 BR=7 ON=" << QStringList{} << QStringList{};
        *row("set: a choice's label after \"=\"")
            << shell << "varo set 10.0.0.5 BR=11" << QStringList{"BR=115200bps"} << QStringList{};
        *row("set: the choices of a code in lower case")
            << shell << "varo set 10.0.0.5 pr=" << QStringList{"pr=Even", "pr=Mark", "pr=None", "pr=Odd", "pr=Space"}
            << QStringList{};
        *row("set: choices of several words by their number")
            << shell << "varo set 10.0.0.5 RM=" << QStringList{"RM=0", "RM=1", "RM=2"} << QStringList{};
        *row("an option's value after \"=\" is the user's own")
            << shell << "varo set --timeout=" << QStringList{} << QStringList{};
        if (shell == QStringLiteral("bash")) {
            // An interactive bash splits the line at "=" as well: its current word is the value, or "=" itself.
            *row("set: the value as bash splits it")
                << shell << "varo set 10.0.0.5 BR = 11" << QStringList{"115200bps"} << QStringList{};
            *row("set: right after \"=\" as bash splits it")
                << shell << "varo set 10.0.0.5 BR =" << QStringList{"...", "=115200bps", "=150bps"}
                << QStringList{"BR=115200bps"};
        }
        *row("password: its options") << shell << "varo password 10.0.0.5 --new" << QStringList{"--new-password-file"}
                                      << QStringList{};
    }
}

void TestCliCompletion::completionOffersWhatVaroTakes()
{
    QFETCH(QString, shell);
    QFETCH(QString, line);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, never);
    QString why;
    const QString script = m_scripts.scriptOf(shell, why);
    if (script.isEmpty() && QStandardPaths::findExecutable(shell).isEmpty())
        QSKIP(qPrintable(why));
    QVERIFY2(!script.isEmpty(), qPrintable(why));
    QString errors;
    const QStringList got = offered(shell, script, line, errors);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    const QString shown = got.join(u' ');
    if (!expected.isEmpty() && expected.first() == QStringLiteral("...")) {
        for (const QString &word : expected.mid(1))
            QVERIFY2(got.contains(word), qPrintable(word + QStringLiteral(" is not among: ") + shown));
    } else {
        QCOMPARE(got, expected);
    }
    for (const QString &word : never)
        QVERIFY2(!got.contains(word), qPrintable(word + QStringLiteral(" is among: ") + shown));
}

void TestCliCompletion::optionsAreThoseOfEachCommandsHelp_data()
{
    QTest::addColumn<QString>("shell");
    QTest::addColumn<QString>("command");
    for (const QString &shell : Shells) {
        for (const QString &command : Commands)
            QTest::newRow(qPrintable(shell + u' ' + command)) << shell << command;
    }
}

void TestCliCompletion::optionsAreThoseOfEachCommandsHelp()
{
    QFETCH(QString, shell);
    QFETCH(QString, command);
    QString why;
    const QString script = m_scripts.scriptOf(shell, why);
    if (script.isEmpty() && QStandardPaths::findExecutable(shell).isEmpty())
        QSKIP(qPrintable(why));
    QVERIFY2(!script.isEmpty(), qPrintable(why));
    const QStringList help = helpOptions(command);
    QVERIFY(help.contains(QStringLiteral("--timeout")));
    QString errors;
    const QStringList got = offered(shell, script, QStringLiteral("varo %1 --").arg(command), errors);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    QCOMPARE(got, help);
}

void TestCliCompletion::anUnknownShellIsAUsageError()
{
    for (const QStringList &arguments : {QStringList{"--completion"}, QStringList{"--completion", "ksh"},
                                         QStringList{"--completion", "bash", "zsh"}}) {
        const VaroRun run = runVaro(arguments);
        QVERIFY2(run.exitCode == 2 && run.out.isEmpty(), qPrintable(run.describe()));
        QVERIFY2(run.err.contains(QStringLiteral("bash zsh fish")), qPrintable(run.err));
    }
}

// The manual page is printed from the same parsers as --help: the same commands, and in each command's
// section the same options.
void TestCliCompletion::manualPageListsWhatHelpLists()
{
    const VaroRun page = runVaro({QStringLiteral("--manpage")});
    QVERIFY2(page.exitCode == 0 && page.out.startsWith(QStringLiteral(".TH VARO 1")), qPrintable(page.describe()));
    const QStringList sections = page.out.split(QStringLiteral("\n.SS \""));
    QStringList commands;
    for (const QString &section : sections.mid(1)) {
        const QString command = section.section(u'"', 0, 0);
        commands.append(command);
        const QString body = section.section(QStringLiteral("\n.SH "), 0, 0);
        QCOMPARE(pageOptions(body), helpOptions(command));
    }
    QCOMPARE(commands, overviewCommands());
}

QTEST_GUILESS_MAIN(TestCliCompletion)
#include "tst_cli_completion.moc"
