/*
 * Runs one configuration job over a list of devices and shows its course: the settings to write, a
 * row per device, counts, and at the end a report that can be saved. The job is handed to runWork
 * once the dialog is on screen; its callbacks post back to the dialog, where deviceStarted and
 * deviceDone update the rows. When the job returns, runEnded rebuilds the rows and counts from the
 * returned outcomes and sets m_ended, after which late posts are ignored and saving is allowed. A
 * device's index is the same in m_ips, m_outcomes and the table, so none of them may be reordered
 * or sorted alone.
 */
#include "frmZanvo_ConfigureRun.h"

#include "BackgroundWork.h"
#include "CsvText.h"
#include "Toolkit.h"
#include "ValueCheck.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

// Only these two states are worded here; once a device is done, its row shows outcome.outcome()
// instead.
const QString Waiting = QStringLiteral("waiting");
const QString InProgress = QStringLiteral("in progress");

// The caller gets an item without an owner and must pass it to setItem, which makes the table own
// it. Only the editable flag is cleared, so the cell can still be selected.
QTableWidgetItem *readOnlyCell(const QString &text)
{
    auto *cell = new QTableWidgetItem(text);
    cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
    return cell;
}

// The table starts with no rows: callers must call setRowCount before setItem, because Qt does not
// place an item in a row that does not exist.
QTableWidget *reportTable(const QStringList &headers, const QString &name, QWidget *parent)
{
    auto *table = new QTableWidget(0, int(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->setAccessibleName(name);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setTabKeyNavigation(false); // Tab leaves the table, the arrows move within it
    // One fixed height for each row, which buildWanted relies on when it works out the height of
    // its table.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
    return table;
}

QString devicesText(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 device") : QStringLiteral("%1 devices").arg(count);
}

// An empty text means the device was never started, while "no" means it was started but not
// rebooted. The table and the CSV both use this, so they agree.
QString rebootedText(const DeviceOutcome &outcome)
{
    if (!outcome.started)
        return {};
    return outcome.report.rebooted ? QStringLiteral("yes") : QStringLiteral("no");
}

} // namespace

// m_outcomes takes its size from m_ips, not from ips, which has been moved from by then. Members
// are initialised in the order of their declaration, so m_ips must stay declared before
// m_outcomes.
frmZanvo_ConfigureRun::frmZanvo_ConfigureRun(ui::Toolkit &toolkit, VaroFactory makeVaro, QStringList ips,
                                             QList<CodeValue> wanted, ApplyOptions options, QWidget *parent)
    : DeviceWorkDialog(WhileBusy::StayOpen, parent), m_toolkit(toolkit), m_makeVaro(std::move(makeVaro)),
      m_ips(std::move(ips)), m_wanted(std::move(wanted)), m_options(std::move(options)), m_passwords(toolkit, this),
      m_outcomes(m_ips.size())
{
    setWindowTitle(QStringLiteral("Configure selected devices"));
    // Must come before buildWanted, which looks up captions, values and units in the catalogue.
    m_catalogue.InitSettingTables();
    m_progressTimer.setSingleShot(true);
    m_progressTimer.setInterval(100);
    connect(&m_progressTimer, &QTimer::timeout, this, &frmZanvo_ConfigureRun::showProgress);
    buildWanted();
    buildDevices();

    cmdSave = new QPushButton(QStringLiteral("&Save report as CSV..."), this);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdClose = new QPushButton(QStringLiteral("C&lose"), this);
    // Both stay disabled until runEnded, so while the devices are being written Cancel is the only
    // button that can be pressed.
    cmdSave->setEnabled(false);
    cmdClose->setEnabled(false);
    // No default button: Enter presses nothing, so it can neither stop the run nor close its report unasked.
    for (QPushButton *button : {cmdSave, cmdCancel, cmdClose}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(cmdSave, &QPushButton::clicked, this, &frmZanvo_ConfigureRun::SaveReport);
    connect(cmdCancel, &QPushButton::clicked, this, &frmZanvo_ConfigureRun::Cancel);
    connect(cmdClose, &QPushButton::clicked, this, &frmZanvo_ConfigureRun::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdSave);
    buttons->addStretch(1);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblWanted);
    layout->addWidget(grdWanted);
    layout->addWidget(lblProgress);
    layout->addWidget(prgDevices);
    layout->addWidget(grdDevices, 1);
    layout->addWidget(lblStatus);
    layout->addWidget(lblSummary);
    layout->addLayout(buttons);
    setTabOrder(grdWanted, grdDevices);
    setTabOrder(grdDevices, cmdSave);
    setTabOrder(cmdSave, cmdCancel);
    setTabOrder(cmdCancel, cmdClose);
    resize(640, 520);
}

// The wait belongs in this destructor and not only in a base class: the work uses m_catalogue and
// calls back through this, and the members are gone by the time a base destructor runs.
frmZanvo_ConfigureRun::~frmZanvo_ConfigureRun()
{
    // Only a caller that gives up on the dialog finds it busy here: each device stops after its current command.
    stopWorkAndWait();
}

// Shows the dialog and returns only after the run has ended, with the events still handled
// meanwhile. The loop looks at m_ended every 5 ms, so it returns shortly after runEnded has filled
// in the report.
void frmZanvo_ConfigureRun::ShowUntilEnded()
{
    show();
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
        if (m_ended)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
}

void frmZanvo_ConfigureRun::buildWanted()
{
    lblWanted =
        new QLabel(QStringLiteral("&Written to each of the %1 when it differs:").arg(devicesText(m_ips.size())), this);
    grdWanted = reportTable({QStringLiteral("Setting"), QStringLiteral("Code"), QStringLiteral("Value")},
                            QStringLiteral("The settings written to every device"), this);
    lblWanted->setBuddy(grdWanted);
    grdWanted->setRowCount(int(m_wanted.size()));
    for (int row = 0; row < m_wanted.size(); ++row) {
        const CodeValue &cv = m_wanted[row];
        // A code the catalogue does not know is still listed, with the code as its caption and the
        // value exactly as it will be passed on.
        const std::optional<SettingInfo> setting = m_catalogue.FindSetting(cv.code);
        grdWanted->setItem(row, ColSetting, readOnlyCell(setting ? plainCaption(*setting) : cv.code));
        grdWanted->setItem(row, ColCode, readOnlyCell(cv.code));
        QString value = setting ? displayText(*setting, cv.value) : cv.value;
        if (setting && !unitOf(*setting).isEmpty())
            value += u' ' + unitOf(*setting);
        grdWanted->setItem(row, ColValue, readOnlyCell(value));
    }
    grdWanted->resizeColumnsToContents();
    // The table grows with its settings up to six rows and scrolls beyond that: 2 settings get 2
    // rows, 10 get 6. The remaining height goes to the device table, which has the layout's
    // stretch.
    const int shownRows = qMin(int(m_wanted.size()), 6);
    grdWanted->setMaximumHeight(grdWanted->horizontalHeader()->sizeHint().height() +
                                shownRows * grdWanted->verticalHeader()->defaultSectionSize() +
                                2 * grdWanted->frameWidth() + 2);
}

void frmZanvo_ConfigureRun::buildDevices()
{
    lblProgress = new QLabel(this);
    prgDevices = new QProgressBar(this);
    prgDevices->setRange(0, int(m_ips.size()));
    prgDevices->setValue(0);
    prgDevices->setAccessibleName(QStringLiteral("Devices done"));
    grdDevices = reportTable(
        {QStringLiteral("Device"), QStringLiteral("State"), QStringLiteral("Rebooted"), QStringLiteral("Detail")},
        QStringLiteral("The state of each device"), this);
    grdDevices->setRowCount(int(m_ips.size()));
    for (int row = 0; row < m_ips.size(); ++row) {
        grdDevices->setItem(row, ColAddress, readOnlyCell(m_ips[row]));
        // This first call also creates the row's three other cells, which later calls only change.
        showRow(row, Waiting, QString(), QString());
    }
    grdDevices->setColumnWidth(ColAddress, 130);
    grdDevices->setColumnWidth(ColState, 100);
    grdDevices->setColumnWidth(ColRebooted, 70);
    lblStatus = new QLabel(this);
    lblStatus->setWordWrap(true);
    lblSummary = new QLabel(this);
    lblSummary->setWordWrap(true);
    lblSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Has to come last, since it writes to the progress bar and to both the progress and summary
    // labels.
    showProgress();
}

void frmZanvo_ConfigureRun::firstShown()
{
    // Once the dialog is on the screen, so that the first rows' states show as they change.
    QTimer::singleShot(0, this, &frmZanvo_ConfigureRun::start);
}

void frmZanvo_ConfigureRun::start()
{
    // The job and its result list are shared pointers held by the lambdas below, because start
    // returns while the work still needs them.
    auto run = std::make_shared<ConfigureRun>();
    run->ips = m_ips;
    run->wanted = m_wanted;
    run->apply = m_options;
    run->limit = m_limit;
    run->makeVaro = m_makeVaro;
    run->passwordsFor = [this](const QString &) { return m_passwords.forDevice(); };
    // Widgets may only be touched on the window's thread, so both callbacks post their update. The
    // index and the outcome are captured by value, as the reference passed in need not outlive the
    // callback.
    run->started = [this](int i) { BackgroundWork::post(this, [this, i] { deviceStarted(i); }); };
    run->done = [this](int i, const ConfigureTally &, const DeviceOutcome &outcome) {
        BackgroundWork::post(this, [this, i, outcome] { deviceDone(i, outcome); });
    };
    auto outcomes = std::make_shared<QList<DeviceOutcome>>();
    // The smaller number is shown: with a limit of 20 and 3 devices the text says up to 3 at once.
    lblStatus->setText(QStringLiteral("Writing to %1, up to %2 at once.")
                           .arg(devicesText(m_ips.size()))
                           .arg(qMin<qsizetype>(m_limit, m_ips.size())));
    cmdCancel->setFocus();
    runWork([this, run, outcomes] { *outcomes = configureDevices(*run, m_catalogue, stop()); },
            [this, outcomes] { runEnded(*outcomes); });
}

// A post that arrives after runEnded would put "in progress" over a final state, hence the check.
void frmZanvo_ConfigureRun::deviceStarted(int index)
{
    if (m_ended)
        return;
    ++m_inProgress;
    showRow(index, InProgress, QString(), QString());
    scheduleProgress();
}

void frmZanvo_ConfigureRun::deviceDone(int index, const DeviceOutcome &outcome)
{
    if (m_ended)
        return;
    // A device can be reported done without having been started. It was never added to
    // m_inProgress, so taking it off would make the count too low.
    if (outcome.started)
        --m_inProgress;
    m_outcomes[index] = outcome;
    m_tally.count(outcome);
    showRow(index, outcome.outcome(), rebootedText(outcome), outcome.detail());
    scheduleProgress();
}

void frmZanvo_ConfigureRun::runEnded(const QList<DeviceOutcome> &outcomes)
{
    // The outcomes the core returned are the report: every row is shown from them once more.
    m_outcomes = outcomes;
    // deviceDone has already counted devices, so the tally starts again from nothing; otherwise 3
    // finished devices could be counted as 6.
    m_tally = {};
    for (int i = 0; i < m_outcomes.size(); ++i) {
        m_tally.count(m_outcomes[i]);
        showRow(i, m_outcomes[i].outcome(), rebootedText(m_outcomes[i]), m_outcomes[i].detail());
    }
    // Set before showProgress, which stops writing the running tally to the summary label once the
    // run has ended.
    m_ended = true;
    m_inProgress = 0;
    m_progressTimer.stop();
    showProgress();
    lblStatus->setText(stop().interrupted() ? QStringLiteral("Stopped by Cancel.") : QStringLiteral("Done."));
    lblSummary->setText(summaryText());
    cmdCancel->setEnabled(false);
    cmdSave->setEnabled(true);
    // Enabled before it gets the focus, because a disabled button cannot take it.
    cmdClose->setEnabled(true);
    cmdClose->setFocus();
}

QString frmZanvo_ConfigureRun::summaryText() const
{
    QString text = m_tally.text() + u'.';
    const QStringList pending = writtenNotRebooted(m_ips, m_outcomes);
    if (!pending.isEmpty())
        text += QStringLiteral(" Written but not rebooted (the new values take effect at the next reboot): %1.")
                    .arg(pending.join(QStringLiteral(", ")));
    return text;
}

void frmZanvo_ConfigureRun::showRow(int index, const QString &state, const QString &rebooted, const QString &detail)
{
    // The cells are made once: a run over a thousand devices changes each row twice or more.
    if (!grdDevices->item(index, ColState)) {
        for (const int column : {ColState, ColRebooted, ColDetail})
            grdDevices->setItem(index, column, readOnlyCell(QString()));
    }
    grdDevices->item(index, ColState)->setText(state);
    grdDevices->item(index, ColRebooted)->setText(rebooted);
    grdDevices->item(index, ColDetail)->setText(detail);
    // The tooltip gives the whole detail when the column is too narrow for it.
    grdDevices->item(index, ColDetail)->setToolTip(detail);
}

void frmZanvo_ConfigureRun::scheduleProgress()
{
    // The bar and the counts follow at most ten times a second, however many devices end meanwhile.
    if (!m_progressTimer.isActive())
        m_progressTimer.start();
}

// With 12 of 40 devices finished and 5 running, the label reads "12 of 40 devices done, 5 in
// progress"; the second part is left out at zero.
void frmZanvo_ConfigureRun::showProgress()
{
    prgDevices->setValue(m_tally.done);
    QString progress = QStringLiteral("%1 of %2 done").arg(m_tally.done).arg(devicesText(m_ips.size()));
    if (m_inProgress > 0)
        progress += QStringLiteral(", %1 in progress").arg(m_inProgress);
    lblProgress->setText(progress);
    if (!m_ended)
        lblSummary->setText(m_tally.text());
}

// Works in two stages. A first press normally lets the devices in progress finish and renames the
// button; the next one makes stopNow() true, which disables the button. Calls after that return at
// once, so the press is not repeated.
void frmZanvo_ConfigureRun::cancelWork()
{
    if (stop().stopNow())
        return;
    stop().press();
    if (!stop().stopNow()) {
        cmdCancel->setText(QStringLiteral("Stop &now"));
        lblStatus->setText(QStringLiteral("Cancelled: no new device is started; the devices in progress finish "
                                          "writing, rebooting and reading back. Stop now stops each after its "
                                          "current command."));
        return;
    }
    cmdCancel->setEnabled(false);
    lblStatus->setText(QStringLiteral("Stopping: each device in progress stops after its current command and is "
                                      "logged out; the report names the devices written but not rebooted."));
}

// Gives a header and one line per device in the order of m_ips, each ended by CR LF, the last one
// too. m_outcomes has its full size from construction, so the index is valid even before the run
// ends.
QString frmZanvo_ConfigureRun::ReportCsv() const
{
    QString csv = varo::csvLine({QStringLiteral("Device"), QStringLiteral("State"), QStringLiteral("Rebooted"),
                                 QStringLiteral("Detail")}) +
                  QStringLiteral("\r\n");
    for (int i = 0; i < m_ips.size(); ++i) {
        const DeviceOutcome &outcome = m_outcomes[i];
        csv += varo::csvLine({m_ips[i], outcome.outcome(), rebootedText(outcome), outcome.detail()}) +
               QStringLiteral("\r\n");
    }
    return csv;
}

void frmZanvo_ConfigureRun::SaveReport()
{
    if (!m_ended)
        return;
    QFileDialog dialog(this, QStringLiteral("Save the report as CSV"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(QStringLiteral("CSV (*.csv)"));
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (m_toolkit.showModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // open, write or commit leaves an earlier report at that path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(ReportCsv().toUtf8()) < 0 || !file.commit()) {
        m_toolkit.warn(QStringLiteral("The report could not be written to %1: %2").arg(path, file.errorString()));
        return;
    }
    lblStatus->setText(QStringLiteral("Report saved to ") + path);
}
