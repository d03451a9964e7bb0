#include "frmMain_usVaro_Tester.h"

#include "Ipv4Text.h"
#include "LeadingNumber.h"
#include "LogBox.h"
#include "PageScrollArea.h"
#include "Toolkit.h"
#include "VaroMessages.h"
#include "WaitGuard.h"
#include "WheelNeedsFocus.h"
#include "frmZanvo_Main.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

using namespace tester;

namespace {

template <class... Ts> struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Spelled out: not every C++20 compiler deduces an aggregate's arguments from its initialisers yet.
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

// Columns of a setting row.
enum Column { CaptionColumn, ValueColumn, GetColumn, SetColumn, NoteColumn, ColumnCount };

constexpr int DsrBit = 4;
constexpr int CtsBit = 16;
// The log's width in average characters: at least, and what it gets when the screen has room.
constexpr int LogMinimumCharacters = 24;
constexpr int LogPreferredCharacters = 44;
// A drop-down list asks for this many characters: the number and the start of its meaning stay in sight on a
// small screen, and the open list shows every item whole.
constexpr int ListCharacters = 16;

const QString LineEnd = QStringLiteral("\r\n");
const QString LastDeviceAddressKey = QStringLiteral("tester/lastDeviceAddress");

QString fromLatin1(const char *text)
{
    return QString::fromLatin1(text);
}

QString captionWithoutColon(const char *caption)
{
    QString text = fromLatin1(caption);
    if (text.endsWith(u':'))
        text.chop(1);
    return text;
}

QString textOf(const QWidget *control)
{
    if (const auto *box = qobject_cast<const QLineEdit *>(control))
        return box->text();
    if (const auto *list = qobject_cast<const QComboBox *>(control))
        return list->currentText();
    throw std::logic_error("a button reads its value from a control that has no text");
}

qint16 positionOf(const QWidget *control)
{
    if (const auto *list = qobject_cast<const QComboBox *>(control))
        return qint16(list->currentIndex()); // -1 when nothing is chosen
    throw std::logic_error("a button reads a list position from a control that is not a list");
}

// Widest size hint among the items that stand in that one column alone.
int widestInColumn(QGridLayout &grid, int column)
{
    int width = 0;
    for (int i = 0; i < grid.count(); ++i) {
        int row = 0, itemColumn = 0, rowSpan = 0, columnSpan = 0;
        grid.getItemPosition(i, &row, &itemColumn, &rowSpan, &columnSpan);
        if (itemColumn == column && columnSpan == 1)
            width = std::max(width, grid.itemAt(i)->sizeHint().width());
    }
    return width;
}

void showBitmask(const std::array<QCheckBox *, 2> &boxes, QLineEdit &bitmask)
{
    const int sum = (boxes[0]->isChecked() ? DsrBit : 0) + (boxes[1]->isChecked() ? CtsBit : 0);
    bitmask.setText(QString::number(sum));
}

// Narrow buttons for "G" and "S": the style would otherwise give each the width of a dialog button.
void makeNarrow(QPushButton *button)
{
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("WW")) + 14);
}

// A caption or note of a setting row. It asks for the width of its text on one line (a word-wrapping label
// would ask for a narrower, wrapped shape), or for a preferred width that lines the columns up across tabs;
// on a narrow window it gives way and takes more lines.
class RowLabel : public QLabel {
public:
    RowLabel(const QString &text, QWidget *parent) : QLabel(text, parent) { setWordWrap(true); }
    void setPreferredWidth(int width)
    {
        m_preferredWidth = width;
        updateGeometry();
    }
    int oneLineWidth() const
    {
        const QMargins frame = contentsMargins();
        return fontMetrics().size(Qt::TextSingleLine, text()).width() + 2 * margin() + frame.left() + frame.right();
    }
    QSize sizeHint() const override
    {
        const int width = std::max(oneLineWidth(), m_preferredWidth);
        return {width, heightForWidth(width)};
    }

private:
    int m_preferredWidth = 0;
};

