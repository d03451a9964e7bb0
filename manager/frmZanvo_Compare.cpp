/*
 * Compares two sets of settings in a table and writes the visible table as CSV. Start reads the
 * sides that have an address on worker threads into a shared Reading; readingEnded then either
 * fills m_comparison or states why there is none. showComparison rebuilds the table from
 * m_comparison after a reading and at each toggle of the check box, with m_compared barring it
 * until a comparison exists. csvText takes its cells from the table and not from m_comparison, so
 * filter, sorting and column order carry over into the file.
 */
#include "frmZanvo_Compare.h"

#include "ApplySettings.h"
#include "CsvText.h"
#include "DeviceJobs.h"
#include "DeviceSession.h"
#include "SharedPasswordPrompt.h"
#include "Toolkit.h"
#include "ValueCheck.h"
#include "WindowApplyOptions.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A whole run of other characters becomes a single underscore: "Hall 2 (new)" gives "Hall_2_new_".
QString fileNamePart(const QString &text)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]+"));
    return QString(text).replace(unsafe, QStringLiteral("_"));
}

} // namespace

// What the reading of the devices gave, filled on worker threads (each device its own slot).
struct frmZanvo_Compare::Reading {
    // Holds only the sides that have an address, left before right; results[i] belongs to ips[i].
    QStringList ips;
    QList<SettingsReading> results;
    bool stopped = false;
};

frmZanvo_Compare::frmZanvo_Compare(ui::Toolkit &toolkit, const SettingsCatalogue &catalogue, VaroFactory makeVaro,
                                   Side left, Side right, QWidget *parent)
    : DeviceWorkDialog(WhileBusy::CloseWhenEnded, parent), m_toolkit(toolkit), m_catalogue(catalogue),
      m_makeVaro(std::move(makeVaro)), m_left(std::move(left)), m_right(std::move(right))
{
    setWindowTitle(QStringLiteral("Compare settings: %1 and %2").arg(m_left.name, m_right.name));
    lblState = new QLabel(this);
    lblState->setObjectName(QStringLiteral("lblState"));
    lblState->setWordWrap(true);
    lblState->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblNotes = new QLabel(this);
    lblNotes->setWordWrap(true);
    lblNotes->hide();
    prgReading = new QProgressBar(this);
    prgReading->setRange(0, 0); // the reading tells no progress: a busy bar while it lasts
    prgReading->setAccessibleName(QStringLiteral("Reading the devices"));
    prgReading->hide();

    grdSettings = new QTreeWidget(this);
    grdSettings->setObjectName(QStringLiteral("grdSettings"));
    grdSettings->setColumnCount(5);
    grdSettings->setHeaderLabels(
        {QStringLiteral("Code"), QStringLiteral("Setting"), m_left.name, m_right.name, QStringLiteral("Differs")});
    grdSettings->setRootIsDecorated(false);
    grdSettings->setUniformRowHeights(true);
    grdSettings->setAllColumnsShowFocus(true);
    grdSettings->setAccessibleName(QStringLiteral("Settings compared"));
    // In the catalogue's order until the user sorts by a column.
    grdSettings->header()->setSortIndicator(-1, Qt::AscendingOrder);
    grdSettings->setSortingEnabled(true);
    // The mark stands first, where the eye starts a row, and is not pushed out of view by long values.
    grdSettings->header()->moveSection(ColDiffers, 0);
    // Moving the section changed only where the column is seen. Its logical index is still
    // ColDiffers, which is what items, hiding and fonts go by. It stays hidden while only
    // differing rows are listed, since each of them would say "Yes".
    grdSettings->setColumnHidden(ColDiffers, true);

    chkShowAll = new QCheckBox(QStringLiteral("&Show all settings"), this);
    chkShowAll->setToolTip(QStringLiteral("Also the settings that are the same on both sides; those that differ "
                                          "are marked in bold and in the column Differs"));
    connect(chkShowAll, &QCheckBox::toggled, this, &frmZanvo_Compare::showComparison);
    cmdSaveCsv = new QPushButton(QStringLiteral("Save as &CSV..."), this);
    connect(cmdSaveCsv, &QPushButton::clicked, this, &frmZanvo_Compare::SaveAsCsv);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setToolTip(QStringLiteral("Stop reading the devices (Esc)"));
    connect(cmdCancel, &QPushButton::clicked, this, &frmZanvo_Compare::Cancel);
    cmdClose = new QPushButton(QStringLiteral("C&lose"), this);
    connect(cmdClose, &QPushButton::clicked, this, &frmZanvo_Compare::reject);
    // No default button: Enter presses nothing here.
    for (QPushButton *button : {cmdSaveCsv, cmdCancel, cmdClose}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    chkShowAll->setEnabled(false);
    cmdSaveCsv->setEnabled(false);
    cmdCancel->hide();

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(chkShowAll);
    buttons->addStretch(1);
    buttons->addWidget(cmdSaveCsv);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblState);
    layout->addWidget(lblNotes);
    layout->addWidget(prgReading);
    layout->addWidget(grdSettings, 1);
    layout->addLayout(buttons);
    setTabOrder(grdSettings, chkShowAll);
    setTabOrder(chkShowAll, cmdSaveCsv);
    setTabOrder(cmdSaveCsv, cmdCancel);
    setTabOrder(cmdCancel, cmdClose);
    resize(760, 480);
}

