#include "frmZanvo_Main.h"

#include "DeviceList.h"
#include "Toolkit.h"
#include "frmZanvo_AddBookEntry.h"
#include "frmZanvo_Main_Columns.h"

#include <QComboBox>
#include <QTreeWidget>

#include <algorithm>
#include <stdexcept>

namespace {

constexpr int EchoNameFields = 6;   // owner and device name are fields 4 and 5 of a directed echo
constexpr int DeviceNameLength = 8; // a device keeps owner and device names of at most 8 characters
// On the comment cell of a book row: the order in which rows were added. A click on a header sorts only
// the view; the file, and everything that pairs rows with a list, keeps this order.
constexpr int InsertionNumberRole = Qt::UserRole + 1;

qint64 insertionNumber(const QTreeWidgetItem *row)
{
    return row->data(CommentColumn, InsertionNumberRole).toLongLong();
}

BookEntry entryOf(const QTreeWidgetItem *row)
{
    return {row->text(CommentColumn), row->text(IpColumn), row->text(NamesColumn)};
}

} // namespace

// --- Address book ----------------------------------------------------------------------------------

QList<QTreeWidgetItem *> frmZanvo_Main::bookRowsInFileOrder() const
{
    QList<QTreeWidgetItem *> rows;
    for (int i = 0; i < lvwAddressBook->topLevelItemCount(); ++i)
        rows.append(lvwAddressBook->topLevelItem(i));
    std::sort(rows.begin(), rows.end(), [](const QTreeWidgetItem *a, const QTreeWidgetItem *b) {
        return insertionNumber(a) < insertionNumber(b);
    });
    return rows;
}

QList<BookEntry> frmZanvo_Main::bookEntries() const
{
    QList<BookEntry> entries;
    for (const QTreeWidgetItem *row : bookRowsInFileOrder())
        entries.append(entryOf(row));
    return entries;
}

// The file's lines: the entries in the book's order, and each line the book could not read between the
// entries it stood between (a removed neighbour takes nothing else with it).
QList<BookLine> frmZanvo_Main::bookLines() const
{
    QList<BookLine> lines;
    auto unread = m_unreadBookLines.cbegin();
    for (const QTreeWidgetItem *row : bookRowsInFileOrder()) {
        for (; unread != m_unreadBookLines.cend() && unread->number < insertionNumber(row); ++unread)
            lines.append({std::nullopt, unread->bytes});
        lines.append({entryOf(row), {}});
    }
    for (; unread != m_unreadBookLines.cend(); ++unread)
        lines.append({std::nullopt, unread->bytes});
    return lines;
}

// The new row, wherever a sorted list puts it. Its IP sorts by the address's value, as in the device list.
QTreeWidgetItem *frmZanvo_Main::appendBookRow(const BookEntry &entry)
{
    auto *row = new DeviceRow(lvwAddressBook, {entry.comment, entry.IP, entry.names});
    row->setData(CommentColumn, InsertionNumberRole, m_nextBookRowNumber++);
    if (!lvwAddressBook->currentItem())
        lvwAddressBook->setCurrentItem(lvwAddressBook->topLevelItem(0));
    return row;
}

bool frmZanvo_Main::bookHasIP(const QString &ip, const QTreeWidgetItem *except) const
{
    for (int i = 0; i < lvwAddressBook->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = lvwAddressBook->topLevelItem(i);
        if (row != except && row->text(IpColumn) == ip)
            return true;
    }
    return false;
}

