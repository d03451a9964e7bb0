/*
 * Asks for one IP address and keeps the answer in members that are read after the dialog has
 * closed. The opener sets the starting address first; OK then copies the field into m_ipAddress,
 * while Cancel leaves that member as it was set. A one-shot timer, started at the end of
 * construction, moves to the first number once the event loop runs.
 */
#include "frmZanvo_ChangeIP.h"

#include "ucIP_Address.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

frmZanvo_ChangeIP::frmZanvo_ChangeIP(ui::Toolkit &toolkit, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Change IP-address"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    Label1 = new QLabel(QStringLiteral("Enter the new IP-address for the selected terminal"), this);
    Label2 = new QLabel(QStringLiteral("IP-address:"), this);
    txtIP_Address = new ucIP_Address(toolkit, this);
    txtIP_Address->setFieldName(QStringLiteral("IP-address"));
    Label2->setBuddy(txtIP_Address);
    txtIP_Address->setDigits(4);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    cmdCtrl[0] = new QPushButton(QStringLiteral("OK"), this);
    cmdCtrl[1] = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCtrl[0]->setDefault(true);
    // Both buttons share one handler that tells them apart by array index, so index 0 has to stay
    // the OK button.
    for (int i = 0; i < int(cmdCtrl.size()); ++i)
        connect(cmdCtrl[i], &QPushButton::clicked, this, [this, i] { cmdCtrl_Click(i); });

    tmrFirstLoad = new QTimer(this);
    tmrFirstLoad->setSingleShot(true);
    tmrFirstLoad->setInterval(50);
    connect(tmrFirstLoad, &QTimer::timeout, this, &frmZanvo_ChangeIP::tmrFirstLoad_Timer);

    auto *address = new QHBoxLayout;
    address->addWidget(Label2);
    address->addWidget(txtIP_Address);
    address->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdCtrl[0]);
    buttons->addWidget(cmdCtrl[1]);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(address);
    layout->addWidget(line);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_isOK = false;
    tmrFirstLoad->start();
}

void frmZanvo_ChangeIP::setIP_Address(const QString &i_sIP_Address)
{
    m_ipAddress = i_sIP_Address;
    txtIP_Address->setIP_Address(i_sIP_Address);
}

void frmZanvo_ChangeIP::tmrFirstLoad_Timer()
{
    tmrFirstLoad->stop();
    txtIP_Address->SelDigit(1);
}

void frmZanvo_ChangeIP::cmdCtrl_Click(int Index)
{
    if (Index == 0) {
        m_isOK = true;
        // Taken before accept(), so the new address is in place when the modal call returns.
        m_ipAddress = txtIP_Address->IP_Address();
        accept();
    } else {
        // Esc and the close box go to reject() without passing here; m_isOK is then still false
        // from the constructor.
        m_isOK = false;
        reject();
    }
}
