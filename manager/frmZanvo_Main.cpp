#include "frmZanvo_Main.h"

#include "EchoStatusReplies.h"
#include "Toolkit.h"
#include "VaroMessages.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int FirstLoadDelayMs = 50;
constexpr int IpColumn = 1;

const char *const ButtonCaptions[] = {"&Refresh", "&Settings...",  "&Initialize", "R&ounting Status",
                                      "&Buzz!",   "&Change IP...", "&Add...",     "Remo&ve",
                                      "&Edit",    "Select"};

QTreeWidget *makeDeviceList(QWidget *parent)
{
    auto *list = new QTreeWidget(parent);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAlternatingRowColors(true);
    list->header()->setSectionResizeMode(QHeaderView::Stretch); // three equal columns
    list->header()->setSectionsMovable(false);
    return list;
}

QFrame *makeEtchedLine(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

frmZanvo_Main::frmZanvo_Main(ui::Toolkit &toolkit, VaroFactory makeVaro, QWidget *parent)
    : QDialog(parent), m_toolkit(toolkit), m_makeVaro(std::move(makeVaro)), m_varo(m_makeVaro())
{
    showVaroMessagesWith(*m_varo, m_toolkit);
    buildControls();

    // Load sequence.
    FillAccessModes();
    SetupDeviceColumns();
    SetupAddressBookColumns();
    setWindowTitle(QStringLiteral("Connection Settings (Local IP: ") + m_varo->LocalIP() + u')');
    tmrFirstLoad->start();
    m_isOK = false;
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
    Label1->setBuddy(cboAccessMode);
    connect(cboAccessMode, &QComboBox::currentIndexChanged, this, &frmZanvo_Main::cboAccessMode_Click);

    lvw = makeDeviceList(this);
    lvw->setObjectName(QStringLiteral("lvw"));
    lvwAddressBook = makeDeviceList(this);
    lvwAddressBook->setObjectName(QStringLiteral("lvwAddressBook"));
    for (QTreeWidget *list : {lvw, lvwAddressBook})
        connect(list, &QTreeWidget::itemDoubleClicked, this, [this, list] { lvw_DblClick(list); });
    m_lists = new QStackedWidget(this);
    m_lists->addWidget(lvw);
    m_lists->addWidget(lvwAddressBook);

    for (int i = 0; i < int(cmd.size()); ++i) {
        cmd[i] = new QPushButton(QString::fromLatin1(ButtonCaptions[i]), this);
        cmd[i]->setAutoDefault(false);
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
    // These operations arrive with the settings, status, device-operation and address-book windows.
    for (int i : {CmdSettings, CmdInitialize, CmdRoutingStatus, CmdBuzz, CmdChangeIP, CmdAdd, CmdRemove, CmdEdit}) {
        cmd[i]->setEnabled(false);
        cmd[i]->setToolTip(QStringLiteral("Not available in this version"));
    }

    sb = new QStatusBar(this);
    sb->setSizeGripEnabled(false);
    m_statusText = new QLabel(sb);
    m_statusText->setContentsMargins(6, 2, 6, 2);
    sb->addWidget(m_statusText, 1);

    tmrFirstLoad = new QTimer(this);
    tmrFirstLoad->setSingleShot(true);
    tmrFirstLoad->setInterval(FirstLoadDelayMs);
    connect(tmrFirstLoad, &QTimer::timeout, this, &frmZanvo_Main::tmrFirstLoad_Timer);

    layOutControls();
}

void frmZanvo_Main::layOutControls()
{
    auto *left = new QVBoxLayout;
    left->addWidget(Label1);
    left->addWidget(cboAccessMode);
    left->addWidget(makeEtchedLine(this));
    left->addWidget(m_lists, 1);

    auto *buttons = new QVBoxLayout;
    buttons->addSpacing(Label1->sizeHint().height());
    for (int i = CmdRefresh; i <= CmdChangeIP; ++i)
        buttons->addWidget(cmd[i]);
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

    resize(720, 400);
    setFixedSize(sizeHint().expandedTo(QSize(720, 400)));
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

// One operation at a time: a click that arrives while a device command waits is ignored, so that a
// second operation cannot start inside the first. Unexpected errors end the operation with a message.
void frmZanvo_Main::runOperation(void (frmZanvo_Main::*operation)())
{
    if (m_operationRunning || m_varo->isBusy())
        return;
    m_operationRunning = true;
    m_toolkit.runGuarded([this, operation] { (this->*operation)(); });
    m_operationRunning = false;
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

QString frmZanvo_Main::SelectedDeviceIP() const
{
    const QTreeWidget *list = currentList();
    const QTreeWidgetItem *row = list->currentItem();
    if (!row)
        row = list->topLevelItem(0);
    return row ? row->text(IpColumn) : QString();
}

void frmZanvo_Main::ScanDevices()
{
    ui::BusyPointer busy(m_toolkit);
    setStatusText(QStringLiteral("Scanning available devices..."));
    lvw->clear();

    m_varo->C_Echo();
    // Every record that reads as a device is listed, whatever the first record's status letter set
    // ErrCode to; after a time-out or a failed send there are none.
    const EchoScan scan = ParseEchoScan(m_varo->GetData());
    for (const EchoListEntry &entry : scan.devices)
        new QTreeWidgetItem(lvw, {entry.MAC, entry.SenderIP, entry.Names});
    if (lvw->topLevelItemCount() > 0)
        lvw->setCurrentItem(lvw->topLevelItem(0));

    setStatusText(scanSummary(scan, m_varo->LostReplies()));
}

// "Scan completed!" or "No available devices found!", followed by what the list leaves out, e.g.
// "Scan completed! (1 reply could not be read)".
QString frmZanvo_Main::scanSummary(const EchoScan &scan, qint32 lostReplies)
{
    const auto count = [](qsizetype n, const char *one, const char *many) {
        return QString::number(n) + u' ' + QLatin1String(n == 1 ? one : many);
    };
    QStringList notes;
    if (scan.duplicates > 0)
        notes << count(scan.duplicates, "duplicate reply left out", "duplicate replies left out");
    if (scan.unreadable > 0)
        notes << count(scan.unreadable, "reply could not be read", "replies could not be read");
    if (lostReplies > 0)
        notes << count(lostReplies, "reply lost in a full receive buffer", "replies lost in a full receive buffer");
    QString text =
        scan.devices.isEmpty() ? QStringLiteral("No available devices found!") : QStringLiteral("Scan completed!");
    if (!notes.isEmpty())
        text += QStringLiteral(" (") + notes.join(QStringLiteral(", ")) + u')';
    return text;
}

void frmZanvo_Main::SelectDevice()
{
    if (currentList()->topLevelItemCount() == 0)
        return;
    m_ip = SelectedDeviceIP();
    m_isOK = true;
    accept();
}
