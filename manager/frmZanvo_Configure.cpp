/*
 * Lets the user pick setting values once for a group of devices; it writes to none of them itself.
 * The table is built from the catalogue and filled by fill(), either from a device read on a
 * worker thread or from a settings file. Beside its text, a value cell carries roles that tell
 * whether it has a value and whether that value is a stored one outside the catalogue. An edit
 * resets these roles and ticks the row, unless m_filling says that the code itself is changing
 * cells. The dialog accepts only when valueProblems() is empty; wanted() and applyOptions()
 * express the choice.
 */
#include "frmZanvo_Configure.h"

#include "ConfigureDevices.h"
#include "DeviceAddress.h"
#include "SettingValueDelegate.h"
#include "SettingsLayout.h"
#include "SharedPasswordPrompt.h"
#include "Toolkit.h"
#include "ValueCheck.h"
#include "WindowApplyOptions.h"
#include "ucIP_Address.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int AddressesNamed = 8; // more selected devices are counted, not named
const QColor TitleGrey(128, 128, 128);
const QString KeptText = QStringLiteral("not offered: each device keeps its own");

QString devicesText(const QStringList &ips)
{
    const QString count = ips.size() == 1 ? QStringLiteral("1 device") : QStringLiteral("%1 devices").arg(ips.size());
    // With ten devices the first eight are named, followed by "and 2 more"; with eight or fewer
    // all are named and nothing is added.
    QString named = ips.mid(0, AddressesNamed).join(QStringLiteral(", "));
    if (ips.size() > AddressesNamed)
        named += QStringLiteral(" and %1 more").arg(ips.size() - AddressesNamed);
    return QStringLiteral("%1 will be configured: %2").arg(count, named);
}

// Four decimal numbers from 0 to 255: the only form a device's address is taken in.
bool isDottedAddress(const QString &ip)
{
    // Empty parts are kept by split, so "1..2.3" also counts four parts and is turned down by the
    // empty-part test below.
    const QStringList parts = ip.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        bool number = false;
        // The order matters: toInt sets number while the comparison is evaluated, and only then is
        // number tested. Text that is no number converts to 0, passes the comparison and is caught
        // by !number.
        if (part.isEmpty() || part.size() > 3 || part.toInt(&number) > 255 || !number)
            return false;
    }
    return true;
}

// The text the settings window's grid shows for a device value; a value that the catalogue does not take
// shows as the device gave it, never as a choice it is not.
QString shownText(const SettingInfo &setting, const QString &value)
{
    if (!checkValue(setting, value).ok())
        return value;
    const EntryTextResult shown = ValueToEntryText(setting, value);
    // A value that converts to an empty text is shown raw, because a blank cell would look like a
    // setting without a value.
    return shown.ok() && !(shown.text.isEmpty() && !value.isEmpty()) ? shown.text : value;
}

// The value a device stores for what a cell shows: the device form, a choice text, or the window's own
// "0 - Disabled" of a number list.
CheckedValue checkedShown(const SettingInfo &setting, const QString &shown)
{
    // The device form is tried first, so text that is already a valid device value is never read
    // as the name of a choice.
    const CheckedValue direct = checkValue(setting, shown);
    if (direct.ok())
        return direct;
    const CheckedValue asEntered = checkValue(setting, EntryTextToValue(setting, shown));
    // When both readings fail, the error of the first is returned, as it speaks of the text just
    // as the cell shows it.
    return asEntered.ok() ? asEntered : direct;
}

} // namespace

frmZanvo_Configure::frmZanvo_Configure(ui::Toolkit &toolkit, VaroFactory makeVaro, QStringList targetIps,
                                       QWidget *parent)
    : DeviceWorkDialog(WhileBusy::CloseWhenEnded, parent), m_toolkit(toolkit), m_makeVaro(std::move(makeVaro)),
      m_targets(std::move(targetIps))
{
    // Must come before buildControls(), which makes the table rows from the catalogue's sections.
    m_catalogue.InitSettingTables();
    buildControls();
    // Only a proposal: the first selected device is offered as the source, and nothing is read
    // until the user asks.
    if (!m_targets.isEmpty())
        txtSource->setIP_Address(m_targets.first());
    updateConfigureButton();
}

