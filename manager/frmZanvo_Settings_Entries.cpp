#include "frmZanvo_Settings.h"

#include "Grid.h"
#include "LeadingNumber.h"
#include "NameRules.h"
#include "SettingsGrids.h"
#include "SettingsLayout.h"
#include "SpinButton.h"
#include "Toolkit.h"
#include "frmZanvo_Settings_ASCII_Code.h"
#include "frmZanvo_Settings_NotificationBitmask.h"
#include "ucIP_Address.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString ZeroDisabled = QStringLiteral("0 - Disabled");
const char *const TagProperty = "tag";
constexpr quint32 LightYellowBgr = 0x00C0FFFF; // red 255, green 255, blue 192 as 0x00BBGGRR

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

// The editors stand over the grid without a label of their own, so a screen reader calls each after the
// setting it edits.
void frmZanvo_Settings::nameEntries(const SettingInfo &setting)
{
    const QString caption = setting.Caption.trimmed();
    for (QWidget *editor : {static_cast<QWidget *>(cboEntryItem), static_cast<QWidget *>(cboEntryNumber),
                            static_cast<QWidget *>(cboEntryNumber->lineEdit()), static_cast<QWidget *>(txtEntryString)})
        editor->setAccessibleName(caption);
    const QString stepping = setting.EntryType == ENTRY_NUMBER || setting.EntryType == ENTRY_NUMBER_ITEM
                                 ? QStringLiteral("Up and Down step the number. ")
                                 : QString();
    const QString closing = QStringLiteral("Enter or Esc closes the editor.");
    for (QWidget *editor : {static_cast<QWidget *>(cboEntryNumber), static_cast<QWidget *>(cboEntryNumber->lineEdit()),
                            static_cast<QWidget *>(txtEntryString)})
        editor->setAccessibleDescription(stepping + closing);
    cboEntryItem->setAccessibleDescription(closing);
    ucIP_AddressEntry->setFieldName(caption);
    cmdEntry->setAccessibleName(QStringLiteral("Choose %1").arg(caption));
    cmdEntry->setAccessibleDescription(QStringLiteral("Opens a dialog to choose the value"));
}

void frmZanvo_Settings::openEntryFor(const SettingInfo &setting, const QRect &cell, const QString &text)
{
    nameEntries(setting);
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
