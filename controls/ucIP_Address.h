#pragma once
// The field in which a dotted address is typed: up to six small number boxes with a "." between
// neighbours (four for an IPv4 address, six for a MAC address), given and taken as one dotted text.
// Each number is decimal: a leading zero counts for nothing ("040" is 40, and its box shows 40 once left),
// as the devices and the rest of the program read addresses. It never checks the numbers' range; the
// windows that use it decide what the text is worth. Its boxes take only digits, whatever the route (keys,
// input method, paste, drag and drop); a whole address pasted or dropped into any box fills all of them,
// and copying gives the whole address.

#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <array>

class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;

namespace ui {
class Toolkit;
}

class ucIP_Address : public QWidget {
    Q_OBJECT
public:
    explicit ucIP_Address(ui::Toolkit &toolkit, QWidget *parent = nullptr);

    // Number of visible boxes, 1 to 6. A fraction is rounded (a half to the even neighbour); any other
    // value is refused with a message box and the count stays.
    qint16 Digits() const { return m_iDigits; }
    void setDigits(double i_iDigits);

    // The visible boxes joined with "."; writing fills boxes 0, 1, ... from the "."-separated parts.
    QString IP_Address() const;
    void setIP_Address(const QString &i_sIP_Address);

    // Background of the boxes and separators, 0x00BBGGRR; the frame stays white.
    quint32 BackColor() const { return m_lBackColor; }
    void setBackColor(quint32 i_lBackColor);

    // Selects the whole text of box number i_iDigit (1-based) and gives it the focus; numbers outside
    // 1 to Digits() are ignored.
    void SelDigit(qint16 i_iDigit);

    // What a screen reader calls the field (default "Address"); each box is called after it, e.g.
    // "IP-address, first number", since the focus always stands in a box and never on the field itself.
    void setFieldName(const QString &name);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // --- Controls ----------------------------------------------------------------------------------
    QFrame *pic = nullptr;            // frame filling the control; holds the boxes and separators
    std::array<QLineEdit *, 6> txt{}; // the number boxes
    std::array<QLabel *, 5> lbl{};    // lbl[i] stands between txt[i] and txt[i + 1]

signals:
    // Raised for every change of a box's text, by typing or by writing IP_Address.
    void Change(const QString &i_sIP_Address);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildControls();
    void ArrangeDigits();
    void HideDigits();
    void applyBackColor();
    void selectBox(int Index);
    bool txt_KeyPress(int Index, QKeyEvent *event);
    bool boxEvent(int Index, QEvent *event);
    bool pasteInto(int Index, const QString &text);
    void showAsRead(int Index);
    bool fits(int Index, const QString &text) const;
    void copyAddress() const;
    void showContextMenu(int Index, const QPoint &globalPos);
    void enterDigit(int Index, QKeyEvent *event);
    int separatorWidth() const;
    QSize sizeFor(const QString &boxText) const;

    ui::Toolkit &m_toolkit;
    qint16 m_iDigits = 4;
    quint32 m_lBackColor = 0x00FFFFFF;
    bool m_forwardingKey = false; // a digit handed to its box by txt_KeyPress must not be filtered again
};
