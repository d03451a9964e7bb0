#pragma once
// "Back up": reads every chosen device at the same time and saves one backup file per device into a folder,
// with the same name and contents as `varo backup` writes. The run starts as the dialog appears (the folder
// was the user's word to go); a row per device says where it stands, a bar how far the run is. Cancel starts
// no new device and lets those being read finish; pressed again, each stops after its current command, and
// a device not read whole gets no file. The dialog closes only once every device has ended.

#include "DeviceWorkDialog.h"
#include "SharedPasswordPrompt.h"
#include "ucVaro.h"

#include <QList>
#include <QStringList>

#include <array>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace ui {
class Toolkit;
}

class frmZanvo_BackupDevices : public DeviceWorkDialog {
    Q_OBJECT
public:
    enum DeviceColumn { ColDevice = 0, ColState };
    enum class State { Waiting, Reading, Saved, Failed, NotStarted };

    frmZanvo_BackupDevices(ui::Toolkit &toolkit, QStringList ips, QString folder, VaroFactory makeVaro,
                           QWidget *parent = nullptr);
    ~frmZanvo_BackupDevices() override;

    bool hasEnded() const { return m_ended; }
    State stateOf(int index) const { return m_devices.at(index).state; }
    // The file written for device `index`; empty when none was.
    QString pathOf(int index) const { return m_devices.at(index).path; }
    int savedCount() const;
    // "3 of 4 devices backed up into FOLDER; 1 failed." (and the devices not started); empty until the end.
    QString summary() const;
    // --- Controls ----------------------------------------------------------------------------------
    QLabel *lblFolder = nullptr;
    QProgressBar *prgDevices = nullptr;
    QTableWidget *grdDevices = nullptr;
    QLabel *lblSummary = nullptr;
    QPushButton *cmdCancel = nullptr; // "Cancel" while the run goes on, then "Close"

protected:
    // Cancel (also Esc and the close box) while the run goes on: see the header comment.
    void cancelWork() override;
    // The run starts as the dialog appears.
    void firstShown() override;

private:
    struct Device {
        QString ip;
        State state = State::Waiting;
        QString path;
        QString error;
    };

    void backUp(ucVaro &varo, int index);
    void setState(int index, State state);
    void showRow(int index);
    void finish();
    QString summaryText() const;

    ui::Toolkit &m_toolkit;
    QString m_folder;
    VaroFactory m_makeVaro;
    const QStringList m_ips; // read by the worker threads: never changed
    QList<Device> m_devices; // changed on the dialog's thread only
    SharedPasswordPrompt m_passwords;
    bool m_ended = false;
    int m_done = 0;
};
