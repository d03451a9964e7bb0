#pragma once
// "DS Status": the routing status of one device (its two buffers, its data connection, its serial port and
// lines) read from its echo and status replies, one row per value with an explanation of the current row.
// It talks through the main window's component, reads only, and can repeat its refresh every 2 seconds.

#include <QDialog>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class ucVaro;
struct EchoReply;
struct StatusReply;

namespace ui {
class Grid;
class Toolkit;
class WaitGuard;
} // namespace ui

class frmZanvo_RountingStatus : public QDialog {
    Q_OBJECT
public:
    static constexpr int RowCount = 19;
    static constexpr int ColumnCount = 3;
    static constexpr int AutoRefreshMs = 2000;

    // varo: the main window's component; the window borrows it for its life.
    frmZanvo_RountingStatus(ui::Toolkit &toolkit, ucVaro &varo, QWidget *parent = nullptr);
    ~frmZanvo_RountingStatus() override;

    void setIP_Address(const QString &i_sIP_Address) { m_ipAddress = i_sIP_Address; }
    // Shows "Terminal...", which calls `open` with the device's address (the opener owns the terminal).
    void setTerminalOpener(std::function<void(const QString &)> open);

    // Reads both replies and fills the table; on a failure says why and leaves the table as it was.
    // Does nothing while a refresh already runs. Returns whether the table was filled.
    bool RefreshStatus();

    void cmd_Click(int Index);
    ui::WaitGuard &waitGuard() { return *m_guard; }

    // --- Controls ----------------------------------------------------------------------------------
    ui::Grid *grd = nullptr;
    QPlainTextEdit *txtDescription = nullptr;
    QTimer *tmrFirstLoad = nullptr;
    std::array<QPushButton *, 2> cmd{};  // 0 Refresh, 1 Close
    QCheckBox *chkAutoRefresh = nullptr; // "Refresh every 2 s"
    QTimer *tmrAutoRefresh = nullptr;
    QPushButton *cmdTerminal = nullptr; // "&Terminal...", shown when an opener is set

    // Colours of the table.
    static const QColor SectionGrey;
    static const QColor CurrentYellow;
    static const QColor ChangedBlue;
    static const QColor LineHigh;
    static const QColor LineLow;

public slots:
    // Esc, the close box and "Close": closes at once, or once a running refresh has ended.
    void reject() override;

private:
    void buildControls();
    void tmrFirstLoad_Timer();
    void tmrAutoRefresh_Timer();
    void chkAutoRefresh_Click();
    void grd_LeaveCell(int row, int column);
    void grd_EnterCell(int row, int column);
    void fillTable(const EchoReply &echo, const StatusReply &status);
    void layOutTable();
    QColor restingColor(int row) const;
    bool isValueCell(int row, int column) const;
    void refreshFailed(const QString &text, bool warning);

    ui::Toolkit &m_toolkit;
    ucVaro &m_varo;
    ui::WaitGuard *m_guard = nullptr;
    QString m_ipAddress;
    QStringList m_previousValues; // values of the last filled table, to show what changed
    QSet<int> m_changedRows;
    std::function<void(const QString &)> m_openTerminal;
};
