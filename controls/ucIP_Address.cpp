#include "ucIP_Address.h"

#include "LeadingNumber.h"
#include "Toolkit.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStringList>

#include <algorithm>
#include <iterator>
#include <tuple>

namespace {

constexpr int MaxDigits = 6;
constexpr int RightMargin = 2; // keeps the last number clear of the frame's edge
constexpr int BoxPadding = 4;  // room on each side of "255" in the size hint
constexpr quint32 White = 0x00FFFFFF;

QColor fromBgr(quint32 colour)
{
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

void setRoleColour(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

enum class KeyKind { Digit, Tab, Passed, Discarded };

bool isDigit(const QKeyEvent &event)
{
    const QString text = event.text();
    return text.size() == 1 && text.front() >= QLatin1Char('0') && text.front() <= QLatin1Char('9');
}

bool isDigitsOnly(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

// A box's number as it is read: decimal, so a leading zero is dropped ("040" is 40, "000" is 0). Anything
// but digits (only written text can hold it) stays as it is for the window to judge.
QString decimalNumber(const QString &text)
{
    if (!isDigitsOnly(text))
        return text;
    qsizetype zeros = 0;
    while (zeros < text.size() - 1 && text.at(zeros) == u'0')
        ++zeros;
    return text.mid(zeros);
}

// A whole address of `parts` numbers of one to three digits each, as a paste may bring it.
bool isWholeAddress(const QString &text, int parts)
{
    const QStringList numbers = text.split(QLatin1Char('.'));
    return numbers.size() == parts && std::all_of(numbers.cbegin(), numbers.cend(), [](const QString &number) {
               return number.size() <= 3 && isDigitsOnly(number);
           });
}

KeyKind classify(const QKeyEvent &event)
{
    const bool withCommandModifier = event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    switch (event.key()) {
    case Qt::Key_Backspace:
        return KeyKind::Passed;
    case Qt::Key_Tab:
        return withCommandModifier ? KeyKind::Discarded : KeyKind::Tab;
    // Shift+Tab keeps its usual work of going back along the focus chain: box by box, then out of the
    // control, so that a keyboard user is never caught in the wrap-around of Tab.
    case Qt::Key_Backtab:
        return KeyKind::Passed;
    // Keys that type no character keep their usual work: moving the cursor, deleting, and reaching the
    // window's default and cancel buttons (a dialog holding this control must still close on Enter/Esc).
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return KeyKind::Passed;
    default:
        return isDigit(event) && !withCommandModifier ? KeyKind::Digit : KeyKind::Discarded;
    }
}

} // namespace

ucIP_Address::ucIP_Address(ui::Toolkit &toolkit, QWidget *parent) : QWidget(parent), m_toolkit(toolkit)
{
    buildControls();
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(txt[0]); // entering the control by Tab or click puts the user at the first number
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFieldName(tr("Address"));
    applyBackColor();
    pic->setGeometry(rect());
    ArrangeDigits();
}

void ucIP_Address::buildControls()
{
    pic = new QFrame(this);
    pic->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    pic->setAutoFillBackground(true);
    setRoleColour(pic, QPalette::Window, fromBgr(White));

    for (int i = 0; i < MaxDigits; ++i) {
        auto *box = new QLineEdit(QStringLiteral("255"), pic);
        box->setFrame(false);
        box->setAlignment(Qt::AlignCenter);
        box->setMaxLength(3);
        box->setInputMethodHints(Qt::ImhDigitsOnly);
        // The last word on every route into the box that the filter below does not see itself.
        box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), box));
        box->setAccessibleDescription(tr("Number %1 of the address").arg(i + 1));
        box->installEventFilter(this);
        connect(box, &QLineEdit::textChanged, this, [this] { emit Change(IP_Address()); });
        txt[i] = box;
    }
    for (int i = 0; i < MaxDigits - 1; ++i) {
        auto *separator = new QLabel(QStringLiteral("."), pic);
        separator->setAlignment(Qt::AlignCenter);
        separator->setAutoFillBackground(true);
        lbl[i] = separator;
    }
}

void ucIP_Address::setFieldName(const QString &name)
{
    static const char *const Ordinals[] = {"first", "second", "third", "fourth", "fifth", "sixth"};
    static_assert(std::size(Ordinals) == std::tuple_size_v<decltype(txt)>);
    setAccessibleName(name);
    for (std::size_t i = 0; i < txt.size(); ++i)
        txt[i]->setAccessibleName(tr("%1, %2 number").arg(name, QLatin1String(Ordinals[i])));
}

