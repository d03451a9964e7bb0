#pragma once
// What the settings side dialogs share: their window form, the etched separator, and reading a number
// handed to them that must fit in 16 bits.

#include <QString>
#include <QtGlobal>

#include <optional>

class QDialog;
class QFrame;
class QWidget;

namespace ui {
class Toolkit;
}

namespace SideDialogParts {

// Fixed at the size its layout asks for, title bar with a close box and no minimise or maximise box. Call it
// once the controls are laid out.
void setFixedDialogForm(QDialog &dialog);

// The grey-and-white etched line between the input area and the buttons.
QFrame *makeEtchedLine(QWidget *parent);

// The leading number of the text as a 16-bit integer; a number outside -32768 to 32767 is reported as out
// of range in a message box (never wrapped) and gives none.
std::optional<qint16> readInt16OrReport(ui::Toolkit &toolkit, const QString &text);

} // namespace SideDialogParts
