#include "frmZanvo_AssignAddresses.h"

#include "Ipv4Text.h"
#include "MacText.h"
#include "Toolkit.h"
#include "ucIP_Address.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QTableWidgetItem *readOnlyCell(const QString &text)
{
    auto *cell = new QTableWidgetItem(text);
    cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
    return cell;
}

} // namespace

frmZanvo_AssignAddresses::frmZanvo_AssignAddresses(ui::Toolkit &toolkit, QList<NetworkAdapter> adapters,
                                                   Planner planner, QWidget *parent)
    : QDialog(parent), m_toolkit(toolkit), m_adapters(std::move(adapters)), m_planner(std::move(planner))
{
    setWindowTitle(QStringLiteral("Assign addresses"));
    lblDevices = new QLabel(this);
    lblDevices->setObjectName(QStringLiteral("lblDevices"));
    lblFirst = new QLabel(QStringLiteral("&First address:"), this);
    txtFirst = new ucIP_Address(toolkit, this);
    txtFirst->setFieldName(QStringLiteral("First address"));
    txtFirst->setDigits(4);
    lblFirst->setBuddy(txtFirst);
    lblSubnet = new QLabel(this);
    lblSubnet->setWordWrap(true);
    cmdPropose = new QPushButton(QStringLiteral("&Propose"), this);
    connect(txtFirst, &ucIP_Address::Change, this, &frmZanvo_AssignAddresses::showSubnet);
    connect(cmdPropose, &QPushButton::clicked, this, &frmZanvo_AssignAddresses::ProposePlan);

    grdPlan = new QTableWidget(0, 4, this);
    grdPlan->setHorizontalHeaderLabels(
        {QStringLiteral("MAC"), QStringLiteral("MAC (hex)"), QStringLiteral("Now at"), QStringLiteral("New address")});
    grdPlan->setAccessibleName(QStringLiteral("Plan: the new address of each device; the last column can be edited"));
    grdPlan->horizontalHeader()->setStretchLastSection(true);
    grdPlan->verticalHeader()->hide();
    grdPlan->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdPlan->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    lblSkipped = new QLabel(this);
    lblSkipped->setWordWrap(true);

    cmdCtrl[0] = new QPushButton(QStringLiteral("&Assign"), this);
    cmdCtrl[1] = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCtrl[0]->setEnabled(false);
    // No default button: keyPressEvent decides what Enter does.
    cmdPropose->setAutoDefault(false);
    for (int i = 0; i < int(cmdCtrl.size()); ++i) {
        cmdCtrl[i]->setAutoDefault(false);
        connect(cmdCtrl[i], &QPushButton::clicked, this, [this, i] { cmdCtrl_Click(i); });
    }

    auto *first = new QHBoxLayout;
    first->addWidget(lblFirst);
    first->addWidget(txtFirst);
    first->addWidget(cmdPropose);
    first->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdCtrl[0]);
    buttons->addWidget(cmdCtrl[1]);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblDevices);
    layout->addLayout(first);
    layout->addWidget(lblSubnet);
    layout->addWidget(grdPlan, 1);
    layout->addWidget(lblSkipped);
    layout->addLayout(buttons);
    resize(560, 380);
}

void frmZanvo_AssignAddresses::setDeviceCount(qsizetype count)
{
    lblDevices->setText(count == 1 ? QStringLiteral("1 device selected")
                                   : QStringLiteral("%1 devices selected").arg(count));
}

void frmZanvo_AssignAddresses::setFirstAddress(const QString &ip)
{
    txtFirst->setIP_Address(ip);
    showSubnet();
}

void frmZanvo_AssignAddresses::showSubnet()
{
    const QString ip = txtFirst->IP_Address();
    lblSubnet->setText(QStringLiteral("Subnet: ") + AddressAssignment::subnetText(ip, m_adapters));
}

void frmZanvo_AssignAddresses::ProposePlan()
{
    AssignmentPlan plan = m_planner(txtFirst->IP_Address(), m_outsideConfirmed);
    if (plan.needsConfirmation) {
        const ui::Answer answer =
            m_toolkit.message({plan.refusal + QStringLiteral(". Give the devices addresses there all the same?"),
                               QString(), ui::Icon::Warning, ui::Buttons::YesNo});
        if (answer != ui::Answer::Yes)
            return;
        m_outsideConfirmed = true;
        plan = m_planner(txtFirst->IP_Address(), true);
    }
    if (!plan.ok()) {
        m_toolkit.warn(plan.refusal);
        return;
    }
    fillPlan(plan);
}

// Enter in the first address proposes. In the plan it only ends the edit of a cell: a new proposal there would
// throw the user's edits away. On Propose or Cancel it presses the button; it never starts the change.
void frmZanvo_AssignAddresses::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QDialog::keyPressEvent(event);
        return;
    }
    QWidget *focus = focusWidget();
    if (focus && txtFirst->isAncestorOf(focus))
        ProposePlan();
    else if (focus == cmdPropose || focus == cmdCtrl[1])
        static_cast<QPushButton *>(focus)->click();
}

void frmZanvo_AssignAddresses::fillPlan(const AssignmentPlan &plan)
{
    grdPlan->setRowCount(int(plan.steps.size()));
    for (int row = 0; row < plan.steps.size(); ++row) {
        const AssignmentStep &step = plan.steps[row];
        grdPlan->setItem(row, ColMac, readOnlyCell(step.mac));
        grdPlan->setItem(row, ColMacHex, readOnlyCell(varo::macHexForm(step.mac)));
        grdPlan->setItem(row, ColNow, readOnlyCell(step.fromIp));
        grdPlan->setItem(row, ColNew, new QTableWidgetItem(step.toIp));
    }
    grdPlan->resizeColumnsToContents();
    lblSkipped->setText(
        plan.skipped.isEmpty() ? QString() : QStringLiteral("Passed over: ") + plan.skipped.join(QStringLiteral("; ")));
    cmdCtrl[0]->setEnabled(!plan.steps.isEmpty());
}

QList<AssignmentStep> frmZanvo_AssignAddresses::Steps() const
{
    QList<AssignmentStep> steps;
    for (int row = 0; row < grdPlan->rowCount(); ++row) {
        // An address typed with leading zeros is sent, and compared with the rescan, as the address it is.
        const QString typed = grdPlan->item(row, ColNew)->text().trimmed();
        steps.append({grdPlan->item(row, ColMac)->text(), grdPlan->item(row, ColNow)->text(),
                      varo::normalIPv4Text(typed).value_or(typed)});
    }
    return steps;
}

void frmZanvo_AssignAddresses::cmdCtrl_Click(int Index)
{
    if (Index != 0) {
        m_isOK = false;
        reject();
        return;
    }
    // An edited plan is checked as a proposed one was: nothing that would strand a device, nothing twice.
    if (const std::optional<QString> problem =
            AddressAssignment::problemWith(Steps(), m_adapters, m_outsideConfirmed)) {
        m_toolkit.warn(*problem);
        return;
    }
    m_isOK = true;
    accept();
}