// An editor still open commits as the dialog hides on its way out: nothing of the dialog may hear it then.
frmZanvo_Configure::~frmZanvo_Configure()
{
    // Comes first because the callback at the end of a reading uses the table and the labels.
    stopWorkAndWait();
    // The table is a child widget and is deleted by the base class, after this class's members are
    // gone. A signal it sent then would reach valueChanged() on an object already half destroyed.
    grdValues->disconnect(this);
}

// --- Building the dialog ---------------------------------------------------------------------------

void frmZanvo_Configure::buildControls()
{
    setWindowTitle(QStringLiteral("Configure selected devices"));
    lblDevices = new QLabel(devicesText(m_targets), this);
    lblDevices->setObjectName(QStringLiteral("lblDevices"));
    lblDevices->setWordWrap(true);
    lblDevices->setToolTip(m_targets.join(u'\n'));

    lblLoaded = new QLabel(QStringLiteral("No values yet: read a device, open a file, or type them below."), this);
    lblLoaded->setObjectName(QStringLiteral("lblLoaded"));
    lblLoaded->setWordWrap(true);

    // Creates lblValues, grdValues and txtDescription, so it has to run before the layout below
    // takes them in.
    buildTable();

    cmdTickNone = new QPushButton(QStringLiteral("Tick &none"), this);
    cmdTickNone->setObjectName(QStringLiteral("cmdTickNone"));
    cmdTickNone->setAutoDefault(false);
    connect(cmdTickNone, &QPushButton::clicked, this, &frmZanvo_Configure::TickNone);

    chkReboot = new QCheckBox(QStringLiteral("Re&boot the devices to put the values to work"), this);
    chkReboot->setObjectName(QStringLiteral("chkReboot"));
    chkReboot->setChecked(true);
    chkReboot->setToolTip(QStringLiteral("Without it the values are written and read back, and take effect at each "
                                         "device's next start"));

    cmdConfigure = new QPushButton(this);
    cmdConfigure->setObjectName(QStringLiteral("cmdConfigure"));
    cmdConfigure->setText(m_targets.size() == 1 ? QStringLiteral("&Configure 1 device")
                                                : QStringLiteral("&Configure %1 devices").arg(m_targets.size()));
    // Never bound to Enter: only a deliberate press (Space, a click or Alt+C) writes to the devices.
    cmdConfigure->setAutoDefault(false);
    cmdConfigure->setDefault(false);
    connect(cmdConfigure, &QPushButton::clicked, this, &frmZanvo_Configure::cmdConfigure_Click);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);
    connect(cmdCancel, &QPushButton::clicked, this, &frmZanvo_Configure::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdTickNone);
    buttons->addWidget(chkReboot);
    buttons->addStretch(1);
    buttons->addWidget(cmdConfigure);
    buttons->addWidget(cmdCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblDevices);
    layout->addLayout(buildSourceRow());
    layout->addWidget(lblLoaded);
    layout->addWidget(lblValues);
    layout->addWidget(grdValues, 1);
    layout->addWidget(txtDescription);
    layout->addLayout(buttons);

    // Chained pair by pair, so a new control belongs in this list at its place. cmdRead,
    // cmdOpenFile and txtSource exist only once buildSourceRow() has run, which is why this
    // follows the layout.
    const QList<QWidget *> order{txtSource->txt[3], cmdRead,   cmdOpenFile,  grdValues,
                                 cmdTickNone,       chkReboot, cmdConfigure, cmdCancel};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    resize(720, 640);
}

