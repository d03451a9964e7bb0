#include "frmZanvo_Settings.h"

#include "Grid.h"
#include "LeadingNumber.h"
#include "SettingsGrids.h"
#include "SettingsLayout.h"
#include "SpinButton.h"
#include "Toolkit.h"
#include "VaroMessages.h"
#include "WaitGuard.h"
#include "WheelNeedsFocus.h"
#include "frmZanvo_Login.h"
#include "frmZanvo_Settings_ASCII_Code.h"
#include "frmZanvo_Settings_NotificationBitmask.h"
#include "frmZanvo_Settings_Password.h"
#include "ucIP_Address.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>

const QColor frmZanvo_Settings::CurrentYellow(255, 255, 192);

namespace {

constexpr int VisibleRows = 19; // the longest section without scrolling
constexpr int GridWidth = 600;
const QSize DecorationGuess(16, 48); // title bar and borders, drawn outside the window

// What a successful reply carries: the reply without its status letter, whatever its length. The component
// hands a reply of 20 characters or more over whole (its long-reply readers want the letter); no shorter reply
// reaches 20 characters once its letter is gone, so the length tells which of the two forms arrived.
QString valueOfSuccessfulReply(const QString &data)
{
    constexpr int WholeReplyLength = 20;
    return data.size() >= WholeReplyLength ? data.mid(1) : data;
}

// The component's error text, with the reason it adds when it refused to send a text (the character that a
// device cannot take), so that a refused value is named in the warning and not only counted as failed.
QString errorWithReason(const ucVaro &varo)
{
    const QString detail = varo.ErrorDetail();
    return detail.isEmpty() ? varo.ErrorMessage() : varo.ErrorMessage() + QStringLiteral(" (") + detail + u')';
}

// A caption without the blanks that indent it in the grid.
QString plainCaption(const SettingInfo &setting)
{
    return setting.Caption.trimmed();
}

const QString ZeroDisabled = QStringLiteral("0 - Disabled");
const char *const TagProperty = "tag";
constexpr quint32 LightYellowBgr = 0x00C0FFFF; // red 255, green 255, blue 192 as 0x00BBGGRR

// A character that must never be typed into an owner or device name: the device's echo reply separates its
// fields with "/", so a stored "/" would break every later scan and status read of that device; control
// characters would break the reply's lines.
bool breaksEchoReply(QChar c)
{
    return c == u'/' || c.category() == QChar::Other_Control;
}

qsizetype countBreaking(const QString &text)
{
    return std::count_if(text.cbegin(), text.cend(), breaksEchoReply);
}

// What typing may do to a name: neither make it longer than its limit nor add a character that breaks the
// echo reply. A text that the program puts in (the cell's own text, an error text included) is never cut:
// it may be shortened or typed over, but typing never lengthens it past the limit.
class NameRules final : public QValidator {
public:
    NameRules(QLineEdit *box, QObject *parent) : QValidator(parent)
    {
        QObject::connect(box, &QLineEdit::textChanged, this, [this](const QString &text) { m_before = text; });
    }

    // A name box (limit < 0: no limit); any other box takes what is typed.
    void setRules(bool name, int limit)
    {
        m_name = name;
        m_limit = limit;
    }

    State validate(QString &input, int &position) const override
    {
        Q_UNUSED(position);
        if (!m_name)
            return Acceptable;
        if (countBreaking(input) > countBreaking(m_before))
            return Invalid;
        if (m_limit >= 0 && input.size() > m_limit && input.size() > m_before.size())
            return Invalid;
        return Acceptable;
    }

private:
    QString m_before; // the box's text before the change being checked
    bool m_name = false;
    int m_limit = -1; // no limit
};

// A limit field of the catalogue as a whole number (empty reads as 0).
qint32 limitOf(const QString &field)
{
    const double number = varo::roundHalfEven(varo::readLeadingNumber(field));
    return qint32(
        std::clamp(number, double(std::numeric_limits<qint32>::min()), double(std::numeric_limits<qint32>::max())));
}

void giveLightYellow(QWidget *editor)
{
    QPalette look = editor->palette();
    look.setColor(QPalette::Base, frmZanvo_Settings::CurrentYellow);
    editor->setPalette(look);
}

} // namespace

