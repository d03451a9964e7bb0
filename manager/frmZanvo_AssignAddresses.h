#pragma once
// "Assign addresses": says how many devices are selected, asks for the first address (showing the subnet it
// lies in), proposes one address per selected device and shows the plan as a table whose new addresses the user may
// edit. The opener supplies how a plan is made (it asks the network which addresses answer), shows the dialog modally,
// then reads IsOK and Steps(); only the opener changes the devices.

#include "AddressAssignment.h"

#include <QDialog>
#include <QList>

#include <array>
#include <functional>

class QKeyEvent;
class QLabel;
class QPushButton;
class QTableWidget;
class ucIP_Address;

namespace ui {
class Toolkit;
}

class frmZanvo_AssignAddresses : public QDialog {
    Q_OBJECT
public:
    using Planner = std::function<AssignmentPlan(const QString &first, bool outsideConfirmed)>;

    enum PlanColumn { ColMac = 0, ColMacHex, ColNow, ColNew };

    frmZanvo_AssignAddresses(ui::Toolkit &toolkit, QList<NetworkAdapter> adapters, Planner planner,
                             QWidget *parent = nullptr);

    // "6 devices selected": the opener says how many devices the plan is for.
    void setDeviceCount(qsizetype count);
    void setFirstAddress(const QString &ip);
    // Proposes a plan from the first address (asking before addresses outside every subnet).
    void ProposePlan();

    bool IsOK() const { return m_isOK; }
    // The plan as the table holds it, with the user's edits.
    QList<AssignmentStep> Steps() const;
    bool OutsideConfirmed() const { return m_outsideConfirmed; }

    // --- Controls ----------------------------------------------------------------------------------
    QLabel *lblDevices = nullptr;
    QLabel *lblFirst = nullptr;
    ucIP_Address *txtFirst = nullptr;
    QLabel *lblSubnet = nullptr;
    QPushButton *cmdPropose = nullptr;
    QTableWidget *grdPlan = nullptr;
    QLabel *lblSkipped = nullptr;
    std::array<QPushButton *, 2> cmdCtrl{}; // 0 Assign, 1 Cancel

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showSubnet();
    void fillPlan(const AssignmentPlan &plan);
    void cmdCtrl_Click(int Index);

    ui::Toolkit &m_toolkit;
    QList<NetworkAdapter> m_adapters;
    Planner m_planner;
    bool m_isOK = false;
    bool m_outsideConfirmed = false;
};
