#include "ScriptedToolkit.h"
#include "ucIP_Address.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTestEventList>

#include <cmath>
#include <memory>

namespace {

QTestEventList typed(const QString &text)
{
    QTestEventList events;
    events.addKeyClicks(text);
    return events;
}

QTestEventList pressed(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTestEventList events;
    events.addKeyClick(key, modifiers);
    return events;
}

QTestEventList operator+(QTestEventList first, const QTestEventList &second)
{
    for (QTestEvent *event : second)
        first.append(event->clone());
    return first;
}

QStringList boxTexts(const ucIP_Address &control)
{
    QStringList texts;
    for (const QLineEdit *box : control.txt)
        texts.append(box->text());
    return texts;
}

int visibleBoxes(const ucIP_Address &control)
{
    return int(std::count_if(control.txt.begin(), control.txt.end(), [](QWidget *w) { return !w->isHidden(); }));
}

int visibleSeparators(const ucIP_Address &control)
{
    return int(std::count_if(control.lbl.begin(), control.lbl.end(), [](QWidget *w) { return !w->isHidden(); }));
}

QStringList changesOf(const QSignalSpy &spy)
{
    QStringList changes;
    for (const QList<QVariant> &arguments : spy)
        changes.append(arguments.at(0).toString());
    return changes;
}

} // namespace

// Most tests use one control between two other fields of a window, so that leaving the control by Tab
// would show.
class TestIpAddress : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startsAsBroadcastAddressInFourBoxes();
    void writesAndReadsAddresses_data();
    void writesAndReadsAddresses();
    void changeRaisedPerChangedBoxOnWrite_data();
    void changeRaisedPerChangedBoxOnWrite();
    void setsDigits_data();
    void setsDigits();
    void laysOutEqualBoxesFillingTheControl_data();
    void laysOutEqualBoxesFillingTheControl();
    void sizeHintHasRoomForThreeDigits_data();
    void sizeHintHasRoomForThreeDigits();
    void backColorGoesToBoxesAndSeparators();

    void typing_data();
    void typing();
    void leadingZerosGoOnceTheBoxIsLeft();
    void selDigitOutsideTheBoxesIsIgnored_data();
    void selDigitOutsideTheBoxesIsIgnored();
    void tabFromTheFieldBeforeEntersTheFirstBox();
    void resizingKeepsTheFocusWhereItIs();
    void enterAndEscReachTheDialog_data();
    void enterAndEscReachTheDialog();
    void pasteTakesDigitsOrAWholeAddress_data();
    void pasteTakesDigitsOrAWholeAddress();
    void inputMethodTakesOnlyDigits_data();
    void inputMethodTakesOnlyDigits();
    void copyGivesTheWholeAddress_data();
    void copyGivesTheWholeAddress();

private:
    void showAndActivate();
    QAction *contextMenuAction(QLineEdit *box, const QString &name);

    std::unique_ptr<ui::ScriptedToolkit> m_toolkit;
    std::unique_ptr<QWidget> m_window;
    QLineEdit *m_before = nullptr;
    ucIP_Address *m_control = nullptr;
};

void TestIpAddress::init()
{
    m_toolkit = std::make_unique<ui::ScriptedToolkit>();
    m_window = std::make_unique<QWidget>();
    auto *layout = new QHBoxLayout(m_window.get());
    m_before = new QLineEdit(m_window.get());
    m_control = new ucIP_Address(*m_toolkit, m_window.get());
    layout->addWidget(m_before);
    layout->addWidget(m_control);
    layout->addWidget(new QLineEdit(m_window.get()));
}

void TestIpAddress::cleanup()
{
    m_window.reset(); // the control goes before the toolkit it uses
    m_toolkit.reset();
}

