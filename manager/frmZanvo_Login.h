#pragma once
// "Password Required": asks for a device's login password. The opener makes a fresh dialog for each
// showing, shows it modally, then reads IsOK and, when it is true, Password. The close box is Cancel.

#include <QDialog>
#include <QString>

#include <array>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {
class Toolkit;
}

class frmZanvo_Login : public QDialog {
    Q_OBJECT
public:
    static constexpr int MaxPasswordLength = 20;

    explicit frmZanvo_Login(QWidget *parent = nullptr);

    // Why a typed password cannot travel to the device as typed (empty when it can). The reason never
    // quotes the password.
    static QString whyNotSendable(const QString &password);

    // Asks for a password, in a fresh dialog for each showing, until the user cancels (false) or types one
    // that `whyNotUsable` accepts; a refused one is explained first. When the device has just denied the
    // last password, "Not a valid password." comes before the first showing.
    static bool Ask(ui::Toolkit &toolkit, QWidget *parent, bool afterDenial, QString &password,
                    const std::function<QString(const QString &)> &whyNotUsable = whyNotSendable);

    bool IsOK() const { return m_isOK; }
    QString Password() const { return m_password; }

    // --- Controls ----------------------------------------------------------------------------------
    QLabel *Label1 = nullptr;
    QLineEdit *txtPassword = nullptr;
    QLabel *lblNote = nullptr;              // says when a paste was longer than the box takes
    std::array<QPushButton *, 2> cmdCtrl{}; // 0 OK, 1 Cancel

private:
    void cmdCtrl_Click(int Index);

    QString m_password;
    bool m_isOK = false;
};
