#pragma once
// The device manager's main window ("Connection Settings"): lists the device servers found by a broadcast
// echo (or kept in the address book) and starts every device operation on the selected row. Also serves
// as a picker: in interface mode 1 its "Select" button hands the selected device's IP address back.

#include "EchoStatusReplies.h"
#include "ucVaro.h"

#include <QDialog>
#include <QString>

#include <array>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QStatusBar;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace ui {
class Toolkit;
}

class frmZanvo_Main : public QDialog {
    Q_OBJECT
public:
    // Button indexes of `cmd`.
    enum Command {
        CmdRefresh = 0,
        CmdSettings = 1,
        CmdInitialize = 2,
        CmdRoutingStatus = 3,
        CmdBuzz = 4,
        CmdChangeIP = 5,
        CmdAdd = 6,
        CmdRemove = 7,
        CmdEdit = 8,
        CmdSelect = 9,
    };

    // Runs the load sequence: lists, columns, title, and the first-load timer that scans once shown.
    frmZanvo_Main(ui::Toolkit &toolkit, VaroFactory makeVaro, QWidget *parent = nullptr);
    ~frmZanvo_Main() override;

    QString IP() const { return m_ip; }
    void setIP(const QString &i_sIP) { m_ip = i_sIP; }
    qint16 InterfaceMode() const { return m_interfaceMode; }
    void setInterfaceMode(qint16 i_iInterfaceMode);
    bool IsOK() const { return m_isOK; }

    // The window's own component instance (the status window borrows it).
    ucVaro &varo() { return *m_varo; }

    // --- Operations (public so that tests can run them as a button would) ----------------------------
    void ScanDevices();
    void SelectDevice();
    QString SelectedDeviceIP() const;
    QString statusText() const;
    static QString scanSummary(const EchoScan &scan, qint32 lostReplies);
    void cmd_Click(int Index);

    // --- Controls ----------------------------------------------------------------------------------
    QLabel *Label1 = nullptr;
    QComboBox *cboAccessMode = nullptr;
    QTreeWidget *lvw = nullptr;            // devices found by the scan
    QTreeWidget *lvwAddressBook = nullptr; // devices of the address book
    std::array<QPushButton *, 10> cmd{};
    QStatusBar *sb = nullptr;
    QTimer *tmrFirstLoad = nullptr;

private:
    void buildControls();
    void layOutControls();
    void FillAccessModes();
    void SetupDeviceColumns();
    void SetupAddressBookColumns();
    void cboAccessMode_Click();
    void tmrFirstLoad_Timer();
    void lvw_DblClick(QTreeWidget *list);
    void setStatusText(const QString &text);
    QTreeWidget *currentList() const;
    void runOperation(void (frmZanvo_Main::*operation)());

    ui::Toolkit &m_toolkit;
    VaroFactory m_makeVaro;
    std::unique_ptr<ucVaro> m_varo;
    QString m_ip;
    qint16 m_interfaceMode = 0;
    bool m_isOK = false;
    bool m_operationRunning = false;
    QStackedWidget *m_lists = nullptr; // brings one of the two lists to the front
    QLabel *m_statusText = nullptr;    // the status bar's one text field
};