void TestIpAddress::showAndActivate()
{
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void TestIpAddress::startsAsBroadcastAddressInFourBoxes()
{
    QCOMPARE(m_control->IP_Address(), QStringLiteral("255.255.255.255"));
    QCOMPARE(m_control->Digits(), qint16(4));
    QCOMPARE(visibleBoxes(*m_control), 4);
    QCOMPARE(visibleSeparators(*m_control), 3);
    QCOMPARE(m_control->BackColor(), quint32(0x00FFFFFF));
}

void TestIpAddress::writesAndReadsAddresses_data()
{
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("before"); // written first
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QStringList>("boxes"); // all six, hidden ones included

    const QString none;
    QTest::newRow("one part, one box") << 1 << none << "7"
                                       << "7" << QStringList{"7", "255", "255", "255", "255", "255"};
    QTest::newRow("two parts replace the first two") << 4 << "10.20.30.40"
                                                     << "1.2"
                                                     << "1.2.30.40" << QStringList{"1", "2", "30", "40", "255", "255"};
    QTest::newRow("three parts") << 4 << none << "1.2.3"
                                 << "1.2.3.255" << QStringList{"1", "2", "3", "255", "255", "255"};
    QTest::newRow("four parts") << 4 << none << "192.168.0.1"
                                << "192.168.0.1" << QStringList{"192", "168", "0", "1", "255", "255"};
    QTest::newRow("five parts, six boxes") << 6 << none << "1.2.3.4.5"
                                           << "1.2.3.4.5.255" << QStringList{"1", "2", "3", "4", "5", "255"};
    QTest::newRow("six parts, six boxes") << 6 << none << "0.144.226.10.20.30"
                                          << "0.144.226.10.20.30" << QStringList{"0", "144", "226", "10", "20", "30"};
    QTest::newRow("six parts, four boxes") << 4 << none << "1.2.3.4.5.6"
                                           << "1.2.3.4" << QStringList{"1", "2", "3", "4", "5", "6"};
    QTest::newRow("seven parts: the seventh is lost") << 6 << none << "1.2.3.4.5.6.7"
                                                      << "1.2.3.4.5.6" << QStringList{"1", "2", "3", "4", "5", "6"};
    QTest::newRow("empty text changes nothing") << 4 << "1.2.3.4"
                                                << ""
                                                << "1.2.3.4" << QStringList{"1", "2", "3", "4", "255", "255"};
    QTest::newRow("empty parts empty their boxes") << 4 << none << "1..3."
                                                   << "1..3." << QStringList{"1", "", "3", "", "255", "255"};
    QTest::newRow("leading zeros are decimal") << 4 << none << "192.168.001.010"
                                               << "192.168.1.10" << QStringList{"192", "168", "1", "10", "255", "255"};
    QTest::newRow("zeros only are zero") << 6 << none << "000.00.0.007.010.100"
                                         << "0.0.0.7.10.100" << QStringList{"0", "0", "0", "7", "10", "100"};
    QTest::newRow("numbers are not checked") << 4 << none << "999.256.x.-1"
                                             << "999.256.x.-1" << QStringList{"999", "256", "x", "-1", "255", "255"};
    QTest::newRow("a long part is cut to three characters")
        << 4 << none << "1234.5"
        << "123.5.255.255" << QStringList{"123", "5", "255", "255", "255", "255"};
}

void TestIpAddress::writesAndReadsAddresses()
{
    QFETCH(int, digits);
    QFETCH(QString, before);
    QFETCH(QString, written);
    QFETCH(QString, read);
    QFETCH(QStringList, boxes);

    m_control->setDigits(digits);
    m_control->setIP_Address(before);
    m_control->setIP_Address(written);

    QCOMPARE(m_control->IP_Address(), read);
    QCOMPARE(boxTexts(*m_control), boxes);
    QVERIFY(m_toolkit->messages.isEmpty());
}

void TestIpAddress::changeRaisedPerChangedBoxOnWrite_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QStringList>("changes");
    QTest::newRow("two boxes change") << "9.2.8.4" << QStringList{"9.2.3.4", "9.2.8.4"};
    QTest::newRow("one part") << "5" << QStringList{"5.2.3.4"};
    QTest::newRow("same text") << "1.2.3.4" << QStringList{};
    QTest::newRow("empty text") << "" << QStringList{};
    QTest::newRow("a hidden box changes") << "1.2.3.4.7" << QStringList{"1.2.3.4"};
}

