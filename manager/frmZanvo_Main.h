#pragma once
// The device manager's main window ("Connection Settings"): lists the device servers found by a broadcast
// echo (or kept in the address book) and starts every device operation on the selected row. Also serves
// as a picker: in interface mode 1 its "Select" button hands the selected device's IP address back.

#include "AddressAssignment.h"
#include "AddressBookFile.h"
#include "EchoStatusReplies.h"
#include "MultiEchoRequest.h"
#include "frmZanvo_Terminal.h"
#include "ucVaro.h"

#include <QDialog>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QLineEdit;
class QKeyEvent;
class QLabel;
class QPushButton;
class QScreen;
class QStackedWidget;
class QStatusBar;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace ui {
class Toolkit;
class WaitGuard;
} // namespace ui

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

    // How the address book refresh gets its request to many devices (tests make it on a fake socket).
    using EchoRequestFactory = std::function<std::unique_ptr<MultiEchoRequest>()>;

    // Runs the load sequence: lists, columns, the address book from addressBookPath (an empty path keeps
    // the book in memory only), title, and the first-load timer that scans once shown. Without an echo
    // request factory the refresh uses the real network.
    frmZanvo_Main(ui::Toolkit &toolkit, VaroFactory makeVaro, const QString &addressBookPath,
                  EchoRequestFactory makeEchoRequest = {}, QWidget *parent = nullptr);
    // A window without an address book file.
    frmZanvo_Main(ui::Toolkit &toolkit, VaroFactory makeVaro, QWidget *parent = nullptr);
    ~frmZanvo_Main() override;

    QString IP() const { return m_ip; }
    void setIP(const QString &i_sIP) { m_ip = i_sIP; }
    qint16 InterfaceMode() const { return m_interfaceMode; }
    void setInterfaceMode(qint16 i_iInterfaceMode);
    bool IsOK() const { return m_isOK; }

    // The window's own component instance (the status window borrows it).
    ucVaro &varo() { return *m_varo; }

    // Esc and the close box: refused while a device command waits.
    void reject() override;
    // Before the window appears it fits itself to the screen that holds its opener and centres itself there.
    void setVisible(bool visible) override;

    // --- Operations (public so that tests can run them as a button would) ----------------------------
    void ScanDevices();
    void SelectDevice();
    void InitializeDevice();
    bool LoginToDevice(const QString &i_sIP);
    void BuzzDevice();
    void ChangeDeviceIP();
    void ShowDeviceSettings();
    void ShowRoutingStatus();
    // "Terminal..." (button, or the list's context menu): the data terminal of the selected device.
    void ShowTerminal();
    // Where the terminal's sockets come from (tests give a fake; by default the network's).
    void setDataChannelFactory(DataChannelFactory makeChannel) { m_makeChannel = std::move(makeChannel); }
    // The IP of the row operations act on (see rowToActOn); empty when there is none.
    QString SelectedDeviceIP() const;
    QString statusText() const;
    static QString scanSummary(const EchoScan &scan, qint32 lostReplies);
    // Opened from the "Why?" link that an empty scan shows: the reasons a scan finds nothing.
    void ExplainEmptyScan();
    // True when the last scan listed the device row but its address lies in no adapter's subnet.
    static bool isOutsideEverySubnet(const QTreeWidgetItem *row);
    // Why the device of the row cannot be told apart by its address (several devices answer there, or it is
    // this computer's); empty when it can.
    static QString conflictOf(const QTreeWidgetItem *row);
    void cmd_Click(int Index);

    // --- Commissioning many devices (frmZanvo_Main_Commissioning.cpp) ------------------------------------
    // "Assign addresses...": one address each for the selected devices, planned and run in one step.
    void AssignAddresses();
    // "Export...": asks for a file and writes the list as shown (sorted, filtered) to it.
    void ExportDeviceList();
    // The list as shown, as CSV or JSON, with the fields of `varo scan --json`.
    QByteArray deviceListExport(bool json) const;
    // Keeps the rows whose any column holds the filter's text; the status text counts them.
    void applyFilter();

    // --- Settings of several devices at once (frmZanvo_Main_ManyDevices.cpp and the files named) --------
    // "Back up...": one backup file per selected device, in a folder the user chooses (frmZanvo_Main_Backup.cpp).
    void BackUpDevices();
    // "Restore...": a backup or template file onto the selected device (frmZanvo_Main_Backup.cpp).
    void RestoreDevice();
    // "Compare...": two selected devices, or one device and a file (frmZanvo_Main_Compare.cpp).
    void CompareDevices();
    // "Configure selected devices...": chosen settings on every selected device (frmZanvo_Main_Configure.cpp).
    void ConfigureDevices();
    // The addresses of the rows these act on in the current list (the selected rows shown, else the current
    // row), each once, in the list's order. When there is none, or one of them cannot be told apart by its
    // address, the user is told why and the list is empty.
    QStringList devicesToActOn();
    // Where these windows' components come from: the same factory as every window of the manager.
    const VaroFactory &varoFactory() const { return m_makeVaro; }

    // --- Address book (access mode 1) -----------------------------------------------------------------
    QString addressBookPath() const { return m_book.path(); }
    void LoadAddressBook();
    void SaveAddressBook();
    void AddBookEntry();
    void EditBookEntry();
    void RemoveBookEntry();
    void RefreshAddressBook();
    // Names for the "Owner/Device name" column from a directed echo's GetData text: owner + "/" + device
    // when both are given, nothing otherwise. `readable` is false for a reply of fewer than six fields.
    std::optional<QString> ReadBookNames(const QString &echoText, bool *readable = nullptr) const;
    QList<BookEntry> bookEntries() const;

    // --- Controls ----------------------------------------------------------------------------------
    QLabel *Label1 = nullptr;
    QComboBox *cboAccessMode = nullptr;
    QTreeWidget *lvw = nullptr;            // devices found by the scan
    QTreeWidget *lvwAddressBook = nullptr; // devices of the address book
    std::array<QPushButton *, 10> cmd{};
    QStatusBar *sb = nullptr;
    QTimer *tmrFirstLoad = nullptr;
    QLabel *lblWhy = nullptr;       // "Why?" link in the status bar, shown after a scan that found nothing
    QLineEdit *txtFilter = nullptr; // above the lists; Ctrl+F
    QPushButton *cmdAssign = nullptr;
    QPushButton *cmdExport = nullptr;
    QPushButton *cmdTerminal = nullptr;    // "&Terminal..."
    QPushButton *cmdManyDevices = nullptr; // "Bac&kup && configure": a menu of the four entries below
    QAction *actBackUp = nullptr;          // the same entries serve the button's menu and both lists' context menus
    QAction *actRestore = nullptr;
    QAction *actCompare = nullptr;
    QAction *actConfigure = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The window itself (frmZanvo_Main.cpp).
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
    void loadSequence();
    QScreen *openerScreen() const;
    QSize decorationSize() const;
    void fitToScreen();
    void centreOnScreen();
    // The terminal's button and context menu entry (frmZanvo_Main_Terminal.cpp).
    void buildTerminalEntry();
    void openTerminal(const QString &ip);

    // The entries of the settings of several devices (frmZanvo_Main_ManyDevices.cpp).
    void buildManyDevicesEntries();
    // For rows of the address book: true when several devices answer at one of `ips` (the user is told why).
    enum class DeviceIntent { Read, Write };
    bool refuseSharedBookAddresses(const QStringList &ips, DeviceIntent intent);

    // Discovery (frmZanvo_Main_Discovery.cpp).
    void showWhereDevicesLie();

    // Commissioning (frmZanvo_Main_Commissioning.cpp).
    void buildCommissioningControls();
    QString markConflicts();
    bool refuseConflictedDevice();
    QList<AssignmentDevice> selectedDevices() const;
    QString firstAddressFor(const QList<AssignmentDevice> &devices) const;
    AssignmentPlan planAddresses(const QList<AssignmentDevice> &devices, const QString &first, bool outsideConfirmed);
    void reportAssignment(const QList<AssignmentOutcome> &outcomes);

    // Address book (frmZanvo_Main_AddressBook.cpp).
    QTreeWidgetItem *appendBookRow(const BookEntry &entry);
    QList<QTreeWidgetItem *> bookRowsInFileOrder() const;
    QList<BookLine> bookLines() const;
    bool bookHasIP(const QString &ip, const QTreeWidgetItem *except = nullptr) const;
    void showBookEntryNamesFromEcho(QTreeWidgetItem *row, bool clearWhenSilent);
    std::unique_ptr<MultiEchoRequest> makeEchoRequest();

    // The rows operations act on (frmZanvo_Main_DeviceOperations.cpp): sorting and filtering are views, and
    // every operation works on the row the user chose and can see; none while the filter hides it.
    static QList<QTreeWidgetItem *> shownRows(const QTreeWidget *list);
    QTreeWidgetItem *rowToActOn(const QTreeWidget *list) const;
    QList<QTreeWidgetItem *> rowsToActOn(const QTreeWidget *list) const;
    // rowToActOn for an operation: when the list has rows but none to act on, the user is told why.
    QTreeWidgetItem *rowForOperation(const QTreeWidget *list);
    QString noRowShownText(const QTreeWidget *list) const;

    // Device operations (frmZanvo_Main_DeviceOperations.cpp).
    bool refuseBroadcastTarget(const QString &ip);
    bool refuseUnreachableDevice();

    ui::Toolkit &m_toolkit;
    VaroFactory m_makeVaro;
    DataChannelFactory m_makeChannel;
    std::unique_ptr<ucVaro> m_varo;
    QString m_ip;
    qint16 m_interfaceMode = 0;
    bool m_isOK = false;
    ui::WaitGuard *m_guard = nullptr;
    QStackedWidget *m_lists = nullptr; // brings one of the two lists to the front
    QLabel *m_statusText = nullptr;    // the status bar's one text field
    AddressBookFile m_book;
    bool m_bookPersisted = false;   // false: the book lives in memory only
    bool m_bookReadFailed = false;  // the last load was incomplete: ask before a save replaces the file
    qint64 m_nextBookRowNumber = 0; // insertion number of the next book line: the file's order under any sort
    // The book's lines that hold no entry, each with its insertion number among the rows: a save writes them
    // back where they stood.
    struct UnreadBookLine {
        qint64 number = 0;
        QByteArray bytes;
    };
    QList<UnreadBookLine> m_unreadBookLines;
    std::optional<QByteArray> m_bookText; // the file's text as last read or written; none: not known
    EchoRequestFactory m_makeEchoRequest;
    QList<NetworkAdapter> m_adapters; // the computer's adapters at the last scan
    QList<EchoListEntry> m_scanned;   // what the last scan found; each row holds its index
    QString m_scanStatus;             // the status text of the last scan, shown again when the filter is cleared
    bool m_filtering = false;         // the status text counts the rows the filter keeps
};
