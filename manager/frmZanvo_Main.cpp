#include "frmZanvo_Main.h"

#include "AdapterReach.h"
#include "DeviceAddress.h"
#include "DeviceList.h"
#include "EchoStatusReplies.h"
#include "Toolkit.h"
#include "VaroMessages.h"
#include "WaitGuard.h"
#include "WheelNeedsFocus.h"
#include "frmZanvo_AddBookEntry.h"
#include "frmZanvo_ChangeIP.h"
#include "frmZanvo_Login.h"
#include "frmZanvo_RountingStatus.h"
#include "frmZanvo_Settings.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace {

constexpr int FirstLoadDelayMs = 50;
constexpr int CommentColumn = 0; // address book list
constexpr int MacColumn = 0;     // device list
constexpr int IpColumn = 1;
constexpr int NamesColumn = 2;
constexpr int OutsideEverySubnetRole = Qt::UserRole + 1; // on the MAC cell of a device row
constexpr int EchoNameFields = 6;                        // owner and device name are fields 4 and 5 of a directed echo
constexpr int DeviceNameLength = 8; // a device keeps owner and device names of at most 8 characters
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

// A sorted list takes new rows into its order only at the next pass of the event loop; sort them now so that
// the first row the user sees is the one made current.
void makeFirstRowCurrent(QTreeWidget *list)
{
    if (list->isSortingEnabled() && list->sortColumn() >= 0)
        list->sortItems(list->sortColumn(), list->header()->sortIndicatorOrder());
    if (list->topLevelItemCount() > 0)
        list->setCurrentItem(list->topLevelItem(0));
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
    lvwAddressBook = new DeviceList(this);
    lvwAddressBook->setObjectName(QStringLiteral("lvwAddressBook"));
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

    layOutControls();
    ui::wheelChangesOnlyFocusedFields(*this);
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
        // The book is saved after each of them whatever came of it (Cancel, a refused duplicate, an error).
        if (m_guard->isWaiting())
            break;
        runOperation(Index == CmdAdd      ? &frmZanvo_Main::AddBookEntry
                     : Index == CmdRemove ? &frmZanvo_Main::RemoveBookEntry
                                          : &frmZanvo_Main::EditBookEntry);
        runOperation(&frmZanvo_Main::SaveAddressBook);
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
    const auto waiting = m_guard->hold(ui::WaitGuard::OnClose::Wait); // one command: a close waits for it
    ui::BusyPointer busy(m_toolkit);
    setStatusText(QStringLiteral("Scanning available devices..."));
    lblWhy->hide();
    lvw->clear();

    m_varo->C_Echo();
    // Every record that reads as a device is listed, whatever the first record's status letter set
    // ErrCode to; after a time-out or a failed send there are none.
    const EchoScan scan = ParseEchoScan(m_varo->GetData());
    for (const EchoListEntry &entry : scan.devices)
        new DeviceRow(lvw, {entry.MAC, entry.SenderIP, entry.Names});
    makeFirstRowCurrent(lvw);
    showWhereDevicesLie();

    setStatusText(scanSummary(scan, m_varo->LostReplies()));
    lblWhy->setVisible(scan.devices.isEmpty());
}

// Each row tells which adapter's subnet holds the device; a device in none of them is marked, since only a
// broadcast reaches it. The title's local address becomes the one of the adapter most devices lie behind.
void frmZanvo_Main::showWhereDevicesLie()
{
    m_adapters = m_varo->Adapters();
    if (m_adapters.isEmpty())
        return; // nothing known of the adapters: no judgement
    QStringList ips;
    for (int i = 0; i < lvw->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = lvw->topLevelItem(i);
        const QString ip = row->text(IpColumn);
        ips.append(ip);
        const std::optional<NetworkAdapter> holder = adapterHolding(ip, m_adapters);
        const QString tip = holder ? holder->describe() : outsideEverySubnetText(ip, m_adapters);
        for (int column = 0; column < lvw->columnCount(); ++column)
            row->setToolTip(column, tip);
        row->setData(MacColumn, OutsideEverySubnetRole, !holder);
        if (!holder)
            row->setIcon(MacColumn, style()->standardIcon(QStyle::SP_MessageBoxWarning));
    }
    const QString localIP = busiestAdapterIP(ips, m_adapters);
    if (!localIP.isEmpty())
        setWindowTitle(QStringLiteral("Connection Settings (Local IP: ") + localIP + u')');
}