QLayout *frmZanvo_Configure::buildSourceRow()
{
    lblSource = new QLabel(QStringLiteral("Values from the &device at"), this);
    txtSource = new ucIP_Address(m_toolkit, this);
    txtSource->setObjectName(QStringLiteral("txtSource"));
    txtSource->setFieldName(QStringLiteral("Device to read the values from"));
    lblSource->setBuddy(txtSource->txt[0]);
    cmdRead = new QPushButton(QStringLiteral("&Read"), this);
    cmdRead->setObjectName(QStringLiteral("cmdRead"));
    cmdRead->setAutoDefault(false);
    cmdRead->setToolTip(QStringLiteral("Read every setting of this device into the table"));
    connect(cmdRead, &QPushButton::clicked, this, [this] { m_toolkit.runGuarded([this] { ReadFromDevice(); }); });
    cmdOpenFile = new QPushButton(QStringLiteral("or from a &file..."), this);
    cmdOpenFile->setObjectName(QStringLiteral("cmdOpenFile"));
    cmdOpenFile->setAutoDefault(false);
    cmdOpenFile->setToolTip(QStringLiteral("Take the values of a backup or template file"));
    connect(cmdOpenFile, &QPushButton::clicked, this, [this] { m_toolkit.runGuarded([this] { OpenFile(); }); });

    auto *row = new QHBoxLayout;
    row->addWidget(lblSource);
    row->addWidget(txtSource);
    row->addWidget(cmdRead);
    row->addWidget(cmdOpenFile);
    row->addStretch(1);
    return row;
}

void frmZanvo_Configure::buildTable()
{
    lblValues =
        new QLabel(QStringLiteral("Settings to &apply (tick each one to write; editing a value ticks it):"), this);
    grdValues = new QTableWidget(0, ColumnCount, this);
    grdValues->setObjectName(QStringLiteral("grdValues"));
    lblValues->setBuddy(grdValues);
    grdValues->setHorizontalHeaderLabels({QStringLiteral("Apply"), QStringLiteral("Setting"), QStringLiteral("Value")});
    grdValues->setAccessibleName(QStringLiteral("Settings to apply"));
    grdValues->setAccessibleDescription(
        QStringLiteral("Space ticks the setting; Enter or F2 edits its value. Up and Down move between settings."));
    grdValues->verticalHeader()->hide();
    grdValues->setSelectionMode(QAbstractItemView::SingleSelection);
    grdValues->setSelectionBehavior(QAbstractItemView::SelectItems);
    grdValues->setTabKeyNavigation(false); // Tab leaves the table for the buttons
    // Typing a letter is left out as a trigger, so a stray key cannot open an editor over a value
    // and, once committed, tick the row.
    grdValues->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    grdValues->horizontalHeader()->setSectionResizeMode(ApplyColumn, QHeaderView::ResizeToContents);
    grdValues->horizontalHeader()->setSectionResizeMode(CaptionColumn, QHeaderView::Stretch);
    grdValues->horizontalHeader()->setSectionResizeMode(ValueColumn, QHeaderView::Stretch);
    // Lets eventFilter() see Space before the table handles it.
    grdValues->installEventFilter(this);
    m_delegate = new SettingValueDelegate(m_toolkit, m_catalogue, grdValues);
    grdValues->setItemDelegateForColumn(ValueColumn, m_delegate);
    for (int s = 0; s < SettingsLayout::SectionCount; ++s) {
        addTitleRow(s);
        for (const SettingInfo &setting : m_catalogue.section(s))
            addSettingRow(setting);
    }
    // Connected only after the rows are in, so that building the table is not taken for editing by
    // the user.
    connect(grdValues, &QTableWidget::itemChanged, this, &frmZanvo_Configure::valueChanged);
    connect(grdValues, &QTableWidget::currentCellChanged, this, &frmZanvo_Configure::showDescription);
    // Opens the editor for Enter on a value. Title rows and settings that are not offered lack the
    // editable flag, so there it does nothing.
    connect(grdValues, &QAbstractItemView::activated, this, [this](const QModelIndex &index) {
        if (index.column() == ValueColumn && (index.flags() & Qt::ItemIsEditable))
            grdValues->edit(index);
    });

    txtDescription = new QPlainTextEdit(this);
    txtDescription->setObjectName(QStringLiteral("txtDescription"));
    txtDescription->setReadOnly(true);
    txtDescription->setAccessibleName(QStringLiteral("Help"));
    txtDescription->setFocusPolicy(Qt::ClickFocus);
    txtDescription->setFixedHeight(3 * txtDescription->fontMetrics().lineSpacing() + 12);
}

