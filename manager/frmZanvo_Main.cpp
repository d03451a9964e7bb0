#include "frmZanvo_Main.h"

#include "DeviceList.h"
#include "Toolkit.h"
#include "VaroMessages.h"
#include "WaitGuard.h"
#include "WheelNeedsFocus.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int FirstLoadDelayMs = 50;
const QSize PreferredSize(720, 400);
// Room for the title bar and borders, which the window manager draws outside the window, while they cannot
// be measured yet.
const QSize DecorationGuess(16, 48);

const char *const ButtonCaptions[] = {"&Refresh", "&Settings...",  "&Initialize", "R&ounting Status",
                                      "&Buzz!",   "&Change IP...", "&Add...",     "Remo&ve",
                                      "&Edit",    "Select"};

bool isPlainEnter(const QKeyEvent &event)
{
    const bool enterKey = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    return enterKey && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

QFrame *makeEtchedLine(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

frmZanvo_Main::frmZanvo_Main(ui::Toolkit &toolkit, VaroFactory makeVaro, const QString &addressBookPath,
                             EchoRequestFactory makeEchoRequest, QWidget *parent)
    : QDialog(parent), m_toolkit(toolkit), m_makeVaro(std::move(makeVaro)), m_varo(m_makeVaro()),
      m_book(addressBookPath), m_bookPersisted(!addressBookPath.isEmpty()),
      m_makeEchoRequest(std::move(makeEchoRequest))
{
    showVaroMessagesWith(*m_varo, m_toolkit);
    m_guard = new ui::WaitGuard(this, [this] { return m_varo->isBusy(); });
    m_guard->setCloseAction([this] { reject(); });
    buildControls();
    loadSequence();
}

frmZanvo_Main::frmZanvo_Main(ui::Toolkit &toolkit, VaroFactory makeVaro, QWidget *parent)
    : frmZanvo_Main(toolkit, std::move(makeVaro), QString(), {}, parent)
{
}

void frmZanvo_Main::loadSequence()
{
    FillAccessModes();
    SetupDeviceColumns();
    SetupAddressBookColumns();
    runOperation(&frmZanvo_Main::LoadAddressBook);
    setWindowTitle(QStringLiteral("Connection Settings (Local IP: ") + m_varo->LocalIP() + u')');
    tmrFirstLoad->start();
    m_isOK = false;
    // The list, not the access-mode box, where an arrow key would flip the view to the address book.
    lvw->setFocus();
}

frmZanvo_Main::~frmZanvo_Main() = default;

// --- Building the window ---------------------------------------------------------------------------

void frmZanvo_Main::buildControls()
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    Label1 = new QLabel(QStringLiteral("Access Mode:"), this);
    cboAccessMode = new QComboBox(this);
    cboAccessMode->setEditable(false);
    // On a small screen the box gives up width rather than pushing the buttons off the window.
    cboAccessMode->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cboAccessMode->setMinimumContentsLength(16);
    Label1->setBuddy(cboAccessMode);
    connect(cboAccessMode, &QComboBox::currentIndexChanged, this, &frmZanvo_Main::cboAccessMode_Click);

    lvw = new DeviceList(this);
    lvw->setObjectName(QStringLiteral("lvw"));
    lvw->setAccessibleName(QStringLiteral("Devices found"));
    lvw->setAccessibleDescription(QStringLiteral("Devices that answered the scan: MAC, IP, owner and device name"));
    lvwAddressBook = new DeviceList(this);
    lvwAddressBook->setObjectName(QStringLiteral("lvwAddressBook"));
    lvwAddressBook->setAccessibleName(QStringLiteral("Address book"));
    lvwAddressBook->setAccessibleDescription(
        QStringLiteral("Devices of the address book: comment, IP, owner and device name"));
    for (QTreeWidget *list : {lvw, lvwAddressBook})
        connect(list, &QTreeWidget::itemDoubleClicked, this, [this, list] { lvw_DblClick(list); });
    m_lists = new QStackedWidget(this);
    m_lists->addWidget(lvw);
    m_lists->addWidget(lvwAddressBook);

    for (int i = 0; i < int(cmd.size()); ++i) {
        cmd[i] = new QPushButton(QString::fromLatin1(ButtonCaptions[i]), this);
        // Enter presses the focused button; "Select" takes Enter only from the list (see keyPressEvent).
        cmd[i]->setAutoDefault(true);
        connect(cmd[i], &QPushButton::clicked, this, [this, i] { cmd_Click(i); });
    }
    cmd[CmdSelect]->setDefault(true);
    QFont bold = cmd[CmdSettings]->font();
    bold.setBold(true);
    cmd[CmdSettings]->setFont(bold);
    cmd[CmdSelect]->setFont(bold);
    cmd[CmdRemove]->hide();
    cmd[CmdEdit]->hide();
    cmd[CmdSelect]->hide();
    buildTerminalEntry();

    sb = new QStatusBar(this);
    sb->setSizeGripEnabled(false);
    m_statusText = new QLabel(sb);
    m_statusText->setContentsMargins(6, 2, 6, 2);
    sb->addWidget(m_statusText, 1);
    lblWhy = new QLabel(QStringLiteral("<a href=\"why\">Why?</a>"), sb);
    lblWhy->setObjectName(QStringLiteral("lblWhy"));
    lblWhy->setContentsMargins(6, 2, 6, 2);
    lblWhy->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    lblWhy->setFocusPolicy(Qt::StrongFocus);
    connect(lblWhy, &QLabel::linkActivated, this, [this] { ExplainEmptyScan(); });
    sb->addPermanentWidget(lblWhy);
    lblWhy->hide();

    tmrFirstLoad = new QTimer(this);
    tmrFirstLoad->setSingleShot(true);
    tmrFirstLoad->setInterval(FirstLoadDelayMs);
    connect(tmrFirstLoad, &QTimer::timeout, this, &frmZanvo_Main::tmrFirstLoad_Timer);

    buildCommissioningControls();
    buildManyDevicesEntries();
    layOutControls();
    ui::wheelChangesOnlyFocusedFields(*this);
}

void frmZanvo_Main::layOutControls()
{
    auto *left = new QVBoxLayout;
    left->addWidget(Label1);
    left->addWidget(cboAccessMode);
    left->addWidget(makeEtchedLine(this));
    left->addWidget(txtFilter);
    left->addWidget(m_lists, 1);

    auto *buttons = new QVBoxLayout;
    buttons->addSpacing(Label1->sizeHint().height());
    for (int i = CmdRefresh; i <= CmdChangeIP; ++i)
        buttons->addWidget(cmd[i]);
    buttons->addWidget(cmdAssign);
    buttons->addWidget(cmdExport);
    buttons->addWidget(cmdTerminal);
    buttons->addWidget(cmdManyDevices);
    buttons->addSpacing(16);
    for (int i = CmdAdd; i <= CmdEdit; ++i)
        buttons->addWidget(cmd[i]);
    buttons->addStretch(1);
    buttons->addWidget(cmd[CmdSelect]);

    auto *body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addLayout(buttons);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bodyFrame = new QWidget(this);
    bodyFrame->setLayout(body);
    outer->addWidget(bodyFrame, 1);
    outer->addWidget(sb);

    setFixedSize(sizeHint().expandedTo(PreferredSize));
}

// --- Placing the window ----------------------------------------------------------------------------

QScreen *frmZanvo_Main::openerScreen() const
{
    return parentWidget() ? parentWidget()->screen() : screen();
}

QSize frmZanvo_Main::decorationSize() const
{
    const QWidget *opener = parentWidget() ? parentWidget()->window() : nullptr;
    if (opener && opener->isVisible())
        return opener->frameGeometry().size() - opener->size();
    return DecorationGuess;
}

// The window keeps its fixed border, but never more than the screen: the list gives up what the screen lacks.
void frmZanvo_Main::fitToScreen()
{
    const QSize room = openerScreen()->availableGeometry().size() - decorationSize();
    const QSize wanted = sizeHint().expandedTo(PreferredSize);
    setFixedSize(wanted.boundedTo(room).expandedTo(minimumSizeHint()));
}

void frmZanvo_Main::centreOnScreen()
{
    const QRect area = openerScreen()->availableGeometry();
    const QRect outer = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size() + decorationSize(), area);
    move(std::max(outer.left(), area.left()), std::max(outer.top(), area.top()));
}