frmZanvo_Compare::~frmZanvo_Compare()
{
    // Has to happen in this destructor: the members of this class are already gone when the base
    // destructor runs, and the end callback uses them.
    stopWorkAndWait();
}

void frmZanvo_Compare::setNotes(const QStringList &notes)
{
    lblNotes->setText(notes.join(u'\n'));
    lblNotes->setVisible(!notes.isEmpty());
}

void frmZanvo_Compare::Start()
{
    auto reading = std::make_shared<Reading>();
    // A side from a file is skipped without leaving a gap. With a file on the left and a device on
    // the right, ips has one entry and index 0 is the right side.
    for (const Side *side : {&m_left, &m_right}) {
        if (!side->ip.isEmpty())
            reading->ips.append(side->ip);
    }
    // Sized before the threads start, because they assign by index and must not grow the list
    // while another one writes.
    reading->results.resize(reading->ips.size());
    if (reading->ips.isEmpty()) {
        // Two files need no reading: the empty result has no failures, so the comparison follows
        // at once, without a thread.
        readingEnded(*reading);
        return;
    }
    lblState->setText(
        reading->ips.size() == 2
            ? QStringLiteral("Reading the settings of %1 and %2 ...").arg(reading->ips[0], reading->ips[1])
            : QStringLiteral("Reading the settings of %1 ...").arg(reading->ips[0]));

    // Shared by both devices and kept alive by the worker's copy of the pointer.
    auto prompt = std::make_shared<SharedPasswordPrompt>(m_toolkit, this);
    const QStringList codes = allCodes(m_catalogue);
    // Both devices at once, each on a thread of its own, as `varo diff` reads them.
    runWork(
        [reading, prompt, codes, makeVaro = m_makeVaro, stopRequested = stop().stopRequest()] {
            // This lambda runs off the dialog's thread and captures copies and shared pointers,
            // not the dialog. The widgets are left to the second callback.
            SessionOptions options;
            options.stopRequested = stopRequested;
            DeviceJobs::run(
                int(reading->ips.size()), 2, makeVaro,
                [&](ucVaro &varo, int i) {
                    // The session asks for no other password once stopped.
                    const std::unique_ptr<PasswordSource> passwords = prompt->forDevice();
                    DeviceSession session(varo, reading->ips[i], *passwords, options);
                    reading->results[i] = readSettings(session, codes, windowApplyOptions().silentAdvice);
                },
                [](int) {});
            // Noted after the jobs. A stop asked for late therefore discards the results even when
            // both devices were read whole.
            reading->stopped = stopRequested();
        },
        [this, reading] { readingEnded(*reading); });
}

void frmZanvo_Compare::cancelWork()
{
    stopAfterCurrentCommand();
    cmdCancel->setEnabled(false);
    lblState->setText(QStringLiteral("Cancelling: each device stops after its current command ..."));
}

void frmZanvo_Compare::busyChanged(bool busy)
{
    prgReading->setVisible(busy);
    cmdCancel->setVisible(busy);
    cmdCancel->setEnabled(busy);
    grdSettings->setEnabled(!busy);
}

QStringList frmZanvo_Compare::failuresOf(const Reading &reading) const
{
    QStringList failures;
    for (qsizetype i = 0; i < reading.ips.size(); ++i) {
        const SettingsReading &result = reading.results[i];
        if (result.ok())
            continue;
        // All failures of a device go into one line, so the test below looks only at how the first
        // one starts.
        const QString why = result.failures.join(QStringLiteral("; "));
        // A silent device's text names what to do; the address leads it as the subject.
        failures.append(why.startsWith(QStringLiteral("did not answer")) ? reading.ips[i] + u' ' + why
                                                                         : reading.ips[i] + QStringLiteral(": ") + why);
    }
    return failures;
}

void frmZanvo_Compare::readingEnded(const Reading &reading)
{
    // Tested before the failures, so that settings missing because of the stop are not reported as
    // a reading error.
    if (reading.stopped) {
        lblState->setText(QStringLiteral("Cancelled: nothing was compared."));
        return;
    }
    // One failed device is enough to end here. m_compared is not set, and the check box and the
    // CSV button stay as they were.
    if (const QStringList failures = failuresOf(reading); !failures.isEmpty()) {
        lblState->setText(QStringLiteral("Nothing was compared: the settings could not be read.\n") +
                          failures.join(u'\n'));
        return;
    }
    // Deals the results out in the order Start collected the addresses. next moves on only for a
    // side with an address, so a device on the right of a file gets results[0].
    qsizetype next = 0;
    for (Side *side : {&m_left, &m_right}) {
        if (!side->ip.isEmpty())
            side->values = reading.results[next++].values;
    }
    // Settings that are equal are kept as well, so toggling the check box only redraws the table
    // and needs no new reading.
    m_comparison = compareSettings(m_catalogue, m_left.values, m_right.values, true);
    m_compared = true;
    chkShowAll->setEnabled(true);
    cmdSaveCsv->setEnabled(true);
    showComparison();
    grdSettings->setFocus();
}

