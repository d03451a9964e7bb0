#pragma once
// "Restore": puts a backup or template file on one device as `varo restore` does. The device is read whole
// first (as the dialog appears); then the settings that differ are shown with what happens to each: written,
// or kept as the device's own for the identity a clone keeps, unless "Make an exact copy" is ticked. Only
// "Write" writes, and only what differs; the device is rebooted and read back, and the report says what the
// device gave. Cancel while writing lets the device finish its sequence; pressed again, it stops after its
// current command and is logged out. The dialog closes only once the device has been let go.

#include "ApplySettings.h"
#include "DeviceWorkDialog.h"
#include "RestorePlan.h"
#include "SettingsCatalogue.h"
#include "SettingsFile.h"
#include "SharedPasswordPrompt.h"
#include "ucVaro.h"

#include <functional>
#include <optional>

class DeviceSession;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace ui {
class Toolkit;
}

class frmZanvo_RestoreDevice : public DeviceWorkDialog {
    Q_OBJECT
public:
    enum PlanColumn { ColCode = 0, ColSetting, ColDevice, ColFile, ColWhat };
    enum class Stage { Reading, ReadFailed, Compared, Writing, Reported };

    // `read` is the file as readSettingsFile gave it (read.ok()); its warnings are shown.
    frmZanvo_RestoreDevice(ui::Toolkit &toolkit, QString ip, QString path, SettingsFileRead read, VaroFactory makeVaro,
                           QWidget *parent = nullptr);
    ~frmZanvo_RestoreDevice() override;

    Stage stage() const { return m_stage; }
    const RestorePlan &plan() const { return m_plan; }
    const RestoreTarget &target() const { return m_target; }
    // What the write gave; none before it ended.
    const std::optional<ApplyReport> &report() const { return m_report; }

    // "Write": the plan's settings to write, in the background.
    void Write();

    // --- Controls ----------------------------------------------------------------------------------
    QLabel *lblFile = nullptr;     // the file and the device
    QLabel *lblWarnings = nullptr; // the file's values outside the catalogue, taken as the device stored them
    QLabel *lblTarget = nullptr;   // the device's own backup, or a clone with both MACs
    QCheckBox *chkExactCopy = nullptr;
    QTableWidget *grdPlan = nullptr;
    QLabel *lblState = nullptr;
    QProgressBar *prgBusy = nullptr;
    QPlainTextEdit *txtReport = nullptr;
    QPushButton *cmdWrite = nullptr;  // never the default button
    QPushButton *cmdCancel = nullptr; // "Cancel" while busy, then "Close"

protected:
    // Cancel (also Esc and the close box) while the device is read or written: see the header comment.
    void cancelWork() override;
    // The device is read as the dialog appears.
    void firstShown() override;

private:
    void withSession(const std::function<void(DeviceSession &)> &use);
    void compare(const SettingsReading &reading);
    void showPlan();
    void showReport();
    QString reportText() const;
    void setStage(Stage stage);

    ui::Toolkit &m_toolkit;
    const QString m_ip;
    const QString m_path;
    const SettingsFileRead m_read;
    VaroFactory m_makeVaro;
    SettingsCatalogue m_catalogue;
    SharedPasswordPrompt m_passwords;
    Stage m_stage = Stage::Reading;
    QList<CodeValue> m_deviceValues;
    RestoreTarget m_target;
    RestorePlan m_plan;
    std::optional<ApplyReport> m_report;
};
