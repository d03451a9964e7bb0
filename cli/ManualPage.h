#pragma once
// The manual page varo(1), in roff, made from the same parsers and help texts as `varo COMMAND --help`, so
// that the two cannot drift apart. The build writes it with `varo --manpage`.

#include "CommandShape.h"

#include <QList>
#include <QString>

#include <utility>

// codes: each setting code with its caption.
QString manualPage(const QList<CommandShape> &commands, const QList<std::pair<QString, QString>> &codes,
                   const QString &version);