void ucIP_Address::setDigits(double i_iDigits)
{
    const double digits = varo::roundHalfEven(i_iDigits);
    if (!(digits >= 1 && digits <= MaxDigits)) { // written so that NaN is refused too
        m_toolkit.warn(QStringLiteral("Ditits must be in 1 ~ 6."));
        return;
    }
    m_iDigits = static_cast<qint16>(digits);
    ArrangeDigits();
    updateGeometry();
}

QString ucIP_Address::IP_Address() const
{
    QStringList parts;
    for (int i = 0; i < m_iDigits; ++i)
        parts.append(decimalNumber(txt[i]->text()));
    return parts.join(QLatin1Char('.'));
}

void ucIP_Address::setIP_Address(const QString &i_sIP_Address)
{
    if (i_sIP_Address.isEmpty())
        return; // no part at all, so no box changes
    const QStringList parts = i_sIP_Address.split(QLatin1Char('.'));
    const qsizetype used = std::min<qsizetype>(parts.size(), MaxDigits);
    // Each box raises Change, and a listener may fail; the boxes written before then keep their new text.
    m_toolkit.runGuarded([&] {
        for (qsizetype i = 0; i < used; ++i)
            txt[i]->setText(decimalNumber(parts[i])); // a box holds at most three characters: a longer part is cut
    });
}

void ucIP_Address::setBackColor(quint32 i_lBackColor)
{
    m_lBackColor = i_lBackColor;
    applyBackColor();
}

void ucIP_Address::applyBackColor()
{
    const QColor colour = fromBgr(m_lBackColor);
    for (QLineEdit *box : txt)
        setRoleColour(box, QPalette::Base, colour);
    for (QLabel *separator : lbl)
        setRoleColour(separator, QPalette::Window, colour);
}

void ucIP_Address::SelDigit(qint16 i_iDigit)
{
    if (i_iDigit >= 1 && i_iDigit <= m_iDigits)
        selectBox(i_iDigit - 1);
}

void ucIP_Address::selectBox(int Index)
{
    // Focus first: a box losing the focus drops its selection, one gaining it keeps what we select.
    txt[Index]->setFocus(Qt::OtherFocusReason);
    txt[Index]->selectAll();
}

bool ucIP_Address::eventFilter(QObject *watched, QEvent *event)
{
    const auto box = std::find(txt.begin(), txt.end(), watched);
    if (box != txt.end() && !m_forwardingKey)
        return boxEvent(int(box - txt.begin()), event);
    return QWidget::eventFilter(watched, event);
}

bool ucIP_Address::boxEvent(int Index, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Paste)) {
            pasteInto(Index, QGuiApplication::clipboard()->text());
            return true;
        }
        if (key->matches(QKeySequence::Copy)) {
            copyAddress();
            return true;
        }
        return txt_KeyPress(Index, key);
    }
    case QEvent::ContextMenu:
        showContextMenu(Index, static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        // A whole address fills the boxes; digits that fit go where they are dropped; the rest is refused.
        auto *drop = static_cast<QDropEvent *>(event);
        const QString text = drop->mimeData()->text().trimmed();
        if (isWholeAddress(text, m_iDigits)) {
            drop->acceptProposedAction();
            if (event->type() == QEvent::Drop)
                pasteInto(Index, text);
            return true;
        }
        if (isDigitsOnly(text) && txt[Index]->text().size() + text.size() <= txt[Index]->maxLength())
            return false;
        drop->ignore();
        return true;
    }
    case QEvent::InputMethod: {
        const QString committed = static_cast<QInputMethodEvent *>(event)->commitString();
        return !committed.isEmpty() && !fits(Index, committed); // refused whole, or left to the box
    }
    case QEvent::FocusOut:
        showAsRead(Index);
        return false;
    case QEvent::MouseButtonRelease: {
        // The middle button pastes the X11 selection.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (mouse->button() != Qt::MiddleButton || !clipboard->supportsSelection())
            return false;
        pasteInto(Index, clipboard->text(QClipboard::Selection));
        return true;
    }
    default:
        return false;
    }
}

// A number typed with leading zeros is shown as it counts once the user leaves its box. The address is the
// same, so no Change is raised.
void ucIP_Address::showAsRead(int Index)
{
    QLineEdit *box = txt[Index];
    const QString shown = decimalNumber(box->text());
    if (shown == box->text())
        return;
    const QSignalBlocker quiet(box);
    box->setText(shown);
}

// A whole address fills all the boxes; digits go into the box where its text allows; anything else is
// refused and nothing changes. True when something was taken.
bool ucIP_Address::pasteInto(int Index, const QString &text)
{
    const QString pasted = text.trimmed();
    if (isWholeAddress(pasted, m_iDigits)) {
        setIP_Address(pasted);
        return true;
    }
    if (!fits(Index, pasted))
        return false;
    txt[Index]->insert(pasted);
    return true;
}

