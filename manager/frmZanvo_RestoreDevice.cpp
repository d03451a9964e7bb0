#include "frmZanvo_RestoreDevice.h"

#include "DeviceSession.h"
#include "Toolkit.h"
#include "ValueCheck.h"
#include "WindowApplyOptions.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

QTableWidgetItem *readOnlyCell(const QString &text)
{
    auto *cell = new QTableWidgetItem(text);
    cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
    cell->setToolTip(text);
    return cell;
}

QString codeList(const QList<CodeValue> &values)
{
    return codesOf(values).join(QStringLiteral(", "));
}

} // namespace

frmZanvo_RestoreDevice::frmZanvo_RestoreDevice(ui::Toolkit &toolkit, QString ip, QString path, SettingsFileRead read,
                                               VaroFactory makeVaro, QWidget *parent)
    : DeviceWorkDialog(WhileBusy::StayOpen, parent), m_toolkit(toolkit), m_ip(std::move(ip)), m_path(std::move(path)),
      m_read(std::move(read)), m_makeVaro(std::move(makeVaro)), m_passwords(toolkit, this)
{
    m_catalogue.InitSettingTables();
    setWindowTitle(QStringLiteral("Restore"));
    lblFile = new QLabel(QStringLiteral("%1 onto %2").arg(QFileInfo(m_path).fileName(), m_ip), this);
    lblFile->setToolTip(m_path);
    lblWarnings = new QLabel(m_read.warnings.join(u'\n'), this);
    lblWarnings->setObjectName(QStringLiteral("lblWarnings"));
    lblWarnings->setWordWrap(true);
    lblWarnings->setVisible(!m_read.warnings.isEmpty());
    lblTarget = new QLabel(this);
    lblTarget->setObjectName(QStringLiteral("lblTarget"));
    lblTarget->setWordWrap(true);
    chkExactCopy = new QCheckBox(QStringLiteral("Make an &exact copy"), this);
    chkExactCopy->setToolTip(QStringLiteral("Also write the identity of the file's device: MAC-address FE, "
                                            "IP-address IP, DHCP DH, subnet mask NM, gateway GI and Device Name DN"));
    chkExactCopy->setEnabled(false);
    connect(chkExactCopy, &QCheckBox::toggled, this, [this] { showPlan(); });

    grdPlan = new QTableWidget(0, 5, this);
    grdPlan->setHorizontalHeaderLabels({QStringLiteral("Code"), QStringLiteral("Setting"),
                                        QStringLiteral("Now on the device"), QStringLiteral("In the file"),
                                        QStringLiteral("What happens")});
    grdPlan->setAccessibleName(QStringLiteral("The settings that differ between the device and the file"));
    grdPlan->horizontalHeader()->setStretchLastSection(true);
    grdPlan->verticalHeader()->hide();
    grdPlan->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdPlan->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdPlan->setColumnWidth(ColCode, 50);
    grdPlan->setColumnWidth(ColSetting, 170);
    grdPlan->setColumnWidth(ColDevice, 170);
    grdPlan->setColumnWidth(ColFile, 170);

    lblState = new QLabel(this);
    lblState->setObjectName(QStringLiteral("lblState"));
    lblState->setWordWrap(true);
    prgBusy = new QProgressBar(this);
    prgBusy->setRange(0, 0);
    prgBusy->setAccessibleName(QStringLiteral("Working"));
    prgBusy->setTextVisible(false);
    txtReport = new QPlainTextEdit(this);
    txtReport->setReadOnly(true);
    txtReport->setAccessibleName(QStringLiteral("Report"));
    txtReport->setVisible(false);

    cmdWrite = new QPushButton(QStringLiteral("&Write"), this);
    cmdWrite->setToolTip(QStringLiteral("Write the settings marked \"to write\", reboot the device and read them "
                                        "back"));
    cmdWrite->setEnabled(false);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    // No default button: Enter never starts the write (keyPressEvent decides what it does).
    for (QPushButton *button : {cmdWrite, cmdCancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(cmdWrite, &QPushButton::clicked, this, &frmZanvo_RestoreDevice::Write);
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        if (isBusy())
            Cancel();
        else if (m_stage == Stage::Reported)
            accept();
        else
            QDialog::reject();
    });
    setEnterButton(cmdCancel);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(prgBusy, 1);
    buttons->addStretch(1);
    buttons->addWidget(cmdWrite);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblFile);
    layout->addWidget(lblWarnings);
    layout->addWidget(lblTarget);
    layout->addWidget(chkExactCopy);
    layout->addWidget(grdPlan, 2);
    layout->addWidget(lblState);
    layout->addWidget(txtReport, 1);
    layout->addLayout(buttons);
    setTabOrder(chkExactCopy, grdPlan);
    setTabOrder(grdPlan, txtReport);
    setTabOrder(txtReport, cmdWrite);
    setTabOrder(cmdWrite, cmdCancel);
    resize(820, 520);
}

