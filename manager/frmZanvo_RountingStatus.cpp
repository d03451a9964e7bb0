#include "frmZanvo_RountingStatus.h"

#include "DeviceSession.h"
#include "EchoStatusReplies.h"
#include "Grid.h"
#include "StatusRows.h"
#include "Toolkit.h"
#include "WaitGuard.h"
#include "ucVaro.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

const QColor frmZanvo_RountingStatus::SectionGrey(128, 128, 128);
const QColor frmZanvo_RountingStatus::CurrentYellow(255, 255, 192);
const QColor frmZanvo_RountingStatus::ChangedBlue(190, 225, 255);
const QColor frmZanvo_RountingStatus::LineHigh(0, 255, 0);
const QColor frmZanvo_RountingStatus::LineLow(255, 0, 0);

namespace {

constexpr int FirstLoadDelayMs = 50;
constexpr int CaptionColumn = 0;
constexpr int ValueColumn = 1;
constexpr int ExplanationColumn = 2;

static_assert(frmZanvo_RountingStatus::RowCount == StatusRowCount, "one table row per status row");

} // namespace

frmZanvo_RountingStatus::frmZanvo_RountingStatus(ui::Toolkit &toolkit, ucVaro &varo, QWidget *parent)
    : QDialog(parent), m_toolkit(toolkit), m_varo(varo)
{
    m_guard = new ui::WaitGuard(this, [this] { return m_varo.isBusy(); });
    m_guard->setCloseAction([this] { QDialog::reject(); });
    buildControls();
    tmrFirstLoad->start();
}

frmZanvo_RountingStatus::~frmZanvo_RountingStatus() = default;

