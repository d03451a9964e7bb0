#include "frmZanvo_Main.h"

#include "AddressConflicts.h"
#include "AssignmentStart.h"
#include "DeviceList.h"
#include "DeviceRecords.h"
#include "LoginPrompt.h"
#include "Toolkit.h"
#include "frmZanvo_AssignAddresses.h"
#include "frmZanvo_Main_Columns.h"

#include <QAction>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>

// --- Commissioning many devices: conflicts, filter, export, assignment ---------------------------------

void frmZanvo_Main::buildCommissioningControls()
{
    txtFilter = new QLineEdit(this);
    txtFilter->setObjectName(QStringLiteral("txtFilter"));
    txtFilter->setPlaceholderText(QStringLiteral("Filter (Ctrl+F)"));
    txtFilter->setAccessibleName(QStringLiteral("Filter"));
    txtFilter->setClearButtonEnabled(true);
    connect(txtFilter, &QLineEdit::textChanged, this, &frmZanvo_Main::applyFilter);
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        txtFilter->setFocus(Qt::ShortcutFocusReason);
        txtFilter->selectAll();
    });

    // Several devices at once are chosen for the assignment; every other operation takes the current row.
    lvw->setSelectionMode(QAbstractItemView::ExtendedSelection);
    cmdAssign = new QPushButton(QStringLiteral("Assi&gn addresses..."), this);
    cmdExport = new QPushButton(QStringLiteral("E&xport..."), this);
    for (QPushButton *button : {cmdAssign, cmdExport})
        button->setAutoDefault(true);
    connect(cmdAssign, &QPushButton::clicked, this, [this] { runOperation(&frmZanvo_Main::AssignAddresses); });
    connect(cmdExport, &QPushButton::clicked, this, [this] { runOperation(&frmZanvo_Main::ExportDeviceList); });

    lvw->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *assign = new QAction(QStringLiteral("Assign addresses..."), lvw);
    auto *exportList = new QAction(QStringLiteral("Export..."), lvw);
    connect(assign, &QAction::triggered, cmdAssign, &QPushButton::click);
    connect(exportList, &QAction::triggered, cmdExport, &QPushButton::click);
    lvw->addActions({assign, exportList});
}

QString frmZanvo_Main::conflictOf(const QTreeWidgetItem *row)
{
    return row ? row->data(MacColumn, ConflictRole).toString() : QString();
}

// Marks the rows of devices that cannot be told apart by their address; returns what the status text adds.
QString frmZanvo_Main::markConflicts()
{
    const QHash<QString, QString> conflicts = AddressConflicts::find(m_scanned, m_adapters);
    int marked = 0;
    for (int i = 0; i < lvw->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = lvw->topLevelItem(i);
        const QString reason = conflicts.value(row->text(IpColumn));
        if (reason.isEmpty())
            continue;
        ++marked;
        row->setData(MacColumn, ConflictRole, reason);
        row->setIcon(IpColumn, style()->standardIcon(QStyle::SP_MessageBoxCritical));
        for (int column = 0; column < lvw->columnCount(); ++column) {
            const QString tip = row->toolTip(column);
            row->setToolTip(column, tip.isEmpty() ? reason : reason + u'\n' + tip);
        }
    }
    if (marked == 0)
        return {};
    return QStringLiteral(" %1 %2 at conflicting addresses (marked).")
        .arg(marked)
        .arg(marked == 1 ? QStringLiteral("device") : QStringLiteral("devices"));
}

// A command sent to a shared address reaches whichever device answers first; only the change by MAC may go.
bool frmZanvo_Main::refuseConflictedDevice()
{
    if (currentList() != lvw)
        return false;
    const QString reason = conflictOf(rowToActOn(lvw));
    if (reason.isEmpty())
        return false;
    m_toolkit.warn(AddressConflicts::refusalText(reason));
    return true;
}

void frmZanvo_Main::applyFilter()
{
    QTreeWidget *list = currentList();
    const QString text = txtFilter->text().trimmed();
    int shown = 0;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = list->topLevelItem(i);
        bool matches = text.isEmpty();
        for (int column = 0; !matches && column < list->columnCount(); ++column)
            matches = row->text(column).contains(text, Qt::CaseInsensitive);
        row->setHidden(!matches);
        shown += matches ? 1 : 0;
    }
    // A current row the filter hides is acted on by nothing (rowToActOn): the first row shown takes its place.
    QTreeWidgetItem *current = list->currentItem();
    if (current && current->isHidden()) {
        list->clearSelection();
        if (QTreeWidgetItem *first = shownRows(list).value(0))
            list->setCurrentItem(first);
    }
    if (!text.isEmpty()) {
        setStatusText(QStringLiteral("%1 of %2 shown").arg(shown).arg(list->topLevelItemCount()));
        m_filtering = true;
    } else if (m_filtering) {
        setStatusText(m_scanStatus);
        m_filtering = false;
    }
}

