#pragma once
// "Configure selected devices": the user chooses what to write to every selected device. The values come
// from a device (read whole in the background), from a backup or template file, or are typed in a table with
// the settings window's own editors; each setting has a tick, and only ticked settings are written. The
// IP-address and MAC-address are never offered: each device keeps its own. The opener shows the dialog
// modally and, when it was accepted, reads wanted() and applyOptions(); only the opener writes to devices.

#include "ApplySettings.h"
#include "DeviceWorkDialog.h"
#include "SettingsCatalogue.h"
#include "SettingsFile.h"
#include "ucVaro.h"

#include <QHash>
#include <QStringList>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class SettingValueDelegate;
class ucIP_Address;

namespace ui {
class Toolkit;
}

class frmZanvo_Configure : public DeviceWorkDialog {
    Q_OBJECT
public:
    enum Column { ApplyColumn = 0, CaptionColumn = 1, ValueColumn = 2, ColumnCount = 3 };
    // On a value cell: a backup's value outside the catalogue, as the device stored it, while the cell shows
    // it unedited.
    static constexpr int StoredRole = Qt::UserRole + 1;
    // On a value cell: it holds a value (an empty name is one), from a source or typed, not just nothing yet.
    static constexpr int HasValueRole = Qt::UserRole + 2;

    frmZanvo_Configure(ui::Toolkit &toolkit, VaroFactory makeVaro, QStringList targetIps, QWidget *parent = nullptr);
    ~frmZanvo_Configure() override;

    // --- Where the values come from ----------------------------------------------------------------
    // Reads every setting of the device at the address in txtSource, away from the window's thread.
    void ReadFromDevice();
    // Asks for a backup or template file and takes its values.
    void OpenFile();
    // Takes the values of a backup or template file; false (and a warning) when it cannot be used.
    bool LoadFile(const QString &path);
    bool isReading() const { return isBusy(); }

    // --- What the user chose ------------------------------------------------------------------------
    // The ticked settings with the values a device stores, in catalogue order; only values that pass the
    // catalogue, or a backup's unedited value as its device stored it.
    QList<CodeValue> wanted() const;
    // Why the ticked values cannot be written as they stand (no value, a value the catalogue refuses).
    QStringList valueProblems() const;
    ApplyOptions applyOptions() const;

    // The table row of a setting, or -1 (a code the table does not have).
    int rowOf(const QString &code) const;
    QString shownValue(const QString &code) const;
    bool isTicked(const QString &code) const;
    void setTicked(const QString &code, bool ticked);
    // Puts a value into a cell as the user's edit does (which ticks it).
    void editValue(const QString &code, const QString &text);
    // Takes every tick away.
    void TickNone();

    // --- Controls ----------------------------------------------------------------------------------
    QLabel *lblDevices = nullptr;
    QLabel *lblSource = nullptr;
    ucIP_Address *txtSource = nullptr;
    QPushButton *cmdRead = nullptr;
    QPushButton *cmdOpenFile = nullptr;
    QLabel *lblLoaded = nullptr;
    QLabel *lblValues = nullptr;
    QTableWidget *grdValues = nullptr;
    QPlainTextEdit *txtDescription = nullptr;
    QPushButton *cmdTickNone = nullptr;
    QCheckBox *chkReboot = nullptr;
    QPushButton *cmdConfigure = nullptr;
    QPushButton *cmdCancel = nullptr;

protected:
    // Enter never configures the devices: on the source address it reads, in the table it edits the value.
    void keyPressEvent(QKeyEvent *event) override;
    // Esc and the close box while a device is read: the reading stops after its current command, then the
    // dialog closes.
    void cancelWork() override;
    void reject() override;
    void busyChanged(bool reading) override;
    // Space in the table ticks or unticks the current setting, whichever of its cells is current.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    QLayout *buildSourceRow();
    void buildTable();
    void addTitleRow(int section);
    void addSettingRow(const SettingInfo &setting);
    void fill(const QList<CodeValue> &values, bool storedValuesAllowed);
    void readingDone(const QString &ip, const SettingsReading &reading);
    void valueChanged(QTableWidgetItem *item);
    void showDescription();
    void updateConfigureButton();
    void cmdConfigure_Click();
    int tickedCount() const;
    QTableWidgetItem *valueItem(const QString &code) const;
    QTableWidgetItem *applyItem(const QString &code) const;

    ui::Toolkit &m_toolkit;
    VaroFactory m_makeVaro;
    QStringList m_targets;
    SettingsCatalogue m_catalogue;
    SettingValueDelegate *m_delegate = nullptr;
    QHash<QString, int> m_rows;
    bool m_filling = false;
};