frmZanvo_Settings::frmZanvo_Settings(ui::Toolkit &toolkit, const VaroFactory &makeVaro, QWidget *parent)
    : QDialog(parent), m_toolkit(toolkit), m_varo(makeVaro())
{
    showVaroMessagesWith(*m_varo, m_toolkit);
    m_guard = new ui::WaitGuard(this, [this] { return m_varo->isBusy(); });
    m_guard->setCloseAction([this] { finish(QDialog::Rejected); });
    buildControls();

    m_catalogue.InitSettingTables();
    m_settingsModified = false;
    m_state = State::Loading;
    SSTab1->setCurrentIndex(0);
    m_tabShown = 0;
    tmrFirstLoad->start();
}

frmZanvo_Settings::~frmZanvo_Settings() = default;

// --- Building the window ---------------------------------------------------------------------------

void frmZanvo_Settings::buildControls()
{
    setWindowTitle(QStringLiteral("Settings"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    SSTab1 = new SettingsGrids(this);
    grd = SSTab1->grd;
    txtDescription = SSTab1->txtDescription;
    for (int i = 0; i < int(grd.size()); ++i) {
        grd[i]->verticalHeader()->setDefaultSectionSize(rowHeight());
        grd[i]->setMinimumSize(GridWidth, VisibleRows * rowHeight() + 2 * grd[i]->frameWidth());
        connect(grd[i], &ui::Grid::cellLeft, this, [this, i](int row, int column) { grd_LeaveCell(i, row, column); });
        connect(grd[i], &ui::Grid::cellEnteredCurrent, this,
                [this, i](int row, int column) { grd_EnterCell(i, row, column); });
        connect(grd[i], &QTableWidget::cellClicked, this, [this, i](int row) { showRowDescription(i, row); });
        connect(grd[i], &ui::Grid::cellActivated, this, [this, i](int row, int column) {
            if (!editingAllowed() || i != SSTab1->currentIndex())
                return;
            if (grd[i]->current() == ui::Grid::Cell{row, column})
                OpenEntry();
        });
        connect(grd[i], &ui::Grid::scrolled, this, &frmZanvo_Settings::HideEntries);
        connect(grd[i]->horizontalHeader(), &QHeaderView::sectionResized, this, &frmZanvo_Settings::placeEntries);
        connect(grd[i]->verticalHeader(), &QHeaderView::sectionResized, this, &frmZanvo_Settings::placeEntries);
        grd[i]->installEventFilter(this);
    }
    connect(SSTab1, &QTabWidget::currentChanged, this, &frmZanvo_Settings::SSTab1_Click);

    cmd[CmdOK] = new QPushButton(QStringLiteral("OK"), this);
    cmd[CmdCancel] = new QPushButton(QStringLiteral("Cancel"), this);
    cmd[CmdPassword] = new QPushButton(QStringLiteral("Password"), this);
    for (int i = 0; i < int(cmd.size()); ++i) {
        cmd[i]->setAutoDefault(true); // Enter presses the focused button; no button takes Enter from elsewhere
        connect(cmd[i], &QPushButton::clicked, this, [this, i] { cmd_Click(i); });
    }

    tmrFirstLoad = new QTimer(this);
    tmrFirstLoad->setSingleShot(true);
    tmrFirstLoad->setInterval(FirstLoadDelayMs);
    connect(tmrFirstLoad, &QTimer::timeout, this, &frmZanvo_Settings::tmrFirstLoad_Timer);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmd[CmdPassword]);
    buttons->addStretch(1);
    buttons->addWidget(cmd[CmdOK]);
    buttons->addWidget(cmd[CmdCancel]);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(SSTab1, 1);
    layout->addLayout(buttons);

    buildEntries();
    setFixedSize(sizeHint());
    ui::wheelChangesOnlyFocusedFields(*this);
}

// As tall as a drop-down list, so that an editor placed over a value cell covers it exactly.
int frmZanvo_Settings::rowHeight() const
{
    static const int height = [] {
        QComboBox probe;
        return probe.sizeHint().height();
    }();
    return height;
}

void frmZanvo_Settings::setVisible(bool visible)
{
    if (visible && !isVisible()) {
        QScreen *screen = parentWidget() ? parentWidget()->screen() : this->screen();
        const QRect area = screen->availableGeometry();
        setFixedSize(sizeHint().boundedTo(area.size() - DecorationGuess).expandedTo(minimumSizeHint()));
        const QRect outer = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size() + DecorationGuess, area);
        move(qMax(outer.left(), area.left()), qMax(outer.top(), area.top()));
    }
    QDialog::setVisible(visible);
}

// --- Events ----------------------------------------------------------------------------------------

bool frmZanvo_Settings::editingAllowed() const
{
    return m_state == State::Ready && !m_guard->isWaiting();
}

