/*
 * Builds, fills and reads back one editor per cell, choosing its kind from the EntryType of the
 * setting whose code the cell carries. createEditor() stamps that type on the editor, and
 * setEditorData() and setModelData() switch on the stamp to find the right control inside.
 * Compound editors mark their parts with a reference back to the whole, so that eventFilter() can
 * turn a key in one part into an ending of the editor through leave(). m_open remembers the editor
 * last made, which lets finishEditing() commit it from outside.
 */
#include "SettingValueDelegate.h"

#include "LeadingNumber.h"
#include "NameRules.h"
#include "SpinButton.h"
#include "ValueCheck.h"
#include "frmZanvo_Settings_ASCII_Code.h"
#include "frmZanvo_Settings_NotificationBitmask.h"
#include "ucIP_Address.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <limits>

namespace {

const char *const EntryTypeProperty = "entryType";
const char *const EntryOfProperty = "entryOf";
const QString ZeroTyped = QStringLiteral("0");

// A limit field of the catalogue as a whole number (empty reads as 0), as the settings window reads it.
qint32 limitOf(const QString &field)
{
    const double number = varo::roundHalfEven(varo::readLeadingNumber(field));
    // Clamped before the cast, since converting a double outside the qint32 range is undefined:
    // 3000000000 becomes 2147483647.
    return qint32(
        std::clamp(number, double(std::numeric_limits<qint32>::min()), double(std::numeric_limits<qint32>::max())));
}

QWidget *rowOfParts(QWidget *parent, const QList<QWidget *> &parts)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The parts arrive without a parent of their own; the row takes them over and deletes them
    // with itself. Text boxes and lists stretch, while buttons keep their width.
    for (QWidget *part : parts) {
        part->setParent(row);
        layout->addWidget(part, qobject_cast<QLineEdit *>(part) || qobject_cast<QComboBox *>(part) ? 1 : 0);
    }
    // The view focuses the editor it opened, and the proxy passes that on to the first part, so
    // `parts` must not be empty.
    row->setFocusProxy(parts.first());
    return row;
}

QComboBox *listOf(QWidget *editor)
{
    // The editor is either the list itself, as from itemList(), or a row that holds one. Null
    // means it has no list, which eventFilter() relies on to tell the number list from the number
    // box.
    if (auto *list = qobject_cast<QComboBox *>(editor))
        return list;
    return editor->findChild<QComboBox *>();
}

QLineEdit *boxOf(QWidget *editor)
{
    if (auto *box = qobject_cast<QLineEdit *>(editor))
        return box;
    // Direct children only, so the line edit inside an editable list, one level deeper, is not
    // mistaken for the editor's own box.
    return editor->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
}

SpinButton *attachedSpin(QLineEdit *box, const SettingInfo &setting)
{
    auto *spin = new SpinButton;
    spin->attach(box);
    spin->setRange(limitOf(setting.MinValue), limitOf(setting.MaxValue));
    spin->setStep(limitOf(setting.Increment));
    return spin;
}

} // namespace

SettingValueDelegate::SettingValueDelegate(ui::Toolkit &toolkit, const SettingsCatalogue &catalogue, QObject *parent)
    : QStyledItemDelegate(parent), m_toolkit(toolkit), m_catalogue(catalogue)
{
}

QWidget *SettingValueDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                            const QModelIndex &index) const
{
    const std::optional<SettingInfo> setting = m_catalogue.FindSetting(index.data(CodeRole).toString());
    // With no editor returned, the view leaves the cell closed. An unknown entry type ends the
    // same way below.
    if (!setting)
        return nullptr;
    QWidget *editor = nullptr;
    switch (setting->EntryType) {
    case ENTRY_ITEM:
        editor = itemList(parent, *setting);
        break;
    case ENTRY_NUMBER_ITEM:
        editor = numberList(parent, *setting);
        break;
    case ENTRY_NUMBER:
        editor = numberBox(parent, *setting);
        break;
    case ENTRY_IP_ADDRESS:
        editor = address(parent, *setting);
        break;
    case ENTRY_STRING:
        editor = nameBox(parent, *setting);
        break;
    case ENTRY_DIALOG:
        editor = dialogBox(parent, *setting);
        break;
    default:
        return nullptr;
    }
    editor->setProperty(EntryTypeProperty, setting->EntryType);
    // Without a filled background the cell's painted text would show through the row widget.
    editor->setAutoFillBackground(true);
    // A QPointer, so it turns null by itself once the view has deleted the editor; mutable because
    // this method is const.
    m_open = editor;
    return editor;
}

