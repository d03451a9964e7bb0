#pragma once
// Picks a character code for the start or stop character: a box with a spin button, beside a chart of the
// 256 codes and their characters to look them up in.

#include <QDialog>
#include <QtGlobal>

#include <array>
#include <optional>

class CharacterChart;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class SpinButton;

namespace ui {
class Toolkit;
}

class frmZanvo_Settings_ASCII_Code : public QDialog {
    Q_OBJECT
public:
    static constexpr int BoxLength = 3;

    explicit frmZanvo_Settings_ASCII_Code(ui::Toolkit &toolkit, QWidget *parent = nullptr);

    // Shows a fresh dialog modally for the number in `text` (leading-number reading): the code after OK,
    // none after Cancel or the close box. A number that does not fit in 16 bits is reported as out of range
    // and no dialog is shown.
    static std::optional<qint16> Edit(ui::Toolkit &toolkit, const QString &text, QWidget *parent = nullptr);

    // Setting it shows the number in the box.
    qint16 ASCII_Code() const { return m_code; }
    void setASCII_Code(qint16 i_iASCII_Code);
    bool IsOK() const { return m_isOK; }

    // Index 0 OK, 1 Cancel.
    void cmdCtrl_Click(int Index);

    // The close box is Cancel.
    void reject() override;

    // --- Controls ----------------------------------------------------------------------------------
    QFrame *Picture1 = nullptr;       // white area around the chart
    CharacterChart *Image1 = nullptr; // the chart of codes and characters
    QLabel *Label1 = nullptr;
    QLineEdit *txtASCII_Code = nullptr;
    SpinButton *UpDown1 = nullptr; // steps the box by 1 between 0 and 255
    std::array<QPushButton *, 2> cmdCtrl{};

protected:
    // Enter and Escape press no button here.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildControls();
    void confirm();

    ui::Toolkit &m_toolkit;
    qint16 m_code = 0;
    bool m_isOK = false;
};