frmZanvo_RestoreDevice::~frmZanvo_RestoreDevice()
{
    stopWorkAndWait();
}

void frmZanvo_RestoreDevice::firstShown()
{
    auto reading = std::make_shared<SettingsReading>();
    runWork(
        [this, reading] {
            withSession([&](DeviceSession &session) {
                *reading = readSettings(session, allCodes(m_catalogue), windowApplyOptions().silentAdvice);
            });
        },
        [this, reading] { compare(*reading); });
    // Busy now: the stage shows it (the work's end comes through the event loop, after this).
    setStage(Stage::Reading);
    lblState->setText(QStringLiteral("Reading the device's settings..."));
}

// On the work's thread: a session over the device that heeds Cancel and asks for its password in the window,
// logged out once `use` is done.
void frmZanvo_RestoreDevice::withSession(const std::function<void(DeviceSession &)> &use)
{
    const std::unique_ptr<ucVaro> varo = m_makeVaro();
    const std::unique_ptr<PasswordSource> passwords = m_passwords.forDevice();
    SessionOptions options;
    options.stopRequested = stop().stopRequest();
    DeviceSession session(*varo, m_ip, *passwords, options);
    use(session);
    session.logout();
}

void frmZanvo_RestoreDevice::compare(const SettingsReading &reading)
{
    if (reading.stopped) {
        setStage(Stage::ReadFailed);
        lblState->setText(QStringLiteral("Stopped by Cancel while reading the device; nothing was written."));
        return;
    }
    if (!reading.ok()) {
        setStage(Stage::ReadFailed);
        lblState->setText(QStringLiteral("%1 could not be read whole, so nothing was written: %2")
                              .arg(m_ip, reading.failures.join(QStringLiteral("; "))));
        return;
    }
    m_deviceValues = reading.values;
    m_target = restoreTarget(m_catalogue, m_read.file, m_deviceValues);
    chkExactCopy->setEnabled(m_target.clone);
    setStage(Stage::Compared);
    showPlan();
}

void frmZanvo_RestoreDevice::showPlan()
{
    if (m_stage != Stage::Compared)
        return;
    const bool keepIdentity = m_target.clone && !chkExactCopy->isChecked();
    const SettingInfo macSetting = *m_catalogue.FindSetting(QStringLiteral("FE"));
    const QString fileName = QFileInfo(m_path).fileName();
    if (m_target.clone) {
        lblTarget->setText(QStringLiteral("%1 is of %2, %3 is %4: %5")
                               .arg(fileName,
                                    m_target.fileMac.isEmpty() ? QStringLiteral("an unknown device")
                                                               : displayText(macSetting, m_target.fileMac),
                                    m_ip, displayText(macSetting, m_target.deviceMac),
                                    keepIdentity ? QStringLiteral("cloning, the device keeps its identity")
                                                 : QStringLiteral("cloning with its identity (exact copy)")));
    } else {
        lblTarget->setText(QStringLiteral("%1 is this device's own (%2): its settings come back as they were.")
                               .arg(fileName, displayText(macSetting, m_target.deviceMac)));
    }
    m_plan = planRestore(m_catalogue, m_read.file, m_deviceValues, keepIdentity);
    grdPlan->setRowCount(int(m_plan.rows.size()));
    for (int i = 0; i < int(m_plan.rows.size()); ++i) {
        const RestoreRow &row = m_plan.rows.at(i);
        const SettingInfo setting = *m_catalogue.FindSetting(row.code);
        grdPlan->setItem(i, ColCode, readOnlyCell(row.code));
        grdPlan->setItem(i, ColSetting, readOnlyCell(row.caption));
        grdPlan->setItem(i, ColDevice, readOnlyCell(printable(displayText(setting, row.device))));
        grdPlan->setItem(i, ColFile, readOnlyCell(printable(displayText(setting, row.file))));
        grdPlan->setItem(
            i, ColWhat,
            readOnlyCell(row.kept ? QStringLiteral("kept (the device's own)") : QStringLiteral("to write")));
    }
    if (m_plan.rows.isEmpty())
        lblState->setText(QStringLiteral("No setting differs: nothing to write."));
    else if (m_plan.toWrite.isEmpty())
        lblState->setText(QStringLiteral("Every setting that differs is the device's own identity, which it keeps: "
                                         "nothing to write."));
    else
        lblState->setText(QStringLiteral("Write puts %1 setting(s) on %2 (%3), reboots it and reads them back.")
                              .arg(m_plan.toWrite.size())
                              .arg(m_ip, codeList(m_plan.toWrite)));
    cmdWrite->setEnabled(!m_plan.toWrite.isEmpty());
    cmdWrite->setVisible(!m_plan.rows.isEmpty());
}

