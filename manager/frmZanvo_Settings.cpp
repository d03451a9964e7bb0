#include "frmZanvo_Settings.h"

#include "Grid.h"
#include "SettingsGrids.h"
#include "SettingsLayout.h"
#include "Toolkit.h"
#include "VaroMessages.h"
#include "WaitGuard.h"
#include "WheelNeedsFocus.h"
#include "frmZanvo_Login.h"
#include "frmZanvo_Settings_Password.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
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

// What a successful reply carries: the reply without its status letter, whatever its length. The component
// hands a reply of 20 characters or more over whole (its long-reply readers want the letter); no shorter reply
// reaches 20 characters once its letter is gone, so the length tells which of the two forms arrived.
QString valueOfSuccessfulReply(const QString &data)
{
    constexpr int WholeReplyLength = 20;
    return data.size() >= WholeReplyLength ? data.mid(1) : data;
}

// A caption without the blanks that indent it in the grid.
QString plainCaption(const SettingInfo &setting)
{
    return setting.Caption.trimmed();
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
    }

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
        if (!askLoginPassword(tries, password))
            return false;
    }
}

bool frmZanvo_Settings::askLoginPassword(int tries, QString &password)
{
    if (tries > 0)
        m_toolkit.warn(QStringLiteral("Not a valid password."), QStringLiteral("Login"));
    frmZanvo_Login dialog(this); // fresh for each showing: nothing of an earlier answer carries over
    m_toolkit.showModal(dialog);
    if (!dialog.IsOK())
        return false;
    password = dialog.Password();
    return true;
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
                    ShowDescription(setting.Caption + QStringLiteral(" Updated Failed. ") + m_varo->ErrorMessage());
                    failures.append(plainCaption(setting) + QStringLiteral(": ") + m_varo->ErrorMessage());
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
    {
        const ui::BusyPointer busy(m_toolkit);
        m_varo->S_Password(m_ip, *password);
    }
    if (m_varo->ErrCode() != ucVaro::ErrSuccess)
        m_toolkit.warn(m_varo->ErrorMessage());
    else
        m_settingsModified = true;
}