void frmZanvo_Settings::tmrFirstLoad_Timer()
{
    tmrFirstLoad->stop();
    if (m_state != State::Loading || m_guard->isWaiting())
        return; // runs once per opening
    m_toolkit.runGuarded([this] { LoadSettings(); });
    if (m_guard->stopRequested()) {
        m_state = State::Closing; // Cancel or the close box stopped the reading: the close action follows
        return;
    }
    if (m_loginFailed) {
        finish(QDialog::Rejected);
        return;
    }
    m_state = State::Ready;
}

void frmZanvo_Settings::cmd_Click(int Index)
{
    switch (Index) {
    case CmdOK:
        if (m_state == State::Ready)
            m_guard->run([this] { updateAndClose(); });
        break;
    case CmdCancel:
        if (m_state == State::Closing || !m_guard->mayClose())
            return; // the update finishes and closes by itself; a stopped reading closes once it has ended
        m_settingsModified = false;
        finish(QDialog::Rejected);
        break;
    case CmdPassword:
        if (m_state == State::Ready)
            m_guard->run([this] { m_toolkit.runGuarded([this] { ChangePassword(); }); });
        break;
    default:
        break;
    }
}

void frmZanvo_Settings::reject()
{
    if (m_state == State::Closing || !m_guard->mayClose())
        return;
    finish(QDialog::Rejected);
}

void frmZanvo_Settings::updateAndClose()
{
    HideEntries();
    m_state = State::Closing;
    // An edit made on the All tab reaches the section grids, which the update reads.
    if (SSTab1->currentIndex() == SettingsLayout::AllGridIndex)
        SSTab1->CopyAllToSections();
    m_toolkit.runGuarded([this] { UpdateSettings(); });
    finish(QDialog::Accepted);
}

// Every way out ends the session; nothing else starts once this has begun.
void frmZanvo_Settings::finish(int result)
{
    if (m_finished)
        return;
    m_finished = true;
    HideEntries();
    m_state = State::Closing;
    tmrFirstLoad->stop();
    {
        const auto waiting = m_guard->hold(ui::WaitGuard::OnClose::Wait);
        const ui::BusyPointer busy(m_toolkit);
        m_varo->C_Logout(m_ip);
    }
    QDialog::done(result);
}

bool frmZanvo_Settings::isValueCell(int index, int row, int column) const
{
    return column == SettingsGrids::ValueColumn && row >= 0 && row < grd[index]->rowCount() &&
           !SSTab1->isTitleRow(index, row);
}

// Leaving a cell of the grid in front brings the others up to date with it.
void frmZanvo_Settings::grd_LeaveCell(int index, int row, int column)
{
    if (m_state != State::Ready)
        return; // the reading lays the grids out itself
    if (isValueCell(index, row, column))
        grd[index]->setBackColor(row, column, SettingsGrids::ValueWhite);
    if (index != SSTab1->currentIndex())
        return;
    m_toolkit.runGuarded([this, index] {
        const ui::BusyPointer busy(m_toolkit);
        if (index == SettingsLayout::AllGridIndex)
            SSTab1->CopyAllToSections();
        else
            SSTab1->FillAllGrid();
    });
}

// The current value cell stands out in light yellow, so that it is seen from the keyboard too.
void frmZanvo_Settings::grd_EnterCell(int index, int row, int column)
{
    if (m_state != State::Ready)
        return;
    HideEntries();
    showRowDescription(index, row);
    if (isValueCell(index, row, column))
        grd[index]->setBackColor(row, column, CurrentYellow);
}

void frmZanvo_Settings::showRowDescription(int index, int row)
{
    if (m_state != State::Ready)
        return; // the description boxes show the reading's progress
    txtDescription[index]->setPlainText(grd[index]->text(row, SettingsGrids::DescriptionColumn));
}

// --- Login and reading -----------------------------------------------------------------------------

bool frmZanvo_Settings::LoadSettings()
{
    const auto reading = m_guard->hold(ui::WaitGuard::OnClose::Stop);
    if (!Login()) {
        m_loginFailed = true;
        return false;
    }
    readAllSettings();
    return true;
}

bool frmZanvo_Settings::Login()
{
    QString password;
    for (int tries = 0;; ++tries) {
        {
            const ui::BusyPointer busy(m_toolkit);
            m_varo->C_Login(m_ip, password);
        }
        if (m_varo->ErrCode() == ucVaro::ErrSuccess)
            return true;
        if (m_guard->stopRequested())
            return false; // the window is closing: no message, no prompt
        if (m_varo->ErrCode() != ucVaro::ErrAccessDenied) {
            m_toolkit.warn(m_varo->ErrorMessage());
            return false;
        }
        if (!frmZanvo_Login::Ask(m_toolkit, this, tries > 0, password))
            return false;
    }
}

