#include "frmZanvo_BackupDevices.h"

#include "BackgroundWork.h"
#include "DeviceJobs.h"
#include "DeviceSession.h"
#include "SettingsBackup.h"
#include "SettingsCatalogue.h"
#include "Toolkit.h"
#include "WindowApplyOptions.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Read-only: a backup sends nothing but reads, and the catalogue is only looked up.
const SettingsCatalogue &catalogue()
{
    static const SettingsCatalogue tables = [] {
        SettingsCatalogue c;
        c.InitSettingTables();
        return c;
    }();
    return tables;
}

QTableWidgetItem *readOnlyCell(const QString &text)
{
    auto *cell = new QTableWidgetItem(text);
    cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
    return cell;
}

} // namespace

frmZanvo_BackupDevices::frmZanvo_BackupDevices(ui::Toolkit &toolkit, QStringList ips, QString folder,
                                               VaroFactory makeVaro, QWidget *parent)
    : DeviceWorkDialog(WhileBusy::StayOpen, parent), m_toolkit(toolkit), m_folder(std::move(folder)),
      m_makeVaro(std::move(makeVaro)), m_ips(std::move(ips)), m_passwords(toolkit, this)
{
    catalogue(); // made here, before worker threads look it up
    setWindowTitle(QStringLiteral("Back up"));
    for (const QString &ip : m_ips)
        m_devices.append(Device{ip, State::Waiting, {}, {}});

    lblFolder = new QLabel(QStringLiteral("%1 %2 into %3")
                               .arg(m_ips.size())
                               .arg(m_ips.size() == 1 ? QStringLiteral("device") : QStringLiteral("devices"),
                                    QDir::toNativeSeparators(m_folder)),
                           this);
    lblFolder->setWordWrap(true);
    prgDevices = new QProgressBar(this);
    prgDevices->setRange(0, int(m_ips.size()));
    prgDevices->setValue(0);
    prgDevices->setFormat(QStringLiteral("%v of %m devices done"));
    prgDevices->setAccessibleName(QStringLiteral("Devices done"));

    grdDevices = new QTableWidget(int(m_ips.size()), 2, this);
    grdDevices->setHorizontalHeaderLabels({QStringLiteral("Device"), QStringLiteral("State")});
    grdDevices->setAccessibleName(QStringLiteral("The state of each device"));
    grdDevices->horizontalHeader()->setStretchLastSection(true);
    grdDevices->verticalHeader()->hide();
    grdDevices->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdDevices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdDevices->setColumnWidth(ColDevice, 130);
    for (int i = 0; i < int(m_ips.size()); ++i)
        showRow(i);

    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setWordWrap(true);
    lblSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);

    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setAutoDefault(false);
    connect(cmdCancel, &QPushButton::clicked, this, [this] { m_ended ? accept() : Cancel(); });
    setEnterButton(cmdCancel);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblFolder);
    layout->addWidget(prgDevices);
    layout->addWidget(grdDevices, 1);
    layout->addWidget(lblSummary);
    layout->addLayout(buttons);
    setTabOrder(grdDevices, cmdCancel);
    resize(560, 380);
}

frmZanvo_BackupDevices::~frmZanvo_BackupDevices()
{
    stopWorkAndWait();
}

void frmZanvo_BackupDevices::firstShown()
{
    lblSummary->setText(QStringLiteral("Reading the devices..."));
    const int count = int(m_ips.size());
    runWork(
        [this, count] {
            DeviceJobs::run(
                count, DeviceJobs::DefaultLimit, m_makeVaro, [this](ucVaro &varo, int i) { backUp(varo, i); },
                [](int) {});
        },
        [this] { finish(); });
}

// On device `index`'s worker thread.
void frmZanvo_BackupDevices::backUp(ucVaro &varo, int index)
{
    if (stop().interrupted()) {
        BackgroundWork::post(this, [this, index] { setState(index, State::NotStarted); });
        return;
    }
    BackgroundWork::post(this, [this, index] { setState(index, State::Reading); });
    const std::unique_ptr<PasswordSource> passwords = m_passwords.forDevice();
    SessionOptions options;
    options.stopRequested = stop().stopRequest();
    DeviceSession session(varo, m_ips.at(index), *passwords, options);
    const BackupOutcome outcome = backUpDevice(session, catalogue(), m_folder, windowApplyOptions().silentAdvice);
    BackgroundWork::post(this, [this, index, outcome] {
        m_devices[index].path = outcome.path;
        m_devices[index].error = outcome.error;
        setState(index, outcome.ok() ? State::Saved : State::Failed);
    });
}

void frmZanvo_BackupDevices::setState(int index, State state)
{
    m_devices[index].state = state;
    if (state != State::Waiting && state != State::Reading)
        prgDevices->setValue(++m_done);
    showRow(index);
}

void frmZanvo_BackupDevices::showRow(int index)
{
    const Device &device = m_devices.at(index);
    QString state;
    switch (device.state) {
    case State::Waiting:
        state = QStringLiteral("waiting");
        break;
    case State::Reading:
        state = QStringLiteral("reading");
        break;
    case State::Saved:
        state = QStringLiteral("saved: ") + QFileInfo(device.path).fileName();
        break;
    case State::Failed:
        state = QStringLiteral("failed: ") + device.error;
        break;
    case State::NotStarted:
        state = QStringLiteral("not started (Cancel)");
        break;
    }
    grdDevices->setItem(index, ColDevice, readOnlyCell(device.ip));
    QTableWidgetItem *cell = readOnlyCell(state);
    cell->setToolTip(device.state == State::Saved ? QDir::toNativeSeparators(device.path) : state);
    grdDevices->setItem(index, ColState, cell);
}

int frmZanvo_BackupDevices::savedCount() const
{
    int saved = 0;
    for (const Device &device : m_devices)
        saved += device.state == State::Saved ? 1 : 0;
    return saved;
}

QString frmZanvo_BackupDevices::summaryText() const
{
    QStringList failed;
    QStringList notStarted;
    for (const Device &device : m_devices) {
        if (device.state == State::Failed)
            failed.append(device.ip);
        else if (device.state == State::NotStarted)
            notStarted.append(device.ip);
    }
    QString text = QStringLiteral("%1 of %2 devices backed up into %3; %4 failed.")
                       .arg(savedCount())
                       .arg(m_devices.size())
                       .arg(QDir::toNativeSeparators(m_folder))
                       .arg(failed.size());
    if (!notStarted.isEmpty())
        text += QStringLiteral("\nCancelled: not started: %1.").arg(notStarted.join(QStringLiteral(", ")));
    return text;
}

QString frmZanvo_BackupDevices::summary() const
{
    return m_ended ? summaryText() : QString();
}

void frmZanvo_BackupDevices::finish()
{
    m_ended = true;
    lblSummary->setText(summaryText());
    cmdCancel->setText(QStringLiteral("Close"));
    cmdCancel->setFocus();
}

void frmZanvo_BackupDevices::cancelWork()
{
    stop().press();
    lblSummary->setText(stop().stopNow()
                            ? QStringLiteral("Cancel: each device being read stops after its current command and "
                                             "gets no file.")
                            : QStringLiteral("Cancel: no other device is started; the devices being read finish. "
                                             "Cancel again stops them after their current command."));
}
