/*
 * Makes text fit for a message by cutting first and escaping after, so a tab counts once but shows
 * as four characters, \x09.
 */
#include "Printable.h"

QString printable(const QString &text, int longest)
{
    QString shown;
    for (const QChar c : text.left(longest)) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || (c.unicode() >= 0x80 && c.unicode() < 0xa0))
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'));
        else
            shown += c;
    }
    if (text.size() > longest)
        shown += QStringLiteral("...");
    return shown;
}