void TestIpAddress::changeRaisedPerChangedBoxOnWrite()
{
    QFETCH(QString, written);
    QFETCH(QStringList, changes);

    m_control->setIP_Address(QStringLiteral("1.2.3.4"));
    const QSignalSpy spy(m_control, &ucIP_Address::Change);
    m_control->setIP_Address(written);
    QCOMPARE(changesOf(spy), changes);
}

void TestIpAddress::setsDigits_data()
{
    QTest::addColumn<double>("written");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("digits"); // read back afterwards, from 6 before

    QTest::newRow("1 after 6: one box, no separator") << 1.0 << false << 1;
    QTest::newRow("4") << 4.0 << false << 4;
    QTest::newRow("6") << 6.0 << false << 6;
    QTest::newRow("0.6 rounds to 1") << 0.6 << false << 1;
    QTest::newRow("2.5 rounds to even 2") << 2.5 << false << 2;
    QTest::newRow("3.5 rounds to even 4") << 3.5 << false << 4;
    QTest::newRow("6.5 rounds to even 6") << 6.5 << false << 6;
    QTest::newRow("0") << 0.0 << true << 6;
    QTest::newRow("7") << 7.0 << true << 6;
    QTest::newRow("-1") << -1.0 << true << 6;
    QTest::newRow("0.5 rounds to even 0") << 0.5 << true << 6;
    QTest::newRow("6.6 rounds to 7") << 6.6 << true << 6;
    QTest::newRow("not a number") << std::nan("") << true << 6;
}

void TestIpAddress::setsDigits()
{
    QFETCH(double, written);
    QFETCH(bool, refused);
    QFETCH(int, digits);

    m_control->setDigits(6);
    m_control->setIP_Address(QStringLiteral("1.2.3.4.5.6"));
    m_control->setDigits(written);

    QCOMPARE(m_control->Digits(), qint16(digits));
    QCOMPARE(visibleBoxes(*m_control), digits);
    QCOMPARE(visibleSeparators(*m_control), digits - 1);
    QCOMPARE(m_control->IP_Address(), QStringLiteral("1.2.3.4.5.6").left(2 * digits - 1));
    if (!refused) {
        QVERIFY(m_toolkit->messages.isEmpty());
        return;
    }
    QCOMPARE(m_toolkit->messages.size(), 1);
    const ui::MessageRequest &shown = m_toolkit->messages[0];
    QCOMPARE(shown.text, QStringLiteral("Ditits must be in 1 ~ 6."));
    QCOMPARE(shown.title, QString());
    QCOMPARE(shown.icon, ui::Icon::Warning);
    QCOMPARE(shown.buttons, ui::Buttons::Ok);
}

void TestIpAddress::laysOutEqualBoxesFillingTheControl_data()
{
    QTest::addColumn<int>("digits");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("resizedLast"); // otherwise Digits is changed last
    for (int digits = 1; digits <= 6; ++digits) {
        QTest::addRow("%d boxes, resized last", digits) << digits << 150 + 40 * digits << true;
        QTest::addRow("%d boxes, count changed last", digits) << digits << 333 << false;
    }
}

void TestIpAddress::laysOutEqualBoxesFillingTheControl()
{
    QFETCH(int, digits);
    QFETCH(int, width);
    QFETCH(bool, resizedLast);

    ucIP_Address control(*m_toolkit);
    control.show(); // a hidden widget hears of its resizes only when shown
    if (resizedLast) {
        control.setDigits(digits);
        control.resize(width, 30);
    } else {
        control.resize(width, 30);
        control.setDigits(digits);
    }

    QCOMPARE(control.pic->geometry(), control.rect());
    const QRect area = control.pic->contentsRect();
    const QRect first = control.txt[0]->geometry();
    QCOMPARE(first.left(), area.left());
    for (int i = 0; i < digits; ++i) {
        const QRect box = control.txt[i]->geometry();
        QCOMPARE(box.size(), QSize(first.width(), area.height()));
        QCOMPARE(box.top(), area.top());
        if (i > 0) {
            const QRect separator = control.lbl[i - 1]->geometry();
            QCOMPARE(separator.left(), control.txt[i - 1]->geometry().right() + 1);
            QCOMPARE(box.left(), separator.right() + 1);
            QCOMPARE(separator.height(), area.height());
            QVERIFY(separator.width() < first.width());
        }
    }
    // Filling the control: what is left on the right is the small margin and the remainder of the division.
    const int leftOver = area.right() - control.txt[digits - 1]->geometry().right();
    QVERIFY2(leftOver >= 0 && leftOver < 4 + digits, qPrintable(QString::number(leftOver)));
}

