#include "CsvText.h"

namespace varo {
namespace {

bool startsAFormula(const QString &text)
{
    if (text.startsWith(u'\t') || text.startsWith(u'\r'))
        return true;
    // A spreadsheet that trims what a cell begins with would still find the formula behind blanks.
    for (QChar c : text) {
        if (!c.isSpace())
            return c == u'=' || c == u'+' || c == u'-' || c == u'@';
    }
    return false;
}

bool needsQuotes(const QString &text)
{
    return text.contains(u',') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r');
}

QString quoted(const QString &text)
{
    return u'"' + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
}

} // namespace

QString csvCell(const QString &text)
{
    if (startsAFormula(text))
        return quoted(u'\'' + text);
    return needsQuotes(text) ? quoted(text) : text;
}

QString csvLine(const QStringList &cells)
{
    QStringList written;
    written.reserve(cells.size());
    for (const QString &cell : cells)
        written.append(csvCell(cell));
    return written.join(u',');
}

} // namespace varo