void frmZanvo_Main::setVisible(bool visible)
{
    if (visible && !isVisible()) {
        fitToScreen();
        centreOnScreen(); // and not over the opener, where a dialog would go by itself
    }
    QDialog::setVisible(visible);
}

void frmZanvo_Main::FillAccessModes()
{
    const QSignalBlocker noClickWhileFilling(cboAccessMode);
    cboAccessMode->clear();
    cboAccessMode->addItem(QStringLiteral("Local Device Services (auto-discovery by broadcast)"));
    cboAccessMode->addItem(QStringLiteral("Device Servers from the Address Book"));
    cboAccessMode->setCurrentIndex(0);
    cboAccessMode_Click(); // selecting the item is a click, as if the user had chosen it
}

void frmZanvo_Main::SetupDeviceColumns()
{
    lvw->setHeaderLabels({QStringLiteral("MAC"), QStringLiteral("IP"), QStringLiteral("Owner/Device name")});
}

void frmZanvo_Main::SetupAddressBookColumns()
{
    lvwAddressBook->setHeaderLabels(
        {QStringLiteral("Comment"), QStringLiteral("IP"), QStringLiteral("Owner/Device name")});
}

// --- Properties ------------------------------------------------------------------------------------

void frmZanvo_Main::setInterfaceMode(qint16 i_iInterfaceMode)
{
    m_interfaceMode = i_iInterfaceMode;
    if (m_interfaceMode != 0 && m_interfaceMode != 1)
        return;
    const bool picker = m_interfaceMode == 1;
    QFont font = cmd[CmdSettings]->font();
    font.setBold(!picker);
    cmd[CmdSettings]->setFont(font);
    cmd[CmdSelect]->setVisible(picker);
}

