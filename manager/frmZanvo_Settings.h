#pragma once
// "Settings": reads the 37 settings of one device server into four grids, writes the rows the user changed
// back and has the device reboot, and changes the device's login password. The opener sets IP, shows the
// window modally and afterwards reads SettingsModified (true: the device is rebooting into new settings).

#include "LoginPrompt.h"
#include "SettingsCatalogue.h"
#include "SettingsLayout.h"
#include "ucVaro.h"

#include <QColor>
#include <QDialog>
#include <QRect>
#include <QString>

#include <array>
#include <memory>
#include <optional>

class DeviceSession;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class SettingsGrids;
class SpinButton;
class ucIP_Address;

namespace ui {
class Grid;
class Toolkit;
class WaitGuard;
} // namespace ui

class frmZanvo_Settings : public QDialog {
    Q_OBJECT
public:
    // Loading: the login and the reading run (from the first-load timer on). Ready: the user looks and edits.
    // Closing: the update, or the logout on the way out, runs; nothing else may start.
    enum class State { Loading, Ready, Closing };

    // Button indexes of `cmd`.
    enum Command { CmdOK = 0, CmdCancel = 1, CmdPassword = 2 };

    static constexpr int ReadAttempts = 4;        // a setting is asked for again after each time-out
    static constexpr int SubscriptOutOfRange = 9; // error number of a device value that is no choice
    static constexpr int FirstLoadDelayMs = 50;
    static const QColor CurrentYellow; // the current value cell

    // makeVaro gives the window its own component instance, made now and kept for the window's life.
    frmZanvo_Settings(ui::Toolkit &toolkit, const VaroFactory &makeVaro, QWidget *parent = nullptr);
    ~frmZanvo_Settings() override;

    QString IP() const { return m_ip; }
    void setIP(const QString &i_sIP) { m_ip = i_sIP; }
    bool SettingsModified() const { return m_settingsModified; }

    State state() const { return m_state; }
    // Whether an in-place editor may open over a grid now: only when the window is Ready and no command
    // of it waits, so that no edit slips in under the login, the reading, the update or a password change.
    bool editingAllowed() const;

    ucVaro &varo() { return *m_varo; }
    ui::WaitGuard &waitGuard() { return *m_guard; }
    SettingsCatalogue &catalogue() { return m_catalogue; }

    // --- Operations (public so that tests can run them as the window would) --------------------------
    // Logs in (asking for the password while the device denies access), then reads every setting into the
    // grids. False when the login failed or was cancelled: the window then closes.
    bool LoadSettings();
    // The device's value for one setting, or the error text that stands in its place (a time-out is asked
    // again, up to ReadAttempts times in all).
    SettingReading ReadSetting(const QString &code);
    // Writes every row whose shown text differs from the one shown at load, then reboots the device when
    // anything was written (or a password was changed); one warning lists the writes that failed.
    void UpdateSettings();
    // Asks for a new login password and sends it; the window stays open.
    void ChangePassword();
    // Puts the text into all four description boxes.
    void ShowDescription(const QString &text);

    void cmd_Click(int Index);

    // --- Editing in place -------------------------------------------------------------------------------
    // Hides every in-place editor; the text an editor wrote is already in its cell.
    void HideEntries();
    // Opens the editor that suits the current row of the grid in front, exactly over its value cell (a double
    // click, Enter or F2). A title row of the All grid opens nothing.
    void OpenEntry();
    // "...": the side dialog of the row the button was opened for; its answer goes through the text box.
    void cmdEntry_Click();
    // The value cell an editor is open on, in this window's coordinates (empty when none is open).
    QRect entryCellRect() const;

    // Esc and the close box: no write; during the reading it stops after its current command, during the
    // update the close waits; the logout is sent on every way out.
    void reject() override;
    // The window keeps its fixed size but never more than the screen it opens on.
    void setVisible(bool visible) override;

