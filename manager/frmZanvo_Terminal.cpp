#include "frmZanvo_Terminal.h"

#include "DataRoute.h"
#include "DeviceSession.h"
#include "LoginPrompt.h"
#include "TerminalText.h"
#include "Toolkit.h"
#include "WaitGuard.h"
#include "frmZanvo_RountingStatus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int FirstLoadDelayMs = 50;
enum SendAs { SendText = 0, SendHex = 1 };

} // namespace

frmZanvo_Terminal::frmZanvo_Terminal(ui::Toolkit &toolkit, VaroFactory makeVaro, DataChannelFactory makeChannel,
                                     QWidget *parent)
    : QDialog(parent), m_toolkit(toolkit), m_makeVaro(std::move(makeVaro))
{
    // The settings are read through a component of the window's own; the guard keeps a press or a close
    // from cutting into that reading (a close stops it after the current command).
    m_guard = new ui::WaitGuard(this, [this] { return m_varo && m_varo->isBusy(); });
    m_guard->setCloseAction([this] { QDialog::reject(); });
    m_channel = makeChannel ? makeChannel() : std::make_unique<NetworkDataChannel>();
    m_link = std::make_unique<DataLink>(*m_channel);
    connect(m_link.get(), &DataLink::received, this, &frmZanvo_Terminal::received);
    connect(m_link.get(), &DataLink::stateChanged, this, &frmZanvo_Terminal::showState);
    buildControls();
    layOutControls();
    tmrFirstLoad->start();
}

frmZanvo_Terminal::~frmZanvo_Terminal()
{
    m_link->disconnect(this);
    m_link->close();
}

void frmZanvo_Terminal::buildControls()
{
    setWindowTitle(QStringLiteral("Data Terminal"));
    lblState = new QLabel(QStringLiteral("Closed"), this);
    lblState->setObjectName(QStringLiteral("lblState"));
    lblState->setWordWrap(true);
    lblState->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    txtView = new QPlainTextEdit(this);
    txtView->setObjectName(QStringLiteral("txtView"));
    txtView->setReadOnly(true);
    txtView->setAccessibleName(QStringLiteral("Received data"));
    txtView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The kept blocks bound the view, in bytes; no undo history holds on to what they push out.
    txtView->setUndoRedoEnabled(false);
    chkHex = new QCheckBox(QStringLiteral("He&x"), this);
    chkTimeStamps = new QCheckBox(QStringLiteral("Time s&tamps"), this);
    chkLineEnds = new QCheckBox(QStringLiteral("Show line &ends"), this);
    for (QCheckBox *box : {chkHex, chkTimeStamps, chkLineEnds})
        connect(box, &QCheckBox::toggled, this, &frmZanvo_Terminal::render);

    txtSend = new QLineEdit(this);
    txtSend->setObjectName(QStringLiteral("txtSend"));
    txtSend->setAccessibleName(QStringLiteral("Text to send"));
    cboSendAs = new QComboBox(this);
    cboSendAs->addItems({QStringLiteral("Text"), QStringLiteral("Hex")});
    cboSendAs->setAccessibleName(QStringLiteral("Send as"));
    cboLineEnding = new QComboBox(this);
    cboLineEnding->addItems(lineEndingNames());
    cboLineEnding->setCurrentIndex(int(LineEnding::CR));
    cboLineEnding->setAccessibleName(QStringLiteral("Line ending"));
    // Enter in the send box sends what was typed there; no button is pressed by Enter elsewhere.
    connect(txtSend, &QLineEdit::returnPressed, this, &frmZanvo_Terminal::SendLine);

    cmdSend = new QPushButton(QStringLiteral("&Send"), this);
    cmdLog = new QPushButton(QStringLiteral("&Log to file..."), this);
    cmdStatus = new QPushButton(QStringLiteral("St&atus..."), this);
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    for (QPushButton *button : {cmdSend, cmdLog, cmdStatus, cmdClose})
        button->setAutoDefault(false);
    connect(cmdSend, &QPushButton::clicked, this, &frmZanvo_Terminal::SendLine);
    connect(cmdLog, &QPushButton::clicked, this, &frmZanvo_Terminal::ChooseLogFile);
    connect(cmdStatus, &QPushButton::clicked, this, [this] { m_guard->run([this] { ShowStatus(); }); });
    connect(cmdClose, &QPushButton::clicked, this, &frmZanvo_Terminal::reject);
    lblLog = new QLabel(this);

    tmrFirstLoad = new QTimer(this);
    tmrFirstLoad->setSingleShot(true);
    tmrFirstLoad->setInterval(FirstLoadDelayMs);
    connect(tmrFirstLoad, &QTimer::timeout, this, &frmZanvo_Terminal::Connect);
}

