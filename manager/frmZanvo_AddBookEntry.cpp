#include "frmZanvo_AddBookEntry.h"

#include "AddressBookFile.h"
#include "Ipv4Text.h"
#include "Toolkit.h"
#include "ucIP_Address.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int FirstLoadDelayMs = 50;
const QString Untouched = QStringLiteral("255.255.255.255");

// The first character the 8-bit address book file cannot hold, or a null character.
QChar firstUnstorable(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() > 0xFF)
            return c;
    }
    return {};
}

} // namespace

frmZanvo_AddBookEntry::frmZanvo_AddBookEntry(ui::Toolkit &toolkit, QWidget *parent)
    : QDialog(parent), m_toolkit(toolkit)
{
    buildControls();
    // Loaded: nothing chosen yet; the focus is placed once the dialog shows.
    m_isOK = false;
    tmrFirstLoad->start();
}

void frmZanvo_AddBookEntry::buildControls()
{
    setWindowTitle(AddTitle);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    Label2 = new QLabel(QStringLiteral("IP-address:"), this);
    txtIP_Address = new ucIP_Address(m_toolkit, this);
    txtIP_Address->setFieldName(QStringLiteral("IP-address"));
    Label2->setBuddy(txtIP_Address);
    Label1 = new QLabel(QStringLiteral("Comment:"), this);
    txtComment = new QLineEdit(this);
    Label1->setBuddy(txtComment);
    connect(txtComment, &QLineEdit::textChanged, this, &frmZanvo_AddBookEntry::showCommentAsStored);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    cmdCtrl[0] = new QPushButton(QStringLiteral("OK"), this);
    cmdCtrl[1] = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCtrl[0]->setDefault(true);
    for (int i = 0; i < int(cmdCtrl.size()); ++i)
        connect(cmdCtrl[i], &QPushButton::clicked, this, [this, i] { cmdCtrl_Click(i); });

    tmrFirstLoad = new QTimer(this);
    tmrFirstLoad->setSingleShot(true);
    tmrFirstLoad->setInterval(FirstLoadDelayMs);
    connect(tmrFirstLoad, &QTimer::timeout, this, &frmZanvo_AddBookEntry::tmrFirstLoad_Timer);

    auto *fields = new QGridLayout;
    fields->addWidget(Label2, 0, 0);
    fields->addWidget(txtIP_Address, 0, 1);
    fields->addWidget(Label1, 1, 0);
    fields->addWidget(txtComment, 1, 1);
    fields->setColumnStretch(1, 1);
    txtComment->setMinimumWidth(260);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdCtrl[0]);
    buttons->addWidget(cmdCtrl[1]);

    auto *outer = new QVBoxLayout(this);
    outer->addLayout(fields);
    outer->addWidget(line);
    outer->addLayout(buttons);
    setFixedSize(sizeHint());
}

void frmZanvo_AddBookEntry::setIP_Address(const QString &i_sIP_Address)
{
    m_ipAddress = i_sIP_Address;
    txtIP_Address->setIP_Address(i_sIP_Address);
}

// TAB, CR and LF would split the entry's line in the file: a pasted one becomes a blank in the box at once,
// so that the box always shows the comment as it will be kept.
void frmZanvo_AddBookEntry::showCommentAsStored(const QString &text)
{
    const QString storable = AddressBookFile::storableField(text);
    if (storable == text)
        return;
    const int cursor = txtComment->cursorPosition();
    txtComment->setText(storable); // same length: the cursor stays where it was
    txtComment->setCursorPosition(cursor);
}

void frmZanvo_AddBookEntry::setComment(const QString &i_sComment)
{
    m_comment = i_sComment;
    txtComment->setText(i_sComment);
}

void frmZanvo_AddBookEntry::tmrFirstLoad_Timer()
{
    // Editing, or nothing filled in: start at the address; adding a known device: at the comment.
    if (windowTitle() != AddTitle || txtIP_Address->IP_Address() == Untouched)
        txtIP_Address->SelDigit(1);
    else
        txtComment->setFocus(Qt::OtherFocusReason);
}

QString frmZanvo_AddBookEntry::addressProblem(const QString &ip)
{
    if (ip.split(u'.').contains(QString()))
        return QStringLiteral("The IP-address ") + ip + QStringLiteral(" has an empty part.");
    const std::optional<quint32> address = varo::readIPv4(ip);
    if (address && (*address == 0xFFFFFFFFu || *address == 0))
        return QStringLiteral("The IP-address ") + ip + QStringLiteral(" does not name a single device.");
    return {};
}

void frmZanvo_AddBookEntry::cmdCtrl_Click(int Index)
{
    if (Index != 0) {
        m_isOK = false;
        reject();
        return;
    }
    const QString ip = txtIP_Address->IP_Address();
    if (const QString problem = addressProblem(ip); !problem.isEmpty()) {
        m_toolkit.warn(problem + QStringLiteral(" Please enter the address of the device."));
        txtIP_Address->SelDigit(1);
        return;
    }
    const QString comment = txtComment->text(); // already as the file can hold it, see showCommentAsStored
    if (const QChar c = firstUnstorable(comment); !c.isNull()) {
        m_toolkit.warn(QStringLiteral("The comment cannot hold the character \"") + c +
                       QStringLiteral("\": the address book keeps Western European (Latin-1) characters only."));
        txtComment->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_isOK = true;
    m_ipAddress = ip;
    m_comment = comment;
    accept();
}