    // --- Controls ----------------------------------------------------------------------------------
    SettingsGrids *SSTab1 = nullptr;
    std::array<ui::Grid *, 4> grd{};
    std::array<QPlainTextEdit *, 4> txtDescription{};
    std::array<QPushButton *, 3> cmd{};
    QTimer *tmrFirstLoad = nullptr;
    // The in-place editors, hidden until a value cell is opened.
    QComboBox *cboEntryItem = nullptr;   // choose-only list
    QComboBox *cboEntryNumber = nullptr; // list whose text can be typed, with udEntry
    QLineEdit *txtEntryString = nullptr; // names, numbers (with udEntry) and dialog rows (with cmdEntry)
    SpinButton *udEntry = nullptr;
    ucIP_Address *ucIP_AddressEntry = nullptr;
    QPushButton *cmdEntry = nullptr; // "..."; its property "tag" holds the row's code

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Enter presses no button of the window (OK would write to the device); on "..." it opens the dialog.
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Where an open editor writes: a value cell of one grid (none while every editor is hidden).
    struct EntryTarget {
        int grid = -1;
        int row = -1;
        bool isOpen() const { return grid >= 0; }
    };

    // Editing in place (frmZanvo_Settings_Entries.cpp).
    void buildEntries();
    void nameEntries(const SettingInfo &setting);
    void openEntryFor(const SettingInfo &setting, const QRect &cell, const QString &text);
    void openItemList(const SettingInfo &setting, const QRect &cell, const QString &text);
    void openNumberList(const SettingInfo &setting, const QRect &cell, const QString &text);
    void openNumberBox(const SettingInfo &setting, const QRect &cell, const QString &text);
    void openAddress(const SettingInfo &setting, const QRect &cell, const QString &text);
    void openString(const SettingInfo &setting, const QRect &cell, const QString &text);
    void openDialogBox(const SettingInfo &setting, const QRect &cell, const QString &text);
    void attachSpin(QLineEdit *box, const SettingInfo &setting, const QRect &cell);
    void showTextBox(const QRect &geometry, const QString &text, std::optional<int> nameLimit);
    void placeEntries();
    void writeEntry(const QString &text);
    void txtEntryString_Change(const QString &text);
    void cboEntryItem_Click(int index);
    void cboEntryNumber_Change(const QString &text);
    void ucIP_AddressEntry_Change(const QString &i_sIP_Address);
    bool entryKey(QObject *watched, QKeyEvent *event);
    void leaveEntry(int rowStep);
    void SSTab1_Click(int index);
    QRect cellInWindow(int grid, int row) const;

    // Login, reading and writing (frmZanvo_Settings_LoadUpdate.cpp).
    bool Login();
    DeviceSession &session();
    void writeSetting(const SettingInfo &setting, const QString &value, QList<std::pair<QString, QString>> &failures);
    std::optional<SettingsLayout::SectionRow> rowOf(const QString &code);
    void readAllSettings();
    void readRow(int section, int row);
    bool addressesMayBeWritten();
    void updateAndClose();

    // The window itself and its grids' cell events (frmZanvo_Settings.cpp).
    void buildControls();
    void tmrFirstLoad_Timer();
    void finish(int result);
    bool isValueCell(int index, int row, int column) const;
    void grd_LeaveCell(int index, int row, int column);
    void grd_EnterCell(int index, int row, int column);
    void showRowDescription(int index, int row);
    int rowHeight() const;

    ui::Toolkit &m_toolkit;
    std::unique_ptr<ucVaro> m_varo;
    LoginPrompt m_prompt;
    std::unique_ptr<DeviceSession> m_session; // made at first use, for the address the window is set to
    ui::WaitGuard *m_guard = nullptr;
    SettingsCatalogue m_catalogue;
    QString m_ip;
    State m_state = State::Loading;
    bool m_settingsModified = false;
    bool m_loginFailed = false;
    bool m_finished = false; // the logout has been sent and the window closed
    EntryTarget m_entry;
    bool m_fillingEntry = false; // an editor is being filled: what it reports is not the user's change
    int m_tabShown = 0;          // the tab in front before the one just chosen
};