void frmZanvo_RountingStatus::buildControls()
{
    setWindowTitle(QStringLiteral("DS Status"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    grd = new ui::Grid(this);
    grd->setObjectName(QStringLiteral("grd"));
    grd->setAccessibleName(QStringLiteral("Status"));
    grd->setAccessibleDescription(QStringLiteral("The device's buffers, data connection, serial port and lines"));
    grd->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    connect(grd, &ui::Grid::cellLeft, this, &frmZanvo_RountingStatus::grd_LeaveCell);
    connect(grd, &ui::Grid::cellEnteredCurrent, this, &frmZanvo_RountingStatus::grd_EnterCell);

    txtDescription = new QPlainTextEdit(this);
    txtDescription->setReadOnly(true);
    txtDescription->setAccessibleName(QStringLiteral("Explanation"));
    txtDescription->setAccessibleDescription(QStringLiteral("What the current status row means"));
    txtDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtDescription->setBackgroundRole(QPalette::Window);
    QPalette look = txtDescription->palette();
    look.setColor(QPalette::Base, look.color(QPalette::Window));
    txtDescription->setPalette(look);
    QFont bold = txtDescription->font();
    bold.setBold(true);
    txtDescription->setFont(bold);
    txtDescription->setFixedHeight(4 * fontMetrics().lineSpacing() + 12);

    cmd[0] = new QPushButton(QStringLiteral("Refresh"), this);
    cmd[1] = new QPushButton(QStringLiteral("Close"), this);
    for (int i = 0; i < int(cmd.size()); ++i)
        connect(cmd[i], &QPushButton::clicked, this, [this, i] { cmd_Click(i); });

    chkAutoRefresh = new QCheckBox(QStringLiteral("Refresh every 2 s"), this);
    chkAutoRefresh->setChecked(false);
    connect(chkAutoRefresh, &QCheckBox::toggled, this, &frmZanvo_RountingStatus::chkAutoRefresh_Click);

    tmrFirstLoad = new QTimer(this);
    tmrFirstLoad->setSingleShot(true);
    tmrFirstLoad->setInterval(FirstLoadDelayMs);
    connect(tmrFirstLoad, &QTimer::timeout, this, &frmZanvo_RountingStatus::tmrFirstLoad_Timer);
    tmrAutoRefresh = new QTimer(this);
    tmrAutoRefresh->setSingleShot(true); // restarted after each refresh, so that slow replies never pile up
    tmrAutoRefresh->setInterval(AutoRefreshMs);
    connect(tmrAutoRefresh, &QTimer::timeout, this, &frmZanvo_RountingStatus::tmrAutoRefresh_Timer);

    cmdTerminal = new QPushButton(QStringLiteral("&Terminal..."), this);
    cmdTerminal->hide();
    connect(cmdTerminal, &QPushButton::clicked, this, [this] {
        // Not during a refresh; the table keeps refreshing under the terminal when asked to.
        if (m_openTerminal && !m_guard->isWaiting())
            m_openTerminal(m_ipAddress);
    });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(chkAutoRefresh);
    buttons->addStretch(1);
    buttons->addWidget(cmdTerminal);
    buttons->addWidget(cmd[0]);
    buttons->addWidget(cmd[1]);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grd, 1);
    layout->addWidget(txtDescription);
    layout->addLayout(buttons);

    const int tableHeight = (RowCount + 2) * grd->normalRowHeight() + 4; // rows 1 and 2 are twice as tall
    grd->setMinimumSize(660, tableHeight);
    setFixedSize(sizeHint());
}

void frmZanvo_RountingStatus::setTerminalOpener(std::function<void(const QString &)> open)
{
    m_openTerminal = std::move(open);
    cmdTerminal->setVisible(bool(m_openTerminal));
}

// --- Events ----------------------------------------------------------------------------------------

void frmZanvo_RountingStatus::cmd_Click(int Index)
{
    if (Index == 0)
        m_guard->run([this] { tmrFirstLoad->start(); }); // the refresh runs after this click has been handled
    else
        reject();
}

void frmZanvo_RountingStatus::reject()
{
    // During a refresh the close waits: the refresh stops after its current command, then the window closes.
    if (m_guard->mayClose())
        QDialog::reject();
}

void frmZanvo_RountingStatus::tmrFirstLoad_Timer()
{
    tmrFirstLoad->stop();
    if (m_guard->isWaiting()) {
        tmrFirstLoad->start(); // a repeated refresh is running; this one follows it
        return;
    }
    m_toolkit.runGuarded([this] { RefreshStatus(); });
}

void frmZanvo_RountingStatus::chkAutoRefresh_Click()
{
    if (chkAutoRefresh->isChecked())
        tmrAutoRefresh->start();
    else
        tmrAutoRefresh->stop();
}

void frmZanvo_RountingStatus::tmrAutoRefresh_Timer()
{
    if (!chkAutoRefresh->isChecked())
        return;
    if (m_guard->isWaiting()) {
        tmrAutoRefresh->start();
        return;
    }
    m_toolkit.runGuarded([this] { RefreshStatus(); });
}

void frmZanvo_RountingStatus::grd_LeaveCell(int row, int column)
{
    if (isValueCell(row, column))
        grd->setBackColor(row, column, restingColor(row));
}

void frmZanvo_RountingStatus::grd_EnterCell(int row, int column)
{
    txtDescription->setPlainText(grd->text(row, ExplanationColumn));
    if (isValueCell(row, column))
        grd->setBackColor(row, column, CurrentYellow);
}

bool frmZanvo_RountingStatus::isValueCell(int row, int column) const
{
    return column == ValueColumn && row >= 0 && row < grd->rowCount() && grd->backColor(row, column) != SectionGrey;
}

QColor frmZanvo_RountingStatus::restingColor(int row) const
{
    return m_changedRows.contains(row) ? ChangedBlue : QColor(Qt::white);
}

// --- Refresh ---------------------------------------------------------------------------------------

bool frmZanvo_RountingStatus::RefreshStatus()
{
    if (m_guard->isWaiting())
        return false; // two refreshes must never share one reply buffer
    const ui::WaitGuard::Scope waiting = m_guard->hold(ui::WaitGuard::OnClose::Stop);

    EchoAndStatusTexts texts;
    {
        const ui::BusyPointer busy(m_toolkit);
        // A closing window stops the refresh before its status command goes out.
        EchoAndStatusOptions options;
        options.stopRequested = [this] { return m_guard->stopRequested(); };
        texts = readEchoAndStatus(m_varo, m_ipAddress, options);
    }
    if (texts.stopped || m_guard->stopRequested())
        return false;

    if (texts.statusError != ucVaro::ErrSuccess) {
        refreshFailed(texts.statusErrorMessage, true);
        return false;
    }
    const Parsed<EchoReply> echo = ParseEchoReply(texts.echoText);
    if (!echo.ok()) {
        refreshFailed(echo.failure, false);
        return false;
    }
    const Parsed<StatusReply> status = ParseStatusReply(texts.statusText);
    if (!status.ok()) {
        refreshFailed(status.failure, false);
        return false;
    }
    fillTable(*echo.value, *status.value);
    if (chkAutoRefresh->isChecked())
        tmrAutoRefresh->start();
    return true;
}

// A failed refresh also ends the repetition, so that a device that stops answering is reported once.
void frmZanvo_RountingStatus::refreshFailed(const QString &text, bool warning)
{
    chkAutoRefresh->setChecked(false);
    if (warning)
        m_toolkit.warn(text);
    else
        m_toolkit.message({text, QString(), ui::Icon::None, ui::Buttons::Ok});
}

void frmZanvo_RountingStatus::layOutTable()
{
    grd->resetCells(RowCount, ColumnCount);
    for (int r = 0; r < RowCount; ++r)
        grd->setAlignment(r, ValueColumn, Qt::AlignLeft | Qt::AlignVCenter);
    const int width = grd->viewport()->width();
    grd->setColumnWidth(CaptionColumn, width / 2);
    grd->setColumnWidth(ValueColumn, width / 2 - width / 20);
    grd->setColumnWidthOrHide(ExplanationColumn, 0);
    grd->setRowHeight(1, 2 * grd->normalRowHeight());
    grd->setRowHeight(2, 2 * grd->normalRowHeight());
}

void frmZanvo_RountingStatus::fillTable(const EchoReply &echo, const StatusReply &status)
{
    const QList<StatusRow> rows = StatusRows(echo, status);
    QStringList values;
    for (const StatusRow &row : rows)
        values.append(row.value);
    // While the table repeats itself, what changed since the last refresh stands out until the next one.
    m_changedRows.clear();
    if (chkAutoRefresh->isChecked() && m_previousValues.size() == RowCount) {
        for (int r = 0; r < RowCount; ++r) {
            if (!rows[r].section && values[r] != m_previousValues[r])
                m_changedRows.insert(r);
        }
    }
    m_previousValues = values;

    layOutTable();
    for (int r = 0; r < RowCount; ++r) {
        grd->setText(r, CaptionColumn, rows[r].caption);
        grd->setText(r, ValueColumn, rows[r].value);
        grd->setText(r, ExplanationColumn, rows[r].explanation);
        if (rows[r].section) {
            grd->setBackColor(r, CaptionColumn, SectionGrey);
            grd->setForeColor(r, CaptionColumn, Qt::white);
            grd->setBold(r, CaptionColumn, true);
            grd->setBackColor(r, ValueColumn, SectionGrey);
        } else {
            grd->setBackColor(r, ValueColumn, restingColor(r));
        }
    }
    for (int r = FirstStatusLineRow; r < RowCount; ++r) {
        grd->setBold(r, ValueColumn, true);
        grd->setForeColor(r, ValueColumn, values[r] == QStringLiteral("High") ? LineHigh : LineLow);
    }
    grd->setCurrentCell(0, CaptionColumn);
}
