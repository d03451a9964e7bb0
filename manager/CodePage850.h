#pragma once
// The characters of the DOS Latin-1 code page 850, as a DOS screen draws each of the 256 codes: the
// control codes 1 to 31 and 127 as their screen symbols, 0 as a blank.

#include <QChar>
#include <QtGlobal>

namespace CodePage850 {

QChar character(quint8 code);

} // namespace CodePage850