// --- Events ----------------------------------------------------------------------------------------

void frmZanvo_Main::cboAccessMode_Click()
{
    const bool addressBook = cboAccessMode->currentIndex() == 1;
    m_lists->setCurrentWidget(addressBook ? lvwAddressBook : lvw);
    cmd[CmdChangeIP]->setVisible(!addressBook);
    cmdAssign->setVisible(!addressBook);
    cmdExport->setVisible(!addressBook);
    applyFilter();
    cmd[CmdRemove]->setVisible(addressBook);
    cmd[CmdEdit]->setVisible(addressBook);
}

void frmZanvo_Main::tmrFirstLoad_Timer()
{
    tmrFirstLoad->stop();
    // The rescan shows what it finds: switch the view (and the buttons) back to the discovery list.
    if (cboAccessMode->currentIndex() != 0)
        cboAccessMode->setCurrentIndex(0);
    m_lists->setCurrentWidget(lvw);
    runOperation(&frmZanvo_Main::ScanDevices);
}

void frmZanvo_Main::cmd_Click(int Index)
{
    switch (Index) {
    case CmdRefresh:
        if (cboAccessMode->currentIndex() == 0)
            runOperation(&frmZanvo_Main::ScanDevices);
        else
            runOperation(&frmZanvo_Main::RefreshAddressBook); // saves by itself
        break;
    case CmdAdd:
    case CmdRemove:
    case CmdEdit:
        // The book is saved after each of them whatever came of it (an error inside included); the save writes
        // only what changed. The filter then applies to the new or changed row as well.
        if (m_guard->isWaiting())
            break;
        runOperation(Index == CmdAdd      ? &frmZanvo_Main::AddBookEntry
                     : Index == CmdRemove ? &frmZanvo_Main::RemoveBookEntry
                                          : &frmZanvo_Main::EditBookEntry);
        runOperation(&frmZanvo_Main::SaveAddressBook);
        applyFilter();
        break;
    case CmdSettings:
        runOperation(&frmZanvo_Main::ShowDeviceSettings);
        break;
    case CmdInitialize:
        runOperation(&frmZanvo_Main::InitializeDevice);
        break;
    case CmdRoutingStatus:
        runOperation(&frmZanvo_Main::ShowRoutingStatus);
        break;
    case CmdBuzz:
        runOperation(&frmZanvo_Main::BuzzDevice);
        break;
    case CmdChangeIP:
        runOperation(&frmZanvo_Main::ChangeDeviceIP);
        break;
    case CmdSelect:
        runOperation(&frmZanvo_Main::SelectDevice);
        break;
    default:
        break;
    }
}

void frmZanvo_Main::lvw_DblClick(QTreeWidget *list)
{
    if (list->topLevelItemCount() == 0)
        return;
    if (m_interfaceMode == 0)
        cmd_Click(CmdSettings);
    else if (m_interfaceMode == 1)
        cmd_Click(CmdSelect);
}

// One operation at a time: a click that arrives while one runs (its device command waits, or a dialog of
// its own is open) is ignored, so that a second operation cannot start inside the first. A close asked for
// meanwhile ends the operation after its current command and then closes, unless the operation holds the
// guard more patiently (the scan does). Unexpected errors end the operation with a message.
void frmZanvo_Main::runOperation(void (frmZanvo_Main::*operation)())
{
    m_guard->run([this, operation] {
        const auto running = m_guard->hold(ui::WaitGuard::OnClose::Stop);
        m_toolkit.runGuarded([this, operation] { (this->*operation)(); });
    });
}

void frmZanvo_Main::reject()
{
    if (!m_guard->mayClose())
        return; // the window would otherwise vanish while the wait goes on, and a second one could open
    QDialog::reject();
}

// Enter presses the focused button (each is an auto-default button and takes it itself). Elsewhere the
// default button takes it only from the list, the place where a device is chosen.
void frmZanvo_Main::keyPressEvent(QKeyEvent *event)
{
    if (isPlainEnter(*event) && !m_lists->isAncestorOf(focusWidget())) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// --- Operations ------------------------------------------------------------------------------------

QTreeWidget *frmZanvo_Main::currentList() const
{
    return cboAccessMode->currentIndex() == 1 ? lvwAddressBook : lvw;
}

QString frmZanvo_Main::statusText() const
{
    return m_statusText->text();
}

void frmZanvo_Main::setStatusText(const QString &text)
{
    m_statusText->setText(text);
}
