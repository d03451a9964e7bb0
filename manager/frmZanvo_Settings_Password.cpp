#include "frmZanvo_Settings_Password.h"

#include "SideDialogParts.h"
#include "Toolkit.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmZanvo_Settings_Password::frmZanvo_Settings_Password(ui::Toolkit &toolkit, QWidget *parent)
    : QDialog(parent), m_toolkit(toolkit)
{
    buildControls();
    setWindowTitle(QStringLiteral("Password"));
    SideDialogParts::setFixedDialogForm(*this);
}

std::optional<QString> frmZanvo_Settings_Password::Ask(ui::Toolkit &toolkit, QWidget *parent)
{
    frmZanvo_Settings_Password dialog(toolkit, parent);
    toolkit.showModal(dialog);
    if (!dialog.IsOK())
        return std::nullopt;
    return dialog.Password();
}

void frmZanvo_Settings_Password::buildControls()
{
    Label3 =
        new QLabel(QStringLiteral("Enter new login password for selected Device Server. (1 ~ 6 characters)"), this);
    Label3->setWordWrap(true);
    Label3->setMinimumHeight(2 * Label3->fontMetrics().lineSpacing());
    Label1 = new QLabel(QStringLiteral("Password:"), this);
    Label2 = new QLabel(QStringLiteral("Verify:"), this);
    lblNote = SideDialogParts::makePasswordNote(this);
    for (QLineEdit *&box : txtPassword)
        box = SideDialogParts::makePasswordBox(this, MaxPasswordLength, lblNote);
    Label1->setBuddy(txtPassword[0]);
    Label2->setBuddy(txtPassword[1]);

    cmdCtrl[0] = new QPushButton(QStringLiteral("OK"), this);
    cmdCtrl[1] = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCtrl[0]->setDefault(true); // Enter; Escape is Cancel through reject()
    for (int i = 0; i < int(cmdCtrl.size()); ++i)
        connect(cmdCtrl[i], &QPushButton::clicked, this, [this, i] { cmdCtrl_Click(i); });

    auto *boxes = new QGridLayout;
    boxes->addWidget(Label1, 0, 0);
    boxes->addWidget(txtPassword[0], 0, 1);
    boxes->addWidget(Label2, 1, 0);
    boxes->addWidget(txtPassword[1], 1, 1);
    boxes->addWidget(lblNote, 2, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdCtrl[0]);
    buttons->addWidget(cmdCtrl[1]);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label3);
    layout->addLayout(boxes);
    layout->addWidget(SideDialogParts::makeEtchedLine(this));
    layout->addLayout(buttons);
    Label3->setFixedWidth(300);
}

void frmZanvo_Settings_Password::cmdCtrl_Click(int Index)
{
    m_toolkit.runGuarded([&] {
        if (Index == 0)
            confirm();
        else
            reject();
    });
}

void frmZanvo_Settings_Password::confirm()
{
    if (txtPassword[0]->text() != txtPassword[1]->text()) {
        m_toolkit.message({QStringLiteral("Verify the new password by retyping it in the verify box and clocking OK."),
                           {},
                           ui::Icon::Information,
                           ui::Buttons::Ok});
        return;
    }
    m_password = txtPassword[1]->text();
    if (m_password.isEmpty())
        m_toolkit.message({QStringLiteral("Password for selected device will be disabled."),
                           {},
                           ui::Icon::Information,
                           ui::Buttons::Ok});
    m_isOK = true;
    accept();
}

void frmZanvo_Settings_Password::reject()
{
    m_isOK = false;
    QDialog::reject();
}