// A title row is not entered in m_rows, so the loops over that map for filling, clearing and
// counting pass it by.
void frmZanvo_Configure::addTitleRow(int section)
{
    const int row = grdValues->rowCount();
    grdValues->insertRow(row);
    for (int c = 0; c < ColumnCount; ++c) {
        auto *item = new QTableWidgetItem(c == CaptionColumn ? SettingsLayout::SectionTitle(section) : QString());
        // Enabled alone: the cell can be neither selected, ticked nor edited.
        item->setFlags(Qt::ItemIsEnabled);
        item->setBackground(TitleGrey);
        item->setForeground(Qt::white);
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
        grdValues->setItem(row, c, item);
    }
}

void frmZanvo_Configure::addSettingRow(const SettingInfo &setting)
{
    const int row = grdValues->rowCount();
    grdValues->insertRow(row);
    // Lookups by code go through this map. It holds because rows are only appended; sorting the
    // table or inserting a row further up would make the stored numbers wrong.
    m_rows.insert(setting.Code, row);
    const QString caption = plainCaption(setting);
    auto *apply = new QTableWidgetItem;
    auto *name = new QTableWidgetItem(caption);
    auto *value = new QTableWidgetItem;
    name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    name->setToolTip(setting.Description);
    // Links the cell back to its setting; showDescription() finds the help text through it.
    value->setData(SettingValueDelegate::CodeRole, setting.Code);
    if (perDeviceCodes().contains(setting.Code)) {
        // Shown, so that its absence is not taken for an oversight, but never offered.
        apply->setFlags(Qt::NoItemFlags);
        name->setFlags(Qt::NoItemFlags);
        value->setFlags(Qt::NoItemFlags);
        value->setText(KeptText);
        QFont italic = value->font();
        italic.setItalic(true);
        value->setFont(italic);
    } else {
        // The user-checkable flag is what marks a setting as offered. Ticking, clearing and
        // isTicked() test for it and so leave the other rows alone.
        apply->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        apply->setCheckState(Qt::Unchecked);
        apply->setData(Qt::AccessibleTextRole, QStringLiteral("Apply %1").arg(caption));
        value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    }
    grdValues->setItem(row, ApplyColumn, apply);
    grdValues->setItem(row, CaptionColumn, name);
    grdValues->setItem(row, ValueColumn, value);
}

// --- The sources of the values ---------------------------------------------------------------------

void frmZanvo_Configure::ReadFromDevice()
{
    if (isBusy())
        return;
    // An editor left open could commit its old text over the values about to be read, and tick
    // that row as well.
    m_delegate->finishEditing();
    const QString ip = txtSource->IP_Address();
    // Form first, then meaning: the broadcast and network test below is given only text that
    // passed this one.
    if (!isDottedAddress(ip)) {
        m_toolkit.warn(
            QStringLiteral("\"%1\" is not the address of a device: give four numbers from 0 to 255.").arg(ip));
        return;
    }
    if (isBroadcastOrNetworkAddress(ip)) {
        m_toolkit.warn(notOneDeviceMessage(ip));
        return;
    }
    // Cleared before the worker gets its stop request, so an earlier cancel does not end this
    // reading as well.
    stop().reset();
    lblLoaded->setText(QStringLiteral("Reading the settings of %1...").arg(ip));
    // Owned jointly by the worker, which fills it, and the end callback, which hands it to
    // readingDone().
    auto reading = std::make_shared<SettingsReading>();
    // Both callbacks hold the prompt, so it lives on until the second one is let go and not merely
    // until the read returns.
    auto prompt = std::make_shared<SharedPasswordPrompt>(m_toolkit, this);
    const QStringList codes = allCodes(m_catalogue);
    runWork(
        [reading, prompt, codes, ip, makeVaro = m_makeVaro, stopRequested = stop().stopRequest()] {
            // The device object is made, used and destroyed on the worker thread; only the factory
            // is copied over from the dialog.
            const std::unique_ptr<ucVaro> varo = makeVaro();
            const std::unique_ptr<PasswordSource> passwords = prompt->forDevice();
            SessionOptions options;
            options.stopRequested = stopRequested;
            DeviceSession session(*varo, ip, *passwords, options);
            *reading = readSettings(session, codes, windowApplyOptions().silentAdvice);
        },
        [this, reading, prompt, ip] { readingDone(ip, *reading); });
}