// Every grid has all its rows before the first read, so that a reading that ends early leaves grids that
// the copies and the update can use as they are.
void frmZanvo_Settings::readAllSettings()
{
    SSTab1->LayOutRows(m_catalogue, rowHeight());
    for (int s = 0; s < SettingsLayout::SectionCount; ++s) {
        for (int r = 0; r < SettingsLayout::SectionRowCount(s); ++r) {
            if (m_guard->stopRequested())
                return;
            readRow(s, r);
        }
    }
    SSTab1->FillAllGrid();
    txtDescription[0]->setPlainText(QStringLiteral("Retrieve DS Settings Process Done!"));
}

// A value that is no choice of its list is reported and shown as the device sent it; the reading goes on.
void frmZanvo_Settings::readRow(int section, int row)
{
    SettingInfo &setting = m_catalogue.section(section)[std::size_t(row)];
    SettingReading reading;
    {
        const ui::BusyPointer busy(m_toolkit);
        reading = ReadSetting(setting.Code);
    }
    const EntryTextResult shown = ValueToEntryText(setting, reading);
    const QString text = shown.ok() ? shown.text : reading.text;
    setting.Value = text;
    setting.ReadFailed = reading.failed;
    SSTab1->showValue({section, row}, text);
    txtDescription[0]->setPlainText(QStringLiteral("Retrieving Settings:") + plainCaption(setting) +
                                    QStringLiteral(" ..."));
    if (!shown.ok())
        m_toolkit.message({shown.error, QString::number(SubscriptOutOfRange), ui::Icon::None, ui::Buttons::Ok});
}

SettingReading frmZanvo_Settings::ReadSetting(const QString &code)
{
    for (int attempt = 1;; ++attempt) {
        m_varo->Z_ExecuteCommand(m_ip, QStringLiteral("G"), code, QString());
        const qint32 error = m_varo->ErrCode();
        if (error == ucVaro::ErrSuccess)
            return {valueOfSuccessfulReply(m_varo->GetData()), false};
        if (error != ucVaro::ErrTimeout)
            return {QStringLiteral("< ") + m_varo->ErrorMessage() + QStringLiteral(" >"), true};
        if (attempt == ReadAttempts || m_guard->stopRequested())
            return {QStringLiteral("Error Code: ") + QString::number(error), true};
    }
}

// --- Writing ---------------------------------------------------------------------------------------

void frmZanvo_Settings::ShowDescription(const QString &text)
{
    SSTab1->ShowDescription(text);
}

void frmZanvo_Settings::UpdateSettings()
{
    const auto updating = m_guard->hold(ui::WaitGuard::OnClose::Wait);
    QStringList failures;
    {
        const ui::BusyPointer busy(m_toolkit);
        for (int s = 0; s < SettingsLayout::SectionCount; ++s) {
            for (int r = 0; r < SettingsLayout::SectionRowCount(s); ++r) {
                const SettingInfo &setting = m_catalogue.section(s)[std::size_t(r)];
                const std::optional<QString> value = ValueToWrite(setting, grd[s]->text(r, SettingsGrids::ValueColumn));
                if (!value)
                    continue;
                m_settingsModified = true;
                ShowDescription(QStringLiteral("Updating ") + setting.Caption + QStringLiteral("..."));
                m_varo->Z_ExecuteCommand(m_ip, QStringLiteral("S"), setting.Code, *value);
                if (m_varo->ErrCode() == ucVaro::ErrSuccess) {
                    ShowDescription(setting.Caption + QStringLiteral(" Updated."));
                } else {
                    ShowDescription(setting.Caption + QStringLiteral(" Updated Failed. ") + errorWithReason(*m_varo));
                    failures.append(plainCaption(setting) + QStringLiteral(": ") + errorWithReason(*m_varo));
                }
            }
        }
        if (m_settingsModified) {
            m_varo->C_Reboot(m_ip);
            ShowDescription(QStringLiteral("Rebooting Device..."));
        }
    }
    if (!failures.isEmpty()) {
        m_toolkit.warn(QStringLiteral("These settings could not be written; the device was rebooted with its "
                                      "other settings:\n") +
                       failures.join(u'\n'));
    }
}