void TestIpAddress::sizeHintHasRoomForThreeDigits_data()
{
    QTest::addColumn<int>("digits");
    QTest::newRow("IP address") << 4;
    QTest::newRow("MAC address") << 6;
}

void TestIpAddress::sizeHintHasRoomForThreeDigits()
{
    QFETCH(int, digits);

    m_control->setDigits(digits);
    m_window->show(); // the window takes its size from its layout

    const int room = m_control->txt[0]->fontMetrics().horizontalAdvance(QStringLiteral("255"));
    for (int i = 0; i < digits; ++i)
        QVERIFY2(m_control->txt[i]->width() > room,
                 qPrintable(QStringLiteral("box %1 is %2 pixels wide, \"255\" needs %3 (control %4 of hint %5)")
                                .arg(i)
                                .arg(m_control->txt[i]->width())
                                .arg(room)
                                .arg(m_control->width())
                                .arg(m_control->sizeHint().width())));
    QVERIFY(m_control->txt[0]->height() >= m_control->txt[0]->fontMetrics().height());
}

void TestIpAddress::backColorGoesToBoxesAndSeparators()
{
    m_control->setBackColor(0x00C0FFFF); // light yellow: red 255, green 255, blue 192

    QCOMPARE(m_control->BackColor(), quint32(0x00C0FFFF));
    const QColor yellow(255, 255, 192);
    for (const QLineEdit *box : m_control->txt)
        QCOMPARE(box->palette().color(QPalette::Base), yellow);
    for (const QLabel *separator : m_control->lbl) {
        QCOMPARE(separator->palette().color(QPalette::Window), yellow);
        QVERIFY(separator->autoFillBackground());
    }
    QCOMPARE(m_control->pic->palette().color(QPalette::Window), QColor(Qt::white));
}