// A device read whole or not at all: a part of its settings would be taken for all of them.
void frmZanvo_Configure::readingDone(const QString &ip, const SettingsReading &reading)
{
    // Returns before fill(), so values and ticks from before the reading stay usable.
    if (!reading.ok()) {
        lblLoaded->setText(QStringLiteral("The settings of %1 could not be read; the table is as it was.").arg(ip));
        m_toolkit.warn(QStringLiteral("The settings of %1 could not be read: %2\nNothing was taken from it.")
                           .arg(ip, reading.failures.join(QStringLiteral("; "))));
        return;
    }
    // With false, a value outside the catalogue is shown but not marked as stored. If it is
    // ticked, it has to pass the ordinary check and is otherwise reported by valueProblems(). A
    // file's values are loaded with true.
    fill(reading.values, false);
    lblLoaded->setText(QStringLiteral("Values read from the device at %1. Tick the settings to apply.").arg(ip));
}

void frmZanvo_Configure::busyChanged(bool reading)
{
    for (QWidget *control :
         {static_cast<QWidget *>(txtSource), static_cast<QWidget *>(cmdRead), static_cast<QWidget *>(cmdOpenFile),
          static_cast<QWidget *>(grdValues), static_cast<QWidget *>(cmdTickNone)})
        control->setEnabled(!reading);
    // Disabling the focused control takes the focus away from it, so it is given back here. A
    // dialog that is no longer visible is left alone.
    if (!reading && isVisible())
        cmdRead->setFocus();
    updateConfigureButton();
}