// Tabs that ask for room for the whole row of their captions, where a tab widget asks only for its page's.
class SettingsTabs : public QTabWidget {
public:
    using QTabWidget::QTabWidget;
    QSize sizeHint() const override
    {
        const int frame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
        const QSize hint = QTabWidget::sizeHint();
        return {std::max(hint.width(), tabBar()->sizeHint().width() + frame), hint.height()};
    }
};

// The column of the IP box and the log asks only for its minimum width: the tab pages get the window's width
// first, so that their G and S buttons stay in sight, and the log takes what is left (and all that is spare).
class LogColumn : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {minimumSizeHint().width(), QWidget::sizeHint().height()}; }
};

} // namespace

frmMain_usVaro_Tester::frmMain_usVaro_Tester(ui::Toolkit &toolkit, VaroFactory makeVaro, QWidget *parent)
    : frmMain_usVaro_Tester(toolkit, std::move(makeVaro), QString(), parent)
{
}

frmMain_usVaro_Tester::frmMain_usVaro_Tester(ui::Toolkit &toolkit, VaroFactory makeVaro, const QString &addressBookPath,
                                             QWidget *parent)
    : QWidget(parent), m_toolkit(toolkit), m_makeVaro(std::move(makeVaro)), m_addressBookPath(addressBookPath),
      m_ucvaro(m_makeVaro())
{
    showVaroMessagesWith(*m_ucvaro, m_toolkit);
    m_guard = new ui::WaitGuard(this, [this] { return m_ucvaro->isBusy(); });
    setWindowTitle(QStringLiteral("Form1"));
    announceAsWindow();
    buildControls();
    ui::wheelChangesOnlyFocusedFields(*this);
}

frmMain_usVaro_Tester::~frmMain_usVaro_Tester() = default;

// A plain top-level widget reaches a screen reader as a nameless pane ("filler"), not as a window with its
// title; the window role makes it announce "Form1" as the window it is.
void frmMain_usVaro_Tester::announceAsWindow()
{
    static const bool installed = [] {
        QAccessible::installFactory([](const QString &className, QObject *object) -> QAccessibleInterface * {
            if (className != QLatin1String(staticMetaObject.className()) || !object->isWidgetType())
                return nullptr;
            return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
        });
        return true;
    }();
    Q_UNUSED(installed);
}

void frmMain_usVaro_Tester::placeOnScreen()
{
    const QRect free = screen()->availableGeometry();
    // Title bar and borders are drawn outside the widget by the window manager.
    const QSize decorations(16, 48);
    const int logExtra = txt->fontMetrics().averageCharWidth() * (LogPreferredCharacters - LogMinimumCharacters);
    resize((sizeHint() + QSize(logExtra, 0)).boundedTo(free.size() - decorations));
    const QSize outer = size() + decorations;
    move(free.x() + (free.width() - outer.width()) / 2, free.y() + (free.height() - outer.height()) / 2);
}

// --- Building the window ---------------------------------------------------------------------------------
// Controls are created in reading order, which is also the order the Tab key follows.

void frmMain_usVaro_Tester::buildControls()
{
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(buildLeftColumn(), 1);
    buildTabs();
    alignRowGrids();
    layout->addWidget(SSTab1);
}