void frmZanvo_Main::LoadAddressBook()
{
    if (!m_bookPersisted)
        return;
    const AddressBookFile::ReadResult read = m_book.read();
    if (!read.exists) {
        m_bookText = QByteArray(); // an empty book is no change: nothing to write until there is one
        return;
    }
    lvwAddressBook->clear();
    m_unreadBookLines.clear();
    for (const BookLine &line : read.lines) {
        if (line.entry)
            appendBookRow(*line.entry);
        else
            m_unreadBookLines.append({m_nextBookRowNumber++, line.unread});
    }
    m_bookReadFailed = read.failed;
    // The text the book would be written as: an operation that leaves it so writes nothing.
    if (read.failed)
        m_bookText.reset();
    else
        m_bookText = AddressBookFile::format(bookLines());
    if (read.failed) {
        m_toolkit.message(
            {QStringLiteral("The address book ") + m_book.path() + QStringLiteral(" could not be read: ") + read.error,
             QString::number(read.errorNumber), ui::Icon::None, ui::Buttons::Ok});
    }
}

// Writes the book when it changed: an operation that changed nothing (a Cancel, a refused duplicate, a
// refresh that learnt nothing) leaves the file as it is, also where it was written as another editor does.
void frmZanvo_Main::SaveAddressBook()
{
    if (!m_bookPersisted)
        return;
    const QList<BookLine> lines = bookLines();
    const QByteArray text = AddressBookFile::format(lines);
    if (m_bookText == text)
        return;
    if (m_bookReadFailed) {
        // The file may hold entries that the list does not show; replacing it must be the user's choice.
        const ui::Answer answer = m_toolkit.message(
            {QStringLiteral("The address book could not be read completely. Saving now replaces it with the "
                            "entries shown. Continue?"),
             QString(), ui::Icon::Warning, ui::Buttons::YesNo});
        if (answer != ui::Answer::Yes)
            return;
        m_bookReadFailed = false;
    }
    const AddressBookFile::SaveResult saved = m_book.save(lines);
    if (saved.ok()) {
        m_bookText = text;
        return;
    }
    m_toolkit.message({QStringLiteral("The address book could not be saved to ") + m_book.path() +
                           QStringLiteral(": ") + saved.error +
                           QStringLiteral(". The file keeps its previous entries."),
                       QString::number(saved.errorNumber), ui::Icon::None, ui::Buttons::Ok});
}

std::optional<QString> frmZanvo_Main::ReadBookNames(const QString &echoText, bool *readable) const
{
    const QStringList fields = echoText.split(u'/');
    // Names longer than a device keeps come from no device's echo (an oversized reply): the book, which
    // would keep them, is not given them.
    const bool isEcho =
        fields.size() >= EchoNameFields && fields[4].size() <= DeviceNameLength && fields[5].size() <= DeviceNameLength;
    if (readable)
        *readable = isEcho;
    if (!isEcho || fields[4].isEmpty() || fields[5].isEmpty())
        return std::nullopt;
    // A device's names are put in a line of the file: separators in them become blanks.
    return AddressBookFile::storableField(fields[4] + u'/' + fields[5]);
}

// A directed echo to the row's IP; its names go into the row. An unreadable reply is an unexpected error
// of the operation: the row keeps what it has and the message tells which reply it was.
void frmZanvo_Main::showBookEntryNamesFromEcho(QTreeWidgetItem *row, bool clearWhenSilent)
{
    m_varo->C_Echo(row->text(IpColumn));
    if (m_varo->ErrCode() != ucVaro::ErrSuccess) {
        if (clearWhenSilent)
            row->setText(NamesColumn, QString());
        return;
    }
    const QString reply = m_varo->GetData();
    bool readable = false;
    if (const std::optional<QString> names = ReadBookNames(reply, &readable))
        row->setText(NamesColumn, *names);
    if (!readable)
        throw std::runtime_error(("Unresolved Echo Value: " + reply).toStdString());
}

void frmZanvo_Main::AddBookEntry()
{
    frmZanvo_AddBookEntry dialog(m_toolkit, this);
    dialog.setWindowTitle(frmZanvo_AddBookEntry::AddTitle);
    // From the discovery list, the selected device's address; with none found (or shown) the user types it.
    if (cboAccessMode->currentIndex() == 0) {
        if (const QTreeWidgetItem *device = rowToActOn(lvw))
            dialog.setIP_Address(device->text(IpColumn));
    }
    m_toolkit.showModal(dialog);
    if (!dialog.IsOK())
        return;
    const QString ip = dialog.IP_Address();
    if (bookHasIP(ip)) {
        m_toolkit.warn(QStringLiteral("IP-address ") + ip + QStringLiteral(" already exists."));
        return;
    }
    QTreeWidgetItem *row = appendBookRow({dialog.Comment(), ip, QString()});
    lvwAddressBook->setCurrentItem(row);
    showBookEntryNamesFromEcho(row, false);
}

