#pragma once
// What the password and settings side dialogs share: their window form, the etched separator, password
// boxes, and reading a number handed to them that must fit in 16 bits.

#include <QString>
#include <QtGlobal>

#include <optional>

class QDialog;
class QFrame;
class QLabel;
class QLineEdit;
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

// A box that shows each character as "*" and takes at most `maxLength` of them. What goes beyond the limit
// (a long paste) is not dropped unseen: `note` then says how many characters were taken.
QLineEdit *makePasswordBox(QWidget *parent, int maxLength, QLabel *note);

// The line under password boxes where they say that a paste was cut; empty until then, but always one line
// high so that the dialog keeps its size.
QLabel *makePasswordNote(QWidget *parent);

// The leading number of the text as a 16-bit integer; a number outside -32768 to 32767 is reported as out
// of range in a message box (never wrapped) and gives none.
std::optional<qint16> readInt16OrReport(ui::Toolkit &toolkit, const QString &text);

} // namespace SideDialogParts
