#pragma once
// "Change IP-address": asks for the new IP address of the selected device. The opener makes a fresh dialog
// for each showing, writes IP_Address, shows it modally, then reads IsOK and, when it is true, IP_Address.

#include <QDialog>
#include <QString>

#include <array>

class QLabel;
class QPushButton;
class QTimer;
class ucIP_Address;

namespace ui {
class Toolkit;
}

class frmZanvo_ChangeIP : public QDialog {
    Q_OBJECT
public:
    explicit frmZanvo_ChangeIP(ui::Toolkit &toolkit, QWidget *parent = nullptr);

    bool IsOK() const { return m_isOK; }
    QString IP_Address() const { return m_ipAddress; }
    // Stores the address and shows it in the address field.
    void setIP_Address(const QString &i_sIP_Address);

    // --- Controls ----------------------------------------------------------------------------------
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    ucIP_Address *txtIP_Address = nullptr;
    std::array<QPushButton *, 2> cmdCtrl{}; // 0 OK, 1 Cancel
    QTimer *tmrFirstLoad = nullptr;         // puts the focus into the first number once the dialog shows

private:
    void cmdCtrl_Click(int Index);
    void tmrFirstLoad_Timer();

    QString m_ipAddress;
    bool m_isOK = false;
};
