/*
 * Builds a spelling hint in two steps: nearestWords scores the candidates with editDistance and
 * keeps those tied for the lowest score, and didYouMean puts them into a sentence. The distance
 * comes from a table filled row by row, one row per letter of the first text, in buffers that are
 * reused.
 */
#include "NearestWords.h"

#include <QList>

#include <algorithm>

namespace varo {

int editDistance(const QString &a, const QString &b)
{
    const QString s = a.toCaseFolded();
    const QString t = b.toCaseFolded();
    const qsizetype n = s.size();
    const qsizetype m = t.size();
    // Three rows of the table are enough: a swap looks two rows back.
    QList<int> before(m + 1), previous(m + 1), current(m + 1);
    // Reaching the first j letters from an empty text takes j additions.
    for (qsizetype j = 0; j <= m; ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= n; ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= m; ++j) {
            const int change = s[i - 1] == t[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + change});
            // "ab" against "ba" costs 1 here instead of two changes.
            if (i > 1 && j > 1 && s[i - 1] == t[j - 2] && s[i - 2] == t[j - 1])
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        // The finished row becomes previous, and the oldest becomes current, to be overwritten.
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[m];
}

QStringList nearestWords(const QString &typed, const QStringList &words, int largestDistance)
{
    QStringList nearest;
    int best = largestDistance + 1;
    for (const QString &word : words) {
        const int distance = editDistance(typed, word);
        if (distance > largestDistance)
            continue;
        // A closer word drops those kept so far: distances 2, 1, 1 leave the last two.
        if (distance < best) {
            best = distance;
            nearest.clear();
        }
        if (distance == best && !nearest.contains(word))
            nearest.append(word);
    }
    return nearest;
}

QString didYouMean(const QStringList &words)
{
    if (words.isEmpty())
        return {};
    QStringList quoted;
    for (const QString &word : words)
        quoted.append(u'"' + word + u'"');
    const QString last = quoted.takeLast();
    const QString listed = quoted.isEmpty() ? last : quoted.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
    return QStringLiteral("did you mean %1?").arg(listed);
}

} // namespace varo
