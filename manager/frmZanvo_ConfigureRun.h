#pragma once
// The run of "Configure selected devices...": puts the chosen settings on every selected device, many at once
// as varo batch does (read, write what differs, reboot, read back), with a state per device, an overall
// progress bar and a report that can be saved as CSV. The run starts when the dialog is shown; Cancel (Esc, the
// close box) stops it in two stages, and the dialog closes only once every device has ended. What a row says
// comes from the device's outcome alone.

#include "ConfigureDevices.h"
#include "DeviceWorkDialog.h"
#include "SettingsCatalogue.h"
#include "SharedPasswordPrompt.h"

#include <QList>
#include <QStringList>
#include <QTimer>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace ui {
class Toolkit;
}

class frmZanvo_ConfigureRun : public DeviceWorkDialog {
    Q_OBJECT
public:
    enum WantedColumn { ColSetting = 0, ColCode, ColValue };
    enum DeviceColumn { ColAddress = 0, ColState, ColRebooted, ColDetail };

    frmZanvo_ConfigureRun(ui::Toolkit &toolkit, VaroFactory makeVaro, QStringList ips, QList<CodeValue> wanted,
                          ApplyOptions options, QWidget *parent = nullptr);
    // Waits for a run still going (stopped after each device's current command): the work holds references here.
    ~frmZanvo_ConfigureRun() override;

    // How many devices are worked on at once (DeviceJobs::DefaultLimit); before the dialog is shown.
    void setLimit(int limit) { m_limit = limit; }

    bool HasEnded() const { return m_ended; }
    // Shows the dialog and returns once its run has ended, the event loop turning meanwhile: for a program that
    // runs it with no one at the screen (a benchmark, a picture).
    void ShowUntilEnded();
    // Each device's outcome, in the order of the list; complete once the run has ended.
    const QList<DeviceOutcome> &Outcomes() const { return m_outcomes; }
    // The report as a CSV text: a header row, then one row per device.
    QString ReportCsv() const;
    // "Save report as CSV...": asks for a file and writes the report to it.
    void SaveReport();

    // --- Controls ----------------------------------------------------------------------------------
    QLabel *lblWanted = nullptr;
    QTableWidget *grdWanted = nullptr; // what is written, once for every device
    QLabel *lblProgress = nullptr;
    QProgressBar *prgDevices = nullptr;
    QTableWidget *grdDevices = nullptr; // a row per device: address, state, rebooted, detail
    QLabel *lblStatus = nullptr;        // what the run is doing, and after a Cancel what happens next
    QLabel *lblSummary = nullptr;       // the tally, and at the end the devices written but not rebooted
    QPushButton *cmdSave = nullptr;
    QPushButton *cmdCancel = nullptr; // "Cancel", then "Stop now"
    QPushButton *cmdClose = nullptr;

protected:
    // Cancel (also Esc and the close box) while devices are worked on: first no new device, then "Stop now".
    void cancelWork() override;
    void firstShown() override;

private:
    void buildWanted();
    void buildDevices();
    void start();
    void deviceStarted(int index);
    void deviceDone(int index, const DeviceOutcome &outcome);
    void runEnded(const QList<DeviceOutcome> &outcomes);
    void showRow(int index, const QString &state, const QString &rebooted, const QString &detail);
    void showProgress();
    void scheduleProgress();
    QString summaryText() const;

    ui::Toolkit &m_toolkit;
    VaroFactory m_makeVaro;
    QStringList m_ips;
    QList<CodeValue> m_wanted;
    ApplyOptions m_options;
    SettingsCatalogue m_catalogue;
    SharedPasswordPrompt m_passwords;
    int m_limit = DeviceJobs::DefaultLimit;
    bool m_ended = false;
    int m_inProgress = 0;
    ConfigureTally m_tally;
    QTimer m_progressTimer;
    QList<DeviceOutcome> m_outcomes;
};