void frmZanvo_Settings::ChangePassword()
{
    const auto changing = m_guard->hold(ui::WaitGuard::OnClose::Wait);
    const std::optional<QString> password = frmZanvo_Settings_Password::Ask(m_toolkit, this);
    if (!password)
        return;
    if (const QString why = frmZanvo_Login::whyNotSendable(*password); !why.isEmpty()) {
        m_toolkit.warn(why); // never the component's reason, which would quote the character
        return;
    }
    {
        const ui::BusyPointer busy(m_toolkit);
        m_varo->S_Password(m_ip, *password);
    }
    if (m_varo->ErrCode() != ucVaro::ErrSuccess)
        m_toolkit.warn(m_varo->ErrorMessage());
    else
        m_settingsModified = true;
}

// --- Editing in place --------------------------------------------------------------------------------
//
// An editor writes every change into the value cell it was opened on, and into that row's twin (the All
// grid's row of a section row, or the section row of an All-grid row), so that neither grid ever shows an
// older value than the other, whichever tab the user turns to next.

void frmZanvo_Settings::buildEntries()
{
    cboEntryItem = new QComboBox(this);
    cboEntryItem->setObjectName(QStringLiteral("cboEntryItem"));
    cboEntryNumber = new QComboBox(this);
    cboEntryNumber->setObjectName(QStringLiteral("cboEntryNumber"));
    cboEntryNumber->setEditable(true);
    cboEntryNumber->setInsertPolicy(QComboBox::NoInsert); // Enter must not add the typed text as a choice
    cboEntryNumber->setCompleter(nullptr); // a typed "0" stays "0" in the box; only the cell shows the choice
    txtEntryString = new QLineEdit(this);
    txtEntryString->setObjectName(QStringLiteral("txtEntryString"));
    txtEntryString->setValidator(new NameRules(txtEntryString, this));
    udEntry = new SpinButton(this);
    udEntry->setObjectName(QStringLiteral("udEntry"));
    ucIP_AddressEntry = new ucIP_Address(m_toolkit, this);
    ucIP_AddressEntry->setObjectName(QStringLiteral("ucIP_AddressEntry"));
    cmdEntry = new QPushButton(QStringLiteral("..."), this);
    cmdEntry->setObjectName(QStringLiteral("cmdEntry"));
    cmdEntry->setAutoDefault(false);

    for (QWidget *editor : {static_cast<QWidget *>(cboEntryItem), static_cast<QWidget *>(cboEntryNumber),
                            static_cast<QWidget *>(txtEntryString)})
        giveLightYellow(editor);
    ucIP_AddressEntry->setBackColor(LightYellowBgr);

    connect(txtEntryString, &QLineEdit::textChanged, this, &frmZanvo_Settings::txtEntryString_Change);
    connect(cboEntryItem, &QComboBox::currentIndexChanged, this, &frmZanvo_Settings::cboEntryItem_Click);
    connect(cboEntryNumber, &QComboBox::editTextChanged, this, &frmZanvo_Settings::cboEntryNumber_Change);
    connect(ucIP_AddressEntry, &ucIP_Address::Change, this, &frmZanvo_Settings::ucIP_AddressEntry_Change);
    connect(cmdEntry, &QPushButton::clicked, this, &frmZanvo_Settings::cmdEntry_Click);

    // Installed after the controls' own filters, so Esc, Enter and Tab reach this window first.
    QList<QObject *> keyed{cboEntryItem, cboEntryNumber, cboEntryNumber->lineEdit(), txtEntryString, cmdEntry};
    for (QLineEdit *box : ucIP_AddressEntry->txt)
        keyed.append(box);
    for (QObject *editor : keyed)
        editor->installEventFilter(this);

    // Tab from the text box of a "..." row reaches its button.
    setTabOrder(txtEntryString, cmdEntry);
    HideEntries();
}

void frmZanvo_Settings::HideEntries()
{
    QWidget *focused = focusWidget();
    const bool hadFocus =
        m_entry.isOpen() && focused &&
        (focused == txtEntryString || focused == cboEntryItem || focused == cboEntryNumber || focused == cmdEntry ||
         cboEntryNumber->isAncestorOf(focused) || ucIP_AddressEntry->isAncestorOf(focused));
    const EntryTarget was = m_entry;
    m_entry = {};
    for (QWidget *editor : {static_cast<QWidget *>(txtEntryString), static_cast<QWidget *>(cboEntryItem),
                            static_cast<QWidget *>(cmdEntry), static_cast<QWidget *>(cboEntryNumber),
                            static_cast<QWidget *>(udEntry), static_cast<QWidget *>(ucIP_AddressEntry)})
        editor->hide();
    // The keyboard goes back to the grid rather than on to whatever control follows the hidden editor.
    if (hadFocus && was.grid == SSTab1->currentIndex() && isVisible())
        grd[was.grid]->setFocus();
}