void frmZanvo_Terminal::layOutControls()
{
    auto *view = new QHBoxLayout;
    view->addWidget(chkHex);
    view->addWidget(chkTimeStamps);
    view->addWidget(chkLineEnds);
    view->addStretch(1);

    auto *send = new QHBoxLayout;
    send->addWidget(txtSend, 1);
    send->addWidget(cboSendAs);
    send->addWidget(cboLineEnding);
    send->addWidget(cmdSend);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdLog);
    buttons->addWidget(lblLog, 1);
    buttons->addWidget(cmdStatus);
    buttons->addWidget(cmdClose);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblState);
    layout->addLayout(view);
    layout->addWidget(txtView, 1);
    layout->addLayout(send);
    layout->addLayout(buttons);
    resize(640, 420);
    // Tab follows the window from top to bottom; the view takes the keyboard too, to scroll and select.
    const QList<QWidget *> order{chkHex,        chkTimeStamps, chkLineEnds, txtView,   txtSend, cboSendAs,
                                 cboLineEnding, cmdSend,       cmdLog,      cmdStatus, cmdClose};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    txtSend->setFocus();
}

void frmZanvo_Terminal::reject()
{
    if (m_guard->mayClose())
        QDialog::reject();
}

std::optional<DataSettings> frmZanvo_Terminal::readSettings(QString &password, QString &error)
{
    if (!m_varo)
        m_varo = m_makeVaro();
    const ui::WaitGuard::Scope waiting = m_guard->hold(ui::WaitGuard::OnClose::Stop);
    LoginPrompt prompt(m_toolkit, this);
    SessionOptions options;
    options.stopRequested = [this] { return m_guard->stopRequested(); };
    DeviceSession session(*m_varo, m_ip, prompt, options);
    const LoginPrompt::BusyWhileSending busy(prompt);
    std::optional<DataSettings> settings;
    if (session.login())
        settings = readDataSettings(session, error);
    else
        error = session.error();
    password = session.acceptedPassword();
    return settings;
}

bool frmZanvo_Terminal::Connect()
{
    tmrFirstLoad->stop();
    if (m_link->state() != DataLink::State::Closed || m_guard->isWaiting())
        return m_link->state() != DataLink::State::Closed;
    QString error;
    QString password;
    const std::optional<DataSettings> settings = readSettings(password, error);
    if (m_guard->stopRequested()) // the window is closing: no connection for it
        return false;
    if (!settings) {
        lblState->setText(QStringLiteral("The data settings could not be read: %1").arg(error));
        return false;
    }
    const DataRoute route = chooseDataRoute(*settings, m_ip, QNetworkInterface::allAddresses());
    m_link->open(route, password);
    return m_link->state() != DataLink::State::Closed;
}

void frmZanvo_Terminal::showState()
{
    lblState->setText(m_link->stateText());
    cmdSend->setEnabled(m_link->state() != DataLink::State::Closed);
}

std::optional<QByteArray> frmZanvo_Terminal::typedBytes() const
{
    const QString text = txtSend->text();
    std::optional<QByteArray> bytes;
    if (cboSendAs->currentIndex() == SendHex) {
        bytes = text.isEmpty() ? QByteArray() : bytesFromHex(text);
    } else {
        const QByteArray latin1 = text.toLatin1();
        // The serial line carries bytes; a character outside Latin-1 is never sent as another one.
        if (QString::fromLatin1(latin1) == text)
            bytes = latin1;
    }
    if (bytes)
        *bytes += lineEndingBytes(LineEnding(cboLineEnding->currentIndex()));
    return bytes;
}

bool frmZanvo_Terminal::SendLine()
{
    const std::optional<QByteArray> bytes = typedBytes();
    if (!bytes) {
        lblState->setText(cboSendAs->currentIndex() == SendHex
                              ? QStringLiteral("Not sent: hex is pairs of the digits 0-9 and A-F, e.g. 53 54 0D")
                              : QStringLiteral("Not sent: the text holds a character outside Latin-1"));
        return false;
    }
    if (bytes->isEmpty() || !m_link->send(*bytes))
        return false;
    txtSend->clear();
    return true;
}

void frmZanvo_Terminal::received(const QByteArray &bytes)
{
    // A big block is kept, shown and logged in pieces, so that the oldest can go a piece at a time.
    const QTime now = QTime::currentTime();
    for (qsizetype from = 0; from < bytes.size(); from += DataChannel::LargestBlock)
        keep(Block{now, bytes.mid(from, DataChannel::LargestBlock)});
}