QWidget *SettingValueDelegate::itemList(QWidget *parent, const SettingInfo &setting) const
{
    auto *list = new QComboBox(parent);
    list->addItems(setting.choices());
    list->setAccessibleName(plainCaption(setting));
    return list;
}

// A typed number, or a choice of the list; Up and Down step the number rather than pick the list's one choice.
QWidget *SettingValueDelegate::numberList(QWidget *parent, const SettingInfo &setting) const
{
    auto *list = new QComboBox;
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);
    // The default completer would extend a half-typed number to a matching choice of the list.
    list->setCompleter(nullptr);
    list->addItems(setting.choices());
    list->setAccessibleName(plainCaption(setting));
    SpinButton *spin = attachedSpin(list->lineEdit(), setting);
    QWidget *editor = rowOfParts(parent, {list, spin});
    // Both the list and its inner line edit are watched, so a key is caught whichever of them
    // receives it.
    watchParts(editor, {list, list->lineEdit()});
    return editor;
}

QWidget *SettingValueDelegate::numberBox(QWidget *parent, const SettingInfo &setting) const
{
    auto *box = new QLineEdit;
    box->setAccessibleName(plainCaption(setting));
    SpinButton *spin = attachedSpin(box, setting);
    QWidget *editor = rowOfParts(parent, {box, spin});
    watchParts(editor, {box});
    return editor;
}

QWidget *SettingValueDelegate::address(QWidget *parent, const SettingInfo &setting) const
{
    auto *field = new ucIP_Address(m_toolkit, parent);
    // For an address, MaxValue sets the field's digits and is not an upper bound.
    field->setDigits(limitOf(setting.MaxValue));
    field->setFieldName(plainCaption(setting));
    QList<QWidget *> parts;
    for (QLineEdit *box : field->txt)
        parts.append(box);
    watchParts(field, parts);
    return field;
}

QWidget *SettingValueDelegate::nameBox(QWidget *parent, const SettingInfo &setting) const
{
    auto *box = new QLineEdit(parent);
    box->setAccessibleName(plainCaption(setting));
    auto *rules = new NameRules(box, box);
    // A blank limit has to become -1 here: limitOf() would read it as 0, and NameRules would then
    // refuse every added character.
    rules->setRules(true, setting.MaxValue.trimmed().isEmpty() ? -1 : limitOf(setting.MaxValue));
    box->setValidator(rules);
    return box;
}

QWidget *SettingValueDelegate::dialogBox(QWidget *parent, const SettingInfo &setting) const
{
    auto *box = new QLineEdit;
    box->setAccessibleName(plainCaption(setting));
    auto *choose = new QPushButton(QStringLiteral("..."));
    choose->setObjectName(QStringLiteral("cmdEntry"));
    choose->setAutoDefault(false);
    choose->setAccessibleName(QStringLiteral("Choose %1").arg(plainCaption(setting)));
    choose->setAccessibleDescription(QStringLiteral("Opens a dialog to choose the value"));
    choose->setFixedWidth(choose->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 12);
    const QString code = setting.Code;
    // `box` is the connection's context, so the connection ends with the box.
    connect(choose, &QPushButton::clicked, box, [this, box, code] {
        std::optional<qint16> chosen;
        if (code == QStringLiteral("NB"))
            chosen = frmZanvo_Settings_NotificationBitmask::Edit(m_toolkit, box->text(), box->window());
        else
            chosen = frmZanvo_Settings_ASCII_Code::Edit(m_toolkit, box->text(), box->window());
        // A dialog left without a choice leaves the typed text as it was.
        if (chosen)
            box->setText(QString::number(*chosen));
        box->setFocus();
    });
    QWidget *editor = rowOfParts(parent, {box, choose});
    watchParts(editor, {box, choose});
    return editor;
}

// The parts of an editor made of several controls hear Enter, Esc and Tab for the editor as a whole.
void SettingValueDelegate::watchParts(QWidget *editor, const QList<QWidget *> &parts) const
{
    for (QWidget *part : parts) {
        part->setProperty(EntryOfProperty, QVariant::fromValue<QObject *>(editor));
        // The cast is needed because createEditor() and its helpers are const, while an event
        // filter must be a non-const QObject.
        part->installEventFilter(const_cast<SettingValueDelegate *>(this));
    }
}

void SettingValueDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QString text = index.data(Qt::EditRole).toString();
    switch (editor->property(EntryTypeProperty).toInt()) {
    case ENTRY_ITEM:
        // A text that is not among the choices gives index -1, so nothing is selected and
        // setModelData() will leave the cell alone.
        listOf(editor)->setCurrentIndex(listOf(editor)->findText(text, Qt::MatchExactly));
        break;
    case ENTRY_NUMBER_ITEM:
        listOf(editor)->setCurrentIndex(-1);
        listOf(editor)->setEditText(text);
        // Selected as a whole, so the first typed character replaces the old value.
        listOf(editor)->lineEdit()->selectAll();
        break;
    case ENTRY_IP_ADDRESS: {
        auto *field = static_cast<ucIP_Address *>(editor);
        for (QLineEdit *box : field->txt)
            box->clear();
        field->setIP_Address(text);
        break;
    }
    default:
        boxOf(editor)->setText(text);
        boxOf(editor)->selectAll();
        break;
    }
}

void SettingValueDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    const std::optional<SettingInfo> setting = m_catalogue.FindSetting(index.data(CodeRole).toString());
    if (!setting)
        return;
    QString text;
    switch (editor->property(EntryTypeProperty).toInt()) {
    case ENTRY_ITEM:
        if (listOf(editor)->currentIndex() < 0)
            return; // no choice made: the cell keeps what it showed
        text = listOf(editor)->currentText();
        break;
    case ENTRY_NUMBER_ITEM:
        // A typed "0" stands for the list's first choice, as in the settings window.
        text = listOf(editor)->currentText();
        // Compared as exact text: "0" is replaced, while "00" goes into the cell as typed.
        if (text == ZeroTyped)
            text = setting->Items[0];
        break;
    case ENTRY_IP_ADDRESS:
        text = static_cast<ucIP_Address *>(editor)->IP_Address();
        break;
    default:
        text = boxOf(editor)->text();
        break;
    }
    model->setData(index, text, Qt::EditRole);
}

void SettingValueDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                const QModelIndex &) const
{
    // The whole cell is covered, not just the area where the style would draw the text.
    editor->setGeometry(option.rect);
}

void SettingValueDelegate::finishEditing()
{
    if (!m_open)
        return;
    QWidget *editor = m_open;
    // Cleared before the signals, so a call back into this method while they are handled finds
    // nothing open. The commit comes before the close, because the view disposes of the editor on
    // closing.
    m_open = nullptr;
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}

// The keyboard goes back to the table: the view takes it back only from an editor whose first part has it.
void SettingValueDelegate::leave(QWidget *editor, bool commit, QAbstractItemDelegate::EndEditHint hint)
{
    m_open = nullptr;
    QWidget *viewport = editor->parentWidget();
    // The editor's parent is the viewport, and the viewport's parent is the table. Focus moves
    // only if it is inside the editor now; a widget elsewhere that already has it keeps it.
    if (viewport && viewport->parentWidget() && editor->isAncestorOf(QApplication::focusWidget()))
        viewport->parentWidget()->setFocus();
    if (commit)
        emit commitData(editor);
    emit closeEditor(editor, hint);
}

bool SettingValueDelegate::eventFilter(QObject *watched, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(watched->property(EntryOfProperty).value<QObject *>());
    // Editors that are a single control, the choose-only list and the name box, carry no such mark
    // and get the base class's key handling.
    if (!editor)
        return QStyledItemDelegate::eventFilter(watched, event);
    // The base class may commit and close on a lost focus. Letting such events pass keeps the
    // editor open while focus moves between its parts, as from the box to its "..." button.
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // The keypad flag is masked out so that the keypad's Enter counts as Enter without modifiers.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const bool inAddress = qobject_cast<ucIP_Address *>(editor) != nullptr;
    // Tab in a text box with a push button beside it moves on to that button instead of ending the
    // edit.
    const bool toButton = key->key() == Qt::Key_Tab && qobject_cast<QLineEdit *>(watched) &&
                          editor->findChild<QPushButton *>() != nullptr;
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier &&
        !qobject_cast<QPushButton *>(watched)) {
        leave(editor, true, QAbstractItemDelegate::SubmitModelCache);
        return true;
    }
    if (key->key() == Qt::Key_Escape) {
        leave(editor, false, QAbstractItemDelegate::RevertModelCache);
        return true;
    }
    if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && mods == Qt::NoModifier) {
        // Requires both a spin button and a list, so this applies to the number list; in a plain
        // number box the keys pass on unhandled.
        if (auto *spin = editor->findChild<SpinButton *>(); spin && listOf(editor)) {
            key->key() == Qt::Key_Up ? spin->stepUp() : spin->stepDown();
            return true;
        }
    }
    // In the address field Tab and Backtab pass through, so they can move between its boxes.
    // Elsewhere they commit and close, and Backtab on the "..." button does so too. NoHint means
    // no neighbouring cell is opened.
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && !inAddress && !toButton) {
        leave(editor, true, QAbstractItemDelegate::NoHint);
        return true;
    }
    return false;
}