QRect frmZanvo_Settings::cellInWindow(int grid, int row) const
{
    const ui::Grid &g = *grd[grid];
    const QRect cell = g.cellRect(row, SettingsGrids::ValueColumn);
    const QRect viewport(g.viewport()->pos(), g.viewport()->size());
    if (cell.isEmpty() || !viewport.contains(cell))
        return {}; // scrolled out of sight or not laid out: no editor can stand there
    return {g.mapTo(this, cell.topLeft()), cell.size()};
}

QRect frmZanvo_Settings::entryCellRect() const
{
    return m_entry.isOpen() ? cellInWindow(m_entry.grid, m_entry.row) : QRect();
}

void frmZanvo_Settings::OpenEntry()
{
    const int index = SSTab1->currentIndex();
    if (!editingAllowed() || index < 0 || index >= int(grd.size()))
        return;
    ui::Grid &grid = *grd[index];
    const ui::Grid::Cell current = grid.current();
    if (!isValueCell(index, current.row, current.column))
        return;
    const std::optional<SettingInfo> setting =
        m_catalogue.FindSetting(grid.text(current.row, SettingsGrids::CodeColumn));
    if (!setting)
        return; // a title row of the All grid
    grid.scrollToItem(grid.item(current.row, current.column));
    HideEntries();
    const QRect cell = cellInWindow(index, current.row);
    if (cell.isEmpty())
        return;
    m_entry = {index, current.row};
    m_fillingEntry = true;
    openEntryFor(*setting, cell, grid.text(current.row, current.column));
    m_fillingEntry = false;
}

void frmZanvo_Settings::openEntryFor(const SettingInfo &setting, const QRect &cell, const QString &text)
{
    switch (setting.EntryType) {
    case ENTRY_ITEM:
        openItemList(setting, cell, text);
        break;
    case ENTRY_NUMBER_ITEM:
        openNumberList(setting, cell, text);
        break;
    case ENTRY_NUMBER:
        openNumberBox(setting, cell, text);
        break;
    case ENTRY_IP_ADDRESS:
        openAddress(setting, cell, text);
        break;
    case ENTRY_STRING:
        openString(setting, cell, text);
        break;
    case ENTRY_DIALOG:
        openDialogBox(setting, cell, text);
        break;
    default:
        m_entry = {};
        break;
    }
}

// The list opens on the cell's choice, or on none when the cell matches no choice (a value beyond the list,
// an error text): only a choice the user makes reaches the cell.
void frmZanvo_Settings::openItemList(const SettingInfo &setting, const QRect &cell, const QString &text)
{
    cboEntryItem->clear();
    cboEntryItem->addItems(setting.choices());
    cboEntryItem->setCurrentIndex(cboEntryItem->findText(text, Qt::MatchExactly));
    cboEntryItem->setGeometry(cell);
    cboEntryItem->show();
    cboEntryItem->raise();
    cboEntryItem->setFocus();
}

void frmZanvo_Settings::attachSpin(QLineEdit *box, const SettingInfo &setting, const QRect &cell)
{
    udEntry->attach(box);
    udEntry->setRange(limitOf(setting.MinValue), limitOf(setting.MaxValue));
    udEntry->setStep(limitOf(setting.Increment));
    const int width = udEntry->sizeHint().width();
    udEntry->setGeometry(cell.right() + 1 - width, cell.top(), width, cell.height());
    udEntry->show();
    udEntry->raise();
}

void frmZanvo_Settings::openNumberList(const SettingInfo &setting, const QRect &cell, const QString &text)
{
    attachSpin(cboEntryNumber->lineEdit(), setting, cell);
    cboEntryNumber->clear();
    cboEntryNumber->addItems(setting.choices());
    cboEntryNumber->setCurrentIndex(-1);
    cboEntryNumber->setEditText(text);
    cboEntryNumber->setGeometry(cell.left(), cell.top(), cell.width() - udEntry->width(), cell.height());
    cboEntryNumber->show();
    cboEntryNumber->raise();
    cboEntryNumber->lineEdit()->selectAll(); // typing replaces the number, as in the other boxes
    cboEntryNumber->setFocus();
}