void TestIpAddress::typing_data()
{
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("start"); // written before typing
    QTest::addColumn<int>("box");       // selected by SelDigit, 1-based
    QTest::addColumn<QTestEventList>("keys");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("focusBox"); // 0-based
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QStringList>("changes");

    QTest::newRow("three digits fill the box, then the next is selected")
        << 4 << ".255.255.255" << 1 << typed("192") << "192.255.255.255" << 1 << "255"
        << QStringList{"1.255.255.255", "19.255.255.255", "192.255.255.255"};
    QTest::newRow("typing goes on in the next box")
        << 4 << ".255.255.255" << 1 << typed("192168") << "192.168.255.255" << 2 << "255"
        << QStringList{"1.255.255.255", "19.255.255.255", "192.255.255.255",
                       "192.1.255.255", "192.16.255.255", "192.168.255.255"};
    QTest::newRow("the last visible box keeps the focus") << 4 << "1.2.3." << 4 << typed("1921") << "1.2.3.192" << 3
                                                          << "" << QStringList{"1.2.3.1", "1.2.3.19", "1.2.3.192"};
    QTest::newRow("with six boxes the fourth moves on")
        << 6 << "1.2.3..5.6" << 4 << typed("123") << "1.2.3.123.5.6" << 4 << "5"
        << QStringList{"1.2.3.1.5.6", "1.2.3.12.5.6", "1.2.3.123.5.6"};
    QTest::newRow("a digit over two selected characters moves on at once")
        << 4 << "12.34.56.78" << 1 << typed("7") << "7.34.56.78" << 1 << "34" << QStringList{"7.34.56.78"};
    QTest::newRow("a digit over three selected characters stays")
        << 4 << "123.4.5.6" << 1 << typed("7") << "7.4.5.6" << 0 << "" << QStringList{"7.4.5.6"};
    QTest::newRow("a leading zero counts for nothing") << 4 << "127.0.0.1" << 4 << typed("040") << "127.0.0.40" << 3
                                                       << "" << QStringList{"127.0.0.0", "127.0.0.4", "127.0.0.40"};
    QTest::newRow("a dot does nothing") << 4 << ".255.255.255" << 1 << typed("1.2") << "12.255.255.255" << 0 << ""
                                        << QStringList{"1.255.255.255", "12.255.255.255"};
    QTest::newRow("letters, signs and blanks do nothing")
        << 4 << "1.2.3.4" << 1 << typed("a -x,") << "1.2.3.4" << 0 << "1" << QStringList{};
    QTest::newRow("a digit with Ctrl does nothing")
        << 4 << "1.2.3.4" << 1 << pressed(Qt::Key_5, Qt::ControlModifier) << "1.2.3.4" << 0 << "1" << QStringList{};
    QTest::newRow("Backspace deletes") << 4 << "255.1.1.1" << 1 << pressed(Qt::Key_Backspace) + typed("7") << "7.1.1.1"
                                       << 0 << "" << QStringList{".1.1.1", "7.1.1.1"};
    QTest::newRow("End moves the cursor")
        << 4 << "5.2.3.4" << 1 << pressed(Qt::Key_End) + typed("1") << "51.2.3.4" << 0 << "" << QStringList{"51.2.3.4"};
    QTest::newRow("Home and Delete edit as usual")
        << 4 << "123.2.3.4" << 1 << pressed(Qt::Key_Home) + pressed(Qt::Key_Delete) << "23.2.3.4" << 0 << ""
        << QStringList{"23.2.3.4"};
    QTest::newRow("Tab goes to the next box")
        << 4 << "1.2.3.4" << 2 << pressed(Qt::Key_Tab) << "1.2.3.4" << 2 << "3" << QStringList{};
    QTest::newRow("Tab in the last box goes to the first")
        << 4 << "1.2.3.4" << 4 << pressed(Qt::Key_Tab) << "1.2.3.4" << 0 << "1" << QStringList{};
    QTest::newRow("Tab wraps among two boxes")
        << 2 << "1.2" << 2 << pressed(Qt::Key_Tab) << "1.2" << 0 << "1" << QStringList{};
    QTest::newRow("Tab in a single box stays")
        << 1 << "1" << 1 << pressed(Qt::Key_Tab) << "1" << 0 << "1" << QStringList{};
    QTest::newRow("Shift+Tab goes back a box")
        << 4 << "1.2.3.4" << 2 << pressed(Qt::Key_Backtab, Qt::ShiftModifier) << "1.2.3.4" << 0 << "1" << QStringList{};
    QTest::newRow("typing over a number reached by Tab")
        << 4 << "1.2.3.4" << 1 << typed("9") + pressed(Qt::Key_Tab) + typed("8") << "9.8.3.4" << 1 << ""
        << QStringList{"9.2.3.4", "9.8.3.4"};
}

void TestIpAddress::typing()
{
    QFETCH(int, digits);
    QFETCH(QString, start);
    QFETCH(int, box);
    QFETCH(QTestEventList, keys);
    QFETCH(QString, address);
    QFETCH(int, focusBox);
    QFETCH(QString, selected);
    QFETCH(QStringList, changes);

    m_control->setDigits(digits);
    m_control->setIP_Address(start);
    showAndActivate();
    m_control->SelDigit(qint16(box));
    const QSignalSpy spy(m_control, &ucIP_Address::Change);

    keys.simulate(nullptr); // each key goes where the focus is, as the user's would

    QCOMPARE(m_control->IP_Address(), address);
    QCOMPARE(QApplication::focusWidget(), m_control->txt[focusBox]);
    QCOMPARE(m_control->txt[focusBox]->selectedText(), selected);
    QCOMPARE(changesOf(spy), changes);
}

