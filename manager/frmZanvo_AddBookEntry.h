#pragma once
// The dialog in which an address book entry is entered or changed: the device's IP address and a comment.
// Made fresh for each showing; the opener writes IP_Address and Comment, shows it modally, then reads
// IsOK and, when true, the two results. It refuses an address that names no single device.

#include <QDialog>
#include <QString>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class ucIP_Address;

namespace ui {
class Toolkit;
}

class frmZanvo_AddBookEntry : public QDialog {
    Q_OBJECT
public:
    static inline const QString AddTitle = QStringLiteral("Add Book Entry");
    static inline const QString EditTitle = QStringLiteral("Edit Book Entry");

    explicit frmZanvo_AddBookEntry(ui::Toolkit &toolkit, QWidget *parent = nullptr);

    QString IP_Address() const { return m_ipAddress; }
    void setIP_Address(const QString &i_sIP_Address);
    QString Comment() const { return m_comment; }
    void setComment(const QString &i_sComment);
    bool IsOK() const { return m_isOK; }

    // Why an address cannot be an entry's (empty when it can): the broadcast address, 0.0.0.0 and an
    // address with an empty part name no single device.
    static QString addressProblem(const QString &ip);

    // --- Controls ----------------------------------------------------------------------------------
    QLabel *Label2 = nullptr;
    ucIP_Address *txtIP_Address = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *txtComment = nullptr;
    std::array<QPushButton *, 2> cmdCtrl{}; // OK, Cancel
    QTimer *tmrFirstLoad = nullptr;

private:
    void buildControls();
    void tmrFirstLoad_Timer();
    void showCommentAsStored(const QString &text);
    void cmdCtrl_Click(int Index);

    ui::Toolkit &m_toolkit;
    QString m_ipAddress;
    QString m_comment;
    bool m_isOK = false;
};