// Whether the text may go into the box in place of its selection: digits, and at most three in all (the box
// would otherwise cut a longer result short without a word).
bool ucIP_Address::fits(int Index, const QString &text) const
{
    const QLineEdit *box = txt[Index];
    return isDigitsOnly(text) && box->text().size() - box->selectedText().size() + text.size() <= box->maxLength();
}

void ucIP_Address::copyAddress() const
{
    QGuiApplication::clipboard()->setText(IP_Address());
}

// The boxes' menu: Copy and Paste only, taking the whole address as the keys do. (The box's standard menu
// would offer undo, cut and delete of single digits, which the keys of this control do not.)
void ucIP_Address::showContextMenu(int Index, const QPoint &globalPos)
{
    auto *menu = new QMenu(txt[Index]);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto withKeys = [](const QString &caption, QKeySequence::StandardKey keys) {
        return caption + u'\t' + QKeySequence(keys).toString(QKeySequence::NativeText);
    };
    QAction *copy = menu->addAction(withKeys(tr("&Copy"), QKeySequence::Copy), this, &ucIP_Address::copyAddress);
    copy->setObjectName(QStringLiteral("edit-copy"));
    QAction *paste = menu->addAction(withKeys(tr("&Paste"), QKeySequence::Paste), this,
                                     [this, Index] { pasteInto(Index, QGuiApplication::clipboard()->text()); });
    paste->setObjectName(QStringLiteral("edit-paste"));
    paste->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    menu->popup(globalPos);
}

bool ucIP_Address::txt_KeyPress(int Index, QKeyEvent *event)
{
    switch (classify(*event)) {
    case KeyKind::Digit:
        // The length counts before the key acts, whatever is selected: a third digit completes the number.
        if (txt[Index]->text().size() == 2 && Index < m_iDigits - 1) {
            enterDigit(Index, event);
            selectBox(Index + 1);
            return true;
        }
        return false;
    case KeyKind::Tab:
        selectBox((Index + 1) % m_iDigits);
        return true;
    case KeyKind::Passed:
        return false;
    case KeyKind::Discarded:
        break;
    }
    return true;
}

void ucIP_Address::enterDigit(int Index, QKeyEvent *event)
{
    // The digit belongs to this box although the focus moves on, so the box takes it before the move.
    const QScopedValueRollback forwarding(m_forwardingKey, true);
    QCoreApplication::sendEvent(txt[Index], event);
}

void ucIP_Address::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    pic->setGeometry(rect());
    ArrangeDigits();
}

void ucIP_Address::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
        ArrangeDigits();
    }
}

void ucIP_Address::ArrangeDigits()
{
    HideDigits();
    const QRect area = pic->contentsRect();
    const int separator = separatorWidth();
    const int boxWidth = std::max(0, (area.width() - (m_iDigits - 1) * separator - RightMargin) / m_iDigits);
    int left = area.left();
    for (int i = 0; i < m_iDigits; ++i) {
        if (i > 0) {
            lbl[i - 1]->setGeometry(left, area.top(), separator, area.height());
            lbl[i - 1]->show();
            left += separator;
        }
        txt[i]->setGeometry(left, area.top(), boxWidth, area.height());
        txt[i]->show();
        left += boxWidth;
    }
}

void ucIP_Address::HideDigits()
{
    // Only what the count leaves out is hidden: hiding a shown box would take the focus from it at every
    // resize, in the middle of typing.
    for (int i = m_iDigits; i < MaxDigits; ++i)
        txt[i]->hide();
    for (int i = std::max(0, m_iDigits - 1); i < MaxDigits - 1; ++i)
        lbl[i]->hide();
}

int ucIP_Address::separatorWidth() const
{
    return std::max(4, fontMetrics().horizontalAdvance(QLatin1Char('.')) + 2);
}

QSize ucIP_Address::sizeFor(const QString &boxText) const
{
    const int boxWidth = txt[0]->fontMetrics().horizontalAdvance(boxText) + 2 * BoxPadding;
    const int frame = 2 * pic->frameWidth();
    const int width = m_iDigits * boxWidth + (m_iDigits - 1) * separatorWidth() + RightMargin + frame;
    return {width, txt[0]->sizeHint().height() + frame};
}

QSize ucIP_Address::sizeHint() const
{
    return sizeFor(QStringLiteral("255"));
}

QSize ucIP_Address::minimumSizeHint() const
{
    return sizeFor(QStringLiteral("0"));
}