void frmZanvo_Configure::OpenFile()
{
    if (isBusy())
        return;
    m_delegate->finishEditing();
    QFileDialog dialog(this, QStringLiteral("Values from a backup or template file"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters({QStringLiteral("Settings files (*.json)"), QStringLiteral("All files (*)")});
    if (m_toolkit.showModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    LoadFile(dialog.selectedFiles().first());
}

bool frmZanvo_Configure::LoadFile(const QString &path)
{
    // Each reason to refuse the file is tested before fill() is called, so a refused file leaves
    // the table as it was.
    const SettingsFileRead read = readSettingsFile(path, m_catalogue);
    if (!read.ok()) {
        m_toolkit.warn(QStringLiteral("The file was not used: %1").arg(read.error));
        return false;
    }
    QList<CodeValue> values;
    QStringList leftOut;
    // Sorts each setting into one of two lists. Of 40 settings with 2 that belong to the single
    // device, 38 go into the table and the 2 codes are named in the label.
    for (const CodeValue &cv : read.file.settings)
        (perDeviceCodes().contains(cv.code) ? leftOut.append(cv.code) : values.append(cv));
    // Also reached when the file held nothing but settings that each device keeps.
    if (values.isEmpty()) {
        m_toolkit.warn(QStringLiteral("The file was not used: it holds no setting to put on a device."));
        return false;
    }
    // Only tells the user; the values concerned are still loaded, and fill() marks them as stored.
    if (!read.warnings.isEmpty())
        m_toolkit.message({read.warnings.join(u'\n'), QStringLiteral("Values outside the catalogue"), ui::Icon::Warning,
                           ui::Buttons::Ok});
    fill(values, true);
    QString loaded = QStringLiteral("Values from %1. Tick the settings to apply.").arg(QFileInfo(path).fileName());
    if (!leftOut.isEmpty())
        loaded += QStringLiteral(" Left out: %1 (each device keeps its own).").arg(leftOut.join(QStringLiteral(", ")));
    lblLoaded->setText(loaded);
    lblLoaded->setToolTip(QFileInfo(path).absoluteFilePath());
    return true;
}

// The table shows the source's values and nothing else: a setting the source has no value for is empty, and
// every tick goes, since a tick was given for the value it stood beside.
void frmZanvo_Configure::fill(const QList<CodeValue> &values, bool storedValuesAllowed)
{
    // Without this, valueChanged() would take each text set below for an edit and tick its row.
    m_filling = true;
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        // These rows keep their fixed text, and setting a check state would give them a box they
        // must not have.
        if (perDeviceCodes().contains(it.key()))
            continue;
        grdValues->item(it.value(), ApplyColumn)->setCheckState(Qt::Unchecked);
        QTableWidgetItem *value = grdValues->item(it.value(), ValueColumn);
        value->setText(QString());
        // An invalid QVariant means "no stored value". The tests ask isValid() and not whether the
        // text is empty, so a stored empty string still counts.
        value->setData(StoredRole, QVariant());
        value->setData(HasValueRole, false);
    }
    for (const CodeValue &cv : values) {
        const std::optional<SettingInfo> setting = m_catalogue.FindSetting(cv.code);
        QTableWidgetItem *value = valueItem(cv.code);
        // A code that the catalogue or the table does not know is passed over without a message.
        if (!setting || !value || perDeviceCodes().contains(cv.code))
            continue;
        value->setText(shownText(*setting, cv.value));
        // Kept apart from the text so that a setting whose value is empty differs from one the
        // source did not mention: the first can be written, the second is reported as having no
        // value.
        value->setData(HasValueRole, true);
        // Keeps the raw value next to the shown text, so that wanted() can hand on what the file
        // held.
        if (storedValuesAllowed && !checkValue(*setting, cv.value).ok())
            value->setData(StoredRole, cv.value);
    }
    m_filling = false;
    // Called by hand because the current cell did not move, while the note on values outside the
    // catalogue may have come or gone.
    showDescription();
    updateConfigureButton();
}

// --- Ticks and values ------------------------------------------------------------------------------

void frmZanvo_Configure::valueChanged(QTableWidgetItem *item)
{
    // Also stops the calls that the changes below would cause, since setting a role or a tick
    // reports the item as changed again.
    if (m_filling)
        return;
    if (item->column() == ValueColumn) {
        // An edited value is the user's: it goes out checked against the catalogue, and it is meant to go out.
        m_filling = true;
        // Drops the mark of a stored value; from now on the text in the cell counts.
        item->setData(StoredRole, QVariant());
        item->setData(HasValueRole, true);
        if (QTableWidgetItem *apply = grdValues->item(item->row(), ApplyColumn);
            apply && (apply->flags() & Qt::ItemIsUserCheckable))
            apply->setCheckState(Qt::Checked);
        m_filling = false;
    }
    // A tick set or removed by the user comes here directly and needs nothing but this.
    updateConfigureButton();
}

void frmZanvo_Configure::TickNone()
{
    // Must come before the loop: committing an open editor ticks its row, and that tick has to go
    // as well.
    m_delegate->finishEditing();
    // Keeps valueChanged() from counting all ticks again for each row; the button is brought up to
    // date once at the end.
    m_filling = true;
    for (const int row : std::as_const(m_rows)) {
        QTableWidgetItem *apply = grdValues->item(row, ApplyColumn);
        if (apply->flags() & Qt::ItemIsUserCheckable)
            apply->setCheckState(Qt::Unchecked);
    }
    m_filling = false;
    updateConfigureButton();
}

int frmZanvo_Configure::tickedCount() const
{
    int count = 0;
    // A row that is not offered has no check state, which reads as Unchecked and adds nothing.
    for (const int row : std::as_const(m_rows))
        count += grdValues->item(row, ApplyColumn)->checkState() == Qt::Checked ? 1 : 0;
    return count;
}

void frmZanvo_Configure::updateConfigureButton()
{
    // Looks at ticks only, not at values. A ticked row without a value leaves the button enabled
    // and is named when it is pressed.
    cmdConfigure->setEnabled(!isBusy() && !m_targets.isEmpty() && tickedCount() > 0);
}

void frmZanvo_Configure::showDescription()
{
    const int row = grdValues->currentRow();
    // currentRow() is -1 while no cell is current; the help text then ends up empty.
    const QTableWidgetItem *value = row >= 0 ? grdValues->item(row, ValueColumn) : nullptr;
    const std::optional<SettingInfo> setting =
        value ? m_catalogue.FindSetting(value->data(SettingValueDelegate::CodeRole).toString()) : std::nullopt;
    QString text = setting ? setting->Description : QString();
    // Takes the place of the description, whereas the note on a stored value is added below it.
    if (setting && perDeviceCodes().contains(setting->Code))
        text = QStringLiteral("Not offered: the same address or MAC on many devices would cut them off the network.");
    else if (value && value->data(StoredRole).isValid())
        text +=
            QStringLiteral("\nThis value is outside the catalogue; it is written as the backup's device stored it.");
    txtDescription->setPlainText(text);
}

QList<CodeValue> frmZanvo_Configure::wanted() const
{
    QList<CodeValue> chosen;
    // Goes by the catalogue, so the result has its order whatever the order of ticking.
    for (const QString &code : allCodes(m_catalogue)) {
        if (perDeviceCodes().contains(code) || !isTicked(code))
            continue;
        const SettingInfo setting = *m_catalogue.FindSetting(code);
        const QTableWidgetItem *value = valueItem(code);
        // A stored value is judged by checkStoredValue() and never by the cell's text. The
        // continue below holds even if that check fails, so the text is not tried as a substitute.
        if (value->data(StoredRole).isValid()) {
            bool outside = false;
            const CheckedValue stored = checkStoredValue(setting, value->data(StoredRole).toString(), outside);
            if (stored.ok())
                chosen.append({code, stored.value});
            continue;
        }
        if (!value->data(HasValueRole).toBool())
            continue;
        // Appends the value in device form, not the text on screen. One that fails is left out
        // silently here, which is why cmdConfigure_Click() asks valueProblems() first.
        if (const CheckedValue checked = checkedShown(setting, value->text()); checked.ok())
            chosen.append({code, checked.value});
    }
    return chosen;
}

// Makes the same decisions as wanted() and has to be changed along with it; otherwise a ticked
// setting could be dropped there without being named here.
QStringList frmZanvo_Configure::valueProblems() const
{
    QStringList problems;
    for (const QString &code : allCodes(m_catalogue)) {
        if (perDeviceCodes().contains(code) || !isTicked(code))
            continue;
        const SettingInfo setting = *m_catalogue.FindSetting(code);
        const QTableWidgetItem *value = valueItem(code);
        bool outside = false;
        // Three cases in this order: a stored value, no value at all, and the text shown. A row
        // that was ticked but got nothing from the source falls into the second.
        const CheckedValue checked =
            value->data(StoredRole).isValid()
                ? checkStoredValue(setting, value->data(StoredRole).toString(), outside)
                : (!value->data(HasValueRole).toBool() ? CheckedValue{{}, QStringLiteral("it has no value")}
                                                       : checkedShown(setting, value->text()));
        if (!checked.ok())
            problems.append(QStringLiteral("%1: %2").arg(plainCaption(setting), checked.error));
    }
    return problems;
}

ApplyOptions frmZanvo_Configure::applyOptions() const
{
    // Starts from the options shared by the windows and replaces only the reboot choice.
    ApplyOptions options = windowApplyOptions();
    options.reboot = chkReboot->isChecked();
    return options;
}

void frmZanvo_Configure::cmdConfigure_Click()
{
    // Comes before the count because committing the open editor may tick a row or change a value
    // that is about to be checked.
    m_delegate->finishEditing();
    if (isBusy() || tickedCount() == 0)
        return;
    if (const QStringList problems = valueProblems(); !problems.isEmpty()) {
        m_toolkit.warn(QStringLiteral("Nothing was written. Correct or untick these settings:\n") +
                       problems.join(u'\n'));
        return;
    }
    // Only closes the dialog; the ticks and values stay in the table for wanted() to read.
    accept();
}

int frmZanvo_Configure::rowOf(const QString &code) const
{
    // Gives -1 for a code without a row, which valueItem() and applyItem() turn into a null
    // pointer.
    return m_rows.value(code, -1);
}

QTableWidgetItem *frmZanvo_Configure::valueItem(const QString &code) const
{
    const int row = rowOf(code);
    return row < 0 ? nullptr : grdValues->item(row, ValueColumn);
}

QTableWidgetItem *frmZanvo_Configure::applyItem(const QString &code) const
{
    const int row = rowOf(code);
    return row < 0 ? nullptr : grdValues->item(row, ApplyColumn);
}

QString frmZanvo_Configure::shownValue(const QString &code) const
{
    const QTableWidgetItem *value = valueItem(code);
    return value ? value->text() : QString();
}

bool frmZanvo_Configure::isTicked(const QString &code) const
{
    const QTableWidgetItem *apply = applyItem(code);
    // The flag is tested along with the state, so a setting that is not offered never counts as
    // ticked.
    return apply && (apply->flags() & Qt::ItemIsUserCheckable) && apply->checkState() == Qt::Checked;
}

void frmZanvo_Configure::setTicked(const QString &code, bool ticked)
{
    QTableWidgetItem *apply = applyItem(code);
    // m_filling is not set here, so a change reaches valueChanged() and the Configure button
    // follows.
    if (apply && (apply->flags() & Qt::ItemIsUserCheckable))
        apply->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void frmZanvo_Configure::editValue(const QString &code, const QString &text)
{
    QTableWidgetItem *value = valueItem(code);
    // Goes through the model, as an editor's commit does, so that valueChanged() treats the text
    // as typed by the user and ticks the row.
    if (value && (value->flags() & Qt::ItemIsEditable))
        grdValues->model()->setData(grdValues->model()->index(value->row(), ValueColumn), text, Qt::EditRole);
}

// --- Keys and closing ------------------------------------------------------------------------------

void frmZanvo_Configure::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        DeviceWorkDialog::keyPressEvent(event);
        return;
    }
    // A dialog hands Enter to its default button; this one has none. In the address it reads the device.
    QWidget *focused = focusWidget();
    // Enter anywhere within the address field counts, since the focus lies in one of its inner
    // fields and not in txtSource itself.
    if (focused && txtSource->isAncestorOf(focused))
        cmdRead->click();
    else if (auto *button = qobject_cast<QPushButton *>(focused); button && button != cmdConfigure)
        button->click();
    // Enter on cmdConfigure comes here with nothing pressed; accepting the event ends its journey.
    event->accept();
}

bool frmZanvo_Configure::eventFilter(QObject *watched, QEvent *event)
{
    // Only plain Space with the focus on the table itself; in an open editor the editor has the
    // focus, and Space stays a character.
    if (watched == grdValues && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space &&
        static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier && focusWidget() == grdValues) {
        // Works from whichever column is current. With no current row the item is null and nothing
        // is toggled.
        QTableWidgetItem *apply = grdValues->item(grdValues->currentRow(), ApplyColumn);
        if (apply && (apply->flags() & Qt::ItemIsUserCheckable))
            apply->setCheckState(apply->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        // Swallowed because the table toggles a focused check box on Space by itself, and a second
        // toggle would undo the first.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmZanvo_Configure::cancelWork()
{
    stopAfterCurrentCommand();
    lblLoaded->setText(QStringLiteral("Stopping the reading; the dialog closes when it has ended..."));
}

void frmZanvo_Configure::reject()
{
    // Commits an open editor while the dialog is still whole. During a reading there is none:
    // ReadFromDevice() closed it and the table is disabled.
    if (!isBusy())
        m_delegate->finishEditing();
    DeviceWorkDialog::reject();
}