QByteArray frmZanvo_Main::deviceListExport(bool json) const
{
    const QList<DeviceMarks> marks = DeviceRecords::marksOf(m_scanned, m_adapters);
    QList<QJsonObject> records;
    // The rows in the order the list shows them, as far as the filter keeps them.
    for (const QTreeWidgetItem *row : shownRows(lvw)) {
        const int index = row->data(MacColumn, ScanIndexRole).toInt();
        if (index < 0 || index >= m_scanned.size())
            continue;
        records.append(DeviceRecords::record(m_scanned[index], marks[index]));
    }
    if (!json)
        return DeviceRecords::csv(records);
    QJsonArray list;
    for (const QJsonObject &record : records)
        list.append(record);
    return QJsonDocument(list).toJson(QJsonDocument::Indented);
}

void frmZanvo_Main::ExportDeviceList()
{
    if (lvw->topLevelItemCount() > 0 && shownRows(lvw).isEmpty()) {
        m_toolkit.warn(noRowShownText(lvw)); // an empty file would say that the scan found nothing
        return;
    }
    QFileDialog dialog(this, QStringLiteral("Export the device list"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters({QStringLiteral("CSV (*.csv)"), QStringLiteral("JSON (*.json)")});
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (m_toolkit.showModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    const bool json = path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive) ||
                      dialog.selectedNameFilter().startsWith(QStringLiteral("JSON"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(deviceListExport(json)) < 0 || !file.commit()) {
        m_toolkit.warn(QStringLiteral("The list could not be written to %1: %2").arg(path, file.errorString()));
        return;
    }
    setStatusText(QStringLiteral("Exported to ") + path);
}

QList<AssignmentDevice> frmZanvo_Main::selectedDevices() const
{
    QList<AssignmentDevice> devices;
    for (const QTreeWidgetItem *row : rowsToActOn(lvw))
        devices.append({row->text(MacColumn), row->text(IpColumn)});
    return devices;
}

// Where the plan starts: after the devices' own address, at one that no device of the last scan uses.
QString frmZanvo_Main::firstAddressFor(const QList<AssignmentDevice> &devices) const
{
    QStringList taken;
    for (const EchoListEntry &entry : m_scanned)
        taken.append(entry.SenderIP);
    return AssignmentStart::propose(devices, taken, m_varo->Adapters());
}

AssignmentPlan frmZanvo_Main::planAddresses(const QList<AssignmentDevice> &devices, const QString &first,
                                            bool outsideConfirmed)
{
    const ui::BusyPointer busy(m_toolkit);
    std::unique_ptr<MultiEchoRequest> request = makeEchoRequest();
    request->setTimeout(m_varo->Timeout());
    return AddressAssignment::plan({first, {}, devices, outsideConfirmed, m_scanned}, m_varo->Adapters(),
                                   AddressAssignment::probeWith(*request));
}

void frmZanvo_Main::AssignAddresses()
{
    if (lvw->topLevelItemCount() == 0) {
        m_toolkit.warn(QStringLiteral("No available terminals."));
        return;
    }
    const QList<AssignmentDevice> devices = selectedDevices();
    if (devices.isEmpty()) {
        m_toolkit.warn(noRowShownText(lvw));
        return;
    }
    if (const std::optional<QString> conflict =
            AddressAssignment::macConflict(devices, m_scanned, m_varo->Adapters())) {
        m_toolkit.warn(AddressConflicts::refusalText(*conflict));
        return;
    }
    QList<AssignmentStep> steps;
    {
        frmZanvo_AssignAddresses dialog(
            m_toolkit, m_varo->Adapters(),
            [this, &devices](const QString &first, bool confirmed) { return planAddresses(devices, first, confirmed); },
            this);
        dialog.setDeviceCount(devices.size());
        dialog.setFirstAddress(firstAddressFor(devices));
        m_toolkit.showModal(dialog);
        if (!dialog.IsOK())
            return;
        steps = dialog.Steps();
    }
    QList<AssignmentOutcome> outcomes;
    {
        LoginPrompt prompt(m_toolkit, this);
        prompt.setWhyNotUsable(AddressAssignment::passwordProblem);
        const LoginPrompt::BusyWhileSending busy(prompt);
        outcomes = AddressAssignment::run(*m_varo, steps, prompt, [this](int done, int total) {
            setStatusText(QStringLiteral("Assigning addresses: %1 of %2 ...").arg(done).arg(total));
        });
    }
    ScanDevices();
    AddressAssignment::confirm(outcomes, m_scanned, m_varo->Adapters());
    reportAssignment(outcomes);
}

void frmZanvo_Main::reportAssignment(const QList<AssignmentOutcome> &outcomes)
{
    QStringList lines;
    for (const AssignmentOutcome &outcome : outcomes)
        lines.append(QStringLiteral("%1 -> %2: %3").arg(outcome.step.mac, outcome.step.toIp, outcome.text));
    const auto confirmed =
        std::count_if(outcomes.cbegin(), outcomes.cend(), [](const AssignmentOutcome &o) { return o.confirmed; });
    // A reply that the rescan contradicts came from some other device: worth the user's attention too.
    const bool asReported =
        std::all_of(outcomes.cbegin(), outcomes.cend(), [](const AssignmentOutcome &o) { return o.acknowledged; });
    const QString head =
        QStringLiteral("%1 of %2 devices answer at their new address.\n\n").arg(confirmed).arg(outcomes.size());
    m_toolkit.message({head + lines.join(u'\n'), QStringLiteral("Assign addresses"),
                       confirmed == outcomes.size() && asReported ? ui::Icon::Information : ui::Icon::Warning,
                       ui::Buttons::Ok});
}
