#include "ManualPage.h"

#include <QStringList>

namespace {

// Text as roff prints it: a backslash written as such, a line never taken for a request, dashes as dashes.
QString roff(QString text)
{
    text.replace(u'\\', QStringLiteral("\\e"));
    text.replace(u'-', QStringLiteral("\\-"));
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        if (line.startsWith(u'.') || line.startsWith(u'\''))
            line.prepend(QStringLiteral("\\&"));
    }
    return lines.join(u'\n');
}

QString bold(const QString &text)
{
    return QStringLiteral("\\fB") + roff(text) + QStringLiteral("\\fR");
}

QString italic(const QString &text)
{
    return QStringLiteral("\\fI") + roff(text) + QStringLiteral("\\fR");
}

QString optionTerm(const OptionShape &option)
{
    QStringList names;
    for (const QString &name : option.names)
        names.append(bold((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name));
    QString term = names.join(QStringLiteral(", "));
    if (!option.valueName.isEmpty())
        term += u' ' + italic(option.valueName);
    return term;
}

QString commandSection(const CommandShape &command)
{
    QString page = QStringLiteral(".SS \"%1\"\n").arg(command.name);
    page += bold(QStringLiteral("varo ") + command.name) + u' ' + italic(command.syntax) + QStringLiteral("\n.PP\n");
    page += roff(command.description.simplified()) + u'\n';
    for (const OptionShape &option : command.options)
        page += QStringLiteral(".TP\n") + optionTerm(option) + u'\n' + roff(option.description.simplified()) + u'\n';
    return page;
}

const char *const Header = R"(.TH VARO 1 "" "varo %1" "User Commands"
.SH NAME
varo \- find, read and configure Varo device servers from scripts
.SH SYNOPSIS
.B varo
.RI [ "global options" ]
.I COMMAND
.RI [ options ]
.RI [ arguments ]
.br
.B varo help
.I COMMAND
.br
.B varo \-\-version
.br
.B varo \-\-completion
.I SHELL
.br
.B varo \-\-manpage
.SH DESCRIPTION
.B varo
does from scripts what the device manager's windows do one device at a time, and works on many devices
at once: it scans for the device servers on the local network (a broadcast echo on UDP port 65535) or
over a range of addresses, shows a device's routing status, reads, writes, backs up, compares and restores
its settings, puts one template on many devices, gives many devices their addresses, makes a device buzz,
reboots or initializes it and changes its login password. Values are checked against the settings catalogue
before anything is sent. A device with a login password is logged in with the first line of
.BR \-\-password\-file ,
or
.B varo
asks for the password on the terminal without echo; a password is never taken from the command line.
.PP
The global options
.BR \-\-timeout ", " \-\-json ", " \-\-password\-file " and " \-\-quiet
may stand before or after the command; a command that does not take one says so.
.SH OPTIONS
In place of a command:
.TP
.BR \-h ", " \-\-help
Show the commands.
.B varo help
.I COMMAND
is
.B varo
.I COMMAND
.BR \-\-help .
.TP
.B \-\-version
Show the version.
.TP
.BI \-\-completion " SHELL"
Print the completion script of
.IR SHELL :
.BR bash ", " zsh " or " fish .
.TP
.B \-\-manpage
Print this manual page.
.SH COMMANDS
)";

const char *const Footer = R"(.SH EXIT STATUS
.TP
.B 0
Everything succeeded (for
.BR diff :
no setting differs).
.TP
.B 1
A device failed (for
.BR diff :
settings differ; for
.BR term :
also a run that
.B \-\-for
ended before the device connected or took all it was given).
.TP
.B 2
A usage error, or an
.B initialize
not confirmed: nothing was sent (for
.BR diff
also a file or device that could not be read).
.TP
.B 130
.BR set ", " restore " or " batch
was interrupted by Ctrl\-C. The first Ctrl\-C starts no new device and lets those in progress finish; the
second stops them after their current command and logs them out. A report follows either way.
.SH FILES
.TP
.I ~/.local/share/Varo Manager/address_book.txt
The device manager's address book, read by
.BR "batch \-\-book" .
.SH EXAMPLES
List the devices of this subnet, then read two settings of one:
.PP
.nf
.RS
varo scan
varo get 192.168.1.20 BR PR
.RE
.fi
.PP
Write a baud rate (given by its choice text, its label or its number) and a parity; the device is rebooted
and the values are read back:
.PP
.nf
.RS
varo set 192.168.1.20 BR=115200 PR=Even
.RE
.fi
.PP
Back up a device, and show where another one differs from the backup:
.PP
.nf
.RS
varo backup 192.168.1.20 \-o backups/
varo diff backups/192.168.1.20_2.0.0.18.0.20.json 192.168.1.21
.RE
.fi
.PP
Make a device buzz to find it on the shelf, restore its factory values without being asked (a script), and
give it a new login password read from a file:
.PP
.nf
.RS
varo buzz 192.168.1.20
varo initialize 192.168.1.20 \-\-yes
varo password 192.168.1.20 \-\-new\-password\-file new.txt \-\-password\-file old.txt
.RE
.fi
.PP
Install the bash completion for one user:
.PP
.nf
.RS
varo \-\-completion bash > ~/.local/share/bash\-completion/completions/varo
.RE
.fi
)";

} // namespace

QString manualPage(const QList<CommandShape> &commands, const QList<std::pair<QString, QString>> &codes,
                   const QString &version)
{
    QString page = QString::fromLatin1(Header).arg(roff(version));
    for (const CommandShape &command : commands)
        page += commandSection(command);
    page += QStringLiteral(".SH SETTING CODES\nThe codes that ") + bold(QStringLiteral("get")) + QStringLiteral(", ") +
            bold(QStringLiteral("set")) +
            QStringLiteral(" and the settings files take, with the settings they stand for:\n");
    for (const auto &[code, caption] : codes)
        page += QStringLiteral(".TP\n.B %1\n%2\n").arg(code, roff(caption));
    return page + QString::fromLatin1(Footer);
}
