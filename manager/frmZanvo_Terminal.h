#pragma once
// "Data Terminal": the serial line behind one device. It reads the device's data settings (logging in, and
// asking for the password when the device has one), opens the data connection they allow from here, and
// shows what arrives as text or hex with time stamps and visible line ends; it sends only what the user
// types, as text or hex with the chosen line ending, and can log the session to a file.

#include "DataChannel.h"
#include "DataLink.h"
#include "ucVaro.h"

#include <QDialog>
#include <QFile>
#include <QList>
#include <QTime>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace ui {
class Toolkit;
class WaitGuard;
} // namespace ui

using DataChannelFactory = std::function<std::unique_ptr<DataChannel>()>;

class frmZanvo_Terminal : public QDialog {
    Q_OBJECT
public:
    // The view keeps the newest blocks, at most this many and this many bytes of them (a flood is kept in
    // pieces of DataChannel::LargestBlock); a log file keeps them all.
    static constexpr int KeptBlocks = 5000;
    static constexpr qsizetype KeptBytes = 256 * 1024;
    // The view goes on to a new line after this many characters of one (from a device that sends no line
    // ends), so that showing a block never lays out more than this much text again; a block in hex, its time
    // stamp included, stays one line.
    static constexpr int LongestViewLine = 3 * DataChannel::LargestBlock + 16;

    frmZanvo_Terminal(ui::Toolkit &toolkit, VaroFactory makeVaro, DataChannelFactory makeChannel = {},
                      QWidget *parent = nullptr);
    ~frmZanvo_Terminal() override;

    void setIP_Address(const QString &ip) { m_ip = ip; }

    // Reads the data settings and opens the connection; false, with the reason in the state line, when
    // there is no way from here.
    bool Connect();
    // Sends the send box's text (or hex) with the chosen line ending; false when nothing was sent.
    bool SendLine();
    void ShowStatus();
    void ChooseLogFile();

    const DataLink &link() const { return *m_link; }
    ui::WaitGuard &waitGuard() { return *m_guard; }

public slots:
    // Esc, the close box and "Close": at once, or once the reading of the settings has stopped.
    void reject() override;

public:
    // --- Controls ----------------------------------------------------------------------------------
    QLabel *lblState = nullptr;
    QPlainTextEdit *txtView = nullptr;
    QCheckBox *chkHex = nullptr;
    QCheckBox *chkTimeStamps = nullptr;
    QCheckBox *chkLineEnds = nullptr;
    QLineEdit *txtSend = nullptr;
    QComboBox *cboSendAs = nullptr;     // "Text", "Hex"
    QComboBox *cboLineEnding = nullptr; // "None", "CR", "LF", "CR LF"
    QPushButton *cmdSend = nullptr;
    QPushButton *cmdLog = nullptr;
    QPushButton *cmdStatus = nullptr;
    QPushButton *cmdClose = nullptr;
    QLabel *lblLog = nullptr;
    QTimer *tmrFirstLoad = nullptr;

private:
    struct Block {
        QTime time;
        QByteArray bytes;
        int shownLength = 0; // its characters in the view, as it was last shown
    };

    void buildControls();
    void layOutControls();
    void received(const QByteArray &bytes);
    void keep(Block block);
    void dropOldestBlock();
    void showState();
    void render();
    QString blockText(const Block &block, bool startsLine) const;
    void appendToView(Block &block);
    QString breakLongLines(const QString &text);
    void writeLog(const Block &block);
    std::optional<QByteArray> typedBytes() const;
    std::optional<DataSettings> readSettings(QString &password, QString &error);

    ui::Toolkit &m_toolkit;
    ui::WaitGuard *m_guard = nullptr;
    VaroFactory m_makeVaro;
    std::unique_ptr<ucVaro> m_varo;
    std::unique_ptr<DataChannel> m_channel;
    std::unique_ptr<DataLink> m_link;
    QString m_ip;
    QList<Block> m_blocks;
    qsizetype m_keptBytes = 0;
    bool m_viewEndsLine = true;
    int m_viewLineLength = 0; // characters of the view's last line
    std::unique_ptr<QFile> m_log;
};
