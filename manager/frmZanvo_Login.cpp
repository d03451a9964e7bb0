/*
 * Builds the password dialog and runs the ask-again loop around it. OK copies the typed text into
 * the dialog's own fields and closes it; Ask reads those fields once the modal showing returns.
 * From one showing to the next, Ask carries over only the reason for the last refusal.
 */
#include "frmZanvo_Login.h"

#include "SideDialogParts.h"
#include "Toolkit.h"
#include "ucVaro.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmZanvo_Login::frmZanvo_Login(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Password Required"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    Label1 = new QLabel(QStringLiteral("Enter Password:"), this);
    lblNote = SideDialogParts::makePasswordNote(this);
    // The note has to exist by now, because the box is handed it here.
    txtPassword = SideDialogParts::makePasswordBox(this, MaxPasswordLength, lblNote);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setMinimumWidth(220);
    Label1->setBuddy(txtPassword);

    cmdCtrl[0] = new QPushButton(QStringLiteral("OK"), this);
    cmdCtrl[1] = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCtrl[0]->setDefault(true); // Enter; Esc rejects the dialog, which is Cancel
    // The lambda captures i by value, so each button keeps its own index after the loop ends.
    for (int i = 0; i < int(cmdCtrl.size()); ++i)
        connect(cmdCtrl[i], &QPushButton::clicked, this, [this, i] { cmdCtrl_Click(i); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdCtrl[0]);
    buttons->addStretch(1);
    buttons->addWidget(cmdCtrl[1]);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(txtPassword);
    layout->addWidget(lblNote);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_isOK = false;
}

void frmZanvo_Login::cmdCtrl_Click(int Index)
{
    if (Index == 0) {
        m_password = txtPassword->text();
        m_isOK = true;
        accept();
    } else {
        reject(); // IsOK stays false
    }
}

QString frmZanvo_Login::whyNotSendable(const QString &password)
{
    // Only whether ucVaro gives a reason counts here; its wording is dropped for the text below.
    if (ucVaro::whyNotSendable(password).isEmpty())
        return {};
    return QStringLiteral("The password cannot be sent as typed: the device takes Western European (Latin-1) "
                          "characters only, and no TAB or line end.");
}

bool frmZanvo_Login::Ask(ui::Toolkit &toolkit, QWidget *parent, bool afterDenial, QString &password,
                         const std::function<QString(const QString &)> &whyNotUsable)
{
    // An empty reason means no warning, so without a denial the first showing opens straight away.
    QString why = afterDenial ? QStringLiteral("Not a valid password.") : QString();
    for (;;) {
        if (!why.isEmpty())
            toolkit.warn(why, QStringLiteral("Login"));
        frmZanvo_Login dialog(parent); // fresh: nothing of an earlier answer carries over
        toolkit.showModal(dialog);
        if (!dialog.IsOK())
            return false;
        // An empty function skips the check, and whatever was typed is accepted, even an empty
        // password.
        why = whyNotUsable ? whyNotUsable(dialog.Password()) : QString();
        if (why.isEmpty()) {
            // The caller's string is written only here, so a cancel leaves it as it was.
            password = dialog.Password();
            return true;
        }
    }
}