// The box shows the number as it counts once the user moves on; the address is the same, so no Change.
void TestIpAddress::leadingZerosGoOnceTheBoxIsLeft()
{
    m_control->setIP_Address(QStringLiteral("1.2.3.4"));
    showAndActivate();
    m_control->SelDigit(1);
    const QSignalSpy spy(m_control, &ucIP_Address::Change);

    QTest::keyClicks(m_control->txt[0], QStringLiteral("040")); // the third digit moves on to the next box
    QTest::keyClicks(m_control->txt[1], QStringLiteral("07"));
    QCOMPARE(boxTexts(*m_control).mid(0, 4), (QStringList{"40", "07", "3", "4"})); // still being typed
    QTest::keyClick(m_control->txt[1], Qt::Key_Tab);

    QCOMPARE(boxTexts(*m_control).mid(0, 4), (QStringList{"40", "7", "3", "4"}));
    QCOMPARE(m_control->IP_Address(), QStringLiteral("40.7.3.4"));
    QCOMPARE(changesOf(spy), (QStringList{"0.2.3.4", "4.2.3.4", "40.2.3.4", "40.0.3.4", "40.7.3.4"}));
}

void TestIpAddress::selDigitOutsideTheBoxesIsIgnored_data()
{
    QTest::addColumn<int>("box");
    QTest::newRow("0") << 0;
    QTest::newRow("-1") << -1;
    QTest::newRow("hidden fifth box") << 5;
    QTest::newRow("7") << 7;
}

void TestIpAddress::selDigitOutsideTheBoxesIsIgnored()
{
    QFETCH(int, box);

    m_control->setIP_Address(QStringLiteral("1.2.3.4"));
    showAndActivate();
    m_control->SelDigit(2);
    m_control->SelDigit(qint16(box));

    QCOMPARE(QApplication::focusWidget(), m_control->txt[1]);
    QCOMPARE(m_control->txt[1]->selectedText(), QStringLiteral("2"));
}

void TestIpAddress::tabFromTheFieldBeforeEntersTheFirstBox()
{
    showAndActivate();
    m_before->setFocus();
    QTest::keyClick(m_before, Qt::Key_Tab);

    QCOMPARE(QApplication::focusWidget(), m_control->txt[0]);
    QCOMPARE(m_control->txt[0]->selectedText(), QStringLiteral("255"));
}

void TestIpAddress::resizingKeepsTheFocusWhereItIs()
{
    showAndActivate();
    m_control->SelDigit(2);
    const int before = m_control->txt[1]->width();
    m_control->resize(m_control->width() + 100, m_control->height());

    QVERIFY(m_control->txt[1]->width() > before);
    QCOMPARE(QApplication::focusWidget(), m_control->txt[1]);
}

void TestIpAddress::enterAndEscReachTheDialog_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<int>("result");
    QTest::newRow("Return") << Qt::Key_Return << int(QDialog::Accepted);
    QTest::newRow("Enter") << Qt::Key_Enter << int(QDialog::Accepted);
    QTest::newRow("Esc") << Qt::Key_Escape << int(QDialog::Rejected);
}

void TestIpAddress::enterAndEscReachTheDialog()
{
    QFETCH(Qt::Key, key);
    QFETCH(int, result);

    QDialog dialog;
    auto *layout = new QHBoxLayout(&dialog);
    auto *control = new ucIP_Address(*m_toolkit, &dialog);
    auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(control);
    layout->addWidget(ok);
    dialog.setResult(-1);
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    control->SelDigit(1);

    QTest::keyClick(control->txt[0], key);

    QCOMPARE(dialog.result(), result);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(control->IP_Address(), QStringLiteral("255.255.255.255"));
}

QAction *TestIpAddress::contextMenuAction(QLineEdit *box, const QString &name)
{
    const QPoint at = box->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, box->mapToGlobal(at));
    QApplication::sendEvent(box, &event);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu)
        return nullptr;
    for (QAction *action : menu->actions()) {
        if (action->objectName() == name)
            return action;
    }
    return nullptr;
}