// The box of a number, a name or a "..." row: the cell's whole text, selected so that typing replaces it.
void frmZanvo_Settings::showTextBox(const QRect &geometry, const QString &text, std::optional<int> nameLimit)
{
    auto *rules = static_cast<NameRules *>(const_cast<QValidator *>(txtEntryString->validator()));
    rules->setRules(nameLimit.has_value(), nameLimit.value_or(-1));
    txtEntryString->setText(text);
    txtEntryString->setGeometry(geometry);
    txtEntryString->show();
    txtEntryString->raise();
    txtEntryString->selectAll();
    txtEntryString->setFocus();
}

void frmZanvo_Settings::openNumberBox(const SettingInfo &setting, const QRect &cell, const QString &text)
{
    attachSpin(txtEntryString, setting, cell);
    showTextBox({cell.left(), cell.top(), cell.width() - udEntry->width(), cell.height()}, text, std::nullopt);
}

void frmZanvo_Settings::openAddress(const SettingInfo &setting, const QRect &cell, const QString &text)
{
    // Every part starts empty, so nothing of the address edited before (a MAC's last parts) stays behind.
    for (QLineEdit *box : ucIP_AddressEntry->txt)
        box->clear();
    ucIP_AddressEntry->setDigits(limitOf(setting.MaxValue));
    ucIP_AddressEntry->setIP_Address(text);
    ucIP_AddressEntry->setGeometry(cell);
    ucIP_AddressEntry->show();
    ucIP_AddressEntry->raise();
    ucIP_AddressEntry->SelDigit(1);
}

void frmZanvo_Settings::openString(const SettingInfo &setting, const QRect &cell, const QString &text)
{
    udEntry->attach(nullptr);
    showTextBox(cell, text, setting.MaxValue.trimmed().isEmpty() ? -1 : limitOf(setting.MaxValue));
}

void frmZanvo_Settings::openDialogBox(const SettingInfo &setting, const QRect &cell, const QString &text)
{
    udEntry->attach(nullptr);
    const int side = cell.height();
    cmdEntry->setProperty(TagProperty, setting.Code);
    cmdEntry->setGeometry(cell.right() + 1 - side, cell.top(), side, side);
    cmdEntry->show();
    cmdEntry->raise();
    showTextBox({cell.left(), cell.top(), cell.width() - side, cell.height()}, text, std::nullopt);
}

// An open editor follows its cell when the grid is resized, and goes when its cell is out of sight.
void frmZanvo_Settings::placeEntries()
{
    if (!m_entry.isOpen())
        return;
    const QRect cell = cellInWindow(m_entry.grid, m_entry.row);
    if (cell.isEmpty() || m_entry.grid != SSTab1->currentIndex()) {
        HideEntries();
        return;
    }
    const int spin = udEntry->isVisible() ? udEntry->width() : 0;
    const int button = cmdEntry->isVisible() ? cell.height() : 0;
    if (udEntry->isVisible())
        udEntry->setGeometry(cell.right() + 1 - spin, cell.top(), spin, cell.height());
    if (cmdEntry->isVisible())
        cmdEntry->setGeometry(cell.right() + 1 - button, cell.top(), button, button);
    const QRect box(cell.left(), cell.top(), cell.width() - spin - button, cell.height());
    for (QWidget *editor : {static_cast<QWidget *>(txtEntryString), static_cast<QWidget *>(cboEntryNumber)}) {
        if (editor->isVisible())
            editor->setGeometry(box);
    }
    for (QWidget *editor : {static_cast<QWidget *>(cboEntryItem), static_cast<QWidget *>(ucIP_AddressEntry)}) {
        if (editor->isVisible())
            editor->setGeometry(cell);
    }
}

void frmZanvo_Settings::writeEntry(const QString &text)
{
    if (m_fillingEntry || !m_entry.isOpen())
        return;
    grd[m_entry.grid]->setText(m_entry.row, SettingsGrids::ValueColumn, text);
    if (m_entry.grid == SettingsLayout::AllGridIndex) {
        if (const auto row = SettingsLayout::SectionRowOfAllRow(m_entry.row))
            grd[row->section]->setText(row->row, SettingsGrids::ValueColumn, text);
    } else if (const auto allRow = SettingsLayout::AllRowOf({m_entry.grid, m_entry.row})) {
        grd[SettingsLayout::AllGridIndex]->setText(*allRow, SettingsGrids::ValueColumn, text);
    }
}

void frmZanvo_Settings::txtEntryString_Change(const QString &text)
{
    if (txtEntryString->isVisible())
        writeEntry(text);
}