void frmZanvo_Terminal::keep(Block block)
{
    appendToView(block);
    writeLog(block);
    m_keptBytes += block.bytes.size();
    m_blocks.append(std::move(block));
    while (m_blocks.size() > KeptBlocks || m_keptBytes > KeptBytes)
        dropOldestBlock();
}

// The view shows the kept blocks and nothing older: the oldest block's characters go with it.
void frmZanvo_Terminal::dropOldestBlock()
{
    const Block &oldest = m_blocks.first();
    QTextCursor cursor(txtView->document());
    // In an edit block the cursor does not lay out the text it lands in, which a flood would pay for each block.
    cursor.beginEditBlock();
    cursor.setPosition(oldest.shownLength, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
    m_keptBytes -= oldest.bytes.size();
    m_blocks.removeFirst();
}

QString frmZanvo_Terminal::blockText(const Block &block, bool startsLine) const
{
    const QString stamp = chkTimeStamps->isChecked() ? timeStamp(block.time) + QStringLiteral("  ") : QString();
    if (chkHex->isChecked()) // a hex block is a line of its own
        return (startsLine ? QString() : QStringLiteral("\n")) + stamp + hexText(block.bytes) + u'\n';
    const QString visible = visibleText(block.bytes, chkLineEnds->isChecked());
    if (stamp.isEmpty())
        return visible; // plain text runs on as the line sends it
    // Each line that begins in this block gets the block's time; one that began earlier keeps its own.
    QString text;
    bool lineStart = startsLine;
    for (const QChar c : visible) {
        if (lineStart)
            text += stamp;
        text += c;
        lineStart = c == u'\n';
    }
    return text;
}

void frmZanvo_Terminal::appendToView(Block &block)
{
    const QString text = breakLongLines(blockText(block, m_viewEndsLine));
    m_viewEndsLine = text.endsWith(u'\n');
    QScrollBar *bar = txtView->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    QTextDocument *document = txtView->document();
    const int before = document->characterCount();
    QTextCursor cursor(document);
    cursor.beginEditBlock(); // see dropOldestBlock()
    cursor.setPosition(before - 1);
    cursor.insertText(text);
    cursor.endEditBlock();
    block.shownLength = document->characterCount() - before; // CR LF is one line break there
    if (atEnd)
        bar->setValue(bar->maximum());
}

QString frmZanvo_Terminal::breakLongLines(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const bool lineEnd = c == u'\n' || c == u'\r'; // a CR alone ends a line of the view too
        if (!lineEnd && m_viewLineLength == LongestViewLine) {
            shown += u'\n';
            m_viewLineLength = 0;
        }
        shown += c;
        m_viewLineLength = lineEnd ? 0 : m_viewLineLength + 1;
    }
    return shown;
}

void frmZanvo_Terminal::render()
{
    txtView->clear();
    m_viewEndsLine = true;
    m_viewLineLength = 0;
    for (Block &block : m_blocks)
        appendToView(block);
}

void frmZanvo_Terminal::writeLog(const Block &block)
{
    if (!m_log)
        return;
    // One line per block with both forms, so that a log reads whatever the view showed.
    m_log->write((timeStamp(block.time) + QStringLiteral("  ") + hexText(block.bytes) + QStringLiteral("  |") +
                  visibleText(block.bytes, true).remove(u'\n') + QStringLiteral("|\n"))
                     .toUtf8());
    m_log->flush();
}

void frmZanvo_Terminal::ChooseLogFile()
{
    QFileDialog dialog(this, QStringLiteral("Log the session to"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(QStringLiteral("Logs (*.log *.txt);;All files (*)"));
    if (m_toolkit.showModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    auto file = std::make_unique<QFile>(dialog.selectedFiles().first());
    // Appended to, never replaced: a log chosen twice keeps both sessions.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        m_toolkit.message({file->errorString(), QStringLiteral("Log to file"), ui::Icon::Warning});
        return;
    }
    m_log = std::move(file);
    lblLog->setText(QStringLiteral("Logging to %1").arg(m_log->fileName()));
}

void frmZanvo_Terminal::ShowStatus()
{
    if (!m_varo)
        m_varo = m_makeVaro(); // the settings could not be read: the status may still tell why
    frmZanvo_RountingStatus status(m_toolkit, *m_varo, this);
    status.setIP_Address(m_ip);
    m_toolkit.showModal(status);
}
