#pragma once
// Asks for a new login password for the device (typed twice); hands it back through Password once the two
// boxes agree. It sends nothing: the settings window does.

#include <QDialog>
#include <QString>

#include <array>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {
class Toolkit;
}

class frmZanvo_Settings_Password : public QDialog {
    Q_OBJECT
public:
    static constexpr int MaxPasswordLength = 6;

    explicit frmZanvo_Settings_Password(ui::Toolkit &toolkit, QWidget *parent = nullptr);

    // Shows a fresh dialog modally: the confirmed new password (empty: the password is switched off), or
    // none after Cancel or the close box.
    static std::optional<QString> Ask(ui::Toolkit &toolkit, QWidget *parent = nullptr);

    QString Password() const { return m_password; }
    void setPassword(const QString &i_sPassword) { m_password = i_sPassword; }
    bool IsOK() const { return m_isOK; }

    // Index 0 OK, 1 Cancel.
    void cmdCtrl_Click(int Index);

    // Escape and the close box are Cancel.
    void reject() override;

    // --- Controls ----------------------------------------------------------------------------------
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    std::array<QLineEdit *, 2> txtPassword{}; // 0 the new password, 1 the same again
    QLabel *lblNote = nullptr;                // says when a paste was longer than a box takes
    std::array<QPushButton *, 2> cmdCtrl{};

private:
    void buildControls();
    void confirm();

    ui::Toolkit &m_toolkit;
    QString m_password;
    bool m_isOK = false;
};
