#pragma once
// Edits the notification bitmask as two tick boxes: bit value 4 for the DSR line, 16 for the CTS line. OK
// gives back only these two bits.

#include <QDialog>
#include <QtGlobal>

#include <array>
#include <optional>

class QCheckBox;
class QPushButton;

namespace ui {
class Toolkit;
}

class frmZanvo_Settings_NotificationBitmask : public QDialog {
    Q_OBJECT
public:
    static constexpr qint16 DsrBit = 4;
    static constexpr qint16 CtsBit = 16;

    explicit frmZanvo_Settings_NotificationBitmask(QWidget *parent = nullptr);

    // Shows a fresh dialog modally for the number in `text` (leading-number reading): the new bitmask after
    // OK, none after Cancel or the close box. A number that does not fit in 16 bits is reported as out of
    // range and no dialog is shown.
    static std::optional<qint16> Edit(ui::Toolkit &toolkit, const QString &text, QWidget *parent = nullptr);

    // Setting it ticks the box of each of the two bits that is set; it never unticks one.
    qint16 NotificationBitmask() const { return m_bitmask; }
    void setNotificationBitmask(qint16 i_iNotificationBitmask);
    bool IsOK() const { return m_isOK; }

    // Index 0 OK, 1 Cancel.
    void cmdCtrl_Click(int Index);

    // Escape and the close box are Cancel.
    void reject() override;

    // --- Controls ----------------------------------------------------------------------------------
    std::array<QCheckBox *, 2> chkNotificationBitmask{}; // 0 DSR (bit value 4), 1 CTS (bit value 16)
    std::array<QPushButton *, 2> cmdCtrl{};

private:
    void buildControls();

    qint16 m_bitmask = 0;
    bool m_isOK = false;
};