void frmZanvo_RestoreDevice::Write()
{
    if (m_stage != Stage::Compared || m_plan.toWrite.isEmpty())
        return;
    stop().reset();
    auto report = std::make_shared<ApplyReport>();
    const QList<CodeValue> toWrite = m_plan.toWrite;
    runWork(
        [this, report, toWrite] {
            withSession([&](DeviceSession &session) {
                *report = applySettings(session, m_catalogue, toWrite, windowApplyOptions());
            });
        },
        [this, report] {
            m_report = *report;
            setStage(Stage::Reported);
            showReport();
        });
    setStage(Stage::Writing);
    lblState->setText(
        QStringLiteral("Writing %1 setting(s), then the device reboots and is read back...").arg(toWrite.size()));
}

void frmZanvo_RestoreDevice::cancelWork()
{
    if (m_stage == Stage::Reading) {
        // A reading changes nothing on the device: it may stop at once.
        stopAfterCurrentCommand();
        lblState->setText(QStringLiteral("Cancel: the reading stops after its current command."));
        return;
    }
    if (m_stage != Stage::Writing)
        return;
    stop().press();
    lblState->setText(stop().stopNow()
                          ? QStringLiteral("Cancel: the device stops after its current command and is logged out.")
                          : QStringLiteral("Cancel: the device finishes its sequence (write, reboot, read back). "
                                           "Cancel again stops it after its current command."));
}

QString frmZanvo_RestoreDevice::reportText() const
{
    const ApplyReport &r = *m_report;
    QStringList lines;
    if (!r.written.isEmpty())
        lines.append(QStringLiteral("Written: %1.").arg(codeList(r.written)));
    else
        lines.append(QStringLiteral("Nothing was written."));
    if (!r.unchanged.isEmpty())
        lines.append(QStringLiteral("Already as in the file: %1.").arg(r.unchanged.join(QStringLiteral(", "))));
    if (r.rebooted)
        lines.append(QStringLiteral("The device was rebooted."));
    if (r.readBack && !r.written.isEmpty())
        lines.append(QStringLiteral("Every written setting reads back as written."));
    for (const CodeValue &other : r.readBackOther)
        lines.append(QStringLiteral("%1 was written, yet reads back %2.")
                         .arg(other.code, printable(displayText(*m_catalogue.FindSetting(other.code), other.value))));
    if (r.writtenNotRebooted())
        lines.append(QStringLiteral("Written but not rebooted: the device takes %1 at its next start.")
                         .arg(codeList(r.written)));
    for (const QString &failure : r.failures)
        lines.append(QStringLiteral("Failed: ") + failure);
    return lines.join(u'\n');
}

void frmZanvo_RestoreDevice::showReport()
{
    const ApplyReport &r = *m_report;
    lblState->setText(r.ok() ? QStringLiteral("%1 setting(s) of %2 restored.").arg(r.written.size()).arg(m_ip)
                             : QStringLiteral("The restore of %1 did not end well: see the report.").arg(m_ip));
    txtReport->setPlainText(reportText());
    txtReport->setVisible(true);
}

void frmZanvo_RestoreDevice::setStage(Stage stage)
{
    m_stage = stage;
    const bool busy = isBusy();
    prgBusy->setVisible(busy);
    chkExactCopy->setEnabled(stage == Stage::Compared && m_target.clone);
    if (stage != Stage::Compared)
        cmdWrite->setEnabled(false);
    if (stage == Stage::Reported || stage == Stage::ReadFailed)
        cmdWrite->setVisible(false);
    cmdCancel->setText(busy || stage == Stage::Compared ? QStringLiteral("Cancel") : QStringLiteral("Close"));
}
