#pragma once
// The texts that every box of the program is tried with: a box refuses each clearly or sends it exactly as
// it shows it, never a silently changed text.

#include <QList>
#include <QString>

#include <utility>

namespace hostile {

using NamedText = std::pair<const char *, QString>;

inline QList<NamedText> texts()
{
    return {
        {"100,000 characters", QString(100000, u'7')},
        {"outside Latin-1", QString::fromUtf8("Pre\u00df\u20ac\U0001F600")},
        {"TAB", QStringLiteral("a\tb")},
        {"CR", QStringLiteral("a\rb")},
        {"LF", QStringLiteral("a\nb")},
        {"slash", QStringLiteral("12/34")},
        {"empty", QString()},
        {"400 digits", QString(400, u'9')},
    };
}

// Texts a spreadsheet would run as a formula if a cell began with them: a device may name itself so.
inline QList<NamedText> spreadsheetFormulas()
{
    return {
        {"HYPERLINK", QStringLiteral("=HYPERLINK(\"http://x\",\"y\")")},
        {"DDE", QStringLiteral("=cmd|' -C calc'!A0")},
        {"at sign", QStringLiteral("@SUM(1)")},
        {"plus", QStringLiteral("+1+1")},
        {"minus", QStringLiteral("-2+3")},
        {"TAB first", QStringLiteral("\t=1+1")},
        {"CR first", QStringLiteral("\r=1+1")},
        {"blanks before =", QStringLiteral("  =1+1")},
        {"line feed before @", QStringLiteral("\n@SUM(1)")},
    };
}

} // namespace hostile