QWidget *frmMain_usVaro_Tester::buildLeftColumn()
{
    auto *column = new LogColumn(this);
    auto *grid = new QGridLayout(column);
    grid->setContentsMargins(0, 0, 0, 0);

    auto *ipLabel = new QLabel(QStringLiteral("IP:"), column);
    txtIP = new QLineEdit(DefaultDeviceAddress, column);
    txtIP->setObjectName(QStringLiteral("txtIP"));
    txtIP->setMinimumWidth(txtIP->fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255")) + 12);
    ipLabel->setBuddy(txtIP);
    Command5 = new QPushButton(QStringLiteral("&Select..."), column);
    Command5->setObjectName(QStringLiteral("Command5"));
    connect(Command5, &QPushButton::clicked, this, &frmMain_usVaro_Tester::Command5_Click);

    auto *passwordLabel = new QLabel(QStringLiteral("Password:"), column);
    passwordLabel->setObjectName(QStringLiteral("Label1_20"));
    txtLoginPassword = new QLineEdit(column);
    txtLoginPassword->setObjectName(QStringLiteral("txtLoginPassword"));
    txtLoginPassword->setEchoMode(QLineEdit::Password);
    passwordLabel->setBuddy(txtLoginPassword);

    txt = new LogBox(column);
    txt->setObjectName(QStringLiteral("txt"));
    txt->setAccessibleName(QStringLiteral("Log"));
    txt->setAccessibleDescription(QStringLiteral("The commands sent and the devices' replies"));
    txt->setMinimumWidth(txt->fontMetrics().averageCharWidth() * LogMinimumCharacters);

    Command4 = new QPushButton(QStringLiteral("Clear"), column);
    Command4->setObjectName(QStringLiteral("Command4"));
    connect(Command4, &QPushButton::clicked, this, &frmMain_usVaro_Tester::Command4_Click);
    Command3 = new QPushButton(QStringLiteral("Zanvo-like"), column);
    Command3->setObjectName(QStringLiteral("Command3"));
    connect(Command3, &QPushButton::clicked, this, &frmMain_usVaro_Tester::Command3_Click);

    // "Select..." stands under the IP box rather than beside it, so that the column stays narrow and the
    // settings pages keep the width on a small screen, with the whole address still in sight.
    grid->addWidget(ipLabel, 0, 0);
    grid->addWidget(txtIP, 0, 1);
    grid->addWidget(Command5, 1, 1, Qt::AlignRight);
    grid->addWidget(passwordLabel, 2, 0);
    grid->addWidget(txtLoginPassword, 2, 1);
    grid->addWidget(txt, 3, 0, 1, 2);
    grid->addWidget(Command4, 4, 0, 1, 2);
    grid->addWidget(Command3, 5, 0, 1, 2);
    grid->setRowStretch(3, 1);
    return column;
}

void frmMain_usVaro_Tester::buildTabs()
{
    SSTab1 = new SettingsTabs(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    SSTab1->setAccessibleName(QStringLiteral("Command tabs"));
    const auto addPage = [this](QWidget *page, const QString &caption) {
        SSTab1->addTab(new PageScrollArea(page, SSTab1), caption);
    };
    addPage(buildSettingsPage(Page::Network), QStringLiteral("Network Settings"));
    addPage(buildSettingsPage(Page::Serial), QStringLiteral("Setial Settings"));
    addPage(buildSettingsPage(Page::Outbound), QStringLiteral("Outbound packets"));
    addPage(buildCommandsPage(), QStringLiteral("Commands"));
    // "&&" shows as one "&" on the tab.
    addPage(buildFramesPage(), QStringLiteral("Parameters && instructions"));
    SSTab1->setCurrentIndex(0);
}

QGridLayout *frmMain_usVaro_Tester::makeRowGrid(QWidget *parent)
{
    auto *grid = new QGridLayout(parent);
    grid->setVerticalSpacing(4);
    // Spare width goes to the right of the notes, so that the rows keep together.
    grid->setColumnStretch(ColumnCount, 1);
    m_rowGrids.push_back(grid);
    return grid;
}

// Captions and value controls stand in the same columns on every tab and in both frames, so that the
// eye does not have to find them again after a change of tab. Captions may wrap on a narrow window.
void frmMain_usVaro_Tester::alignRowGrids()
{
    const auto widest = [this](int column) {
        int width = 0;
        for (QGridLayout *grid : m_rowGrids)
            width = std::max(width, widestInColumn(*grid, column));
        return width;
    };
    const int captionWidth = widest(CaptionColumn);
    for (QLabel *caption : m_captions)
        static_cast<RowLabel *>(caption)->setPreferredWidth(captionWidth);
    const int valueWidth = widest(ValueColumn);
    for (QGridLayout *grid : m_rowGrids)
        grid->setColumnMinimumWidth(ValueColumn, valueWidth);
}

QWidget *frmMain_usVaro_Tester::buildSettingsPage(Page page)
{
    auto *widget = new QWidget;
    auto *grid = makeRowGrid(widget);
    addSettingRows(grid, page);
    grid->setRowStretch(grid->rowCount(), 1);
    return widget;
}

QWidget *frmMain_usVaro_Tester::buildFramesPage()
{
    auto *widget = new QWidget;
    auto *layout = new QVBoxLayout(widget);

    auto *onTheFly = new QGroupBox(QStringLiteral("On-the-fly (network-side)"), widget);
    addSettingRows(makeRowGrid(onTheFly), Page::OnTheFlyFrame);
    layout->addWidget(onTheFly);

    auto *modem = new QGroupBox(QStringLiteral("Modem (serial-side)"), widget);
    auto *modemGrid = makeRowGrid(modem);
    addSettingRows(modemGrid, Page::ModemFrame);
    addConnectionControls(modemGrid);
    layout->addWidget(modem);

    layout->addStretch(1);
    return widget;
}

QWidget *frmMain_usVaro_Tester::buildCommandsPage()
{
    auto *widget = new QWidget;
    auto *grid = new QGridLayout(widget);
    grid->setVerticalSpacing(4);
    const std::vector<PlainCommand> &commands = plainCommands();
    for (int i = 0; i < int(commands.size()); ++i) {
        Command2[i] = new QPushButton(fromLatin1(commands[i].caption), widget);
        Command2[i]->setObjectName(QStringLiteral("Command2_%1").arg(i));
        connect(Command2[i], &QPushButton::clicked, this, [this, i] { Command2_Click(i); });
        grid->addWidget(Command2[i], i, 0);

        if (i == AssignCommandIndex) {
            auto *macLabel = new QLabel(QStringLiteral("MAC Address:"), widget);
            txtAssignMAC_Address = new QLineEdit(SampleMacAddress, widget);
            txtAssignMAC_Address->setObjectName(QStringLiteral("txtAssignMAC_Address"));
            macLabel->setBuddy(txtAssignMAC_Address);
            auto *ipLabel = new QLabel(QStringLiteral("New IP:"), widget);
            txtAssignNewIP = new QLineEdit(DefaultDeviceAddress, widget);
            txtAssignNewIP->setObjectName(QStringLiteral("txtAssignNewIP"));
            ipLabel->setBuddy(txtAssignNewIP);
            grid->addWidget(macLabel, i, 1);
            grid->addWidget(txtAssignMAC_Address, i, 2);
            grid->addWidget(ipLabel, i, 3);
            grid->addWidget(txtAssignNewIP, i, 4);
        }
    }
    grid->setColumnStretch(5, 1);
    grid->setRowStretch(int(commands.size()), 1);
    return widget;
}

void frmMain_usVaro_Tester::addSettingRows(QGridLayout *grid, Page page)
{
    for (const SettingRow &row : settingRows()) {
        if (row.page == page)
            addSettingRow(grid, row);
    }
}

void frmMain_usVaro_Tester::addSettingRow(QGridLayout *grid, const SettingRow &row)
{
    QWidget *parent = grid->parentWidget();
    if (row.extra == RowExtra::SeparatorAbove)
        addSeparator(grid);

    const int r = grid->rowCount();
    auto *caption = new RowLabel(fromLatin1(row.caption), parent);
    m_captions.push_back(caption);
    QWidget *value = makeValueControl(row.value, parent);
    caption->setBuddy(value);
    QWidget *second = row.second.name ? makeValueControl(row.second, parent) : nullptr;
    if (row.extra == RowExtra::Masked)
        qobject_cast<QLineEdit *>(value)->setEchoMode(QLineEdit::Password);

    grid->addWidget(caption, r, CaptionColumn);
    if (second) {
        // Together about as wide as one list: room for the one-digit number beside the arrow, and for the short
        // items of the second.
        qobject_cast<QComboBox *>(value)->setMinimumContentsLength(1);
        if (auto *list = qobject_cast<QComboBox *>(second))
            list->setMinimumContentsLength(ListCharacters / 2);
        auto *pair = new QHBoxLayout;
        pair->addWidget(value);
        pair->addWidget(second, 1);
        grid->addLayout(pair, r, ValueColumn);
    } else {
        grid->addWidget(value, r, ValueColumn);
    }

    const QString what = captionWithoutColon(row.caption);
    QPushButton *get =
        makeCommand1Button(row.get, QStringLiteral("G"), QStringLiteral("Read ") + what, value, second, parent);
    QPushButton *set =
        makeCommand1Button(row.set, QStringLiteral("S"), QStringLiteral("Write ") + what, value, second, parent);
    makeNarrow(get);
    makeNarrow(set);
    grid->addWidget(get, r, GetColumn);
    grid->addWidget(set, r, SetColumn);
    if (row.note) {
        // On a narrow window a note takes more lines rather than pushing G and S out of sight.
        auto *note = new RowLabel(fromLatin1(row.note), parent);
        note->setObjectName(QStringLiteral("Label3"));
        grid->addWidget(note, r, NoteColumn);
    }

    if (row.extra == RowExtra::BitmaskBoxes)
        addBitmaskBoxes(grid, row.page, qobject_cast<QLineEdit *>(value));
}

QWidget *frmMain_usVaro_Tester::makeValueControl(const ValueControl &control, QWidget *parent) const
{
    const QString name = fromLatin1(control.name);
    QWidget *widget = nullptr;
    if (name.startsWith(QStringLiteral("cbo"))) {
        auto *list = new QComboBox(parent);
        list->setEditable(false);
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        list->setMinimumContentsLength(ListCharacters);
        list->addItems(control.values);
        list->setCurrentIndex(-1); // no choice made when the window opens
        widget = list;
    } else {
        widget = new QLineEdit(control.values.value(0), parent);
    }
    widget->setObjectName(name);
    return widget;
}

QPushButton *frmMain_usVaro_Tester::makeCommand1Button(const Button &button, const QString &caption,
                                                       const QString &purpose, QWidget *value, QWidget *second,
                                                       QWidget *parent)
{
    auto *push = new QPushButton(caption, parent);
    const int index = button.index;
    push->setObjectName(QStringLiteral("Command1_%1").arg(index));
    push->setToolTip(purpose);
    push->setAccessibleName(purpose);
    connect(push, &QPushButton::clicked, this, [this, index] { Command1_Click(index); });
    Command1[index] = push;
    m_bindings[index] = {button.action, value, second};
    return push;
}

// The DSR and CTS boxes under a bitmask row; each click shows their sum in the row's box.
void frmMain_usVaro_Tester::addBitmaskBoxes(QGridLayout *grid, Page page, QLineEdit *bitmask)
{
    QWidget *parent = grid->parentWidget();
    const bool onTheFly = page == Page::OnTheFlyFrame;
    auto &boxes = onTheFly ? chkNotificationBitmask_P : chkNotificationBitmask;
    (onTheFly ? txtNotificationBitmask_P : txtNotificationBitmask) = bitmask;
    const auto handler = onTheFly ? &frmMain_usVaro_Tester::chkNotificationBitmask_P_Click
                                  : &frmMain_usVaro_Tester::chkNotificationBitmask_Click;

    const QString name = QStringLiteral("chk") + bitmask->objectName().mid(3) + QStringLiteral("_%1");
    const char *const captions[] = {"Transmit changes on DSR line", "Transmit changes on CTS line"};
    for (int i = 0; i < 2; ++i) {
        boxes[i] = new QCheckBox(fromLatin1(captions[i]), parent);
        boxes[i]->setObjectName(name.arg(i));
        // Ticks the program makes count like clicks, as the window's other change events do.
        connect(boxes[i], &QCheckBox::toggled, this, [this, handler, i] { (this->*handler)(i); });
        grid->addWidget(boxes[i], grid->rowCount(), ValueColumn, 1, ColumnCount - ValueColumn);
    }
}

void frmMain_usVaro_Tester::addConnectionControls(QGridLayout *grid)
{
    QWidget *parent = grid->parentWidget();
    addSeparator(grid);
    const int top = grid->rowCount();

    auto *caption = new QLabel(fromLatin1(EstablishConnectionCaption), parent);
    txtEstablishConnectionID = new QLineEdit(DefaultDeviceAddress, parent);
    txtEstablishConnectionID->setObjectName(fromLatin1(EstablishConnectionControl));
    caption->setBuddy(txtEstablishConnectionID);
    grid->addWidget(caption, top, CaptionColumn, 1, 2);
    grid->addWidget(txtEstablishConnectionID, top + 1, CaptionColumn, 1, 2);

    // The three wide buttons stand in a column beside the caption and box.
    int r = top;
    for (const ConnectionButton &b : connectionButtons()) {
        QWidget *value = b.valueControl ? parent->findChild<QWidget *>(fromLatin1(b.valueControl)) : nullptr;
        const QString caption = fromLatin1(b.caption);
        grid->addWidget(makeCommand1Button(b.button, caption, caption.trimmed(), value, nullptr, parent), r++,
                        GetColumn, 1, ColumnCount - GetColumn);
    }
}

void frmMain_usVaro_Tester::addSeparator(QGridLayout *grid)
{
    auto *line = new QFrame(grid->parentWidget());
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    grid->addWidget(line, grid->rowCount(), 0, 1, -1); // to the right edge
}

// --- Events ----------------------------------------------------------------------------------------------

// The component serves one exchange at a time: a press that comes while one waits for its reply is
// ignored rather than started inside it. Unexpected errors end the press with a message.
void frmMain_usVaro_Tester::runGuarded(const std::function<void()> &press)
{
    m_guard->run([this, &press] { m_toolkit.runGuarded(press); });
}

void frmMain_usVaro_Tester::closeEvent(QCloseEvent *event)
{
    // A press is one login and one command at most: the close waits for them rather than cutting them off.
    if (!m_guard->mayClose()) {
        event->ignore();
        return;
    }
    rememberDeviceAddress();
    QWidget::closeEvent(event);
}

void frmMain_usVaro_Tester::Command1_Click(int Index)
{
    if (Index < 0 || Index >= Command1Count)
        return;
    runGuarded([this, Index] { runSettingCommand(Index); });
}

void frmMain_usVaro_Tester::Command2_Click(int Index)
{
    if (Index < 0 || Index >= int(plainCommands().size()))
        return;
    runGuarded([this, Index] { runPlainCommand(Index); });
}

void frmMain_usVaro_Tester::Command3_Click()
{
    runGuarded([this] { openDeviceManager(0); });
}

void frmMain_usVaro_Tester::Command4_Click()
{
    txt->clearText();
}

void frmMain_usVaro_Tester::Command5_Click()
{
    runGuarded([this] { openDeviceManager(1); });
}

void frmMain_usVaro_Tester::chkNotificationBitmask_Click(int Index)
{
    Q_UNUSED(Index); // the sum always takes both boxes
    showBitmask(chkNotificationBitmask, *txtNotificationBitmask);
}

void frmMain_usVaro_Tester::chkNotificationBitmask_P_Click(int Index)
{
    Q_UNUSED(Index);
    showBitmask(chkNotificationBitmask_P, *txtNotificationBitmask_P);
}

// --- Operations ------------------------------------------------------------------------------------------

// The IP box as the commands read it: a dotted address is shown and sent without leading zeros
// ("127.0.0.040" is 127.0.0.40); any other text, a host name, goes to the component as typed.
QString frmMain_usVaro_Tester::deviceIP()
{
    const QString typed = txtIP->text();
    const std::optional<QString> address = varo::normalIPv4Text(QStringView(typed).trimmed());
    if (address && *address != typed)
        txtIP->setText(*address);
    return txtIP->text();
}

void frmMain_usVaro_Tester::rememberDeviceAddressIn(const QString &settingsFile)
{
    m_settingsFile = settingsFile;
    const QString last = QSettings(settingsFile, QSettings::IniFormat).value(LastDeviceAddressKey).toString();
    if (!last.trimmed().isEmpty())
        txtIP->setText(last);
}

// The next start offers the address the user last worked with, not the demo's; an emptied box keeps the
// one before.
void frmMain_usVaro_Tester::rememberDeviceAddress() const
{
    const QString address = txtIP->text().trimmed();
    if (m_settingsFile.isEmpty() || address.isEmpty())
        return;
    QSettings(m_settingsFile, QSettings::IniFormat).setValue(LastDeviceAddressKey, address);
}

// The button's member with its arguments read from the controls now. Empty when the value cannot be sent;
// the log then says why.
frmMain_usVaro_Tester::Call frmMain_usVaro_Tester::boundCall(const Binding &binding, const QString &ip)
{
    ucVaro *component = m_ucvaro.get();
    return std::visit(Overloaded{
                          [&](const IpOnly &a) -> Call { return [=] { (component->*a.member)(ip); }; },
                          [&](const Text &a) -> Call {
                              const QString value = textOf(binding.value);
                              return [=] { (component->*a.member)(ip, value); };
                          },
                          [&](const Position &a) -> Call {
                              const qint16 value = positionOf(binding.value);
                              return [=] { (component->*a.member)(ip, value); };
                          },
                          [&](const PositionAsText &a) -> Call {
                              const QString value = QString::number(positionOf(binding.value));
                              return [=] { (component->*a.member)(ip, value); };
                          },
                          [&](const Number &a) -> Call {
                              const QString typed = textOf(binding.value);
                              const std::optional<qint16> value = varo::readLeadingInt16(typed);
                              if (!value) {
                                  logLine(QStringLiteral("Value out of range (-32768 ~ 32767): ") + typed);
                                  return {};
                              }
                              return [=] { (component->*a.member)(ip, *value); };
                          },
                          [&](const PinAndStatus &a) -> Call {
                              const qint16 pin = positionOf(binding.value);
                              const qint16 status = positionOf(binding.second);
                              return [=] { (component->*a.member)(ip, pin, status); };
                          },
                      },
                      binding.action);
}

void frmMain_usVaro_Tester::runSettingCommand(int Index)
{
    const QString ip = deviceIP();
    const Call call = boundCall(m_bindings[Index], ip);
    if (!call)
        return; // nothing is sent, not even the login
    rememberDeviceAddress();
    const auto waiting = m_guard->hold(ui::WaitGuard::OnClose::Wait);
    ui::BusyPointer busy(m_toolkit);
    m_ucvaro->setTimeout(CommandTimeout);
    // A refused login is not looked at: it shows in the result of the command that follows. A login that
    // could not even be sent (unknown host, refused send, a password the device cannot take) ends the press:
    // the command would fail the same way, with a second message box.
    m_ucvaro->C_Login(ip, txtLoginPassword->text());
    if (loginNotSent()) {
        logResult();
        return;
    }
    call();
    logResult(Index == PasswordReadButton ? LogAs::Secret : LogAs::Plain);
}

bool frmMain_usVaro_Tester::loginNotSent() const
{
    const qint32 code = m_ucvaro->ErrCode();
    return code == ucVaro::ErrNetworkNotInstalled || code == ucVaro::ErrTextNotSendable;
}

void frmMain_usVaro_Tester::runPlainCommand(int Index)
{
    const PlainCommandInputs inputs{deviceIP(), txtLoginPassword->text(), txtAssignMAC_Address->text(),
                                    txtAssignNewIP->text()};
    rememberDeviceAddress();
    const auto waiting = m_guard->hold(ui::WaitGuard::OnClose::Wait);
    ui::BusyPointer busy(m_toolkit);
    m_ucvaro->setTimeout(CommandTimeout);
    plainCommands()[Index].run(*m_ucvaro, inputs);
    logResult();
}

void frmMain_usVaro_Tester::openDeviceManager(qint16 interfaceMode)
{
    frmZanvo_Main manager(m_toolkit, m_makeVaro, m_addressBookPath, {}, this);
    manager.setInterfaceMode(interfaceMode);
    m_toolkit.showModal(manager);
    if (interfaceMode == 1 && manager.IsOK())
        txtIP->setText(manager.IP());
}

void frmMain_usVaro_Tester::logResult(LogAs kind)
{
    const qint32 code = m_ucvaro->ErrCode();
    if (code != ucVaro::ErrSuccess) {
        // The detail says what the code cannot, e.g. which character could not be sent.
        const QString detail = m_ucvaro->ErrorDetail();
        logLine(QStringLiteral("Error Code: ") + QString::number(code) +
                (detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + u')'));
        return;
    }
    const QString data = m_ucvaro->GetData();
    if (data.isEmpty())
        logLine(QStringLiteral("OK!"));
    else if (kind == LogAs::Secret) // the log stays on screen: a password read back shows as its length only
        logLine(QString(data.size(), u'*'));
    else
        logLine(data);
}

void frmMain_usVaro_Tester::logLine(const QString &line)
{
    txt->addText(line + LineEnd);
}
