#pragma once
// The words of a list nearest to a mistyped one, for a "did you mean" hint: by edit distance, where a
// letter left out, added, changed or two letters swapped count one each, letter case aside.

#include <QString>
#include <QStringList>

namespace varo {

// Edits that turn `a` into `b`, letter case aside (two neighbouring letters swapped count one).
int editDistance(const QString &a, const QString &b);

// The words of `words` nearest to `typed`, in their order, when at most `largestDistance` edits away;
// none when the nearest is farther (a hint to a far word would mislead more than it helps).
QStringList nearestWords(const QString &typed, const QStringList &words, int largestDistance);

// "did you mean \"scan\"?", "did you mean \"BR\" or \"PR\"?"; empty for no words.
QString didYouMean(const QStringList &words);

} // namespace varo
