#include "SideDialogParts.h"

#include "LeadingNumber.h"
#include "Toolkit.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>

#include <stdexcept>

namespace SideDialogParts {

void setFixedDialogForm(QDialog &dialog)
{
    dialog.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint);
    dialog.setFixedSize(dialog.sizeHint());
}

QLineEdit *makePasswordBox(QWidget *parent, int maxLength, QLabel *note)
{
    auto *box = new QLineEdit(parent);
    box->setEchoMode(QLineEdit::Password);
    box->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // "*", whatever the style
    box->setMaxLength(maxLength);
    QObject::connect(box, &QLineEdit::inputRejected, note, [note, maxLength] {
        note->setText(QStringLiteral("Only the first %1 characters were taken.").arg(maxLength));
    });
    return box;
}

QLabel *makePasswordNote(QWidget *parent)
{
    auto *note = new QLabel(parent);
    note->setObjectName(QStringLiteral("lblPasswordNote"));
    note->setMinimumHeight(note->fontMetrics().lineSpacing());
    return note;
}

QFrame *makeEtchedLine(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

std::optional<qint16> readInt16OrReport(ui::Toolkit &toolkit, const QString &text)
{
    std::optional<qint16> number;
    toolkit.runGuarded([&] {
        number = varo::readLeadingInt16(text);
        if (!number)
            throw std::out_of_range("Overflow: " + text.simplified().left(40).toStdString() +
                                    " is out of range (a 16-bit number is -32768 to 32767).");
    });
    return number;
}

} // namespace SideDialogParts
