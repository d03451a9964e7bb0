#pragma once
// Up and down arrows attached to a text box (or the text of an editable list): each step writes the box's
// number plus or minus the step into the box, kept within the limits, so the box raises its own change
// signal. The Up and Down keys in the box step as well, so the keyboard reaches it.

#include <QWidget>

class QLineEdit;
class QToolButton;

class SpinButton : public QWidget {
    Q_OBJECT
public:
    explicit SpinButton(QWidget *parent = nullptr);

    // The box that the steps write into; nullptr detaches.
    void attach(QLineEdit *box);
    QLineEdit *box() const { return m_box; }

    void setRange(qint32 minimum, qint32 maximum);
    void setStep(qint32 step) { m_step = step; }
    qint32 minimum() const { return m_minimum; }
    qint32 maximum() const { return m_maximum; }
    qint32 step() const { return m_step; }

    // One step from the number in the box (its leading number, 0 when there is none, first brought within
    // the limits).
    void stepUp();
    void stepDown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void stepBy(qint64 delta);

    QLineEdit *m_box = nullptr;
    QToolButton *m_up = nullptr;
    QToolButton *m_down = nullptr;
    qint32 m_minimum = 0;
    qint32 m_maximum = 100;
    qint32 m_step = 1;
};