QString frmZanvo_Compare::summary() const
{
    // With 240 settings compared, one difference reads "1 of 240 settings compared differs." and
    // three read "3 of 240 settings compared differ."
    const auto differing = std::count_if(m_comparison.cbegin(), m_comparison.cend(),
                                         [](const SettingComparison &row) { return row.differs; });
    if (differing == 0)
        return QStringLiteral("No setting differs.");
    return QStringLiteral("%1 of %2 settings compared %3.")
        .arg(differing)
        .arg(m_comparison.size())
        .arg(differing == 1 ? QStringLiteral("differs") : QStringLiteral("differ"));
}

void frmZanvo_Compare::showComparison()
{
    if (!m_compared)
        return;
    const bool all = chkShowAll->isChecked();
    // Off while rows are added, or each one would be sorted into place as it arrives. Turning it
    // on again below applies the order the header shows, so the user's sorting outlasts a toggle.
    grdSettings->setSortingEnabled(false);
    grdSettings->clear();
    for (const SettingComparison &row : std::as_const(m_comparison)) {
        if (!row.differs && !all)
            continue;
        // Dereferenced without a test because the comparison was made from this same catalogue.
        const SettingInfo setting = *m_catalogue.FindSetting(row.code);
        // Giving the tree as the parent both appends the item and hands over its ownership.
        auto *item = new QTreeWidgetItem(grdSettings, {row.code, row.caption, printable(displayText(setting, row.left)),
                                                       printable(displayText(setting, row.right)),
                                                       row.differs ? QStringLiteral("Yes") : QStringLiteral("No")});
        // Bold sets the differing rows apart from equal ones; with only differing rows listed it
        // would mark everything.
        if (row.differs && all) {
            for (int column = 0; column < grdSettings->columnCount(); ++column) {
                QFont bold = item->font(column);
                bold.setBold(true);
                item->setFont(column, bold);
            }
        }
    }
    grdSettings->setColumnHidden(ColDiffers, !all);
    grdSettings->setSortingEnabled(true);
    for (int column = 0; column < grdSettings->columnCount(); ++column)
        grdSettings->resizeColumnToContents(column);
    // A current row for the keyboard, none selected: a selection would hide the marks.
    if (grdSettings->topLevelItemCount() > 0 && !grdSettings->currentItem())
        grdSettings->selectionModel()->setCurrentIndex(grdSettings->model()->index(0, 0),
                                                       QItemSelectionModel::NoUpdate);
    // Also replaces the "Saved to" text of an earlier save, which spoke of the table before it was
    // redrawn.
    lblState->setText(summary());
}

QByteArray frmZanvo_Compare::csvText() const
{
    // The columns in the order they are shown.
    QList<int> columns;
    QStringList header;
    for (int visual = 0; visual < grdSettings->columnCount(); ++visual) {
        // Turns the place on screen into the logical column. As Differs was moved to the front,
        // place 0 is logical column 4: it leads the file when all settings are shown and is
        // skipped while hidden.
        const int column = grdSettings->header()->logicalIndex(visual);
        if (grdSettings->isColumnHidden(column))
            continue;
        columns.append(column);
        header.append(grdSettings->headerItem()->text(column));
    }
    // Lines end in CR LF on every platform, and the text is UTF-8.
    QByteArray text = varo::csvLine(header).toUtf8() + "\r\n";
    for (int i = 0; i < grdSettings->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = grdSettings->topLevelItem(i);
        QStringList cells;
        for (const int column : columns)
            cells.append(item->text(column));
        text += varo::csvLine(cells).toUtf8() + "\r\n";
    }
    return text;
}

QString frmZanvo_Compare::defaultCsvName() const
{
    const auto part = [](const Side &side) {
        // A file gives its name without the last suffix, so "hall.v2.json" contributes "hall.v2";
        // a device gives its address.
        return fileNamePart(side.ip.isEmpty() ? QFileInfo(side.name).completeBaseName() : side.ip);
    };
    return QStringLiteral("compare-%1-%2.csv").arg(part(m_left), part(m_right));
}

void frmZanvo_Compare::SaveAsCsv()
{
    if (!m_compared)
        return;
    QFileDialog dialog(this, QStringLiteral("Save the comparison as CSV"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false); // an existing file is replaced only when confirmed
    dialog.setNameFilter(QStringLiteral("CSV (*.csv)"));
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.selectFile(defaultCsvName());
    if (m_toolkit.showModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place of the target only in commit(). If
    // opening, writing or committing fails, the chain stops there and an existing file keeps its
    // contents.
    if (!file.open(QIODevice::WriteOnly) || file.write(csvText()) < 0 || !file.commit()) {
        m_toolkit.warn(QStringLiteral("The comparison could not be written to %1: %2").arg(path, file.errorString()));
        return;
    }
    lblState->setText(summary() + QStringLiteral(" Saved to ") + path);
}
