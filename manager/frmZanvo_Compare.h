#pragma once
// "Compare settings": two devices, or a backup or template file and a device, side by side as `varo diff`
// shows them. The devices are read whole, both at once, away from the window's thread (Cancel stops each after
// its current command); then the table holds the settings that differ, or with "Show all settings" every
// setting both sides hold, the differing ones marked. A device that could not be read is named with the
// reason, and nothing is compared: no value stands in for one the device did not give. The table as shown can
// be saved as CSV.

#include "DeviceWorkDialog.h"
#include "SettingsCatalogue.h"
#include "SettingsComparison.h"
#include "SettingsFile.h"
#include "ucVaro.h"

#include <QList>
#include <QString>
#include <QStringList>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace ui {
class Toolkit;
}

class frmZanvo_Compare : public DeviceWorkDialog {
    Q_OBJECT
public:
    // One side: a device to read, or the settings of a file.
    struct Side {
        QString name; // its column header: the device's IP address, or the file's name
        QString ip;   // the device to read; empty for a file
        QList<CodeValue> values;

        static Side device(const QString &ip) { return {ip, ip, {}}; }
        static Side file(const QString &name, const QList<CodeValue> &values) { return {name, {}, values}; }
    };

    enum Column { ColCode = 0, ColSetting, ColLeft, ColRight, ColDiffers };

    frmZanvo_Compare(ui::Toolkit &toolkit, const SettingsCatalogue &catalogue, VaroFactory makeVaro, Side left,
                     Side right, QWidget *parent = nullptr);
    // Waits for a reading still under way (stopped first): it works on this dialog's parts.
    ~frmZanvo_Compare() override;

    // Notes shown above the table (a file's values taken as its device stored them).
    void setNotes(const QStringList &notes);
    // Reads the devices away from the window's thread, then compares.
    void Start();
    bool isReading() const { return isBusy(); }
    // Both sides are known and the table holds their comparison.
    bool isCompared() const { return m_compared; }
    // The comparison as the core gives it, in catalogue order (every setting both hold).
    const QList<SettingComparison> &comparison() const { return m_comparison; }

    // "Save as CSV...": asks for a file (never replacing one without asking) and writes the table shown.
    void SaveAsCsv();
    // The table as shown, sorted as shown, with its header row.
    QByteArray csvText() const;

    // --- Controls ----------------------------------------------------------------------------------
    QLabel *lblState = nullptr;
    QLabel *lblNotes = nullptr;
    QProgressBar *prgReading = nullptr;
    QTreeWidget *grdSettings = nullptr;
    QCheckBox *chkShowAll = nullptr;
    QPushButton *cmdSaveCsv = nullptr;
    QPushButton *cmdCancel = nullptr;
    QPushButton *cmdClose = nullptr;

protected:
    // Cancel stops the reading: each device after its current command; nothing is compared. Esc and the close
    // box do the same, and the dialog closes once the reading has ended.
    void cancelWork() override;
    void busyChanged(bool busy) override;

private:
    struct Reading;
    void readingEnded(const Reading &reading);
    QStringList failuresOf(const Reading &reading) const;
    void showComparison();
    QString summary() const;
    QString defaultCsvName() const;

    ui::Toolkit &m_toolkit;
    const SettingsCatalogue &m_catalogue;
    VaroFactory m_makeVaro;
    Side m_left;
    Side m_right;
    bool m_compared = false;
    QList<SettingComparison> m_comparison;
};
