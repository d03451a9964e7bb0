#include "frmZanvo_Settings_NotificationBitmask.h"

#include "SideDialogParts.h"
#include "Toolkit.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

frmZanvo_Settings_NotificationBitmask::frmZanvo_Settings_NotificationBitmask(QWidget *parent) : QDialog(parent)
{
    buildControls();
    setWindowTitle(QStringLiteral("Edit Notification Bitmask"));
    SideDialogParts::setFixedDialogForm(*this);
}

std::optional<qint16> frmZanvo_Settings_NotificationBitmask::Edit(ui::Toolkit &toolkit, const QString &text,
                                                                  QWidget *parent)
{
    const std::optional<qint16> start = SideDialogParts::readInt16OrReport(toolkit, text);
    if (!start)
        return std::nullopt;
    frmZanvo_Settings_NotificationBitmask dialog(parent);
    dialog.setNotificationBitmask(*start);
    toolkit.showModal(dialog);
    if (!dialog.IsOK())
        return std::nullopt;
    return dialog.NotificationBitmask();
}

void frmZanvo_Settings_NotificationBitmask::buildControls()
{
    chkNotificationBitmask[0] = new QCheckBox(QStringLiteral("Transmit changes on DSR line"), this);
    chkNotificationBitmask[1] = new QCheckBox(QStringLiteral("Transmit changes on CTS line"), this);

    cmdCtrl[0] = new QPushButton(QStringLiteral("OK"), this);
    cmdCtrl[1] = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCtrl[0]->setDefault(true); // Enter; Escape is Cancel through reject()
    for (int i = 0; i < int(cmdCtrl.size()); ++i)
        connect(cmdCtrl[i], &QPushButton::clicked, this, [this, i] { cmdCtrl_Click(i); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdCtrl[0]);
    buttons->addWidget(cmdCtrl[1]);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(chkNotificationBitmask[0]);
    layout->addWidget(chkNotificationBitmask[1]);
    layout->addSpacing(8);
    layout->addWidget(SideDialogParts::makeEtchedLine(this));
    layout->addLayout(buttons);
}

void frmZanvo_Settings_NotificationBitmask::setNotificationBitmask(qint16 i_iNotificationBitmask)
{
    m_bitmask = i_iNotificationBitmask;
    if (m_bitmask & DsrBit)
        chkNotificationBitmask[0]->setChecked(true);
    if (m_bitmask & CtsBit)
        chkNotificationBitmask[1]->setChecked(true);
}

void frmZanvo_Settings_NotificationBitmask::cmdCtrl_Click(int Index)
{
    if (Index != 0) {
        reject();
        return;
    }
    // Only the two bits of the boxes come back; any other bit of the value given is dropped.
    m_bitmask = qint16((chkNotificationBitmask[0]->isChecked() ? DsrBit : 0) +
                       (chkNotificationBitmask[1]->isChecked() ? CtsBit : 0));
    m_isOK = true;
    accept();
}

void frmZanvo_Settings_NotificationBitmask::reject()
{
    m_isOK = false;
    QDialog::reject();
}
