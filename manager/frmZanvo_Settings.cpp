#include "frmZanvo_Settings.h"

#include "DeviceSession.h"
#include "Grid.h"
#include "SettingsGrids.h"
#include "SettingsLayout.h"
#include "Toolkit.h"
#include "VaroMessages.h"
#include "WaitGuard.h"
#include "WheelNeedsFocus.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

const QColor frmZanvo_Settings::CurrentYellow(255, 255, 192);

namespace {

constexpr int VisibleRows = 19; // the longest section without scrolling
constexpr int GridWidth = 600;
const QSize DecorationGuess(16, 48); // title bar and borders, drawn outside the window

} // namespace

frmZanvo_Settings::frmZanvo_Settings(ui::Toolkit &toolkit, const VaroFactory &makeVaro, QWidget *parent)
    : QDialog(parent), m_toolkit(toolkit), m_varo(makeVaro()), m_prompt(toolkit, this)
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
        // Not bound to Enter, not even when focused: an Enter meant for the grid or an editor must never
        // write to the device or close the window. Space presses the focused button.
        cmd[i]->setAutoDefault(false);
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

void frmZanvo_Settings::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QDialog::keyPressEvent(event); // Esc stays the close box, which writes nothing
        return;
    }
    // A dialog hands Enter to its default button; this window has none.
    if (focusWidget() == cmdEntry && cmdEntry->isVisible())
        cmdEntry->click();
    event->accept();
}

void frmZanvo_Settings::reject()
{
    if (m_state == State::Closing || !m_guard->mayClose())
        return;
    finish(QDialog::Rejected);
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
        // Sent on every way out, also when no login is known to have worked: its reply may have been lost.
        session().logout(DeviceSession::Logout::Always);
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