bool frmZanvo_Main::isOutsideEverySubnet(const QTreeWidgetItem *row)
{
    return row && row->data(MacColumn, OutsideEverySubnetRole).toBool();
}

void frmZanvo_Main::ExplainEmptyScan()
{
    m_toolkit.message({emptyScanExplanation(m_adapters.isEmpty() ? m_varo->Adapters() : m_adapters),
                       QStringLiteral("Why?"), ui::Icon::Information, ui::Buttons::Ok});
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

// --- Address book ----------------------------------------------------------------------------------

QList<BookEntry> frmZanvo_Main::bookEntries() const
{
    QList<BookEntry> entries;
    for (int i = 0; i < lvwAddressBook->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = lvwAddressBook->topLevelItem(i);
        entries.append({row->text(CommentColumn), row->text(IpColumn), row->text(NamesColumn)});
    }
    return entries;
}

void frmZanvo_Main::appendBookRow(const BookEntry &entry)
{
    new QTreeWidgetItem(lvwAddressBook, {entry.comment, entry.IP, entry.names});
    if (!lvwAddressBook->currentItem())
        lvwAddressBook->setCurrentItem(lvwAddressBook->topLevelItem(0));
}

QTreeWidgetItem *frmZanvo_Main::selectedBookRow() const
{
    QTreeWidgetItem *row = lvwAddressBook->currentItem();
    return row ? row : lvwAddressBook->topLevelItem(0);
}

bool frmZanvo_Main::bookHasIP(const QString &ip, const QTreeWidgetItem *except) const
{
    for (int i = 0; i < lvwAddressBook->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = lvwAddressBook->topLevelItem(i);
        if (row != except && row->text(IpColumn) == ip)
            return true;
    }
    return false;
}

void frmZanvo_Main::LoadAddressBook()
{
    if (!m_bookPersisted)
        return;
    const AddressBookFile::ReadResult read = m_book.read();
    if (!read.exists)
        return;
    lvwAddressBook->clear();
    for (const BookEntry &entry : read.entries)
        appendBookRow(entry);
    m_bookReadFailed = read.failed;
    if (read.failed) {
        m_toolkit.message(
            {QStringLiteral("The address book ") + m_book.path() + QStringLiteral(" could not be read: ") + read.error,
             QString::number(read.errorNumber), ui::Icon::None, ui::Buttons::Ok});
    }
}

void frmZanvo_Main::SaveAddressBook()
{
    if (!m_bookPersisted)
        return;
    if (m_bookReadFailed) {
        // The file may hold entries that the list does not show; replacing it must be the user's choice.
        const ui::Answer answer = m_toolkit.message(
            {QStringLiteral("The address book could not be read completely. Saving now replaces it with the "
                            "entries shown. Continue?"),
             QString(), ui::Icon::Warning, ui::Buttons::YesNo});
        if (answer != ui::Answer::Yes)
            return;
        m_bookReadFailed = false;
    }
    const AddressBookFile::SaveResult saved = m_book.save(bookEntries());
    if (!saved.ok()) {
        m_toolkit.message({QStringLiteral("The address book could not be saved to ") + m_book.path() +
                               QStringLiteral(": ") + saved.error +
                               QStringLiteral(". The file keeps its previous entries."),
                           QString::number(saved.errorNumber), ui::Icon::None, ui::Buttons::Ok});
    }
}

std::optional<QString> frmZanvo_Main::ReadBookNames(const QString &echoText, bool *readable) const
{
    const QStringList fields = echoText.split(u'/');
    // Names longer than a device keeps come from no device's echo (an oversized reply): the book, which
    // would keep them, is not given them.
    const bool isEcho =
        fields.size() >= EchoNameFields && fields[4].size() <= DeviceNameLength && fields[5].size() <= DeviceNameLength;
    if (readable)
        *readable = isEcho;
    if (!isEcho || fields[4].isEmpty() || fields[5].isEmpty())
        return std::nullopt;
    // A device's names are put in a line of the file: separators in them become blanks.
    return AddressBookFile::storableField(fields[4] + u'/' + fields[5]);
}

// A directed echo to the row's IP; its names go into the row. An unreadable reply is an unexpected error
// of the operation: the row keeps what it has and the message tells which reply it was.
void frmZanvo_Main::showBookEntryNamesFromEcho(QTreeWidgetItem *row, bool clearWhenSilent)
{
    m_varo->C_Echo(row->text(IpColumn));
    if (m_varo->ErrCode() != ucVaro::ErrSuccess) {
        if (clearWhenSilent)
            row->setText(NamesColumn, QString());
        return;
    }
    const QString reply = m_varo->GetData();
    bool readable = false;
    if (const std::optional<QString> names = ReadBookNames(reply, &readable))
        row->setText(NamesColumn, *names);
    if (!readable)
        throw std::runtime_error(("Unresolved Echo Value: " + reply).toStdString());
}

void frmZanvo_Main::AddBookEntry()
{
    frmZanvo_AddBookEntry dialog(m_toolkit, this);
    dialog.setWindowTitle(frmZanvo_AddBookEntry::AddTitle);
    // From the discovery list, the selected device's address; with none found the user types it.
    if (cboAccessMode->currentIndex() == 0 && lvw->topLevelItemCount() > 0)
        dialog.setIP_Address(SelectedDeviceIP());
    m_toolkit.showModal(dialog);
    if (!dialog.IsOK())
        return;
    const QString ip = dialog.IP_Address();
    if (bookHasIP(ip)) {
        m_toolkit.warn(QStringLiteral("IP-address ") + ip + QStringLiteral(" already exists."));
        return;
    }
    appendBookRow({dialog.Comment(), ip, QString()});
    QTreeWidgetItem *row = lvwAddressBook->topLevelItem(lvwAddressBook->topLevelItemCount() - 1);
    lvwAddressBook->setCurrentItem(row);
    showBookEntryNamesFromEcho(row, false);
}

void frmZanvo_Main::EditBookEntry()
{
    QTreeWidgetItem *row = selectedBookRow();
    if (!row)
        return;
    frmZanvo_AddBookEntry dialog(m_toolkit, this);
    dialog.setWindowTitle(frmZanvo_AddBookEntry::EditTitle);
    dialog.setIP_Address(row->text(IpColumn));
    dialog.setComment(row->text(CommentColumn));
    m_toolkit.showModal(dialog);
    if (!dialog.IsOK())
        return;
    const QString ip = dialog.IP_Address();
    if (ip != row->text(IpColumn) && bookHasIP(ip, row)) {
        m_toolkit.warn(QStringLiteral("IP-address ") + ip + QStringLiteral(" already exists."));
        return;
    }
    row->setText(CommentColumn, dialog.Comment());
    row->setText(IpColumn, ip);
    ui::BusyPointer busy(m_toolkit);
    showBookEntryNamesFromEcho(row, true);
}

void frmZanvo_Main::RemoveBookEntry()
{
    if (QTreeWidgetItem *row = selectedBookRow())
        delete row;
}

std::unique_ptr<MultiEchoRequest> frmZanvo_Main::makeEchoRequest()
{
    return m_makeEchoRequest ? m_makeEchoRequest() : std::make_unique<MultiEchoRequest>();
}

// Asks every entry at once and applies the answers in list order, as asking them one after another
// would; an unreadable reply leaves its entry as it is and the others go on.
void frmZanvo_Main::RefreshAddressBook()
{
    QStringList unreadable;
    {
        ui::BusyPointer busy(m_toolkit);
        const QList<BookEntry> entries = bookEntries();
        QStringList hosts;
        for (const BookEntry &entry : entries)
            hosts.append(entry.IP);

        std::unique_ptr<MultiEchoRequest> request = makeEchoRequest();
        request->setTimeout(m_varo->Timeout());
        connect(request.get(), &MultiEchoRequest::progress, this, [this](int answered, int, int total) {
            setStatusText(QStringLiteral("Refreshing: %1 of %2 answered...").arg(answered).arg(total));
        });
        setStatusText(QStringLiteral("Refreshing: 0 of %1 answered...").arg(hosts.size()));
        request->start(hosts);
        request->waitForFinished();

        const QList<MultiEchoRequest::Result> results = request->results();
        for (int i = 0; i < results.size() && i < lvwAddressBook->topLevelItemCount(); ++i) {
            if (results[i].ErrCode != ucVaro::ErrSuccess)
                continue;
            bool readable = false;
            const std::optional<QString> names = ReadBookNames(results[i].data, &readable);
            if (names)
                lvwAddressBook->topLevelItem(i)->setText(NamesColumn, *names);
            if (!readable)
                unreadable.append(entries[i].IP + (entries[i].comment.isEmpty()
                                                       ? QString()
                                                       : QStringLiteral(" (") + entries[i].comment + u')'));
        }
        setStatusText(QStringLiteral("Refreshed: %1 of %2 answered.").arg(request->answeredCount()).arg(hosts.size()));
    }
    SaveAddressBook();
    if (!unreadable.isEmpty()) {
        m_toolkit.warn(QStringLiteral("The replies of these entries could not be read; they were left as they "
                                      "were:\n") +
                       unreadable.join(u'\n'));
    }
}

// --- Device operations -----------------------------------------------------------------------------

QTreeWidgetItem *frmZanvo_Main::selectedRow(QTreeWidget *list) const
{
    QTreeWidgetItem *row = list->currentItem();
    return row ? row : list->topLevelItem(0);
}

// A listed device outside every subnet of this computer answered the broadcast but cannot get a directed
// command: say so at once rather than let the command time out.
bool frmZanvo_Main::refuseUnreachableDevice()
{
    if (currentList() != lvw || !isOutsideEverySubnet(selectedRow(lvw)))
        return false;
    m_toolkit.warn(cannotReachText(SelectedDeviceIP(), m_adapters));
    return true;
}

// Commands that change or reboot a device go to one device only, never to every device of a subnet.
bool frmZanvo_Main::refuseBroadcastTarget(const QString &ip)
{
    if (!isBroadcastOrNetworkAddress(ip))
        return false;
    m_toolkit.warn(notOneDeviceMessage(ip));
    return true;
}

// Sends a command with the empty password first; while the device denies access, asks the user for a
// password and sends it again. A password that `whyNotUsable` refuses is not sent: the user is told why and
// asked again. Returns false when the user cancelled; otherwise ErrCode tells the rest.
bool frmZanvo_Main::retryWithPassword(const std::function<void(const QString &password)> &command,
                                      const std::function<QString(const QString &password)> &whyNotUsable)
{
    QString password;
    for (bool denied = false;; denied = true) {
        command(password);
        if (m_varo->ErrCode() != ucVaro::ErrAccessDenied)
            return true;
        if (!frmZanvo_Login::Ask(m_toolkit, this, denied, password, whyNotUsable))
            return false;
    }
}

bool frmZanvo_Main::LoginToDevice(const QString &i_sIP)
{
    if (!retryWithPassword([this, &i_sIP](const QString &password) { m_varo->C_Login(i_sIP, password); },
                           frmZanvo_Login::whyNotSendable))
        return false;
    if (m_varo->ErrCode() != ucVaro::ErrSuccess) {
        m_toolkit.warn(m_varo->ErrorMessage());
        return false;
    }
    return true;
}

void frmZanvo_Main::InitializeDevice()
{
    if (currentList()->topLevelItemCount() == 0)
        return;
    const QString ip = SelectedDeviceIP();
    if (refuseBroadcastTarget(ip) || refuseUnreachableDevice())
        return;
    const ui::Answer answer = m_toolkit.message(
        {QStringLiteral("All Settings except IP-address will be restored to their default factory values. "
                        "Do you wish to continue?"),
         QString(), ui::Icon::Warning, ui::Buttons::YesNo});
    if (answer != ui::Answer::Yes)
        return;

    QString failure;
    {
        const ui::BusyPointer busy(m_toolkit);
        if (!LoginToDevice(ip))
            return;
        setStatusText(QStringLiteral("Initializing") + u' ' + ip + QStringLiteral(" ..."));
        m_varo->C_Initialize(ip);
        if (m_varo->ErrCode() == ucVaro::ErrSuccess) {
            setStatusText(QStringLiteral("Rebooting") + u' ' + ip + QStringLiteral(" ..."));
            m_varo->C_Reboot(ip);
            setStatusText(ip + u' ' + QStringLiteral("Initialized Complete!"));
        } else {
            // Without a good initialize there is nothing to restart into: no reboot.
            failure = m_varo->ErrorMessage();
            setStatusText(ip + u' ' + QStringLiteral("Initialize Failed!"));
        }
        m_varo->C_Logout(ip);
    }
    if (!failure.isEmpty())
        m_toolkit.warn(failure);
}

void frmZanvo_Main::BuzzDevice()
{
    if (currentList()->topLevelItemCount() == 0)
        return;
    if (refuseUnreachableDevice())
        return;
    const QString ip = SelectedDeviceIP();
    {
        const ui::BusyPointer busy(m_toolkit);
        m_varo->C_Buzz(ip);
    }
    if (m_varo->ErrCode() != ucVaro::ErrSuccess)
        m_toolkit.warn(m_varo->ErrorMessage());
}

namespace {

// The change of address carries the password between "/" separators (MAC/password/address): a "/" typed
// in the password would end it early and make the rest of it the new address.
QString passwordProblemForAssign(const QString &password)
{
    if (!password.contains(u'/'))
        return frmZanvo_Login::whyNotSendable(password);
    return QStringLiteral("A password with \"/\" cannot be sent with a change of IP-address: the device would "
                          "read what follows it as the new address.");
}

} // namespace

void frmZanvo_Main::ChangeDeviceIP()
{
    if (lvw->topLevelItemCount() == 0) {
        m_toolkit.warn(QStringLiteral("No available terminals."));
        return;
    }
    const QTreeWidgetItem *row = selectedRow(lvw);
    const QString mac = row->text(MacColumn);

    frmZanvo_ChangeIP dialog(m_toolkit, this);
    dialog.setIP_Address(row->text(IpColumn));
    m_toolkit.showModal(dialog);
    if (!dialog.IsOK())
        return;
    const QString newIP = dialog.IP_Address();
    if (refuseBroadcastTarget(newIP))
        return;

    bool answered = false;
    {
        const ui::BusyPointer busy(m_toolkit);
        answered = retryWithPassword(
            [this, &mac, &newIP](const QString &password) { m_varo->C_AssignIP_Address(mac, newIP, password); },
            passwordProblemForAssign);
    }
    if (!answered)
        return; // the user cancelled the password: nothing changed
    if (m_varo->ErrCode() != ucVaro::ErrSuccess)
        m_toolkit.warn(m_varo->ErrorMessage());
    tmrFirstLoad->start();
}

// The settings window has a component of its own. A device it changed is rebooting (possibly onto a new
// address or name): the list is scanned again.
void frmZanvo_Main::ShowDeviceSettings()
{
    if (currentList()->topLevelItemCount() == 0 || refuseUnreachableDevice())
        return;
    bool modified = false;
    {
        frmZanvo_Settings settings(m_toolkit, m_makeVaro, this);
        settings.setIP(SelectedDeviceIP());
        m_toolkit.showModal(settings);
        modified = settings.SettingsModified();
    }
    if (modified)
        tmrFirstLoad->start();
}

void frmZanvo_Main::ShowRoutingStatus()
{
    if (currentList()->topLevelItemCount() == 0 || refuseUnreachableDevice())
        return;
    frmZanvo_RountingStatus status(m_toolkit, *m_varo, this);
    status.setIP_Address(SelectedDeviceIP());
    m_toolkit.showModal(status);
}
