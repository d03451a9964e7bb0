/*
 * Lets the user pick a character code in a modal dialog and hands it back as an optional number.
 * The static Edit() runs the whole exchange: it reads the starting text, fills the box, shows the
 * dialog and then asks IsOK() before taking ASCII_Code(). OK goes through confirm(), which reads
 * the box again; Cancel goes through reject(). The two share m_code and m_isOK, and text typed in
 * the box reaches m_code only when confirm() accepts it.
 */
#include "frmZanvo_Settings_ASCII_Code.h"

#include "CharacterChart.h"
#include "SideDialogParts.h"
#include "SpinButton.h"
#include "Toolkit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmZanvo_Settings_ASCII_Code::frmZanvo_Settings_ASCII_Code(ui::Toolkit &toolkit, QWidget *parent)
    : QDialog(parent), m_toolkit(toolkit)
{
    buildControls();
    setWindowTitle(QStringLiteral("Select Character"));
    SideDialogParts::setFixedDialogForm(*this);
}

std::optional<qint16> frmZanvo_Settings_ASCII_Code::Edit(ui::Toolkit &toolkit, const QString &text, QWidget *parent)
{
    const std::optional<qint16> start = SideDialogParts::readInt16OrReport(toolkit, text);
    if (!start)
        return std::nullopt;
    frmZanvo_Settings_ASCII_Code dialog(toolkit, parent);
    dialog.setASCII_Code(*start);
    toolkit.showModal(dialog);
    // The outcome comes from m_isOK, which starts false and turns true only in confirm(), so a
    // dialog that ends in another way yields no code.
    if (!dialog.IsOK())
        return std::nullopt;
    return dialog.ASCII_Code();
}

void frmZanvo_Settings_ASCII_Code::buildControls()
{
    Picture1 = new QFrame(this);
    Picture1->setFrameShape(QFrame::StyledPanel);
    Picture1->setFrameShadow(QFrame::Sunken);
    // A child widget paints its palette's Window colour only with this switched on; without it the
    // white set below would not show.
    Picture1->setAutoFillBackground(true);
    QPalette white = Picture1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Picture1->setPalette(white);
    Image1 = new CharacterChart(Picture1);
    auto *pictureLayout = new QVBoxLayout(Picture1);
    pictureLayout->setContentsMargins(2, 2, 2, 2);
    pictureLayout->addWidget(Image1);

    Label1 = new QLabel(QStringLiteral("ASCII Code:"), this);
    txtASCII_Code = new QLineEdit(QStringLiteral("0"), this);
    txtASCII_Code->setAlignment(Qt::AlignRight);
    txtASCII_Code->setMaxLength(BoxLength);
    txtASCII_Code->setFixedWidth(txtASCII_Code->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
    Label1->setBuddy(txtASCII_Code);
    UpDown1 = new SpinButton(this);
    UpDown1->setRange(0, 255);
    UpDown1->setStep(1);
    UpDown1->attach(txtASCII_Code);
    UpDown1->setFixedHeight(txtASCII_Code->sizeHint().height());

    cmdCtrl[0] = new QPushButton(QStringLiteral("OK"), this);
    cmdCtrl[1] = new QPushButton(QStringLiteral("Cancel"), this);
    for (int i = 0; i < int(cmdCtrl.size()); ++i) {
        cmdCtrl[i]->setAutoDefault(false); // Enter presses neither
        // Capturing i by value gives each button its own index after the loop has ended: 0 leads
        // to confirm(), 1 to reject().
        connect(cmdCtrl[i], &QPushButton::clicked, this, [this, i] { cmdCtrl_Click(i); });
    }

    auto *code = new QHBoxLayout;
    code->setSpacing(0);
    code->addWidget(Label1);
    code->addSpacing(6);
    code->addWidget(txtASCII_Code);
    code->addWidget(UpDown1);

    auto *bottom = new QHBoxLayout;
    bottom->addLayout(code);
    bottom->addStretch(1);
    bottom->addWidget(cmdCtrl[0]);
    bottom->addWidget(cmdCtrl[1]);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Picture1);
    layout->addLayout(bottom);
    txtASCII_Code->setFocus();
}

void frmZanvo_Settings_ASCII_Code::setASCII_Code(qint16 i_iASCII_Code)
{
    m_code = i_iASCII_Code;
    const QString text = QString::number(m_code);
    // A longer number set here is shown whole; the limit is for typing.
    txtASCII_Code->setMaxLength(qMax<int>(BoxLength, text.size()));
    // The text goes in after the limit is raised because QLineEdit cuts text to its maximum
    // length: 12345 would show as 123 under a limit of 3.
    txtASCII_Code->setText(text);
}

void frmZanvo_Settings_ASCII_Code::cmdCtrl_Click(int Index)
{
    if (Index == 0)
        confirm();
    else
        reject();
}

void frmZanvo_Settings_ASCII_Code::confirm()
{
    // Three characters can still spell a number beyond 16 bits ("9E9"): reported, the dialog stays open.
    const std::optional<qint16> code = SideDialogParts::readInt16OrReport(m_toolkit, txtASCII_Code->text());
    if (!code)
        return;
    m_code = *code;
    m_isOK = true;
    accept();
}

void frmZanvo_Settings_ASCII_Code::reject()
{
    m_isOK = false;
    QDialog::reject();
}

// QDialog would close on Escape and look for a default button on Enter, so these keys stop here
// and the others go on to the base class.
void frmZanvo_Settings_ASCII_Code::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