// Whatever the route, the boxes take digits or a whole address and nothing else.
void TestIpAddress::pasteTakesDigitsOrAWholeAddress_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("address"); // afterwards; "1.2.3.4" (or six parts) before, with "2" selected

    for (const QString route : {"Ctrl+V", "Shift+Insert", "context menu", "drag and drop"}) {
        const auto row = [&route](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(route + u' ' + name));
        };
        row("whole address") << route << 4 << "192.168.1.5"
                             << "192.168.1.5";
        row("whole address with blanks and line end") << route << 4 << " 10.0.0.1\n"
                                                      << "10.0.0.1";
        row("whole MAC address") << route << 6 << "0.144.226.10.20.30"
                                 << "0.144.226.10.20.30";
        row("whole address with leading zeros") << route << 4 << "192.168.001.010"
                                                << "192.168.1.10";
        row("letters") << route << 4 << "abc"
                       << "1.2.3.4";
        row("too few parts") << route << 4 << "10.0.1"
                             << "1.2.3.4";
        row("an IP address into MAC boxes") << route << 6 << "10.0.0.1"
                                            << "1.2.3.4.5.6";
        row("a part of four digits") << route << 4 << "10.0.0.1000"
                                     << "1.2.3.4";
        row("a sign") << route << 4 << "-5"
                      << "1.2.3.4";
        row("a colon MAC") << route << 6 << "00:1A:2B:3C:4D:5E"
                           << "1.2.3.4.5.6";
        if (route != QStringLiteral("drag and drop")) { // a drop lands where the pointer is, not on the selection
            row("digits over the selection") << route << 4 << "77"
                                             << "1.77.3.4";
            row("digits beyond three") << route << 4 << "1234"
                                       << "1.2.3.4";
        }
    }
}

void TestIpAddress::pasteTakesDigitsOrAWholeAddress()
{
    QFETCH(QString, route);
    QFETCH(int, digits);
    QFETCH(QString, clipboard);
    QFETCH(QString, address);

    m_control->setDigits(digits);
    m_control->setIP_Address(QStringLiteral("1.2.3.4.5.6"));
    showAndActivate();
    m_control->SelDigit(2);
    QLineEdit *box = m_control->txt[1];
    QGuiApplication::clipboard()->setText(clipboard);

    if (route == QStringLiteral("Ctrl+V")) {
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    } else if (route == QStringLiteral("Shift+Insert")) {
        QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier);
    } else if (route == QStringLiteral("context menu")) {
        QAction *paste = contextMenuAction(box, QStringLiteral("edit-paste"));
        QVERIFY(paste);
        paste->trigger();
        QApplication::activePopupWidget()->close();
    } else {
        QMimeData data;
        data.setText(clipboard);
        const QPoint at = box->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &drop);
    }

    QCOMPARE(m_control->IP_Address(), address);
    QVERIFY(m_toolkit->messages.isEmpty());
}

void TestIpAddress::inputMethodTakesOnlyDigits_data()
{
    QTest::addColumn<QString>("committed");
    QTest::addColumn<QString>("address");
    QTest::newRow("a digit") << "7"
                             << "1.7.3.4";
    QTest::newRow("a letter") << "x"
                              << "1.2.3.4";
    QTest::newRow("a full-width digit") << QString(QChar(0xFF17)) << "1.2.3.4";
    QTest::newRow("a digit and a dot") << "7."
                                       << "1.2.3.4";
}

void TestIpAddress::inputMethodTakesOnlyDigits()
{
    QFETCH(QString, committed);
    QFETCH(QString, address);
    m_control->setIP_Address(QStringLiteral("1.2.3.4"));
    showAndActivate();
    m_control->SelDigit(2);
    QInputMethodEvent event(QString(), {});
    event.setCommitString(committed);
    QApplication::sendEvent(m_control->txt[1], &event);
    QCOMPARE(m_control->IP_Address(), address);
}

void TestIpAddress::copyGivesTheWholeAddress_data()
{
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("Ctrl+C") << false;
    QTest::newRow("context menu") << true;
}

void TestIpAddress::copyGivesTheWholeAddress()
{
    QFETCH(bool, byMenu);
    m_control->setIP_Address(QStringLiteral("192.168.1.5"));
    showAndActivate();
    m_control->SelDigit(3); // one number selected
    QGuiApplication::clipboard()->clear();
    if (byMenu) {
        QAction *copy = contextMenuAction(m_control->txt[2], QStringLiteral("edit-copy"));
        QVERIFY(copy);
        copy->trigger();
        QApplication::activePopupWidget()->close();
    } else {
        QTest::keyClick(m_control->txt[2], Qt::Key_C, Qt::ControlModifier);
    }
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("192.168.1.5"));
}

QTEST_MAIN(TestIpAddress)
#include "tst_ipaddress.moc"