void frmZanvo_Main::EditBookEntry()
{
    QTreeWidgetItem *row = rowForOperation(lvwAddressBook);
    if (!row)
        return;
    frmZanvo_AddBookEntry dialog(m_toolkit, this);
    dialog.setWindowTitle(frmZanvo_AddBookEntry::EditTitle);
    dialog.setIP_Address(row->text(IpColumn));
    dialog.setComment(row->text(CommentColumn));
    m_toolkit.showModal(dialog);
    if (!dialog.IsOK())
        return;
    const QString ip = dialog.IP_Address();
    if (ip != row->text(IpColumn) && bookHasIP(ip, row)) {
        m_toolkit.warn(QStringLiteral("IP-address ") + ip + QStringLiteral(" already exists."));
        return;
    }
    row->setText(CommentColumn, dialog.Comment());
    row->setText(IpColumn, ip);
    ui::BusyPointer busy(m_toolkit);
    showBookEntryNamesFromEcho(row, true);
}

void frmZanvo_Main::RemoveBookEntry()
{
    if (QTreeWidgetItem *row = rowForOperation(lvwAddressBook))
        delete row;
}

std::unique_ptr<MultiEchoRequest> frmZanvo_Main::makeEchoRequest()
{
    return m_makeEchoRequest ? m_makeEchoRequest() : std::make_unique<MultiEchoRequest>();
}

// Asks every entry at once and applies the answers in the book's order, as asking them one after another
// would; each answer goes to the row that was asked, whatever order the view shows. An unreadable reply
// leaves its entry as it is and the others go on.
void frmZanvo_Main::RefreshAddressBook()
{
    QStringList unreadable;
    {
        ui::BusyPointer busy(m_toolkit);
        const QList<QTreeWidgetItem *> rows = bookRowsInFileOrder();
        const QList<BookEntry> entries = bookEntries();
        QStringList hosts;
        for (const BookEntry &entry : entries)
            hosts.append(entry.IP);

        std::unique_ptr<MultiEchoRequest> request = makeEchoRequest();
        request->setTimeout(m_varo->Timeout());
        connect(request.get(), &MultiEchoRequest::progress, this, [this](int answered, int, int total) {
            setStatusText(QStringLiteral("Refreshing: %1 of %2 answered...").arg(answered).arg(total));
        });
        setStatusText(QStringLiteral("Refreshing: 0 of %1 answered...").arg(hosts.size()));
        request->start(hosts);
        request->waitForFinished();

        const QList<MultiEchoRequest::Result> results = request->results();
        for (int i = 0; i < results.size() && i < rows.size(); ++i) {
            if (results[i].ErrCode != ucVaro::ErrSuccess)
                continue;
            bool readable = false;
            const std::optional<QString> names = ReadBookNames(results[i].data, &readable);
            if (names)
                rows[i]->setText(NamesColumn, *names);
            if (!readable)
                unreadable.append(entries[i].IP + (entries[i].comment.isEmpty()
                                                       ? QString()
                                                       : QStringLiteral(" (") + entries[i].comment + u')'));
        }
        setStatusText(QStringLiteral("Refreshed: %1 of %2 answered.").arg(request->answeredCount()).arg(hosts.size()));
    }
    SaveAddressBook();
    if (!unreadable.isEmpty()) {
        m_toolkit.warn(QStringLiteral("The replies of these entries could not be read; they were left as they "
                                      "were:\n") +
                       unreadable.join(u'\n'));
    }
}