void frmZanvo_Settings::cboEntryItem_Click(int index)
{
    if (index >= 0 && cboEntryItem->isVisible())
        writeEntry(cboEntryItem->itemText(index));
}

// A typed "0" stands for the list's "0 - Disabled" in the cell; the list itself keeps the "0" being typed.
void frmZanvo_Settings::cboEntryNumber_Change(const QString &text)
{
    if (cboEntryNumber->isVisible())
        writeEntry(text == QStringLiteral("0") ? ZeroDisabled : text);
}

void frmZanvo_Settings::ucIP_AddressEntry_Change(const QString &i_sIP_Address)
{
    if (ucIP_AddressEntry->isVisible())
        writeEntry(i_sIP_Address);
}

void frmZanvo_Settings::cmdEntry_Click()
{
    if (!m_entry.isOpen() || !editingAllowed())
        return;
    const QString code = cmdEntry->property(TagProperty).toString();
    std::optional<qint16> chosen;
    if (code == QStringLiteral("NB"))
        chosen = frmZanvo_Settings_NotificationBitmask::Edit(m_toolkit, txtEntryString->text(), this);
    else if (code == QStringLiteral("S1") || code == QStringLiteral("E1"))
        chosen = frmZanvo_Settings_ASCII_Code::Edit(m_toolkit, txtEntryString->text(), this);
    if (chosen)
        txtEntryString->setText(QString::number(*chosen)); // the box's change writes the cell
    if (txtEntryString->isVisible())
        txtEntryString->setFocus();
}

bool frmZanvo_Settings::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && m_entry.isOpen() && watched != this &&
        std::none_of(grd.begin(), grd.end(), [watched](ui::Grid *g) { return watched == g; })) {
        if (entryKey(watched, static_cast<QKeyEvent *>(event)))
            return true;
    }
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Move) && m_entry.isOpen() &&
        watched == grd[m_entry.grid])
        placeEntries();
    return QDialog::eventFilter(watched, event);
}

// Esc and Enter put the keyboard back on the grid (the editor's text is already in the cell); Tab and
// Shift+Tab go on to the next or previous value cell. Inside the address field Tab moves between its parts,
// and from the box of a "..." row Tab reaches the button first.
bool frmZanvo_Settings::entryKey(QObject *watched, QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (key == Qt::Key_Escape ||
        ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier && watched != cmdEntry)) {
        leaveEntry(0);
        return true;
    }
    // Up and Down step the number of a number list, as in a number box, rather than pick its one choice.
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && mods == Qt::NoModifier && watched == cboEntryNumber &&
        udEntry->isVisible()) {
        key == Qt::Key_Up ? udEntry->stepUp() : udEntry->stepDown();
        return true;
    }
    const bool inAddress = ucIP_AddressEntry->isAncestorOf(qobject_cast<QWidget *>(watched));
    if ((key == Qt::Key_Tab && mods == Qt::NoModifier) && !inAddress) {
        if (watched == txtEntryString && cmdEntry->isVisible()) {
            cmdEntry->setFocus(Qt::TabFocusReason);
            return true;
        }
        leaveEntry(+1);
        return true;
    }
    if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && mods == Qt::ShiftModifier)) {
        if (watched == cmdEntry) {
            txtEntryString->setFocus(Qt::BacktabFocusReason);
            return true;
        }
        leaveEntry(-1);
        return true;
    }
    return false;
}

void frmZanvo_Settings::leaveEntry(int rowStep)
{
    const EntryTarget was = m_entry;
    HideEntries();
    if (!was.isOpen())
        return;
    ui::Grid &grid = *grd[was.grid];
    grid.setFocus();
    for (int row = was.row + rowStep; rowStep != 0 && row >= 0 && row < grid.rowCount(); row += rowStep) {
        if (!SSTab1->isTitleRow(was.grid, row)) {
            grid.setCurrentCell(row, SettingsGrids::ValueColumn);
            return;
        }
    }
}

// Choosing another tab hides the editor and brings the grids in step with the one that was in front, so
// the tab now shown never shows an older value.
void frmZanvo_Settings::SSTab1_Click(int index)
{
    HideEntries();
    const int before = m_tabShown;
    m_tabShown = index;
    if (m_state != State::Ready || before == index)
        return;
    m_toolkit.runGuarded([this, before] {
        const ui::BusyPointer busy(m_toolkit);
        if (before == SettingsLayout::AllGridIndex)
            SSTab1->CopyAllToSections();
        else
            SSTab1->FillAllGrid();
    });
}
