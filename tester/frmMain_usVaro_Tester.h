#pragma once
// The window the program starts with ("Form1"): every command, stored setting and on-the-fly command of
// the protocol component on a button of its own, each press logging the device's answer; and the two ways
// into the device manager, as a full window or as a picker that fills in the device address.

#include "TesterCommandTable.h"
#include "ucVaro.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class LogBox;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace ui {
class Toolkit;
class WaitGuard;
} // namespace ui

class frmMain_usVaro_Tester : public QWidget {
    Q_OBJECT
public:
    // Every command of this window waits this long for its reply.
    static constexpr qint32 CommandTimeout = 3000;
    static constexpr int PasswordReadButton = 38; // its reply is the device's password

    // Makes its own component with the factory and hands toolkit and factory on to the device manager.
    frmMain_usVaro_Tester(ui::Toolkit &toolkit, VaroFactory makeVaro, QWidget *parent = nullptr);
    // The same, and the device manager keeps its address book in the file at addressBookPath.
    frmMain_usVaro_Tester(ui::Toolkit &toolkit, VaroFactory makeVaro, const QString &addressBookPath,
                          QWidget *parent = nullptr);
    ~frmMain_usVaro_Tester() override;

    ucVaro &ucvaro() { return *m_ucvaro; }

    // Keeps the IP box's address in this settings file (INI): the box starts with the address used last
    // there, and the demo's address only when none was kept. Without it nothing is remembered.
    void rememberDeviceAddressIn(const QString &settingsFile);

    // Sizes the window to its contents within the screen's free area and centres it there.
    void placeOnScreen();

    // --- Events (public so that tests can run them as a click would) ---------------------------------------
    void Command1_Click(int Index); // a setting or on-the-fly command, after a login
    void Command2_Click(int Index); // a plain command
    void Command3_Click();          // "Zanvo-like": the device manager
    void Command4_Click();          // "Clear"
    void Command5_Click();          // "&Select...": the device manager as a picker for the IP box
    void chkNotificationBitmask_Click(int Index);
    void chkNotificationBitmask_P_Click(int Index);

    // --- Controls (the value controls of the setting rows are found by their object names) -----------------
    QLineEdit *txtIP = nullptr;
    QPushButton *Command5 = nullptr;
    QLineEdit *txtLoginPassword = nullptr;
    LogBox *txt = nullptr;
    QPushButton *Command4 = nullptr;
    QPushButton *Command3 = nullptr;
    QTabWidget *SSTab1 = nullptr;
    std::array<QPushButton *, tester::Command1Count> Command1{};
    std::array<QPushButton *, 12> Command2{};
    std::array<QCheckBox *, 2> chkNotificationBitmask{};   // DSR, CTS
    std::array<QCheckBox *, 2> chkNotificationBitmask_P{}; // DSR, CTS
    QLineEdit *txtNotificationBitmask = nullptr;
    QLineEdit *txtNotificationBitmask_P = nullptr;
    QLineEdit *txtAssignMAC_Address = nullptr;
    QLineEdit *txtAssignNewIP = nullptr;
    QLineEdit *txtEstablishConnectionID = nullptr;

protected:
    // The close box is refused while a command waits for its reply.
    void closeEvent(QCloseEvent *event) override;

private:
    // A Command1 button's action with the controls its arguments come from.
    struct Binding {
        tester::Action action;
        QWidget *value = nullptr;
        QWidget *second = nullptr;
    };
    using Call = std::function<void()>;

    void buildControls();
    static void announceAsWindow();
    QWidget *buildLeftColumn();
    void buildTabs();
    QWidget *buildSettingsPage(tester::Page page);
    QWidget *buildFramesPage();
    QWidget *buildCommandsPage();
    QGridLayout *makeRowGrid(QWidget *parent);
    void alignRowGrids();
    void addSettingRows(QGridLayout *grid, tester::Page page);
    void addSettingRow(QGridLayout *grid, const tester::SettingRow &row);
    QWidget *makeValueControl(const tester::ValueControl &control, QWidget *parent) const;
    QPushButton *makeCommand1Button(const tester::Button &button, const QString &caption, const QString &purpose,
                                    QWidget *value, QWidget *second, QWidget *parent);
    void addBitmaskBoxes(QGridLayout *grid, tester::Page page, QLineEdit *bitmask);
    void addConnectionControls(QGridLayout *grid);
    void addSeparator(QGridLayout *grid);

    void runGuarded(const std::function<void()> &press);
    QString deviceIP();
    void rememberDeviceAddress() const;
    Call boundCall(const Binding &binding, const QString &ip);
    void runSettingCommand(int Index);
    bool loginNotSent() const;
    void runPlainCommand(int Index);
    void openDeviceManager(qint16 interfaceMode);
    enum class LogAs { Plain, Secret };
    void logResult(LogAs kind = LogAs::Plain);
    void logLine(const QString &line);

    ui::Toolkit &m_toolkit;
    VaroFactory m_makeVaro;
    QString m_addressBookPath;
    QString m_settingsFile; // where the address used last is kept; empty: nowhere
    std::unique_ptr<ucVaro> m_ucvaro;
    ui::WaitGuard *m_guard = nullptr;
    std::array<Binding, tester::Command1Count> m_bindings{};
    std::vector<QGridLayout *> m_rowGrids; // the grids of setting rows, lined up by alignRowGrids()
    std::vector<QLabel *> m_captions;      // the captions of the setting rows
};
