#include "Completion.h"

namespace {

QString dashed(const QString &name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

QStringList spellings(const QList<OptionShape> &options)
{
    QStringList words;
    for (const OptionShape &option : options) {
        for (const QString &name : option.names)
            words.append(dashed(name));
    }
    return words;
}

// "kind:spelling" of each spelling of an option that takes a value.
QStringList valuedSpellings(const QList<OptionShape> &options)
{
    QStringList pairs;
    for (const OptionShape &option : options) {
        if (option.valueName.isEmpty())
            continue;
        for (const QString &name : option.names)
            pairs.append(valueKind(option.valueName) + u':' + dashed(name));
    }
    return pairs;
}

// The kinds of the arguments in order, the last with "..." when it repeats.
QStringList argumentKinds(const QList<ArgumentShape> &arguments)
{
    QStringList kinds;
    for (const ArgumentShape &argument : arguments)
        kinds.append(argumentKind(argument) + (argument.repeats ? QStringLiteral("...") : QString()));
    return kinds;
}

QStringList commandNames(const QList<CommandShape> &commands)
{
    QStringList names;
    for (const CommandShape &command : commands)
        names.append(command.name);
    return names;
}

QStringList assignments(const QStringList &codes)
{
    QStringList words;
    for (const QString &code : codes)
        words.append(code + u'=');
    return words;
}

// A text in single quotes for bash and zsh.
QString shQuoted(const QString &text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

// A text in single quotes for fish, where a backslash escapes a quote and itself.
QString fishQuoted(const QString &text)
{
    return u'\'' + QString(text).replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'")) + u'\'';
}

// The shell variables "_varo_values_BR='1200bps 2400bps ...'" that bash and zsh look the choices up in.
QString choiceVariables(const QList<ChoiceValues> &choices)
{
    QString text;
    for (const ChoiceValues &choice : choices)
        text += QStringLiteral("_varo_values_%1=%2\n").arg(choice.code, shQuoted(choice.words.join(u' ')));
    return text;
}

// The first sentence of a help text, on one line: what a menu beside a completion has room for.
QString shortDescription(const QString &text)
{
    QString line = text.simplified();
    const qsizetype end = line.indexOf(QStringLiteral(". "));
    if (end >= 0)
        line = line.left(end);
    if (line.endsWith(u'.'))
        line.chop(1);
    return line;
}

// The shell function lines that set `options`, `valued` and `arguments` for each command (bash and zsh
// read them alike).
QString commandCases(const QList<CommandShape> &commands, const QString &indent)
{
    QString text;
    for (const CommandShape &command : commands) {
        text += QStringLiteral("%1%2)\n").arg(indent, command.name);
        text += QStringLiteral("%1    options=%2\n").arg(indent, shQuoted(spellings(command.options).join(u' ')));
        text += QStringLiteral("%1    valued=%2\n").arg(indent, shQuoted(valuedSpellings(command.options).join(u' ')));
        text +=
            QStringLiteral("%1    arguments=%2\n").arg(indent, shQuoted(argumentKinds(command.arguments).join(u' ')));
        text += indent + QStringLiteral("    ;;\n");
    }
    return text;
}

QString bashScript(const QList<CommandShape> &commands, const QList<OptionShape> &topLevel,
                   const CompletionSettings &settings)
{
    QString text =
        QStringLiteral("# bash completion for varo: commands, options and setting codes.\n"
                       "# Made by 'varo --completion bash' from the program's own commands; do not edit.\n\n");
    text +=
        QStringLiteral("_varo_commands=%1\n").arg(shQuoted((commandNames(commands) + spellings(topLevel)).join(u' ')));
    text += QStringLiteral("_varo_names=%1\n").arg(shQuoted(commandNames(commands).join(u' ')));
    text += QStringLiteral("_varo_codes=%1\n").arg(shQuoted(settings.codes.join(u' ')));
    text += QStringLiteral("_varo_assignments=%1\n").arg(shQuoted(assignments(settings.codes).join(u' ')));
    text += choiceVariables(settings.choices) + u'\n';
    text +=
        QStringLiteral(R"(# The kind of value an option takes ("file", "dir", "none"), or nothing when it takes none.
_varo_kind_of()
{
    local pair
    for pair in $2; do
        if [[ ${pair#*:} == "$1" ]]; then
            printf '%s\n' "${pair%%:*}"
            return
        fi
    done
}

_varo_offer()
{
    case $1 in
    file) mapfile -t COMPREPLY < <(compgen -f -- "$2"); compopt -o filenames 2>/dev/null ;;
    dir) mapfile -t COMPREPLY < <(compgen -d -- "$2"); compopt -o filenames 2>/dev/null ;;
    code) mapfile -t COMPREPLY < <(compgen -W "$_varo_codes" -- "${2^^}") ;;
    assign)
        mapfile -t COMPREPLY < <(compgen -W "$_varo_assignments" -- "${2^^}")
        compopt -o nospace 2>/dev/null
        ;;
    esac
}

# The choices of the setting named before the "=" of a CODE=VALUE being typed.
_varo_offer_value()
{
    local code=${1%%=*}
    code=${code^^}
    [[ $code =~ ^[A-Z0-9]+$ ]] || return
    local name=_varo_values_$code
    [[ -n ${!name-} ]] || return
    mapfile -t COMPREPLY < <(compgen -W "${!name}" -- "${1#*=}")
    # bash puts a reply in place of its own current word: the value when "=" split the line there, "=" itself
    # when nothing follows it yet, else the whole CODE=VALUE.
    local word=${COMP_WORDS[COMP_CWORD]} prefix=
    if [[ $word == '=' ]]; then
        prefix='='
    elif [[ $word == *=* ]]; then
        prefix=${word%%=*}=
    fi
    ((${#COMPREPLY[@]} > 0)) && COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
}

_varo()
{
    COMPREPLY=()
    # bash splits words at "="; a CODE=VALUE or --option=value is one word here.
    local words=() w i
    for ((i = 1; i <= COMP_CWORD; i++)); do
        w=${COMP_WORDS[i]}
        if ((${#words[@]} > 0)) && [[ $w == = || ${words[-1]} == *= ]]; then
            words[-1]+=$w
        else
            words+=("$w")
        fi
    done
    local cur=${words[-1]} n=${#words[@]}
    if ((n == 1)); then
        mapfile -t COMPREPLY < <(compgen -W "$_varo_commands" -- "$cur")
        return
    fi
    local options valued arguments
    case ${words[0]} in
    help)
        ((n == 2)) && mapfile -t COMPREPLY < <(compgen -W "$_varo_names" -- "$cur")
        return
        ;;
)");
    text += commandCases(commands, QStringLiteral("    "));
    text += QStringLiteral(R"(    *) return ;;
    esac
    # A value after "=": one of the setting's choices, else the user's own.
    if [[ $cur == *=* ]]; then
        [[ $cur != -* && $arguments == *assign* ]] && _varo_offer_value "$cur"
        return
    fi
    local kind
    kind=$(_varo_kind_of "${words[n - 2]}" "$valued")
    if ((n > 2)) && [[ -n $kind ]]; then
        _varo_offer "$kind" "$cur"
        return
    fi
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return
    fi
    # Which argument this is: the words before it that are no option and no option's value.
    local position=0 skip=
    for ((i = 1; i < n - 1; i++)); do
        w=${words[i]}
        if [[ -n $skip ]]; then
            skip=
        elif [[ $w == -* ]]; then
            [[ $w != *=* && -n $(_varo_kind_of "$w" "$valued") ]] && skip=1
        else
            ((position++))
        fi
    done
    local kinds
    read -ra kinds <<<"$arguments"
    ((${#kinds[@]} == 0)) && return
    if ((position < ${#kinds[@]})); then
        kind=${kinds[position]}
    elif [[ ${kinds[-1]} == *... ]]; then
        kind=${kinds[-1]}
    else
        return
    fi
    _varo_offer "${kind%...}" "$cur"
}

complete -F _varo varo
)");
    return text;
}

// "name:description" rows for zsh's _describe.
QString zshDescribed(const QStringList &words, const QStringList &descriptions)
{
    QStringList rows;
    for (qsizetype i = 0; i < words.size(); ++i)
        rows.append(shQuoted(words[i] + u':' + QString(descriptions[i]).replace(u':', QStringLiteral("\\:"))));
    return rows.join(QStringLiteral(" \\\n        "));
}

QString zshScript(const QList<CommandShape> &commands, const QList<OptionShape> &topLevel,
                  const CompletionSettings &settings)
{
    QStringList words;
    QStringList descriptions;
    for (const CommandShape &command : commands) {
        words.append(command.name);
        descriptions.append(command.summary);
    }
    for (const OptionShape &option : topLevel) {
        for (const QString &name : option.names) {
            words.append(dashed(name));
            descriptions.append(shortDescription(option.description));
        }
    }
    QString text =
        QStringLiteral("#compdef varo\n"
                       "# zsh completion for varo: commands, options and setting codes.\n"
                       "# Made by 'varo --completion zsh' from the program's own commands; do not edit.\n\n");
    text += QStringLiteral("_varo_commands=(\n        %1)\n").arg(zshDescribed(words, descriptions));
    text += QStringLiteral("_varo_names=(%1)\n").arg(commandNames(commands).join(u' '));
    text += QStringLiteral("_varo_codes=(%1)\n").arg(settings.codes.join(u' '));
    text += choiceVariables(settings.choices) + u'\n';
    text += QStringLiteral(R"(_varo_kind_of() {
    local pair
    for pair in ${=2}; do
        if [[ ${pair#*:} == "$1" ]]; then
            print -r -- "${pair%%:*}"
            return
        fi
    done
}

_varo_offer() {
    case $1 in
    file) _files ;;
    dir) _files -/ ;;
    code) compadd -- $_varo_codes ;;
    assign) compadd -S '' -- ${^_varo_codes}= ;;
    esac
}

# The choices of the setting named before the "=" of a CODE=VALUE being typed.
_varo_offer_value() {
    local code=${(U)1%%=*}
    [[ $code =~ '^[A-Z0-9]+$' ]] || return
    local name=_varo_values_$code
    local -a values=(${=${(P)name}})
    ((${#values} == 0)) && return
    local prefix=${1%%=*}=
    compadd -- ${values/#/$prefix}
}

_varo() {
    local cur=${words[CURRENT]} n=$((CURRENT - 1))
    if ((n == 1)); then
        _describe -t commands 'varo command' _varo_commands
        return
    fi
    local options valued arguments
    case ${words[2]} in
    help)
        ((n == 2)) && compadd -- $_varo_names
        return
        ;;
)");
    text += commandCases(commands, QStringLiteral("    "));
    text += QStringLiteral(R"(    *) return 1 ;;
    esac
    if [[ $cur == *=* ]]; then
        [[ $cur != -* && $arguments == *assign* ]] && _varo_offer_value $cur
        return
    fi
    local kind=$(_varo_kind_of "${words[CURRENT - 1]}" "$valued")
    if ((n > 2)) && [[ -n $kind ]]; then
        _varo_offer $kind
        return
    fi
    if [[ $cur == -* ]]; then
        compadd -- ${=options}
        return
    fi
    local position=0 skip= i w
    for ((i = 3; i < CURRENT; i++)); do
        w=${words[i]}
        if [[ -n $skip ]]; then
            skip=
        elif [[ $w == -* ]]; then
            [[ $w != *=* && -n $(_varo_kind_of "$w" "$valued") ]] && skip=1
        else
            ((position++))
        fi
    done
    local -a kinds=(${=arguments})
    ((${#kinds} == 0)) && return
    if ((position < ${#kinds})); then
        kind=${kinds[position + 1]}
    elif [[ ${kinds[-1]} == *... ]]; then
        kind=${kinds[-1]}
    else
        return
    fi
    _varo_offer ${kind%...}
}

if [[ ${zsh_eval_context[-1]} == loadautofunc ]]; then
    _varo "$@"
else
    compdef _varo varo
fi
)");
    return text;
}

QString fishOptionLine(const QString &condition, const OptionShape &option)
{
    QString line = QStringLiteral("complete -c varo -n %1").arg(fishQuoted(condition));
    for (const QString &name : option.names)
        line += (name.size() == 1 ? QStringLiteral(" -s ") : QStringLiteral(" -l ")) + name;
    const QString kind = valueKind(option.valueName);
    if (kind == QStringLiteral("file"))
        line += QStringLiteral(" -r -F");
    else if (kind == QStringLiteral("dir"))
        line += QStringLiteral(" -r -a '(__fish_complete_directories)'");
    else if (!option.valueName.isEmpty())
        line += QStringLiteral(" -x");
    return line + QStringLiteral(" -d %1\n").arg(fishQuoted(shortDescription(option.description)));
}

QString fishScript(const QList<CommandShape> &commands, const QList<OptionShape> &topLevel,
                   const CompletionSettings &settings)
{
    QString text =
        QStringLiteral("# fish completion for varo: commands, options and setting codes.\n"
                       "# Made by 'varo --completion fish' from the program's own commands; do not edit.\n\n");
    text += QStringLiteral(
        R"(# The kind of the argument being typed ("file", "code", "assign", "none"), from the options that take a
# value and the kinds of the arguments, given as "kind:spelling ..." and "kind kind...".
function __varo_argument_kind -a valued arguments
    set -l words (commandline -opc)
    set -l position 0
    set -l skip 0
    for w in $words[3..-1]
        if test $skip = 1
            set skip 0
        else if string match -q -- '-*' $w
            for pair in (string split ' ' -- $valued)
                if test (string split -m 1 ':' -- $pair)[2] = $w
                    set skip 1
                end
            end
        else
            set position (math $position + 1)
        end
    end
    set -l kinds (string split ' ' -- $arguments)
    test -z "$arguments"; and return
    if test $position -lt (count $kinds)
        string replace -- '...' '' $kinds[(math $position + 1)]
    else if string match -q -- '*...' $kinds[-1]
        string replace -- '...' '' $kinds[-1]
    end
end

# True in the arguments of `command` (not in those of "varo help", which names commands).
function __varo_in -a command
    __fish_seen_subcommand_from $command; and not __fish_seen_subcommand_from help
end

function __varo_wants -a command kind valued arguments
    __varo_in $command; or return 1
    set -l token (commandline -ct)
    string match -q -- '-*' $token; and return 1
    string match -q -- '*=*' $token; and return 1
    set -l wanted (__varo_argument_kind $valued $arguments)
    test "$wanted" = $kind
end

# True while the word after "varo help" is typed.
function __varo_helps
    set -l words (commandline -opc)
    test (count $words) -eq 2; and test $words[2] = help
end

# The choices of the setting named before the "=" of a CODE=VALUE being typed, each with its whole text.
function __varo_choice_values
    set -l token (commandline -ct)
    string match -q -- '*=*' $token; or return
    string match -q -- '-*' $token; and return
    set -l code (string split -m 1 '=' -- $token)[1]
    set -l values
    set -l texts
    switch (string upper -- $code)
)");
    for (const ChoiceValues &choice : settings.choices) {
        QStringList texts;
        for (const QString &choiceText : choice.texts)
            texts.append(fishQuoted(choiceText));
        text += QStringLiteral("        case %1\n            set values %2\n            set texts %3\n")
                    .arg(choice.code, choice.words.join(u' '), texts.join(u' '));
    }
    text += QStringLiteral(R"(        case '*'
            return
    end
    for i in (seq (count $values))
        printf '%s=%s\t%s\n' $code $values[$i] $texts[$i]
    end
end

complete -c varo -f
)");
    for (const CommandShape &command : commands) {
        text += QStringLiteral("complete -c varo -n __fish_use_subcommand -a %1 -d %2\n")
                    .arg(command.name, fishQuoted(command.summary));
    }
    for (const OptionShape &option : topLevel)
        text += fishOptionLine(QStringLiteral("__fish_use_subcommand"), option);
    for (const CommandShape &command : commands) {
        text += QStringLiteral("complete -c varo -n __varo_helps -a %1 -d %2\n")
                    .arg(command.name, fishQuoted(command.summary));
    }
    for (const CommandShape &command : commands) {
        text += u'\n';
        const QString seen = QStringLiteral("__varo_in ") + command.name;
        for (const OptionShape &option : command.options)
            text += fishOptionLine(seen, option);
        const QString valued = valuedSpellings(command.options).join(u' ');
        const QString arguments = argumentKinds(command.arguments).join(u' ');
        const auto wants = [&](const QString &kind) {
            return fishQuoted(QStringLiteral("__varo_wants %1 %2 %3 %4")
                                  .arg(command.name, kind, shQuoted(valued), shQuoted(arguments)));
        };
        if (arguments.contains(QStringLiteral("file")))
            text += QStringLiteral("complete -c varo -n %1 -F\n").arg(wants(QStringLiteral("file")));
        if (arguments.contains(QStringLiteral("assign"))) {
            text += QStringLiteral("complete -c varo -n %1 -a %2\n")
                        .arg(wants(QStringLiteral("assign")), fishQuoted(assignments(settings.codes).join(u' ')));
            text += QStringLiteral("complete -c varo -n %1 -a '(__varo_choice_values)'\n").arg(fishQuoted(seen));
        } else if (arguments.contains(QStringLiteral("code"))) {
            text += QStringLiteral("complete -c varo -n %1 -a %2\n")
                        .arg(wants(QStringLiteral("code")), fishQuoted(settings.codes.join(u' ')));
        }
    }
    return text;
}

} // namespace

QString valueKind(const QString &valueName)
{
    if (valueName.isEmpty())
        return {};
    if (valueName == QStringLiteral("FILE"))
        return QStringLiteral("file");
    if (valueName == QStringLiteral("DIR"))
        return QStringLiteral("dir");
    return QStringLiteral("none");
}

QString argumentKind(const ArgumentShape &argument)
{
    if (argument.name == QStringLiteral("CODE=VALUE"))
        return QStringLiteral("assign");
    if (argument.name == QStringLiteral("CODE"))
        return QStringLiteral("code");
    if (argument.name.contains(QStringLiteral("FILE")) || argument.name == QStringLiteral("TEMPLATE"))
        return QStringLiteral("file");
    return QStringLiteral("none");
}

QString completionScript(const QString &shell, const QList<CommandShape> &commands, const QList<OptionShape> &topLevel,
                         const CompletionSettings &settings)
{
    if (shell == QStringLiteral("bash"))
        return bashScript(commands, topLevel, settings);
    if (shell == QStringLiteral("zsh"))
        return zshScript(commands, topLevel, settings);
    if (shell == QStringLiteral("fish"))
        return fishScript(commands, topLevel, settings);
    return {};
}
