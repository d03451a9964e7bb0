/*
 * Checks the toolkit's messages, modal dialogs and busy pointer twice: on a scripted toolkit that
 * takes its answers from lists and records what it was asked, and on the Qt one with real message
 * boxes and the real override cursor. A Qt message blocks until its box is closed, so those tests
 * first arm a timer that the box's own event loop runs. The timer copies what the box shows into a
 * shared record and closes it, and the test reads the record after the call returns. Busy pointers
 * are scoped objects, and the tests follow how they nest, unwind on an exception and give way to a
 * message box.
 */
#include "QtToolkit.h"
#include "ScriptedToolkit.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>

// Lets these enums be columns of the test tables, which carry their values in QVariant. The macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(ui::Icon)
Q_DECLARE_METATYPE(ui::Buttons)
Q_DECLARE_METATYPE(ui::Answer)

namespace {

// The ways busyWork can end, one for each kind of exception the guard is tested with.
enum class Failure { None, Runtime, System, OutOfMemory };
// What the scripted handler does with the dialog. NoHandler means that none is registered at all.
enum class DialogEnd { Accept, Reject, LeaveOpen, NoHandler };

void fail(Failure failure)
{
    switch (failure) {
    case Failure::None:
        return;
    case Failure::Runtime:
        throw std::runtime_error("Disk on fire");
    case Failure::System:
        // Library implementations add the category's own text for code 13 to what(), so the test
        // compares only the start of the message. The code itself is expected back as the title.
        throw std::system_error(std::error_code(13, std::generic_category()), "Address book not writable");
    case Failure::OutOfMemory:
        throw std::bad_alloc();
    }
}

// Work that holds two nested busy pointers when it fails.
void busyWork(ui::Toolkit &toolkit, Failure failure)
{
    // Both need a name: an unnamed temporary would end at its semicolon, before the work runs.
    // When fail() throws, inner is released first, then outer.
    const ui::BusyPointer outer(toolkit);
    const ui::BusyPointer inner(toolkit);
    fail(failure);
}

// What a message box looked like while it was shown.
struct SeenBox {
    // Stays false if no box was found. The other fields then hold only their defaults and say
    // nothing.
    bool shown = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QString title;
    QString text;
    bool overrideCursor = false;
    // Means something only if overrideCursor is true, since the arrow is also the default.
    Qt::CursorShape cursorShape = Qt::ArrowCursor;
};

// Looks for the shown message box, records it into `seen` and closes it with `close`; looks again a while in
// case the box is late.
void lookForBox(const std::shared_ptr<SeenBox> &seen, const std::function<void(QMessageBox &)> &close, int triesLeft,
                int delayMs)
{
    // The captures are copies because this function has returned by the time the timer fires.
    QTimer::singleShot(delayMs, qApp, [seen, close, triesLeft] {
        // Null if nothing modal is up or if the modal widget is not a message box. Both count as
        // not there yet.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            // Each retry passes on one try less, and at 0 the search ends quietly with `shown`
            // still false.
            if (triesLeft > 0)
                lookForBox(seen, close, triesLeft - 1, 10);
            return;
        }
        seen->shown = true;
        seen->icon = box->icon();
        seen->buttons = box->standardButtons();
        seen->title = box->windowTitle();
        seen->text = box->text();
        // The override cursor is null when none is set, so this is checked before its shape is
        // read.
        seen->overrideCursor = QApplication::overrideCursor() != nullptr;
        if (seen->overrideCursor)
            seen->cursorShape = QApplication::overrideCursor()->shape();
        // Must come last: closing ends the message call, and the box need not exist after that.
        close(*box);
    });
}

// Handles the next message box once it is up; a box that never comes leaves `shown` false instead of hanging the
// test.
std::shared_ptr<SeenBox> handleNextBox(const std::function<void(QMessageBox &)> &close)
{
    // Shared with the pending timer, so the record stays valid even if the test returns early on a
    // failed check.
    auto seen = std::make_shared<SeenBox>();
    // The first look comes as soon as an event loop runs, then up to 200 more follow 10 ms apart,
    // so the search gives up after about 2 seconds. Call this before the blocking call, or nothing
    // will close the box.
    lookForBox(seen, close, 200, 0);
    return seen;
}

// Makes the closing action for handleNextBox. NoButton stands for the Esc key; any other value
// must be a button the box has, because button() returns null for one it lacks.
std::function<void(QMessageBox &)> pressButton(QMessageBox::StandardButton which)
{
    return [which](QMessageBox &box) {
        if (which == QMessageBox::NoButton)
            QTest::keyClick(&box, Qt::Key_Escape);
        else
            box.button(which)->click();
    };
}

bool overrideCursorIs(Qt::CursorShape shape)
{
    // Without a busy pointer there is no override cursor, and the answer is false for any shape.
    return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == shape;
}

} // namespace

// Repeated here because the two enums are local to this source file and the macro cannot be used
// inside their namespace.
Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(DialogEnd)

class TestToolkit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void scriptedAnswersAndRecords_data();
    void scriptedAnswersAndRecords();
    void scriptedModalHandsOverTheDialog_data();
    void scriptedModalHandsOverTheDialog();
    void busyPointerReleasedOnEveryWayOut_data();
    void busyPointerReleasedOnEveryWayOut();

    void qtMessageBox_data();
    void qtMessageBox();
    void qtBusyPointerBalances();
    void qtGuardedErrorShowsBoxWithNormalPointer();
    void qtMessageBoxShowsNormalPointerWhileBusy();
};

void TestToolkit::initTestCase()
{
    // Qt Test runs this slot once before all tests. The rows without a title in qtMessageBox_data
    // expect this same name on the box.
    QApplication::setApplicationDisplayName(QStringLiteral("Device Server Manager"));
}

void TestToolkit::scriptedAnswersAndRecords_data()
{
    QTest::addColumn<ui::Buttons>("buttons");
    QTest::addColumn<QList<ui::Answer>>("script");
    QTest::addColumn<ui::Answer>("expected");
    // With an empty script the answer follows from the buttons: Ok for Ok, Yes for YesNo.
    QTest::newRow("OK, nothing scripted") << ui::Buttons::Ok << QList<ui::Answer>{} << ui::Answer::Ok;
    QTest::newRow("Yes/No, nothing scripted") << ui::Buttons::YesNo << QList<ui::Answer>{} << ui::Answer::Yes;
    QTest::newRow("Yes/No, No scripted") << ui::Buttons::YesNo << QList<ui::Answer>{ui::Answer::No} << ui::Answer::No;
}

void TestToolkit::scriptedAnswersAndRecords()
{
    QFETCH(ui::Buttons, buttons);
    QFETCH(QList<ui::Answer>, script);
    QFETCH(ui::Answer, expected);

    ui::ScriptedToolkit toolkit;
    toolkit.answers = script;
    const ui::MessageRequest request{QStringLiteral("Remove the entry?"), QStringLiteral("Address book"),
                                     ui::Icon::Information, buttons};
    QCOMPARE(toolkit.message(request), expected);

    // Holds for the row with a scripted No as well, so an answer is taken off the list when used
    // and cannot serve a second message.
    QVERIFY(toolkit.answers.isEmpty());
    QCOMPARE(toolkit.messages.size(), 1);
    QCOMPARE(toolkit.messages[0].text, request.text);
    QCOMPARE(toolkit.messages[0].title, request.title);
    QCOMPARE(toolkit.messages[0].icon, request.icon);
    QCOMPARE(toolkit.messages[0].buttons, buttons);
}

void TestToolkit::scriptedModalHandsOverTheDialog_data()
{
    QTest::addColumn<DialogEnd>("end");
    QTest::addColumn<int>("expected");
    QTest::newRow("accepted") << DialogEnd::Accept << int(QDialog::Accepted);
    QTest::newRow("rejected") << DialogEnd::Reject << int(QDialog::Rejected);
    // A handler that returns without closing the dialog counts as a rejection, and so does a
    // missing handler.
    QTest::newRow("left open") << DialogEnd::LeaveOpen << int(QDialog::Rejected);
    QTest::newRow("no handler") << DialogEnd::NoHandler << int(QDialog::Rejected);
}

void TestToolkit::scriptedModalHandsOverTheDialog()
{
    QFETCH(DialogEnd, end);
    QFETCH(int, expected);

    ui::ScriptedToolkit toolkit;
    QDialog dialog;
    bool sawItShown = false;
    if (end != DialogEnd::NoHandler) {
        // Capturing by reference is fine because the handler runs inside showModal, while the
        // locals still exist.
        toolkit.modalHandlers.append([&](QDialog &shown) {
            // Compares addresses to show that the handler gets this very dialog, and gets it while
            // it is visible.
            sawItShown = &shown == &dialog && shown.isVisible();
            if (end == DialogEnd::Accept)
                shown.accept();
            else if (end == DialogEnd::Reject)
                shown.reject();
        });
    }

    QCOMPARE(toolkit.showModal(dialog), expected);
    QCOMPARE(sawItShown, end != DialogEnd::NoHandler);
    // Must hold for the left-open case too, so showModal itself has to hide what the handler
    // leaves on screen.
    QVERIFY(!dialog.isVisible());
    // The record holds the dialog's class name, and it is made even when no handler ran.
    QCOMPARE(toolkit.modalDialogs, QStringList{QStringLiteral("QDialog")});
}

void TestToolkit::busyPointerReleasedOnEveryWayOut_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QString>("textStart");
    QTest::addColumn<QString>("title");
    QTest::newRow("normal end") << Failure::None << QString() << QString();
    QTest::newRow("runtime error") << Failure::Runtime << QStringLiteral("Disk on fire") << QStringLiteral("5");
    QTest::newRow("system error") << Failure::System << QStringLiteral("Address book not writable")
                                  << QStringLiteral("13");
    // The empty text start fits any message, so this row leaves the wording open and only demands
    // that there is some.
    QTest::newRow("out of memory") << Failure::OutOfMemory << QString() << QStringLiteral("7");
}

void TestToolkit::busyPointerReleasedOnEveryWayOut()
{
    QFETCH(Failure, failure);
    QFETCH(QString, textStart);
    QFETCH(QString, title);

    ui::ScriptedToolkit toolkit;
    // The exception must stop inside runGuarded. If it came through, the checks below would not be
    // reached.
    toolkit.runGuarded([&] { busyWork(toolkit, failure); });

    // Counts the pointers taken, not those still held: two uses with a depth of 0 means both were
    // taken and both given back.
    QCOMPARE(toolkit.busyPointerUses, 2);
    QCOMPARE(toolkit.busyDepth, 0);
    if (failure == Failure::None) {
        QVERIFY(toolkit.messages.isEmpty());
        return;
    }
    QCOMPARE(toolkit.messages.size(), 1);
    // One entry per message, and it is 0: the pointers were released by unwinding before the error
    // was shown, not after it.
    QCOMPARE(toolkit.busyDepthAtMessages, QList<int>{0});
    const ui::MessageRequest &shown = toolkit.messages[0];
    // startsWith is true for an empty start, so the separate check for an empty text is what
    // guards the out of memory row. The text is printed if the check fails.
    QVERIFY2(!shown.text.isEmpty() && shown.text.startsWith(textStart), qPrintable(shown.text));
    QCOMPARE(shown.title, title);
    QCOMPARE(shown.buttons, ui::Buttons::Ok);
}

void TestToolkit::qtMessageBox_data()
{
    QTest::addColumn<ui::Icon>("icon");
    QTest::addColumn<ui::Buttons>("buttons");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QMessageBox::StandardButton>("press"); // NoButton: the Esc key
    QTest::addColumn<ui::Answer>("expected");
    QTest::addColumn<QMessageBox::Icon>("boxIcon");
    QTest::addColumn<QMessageBox::StandardButtons>("boxButtons");
    QTest::addColumn<QString>("boxTitle");

    // Expected whenever a row passes an empty title.
    const QString own = QStringLiteral("Device Server Manager");
    // Typed as the flag set, and single buttons are converted to it below, because the data row
    // accepts only the exact type of its column.
    const QMessageBox::StandardButtons yesNo = QMessageBox::Yes | QMessageBox::No;
    QTest::newRow("warning, OK") << ui::Icon::Warning << ui::Buttons::Ok << QStringLiteral("Login") << QMessageBox::Ok
                                 << ui::Answer::Ok << QMessageBox::Warning
                                 << QMessageBox::StandardButtons(QMessageBox::Ok) << QStringLiteral("Login");
    QTest::newRow("no title gives the application's")
        << ui::Icon::Warning << ui::Buttons::Ok << QString() << QMessageBox::Ok << ui::Answer::Ok
        << QMessageBox::Warning << QMessageBox::StandardButtons(QMessageBox::Ok) << own;
    QTest::newRow("information, Yes") << ui::Icon::Information << ui::Buttons::YesNo << QString() << QMessageBox::Yes
                                      << ui::Answer::Yes << QMessageBox::Information << yesNo << own;
    QTest::newRow("no icon, No") << ui::Icon::None << ui::Buttons::YesNo << QStringLiteral("5") << QMessageBox::No
                                 << ui::Answer::No << QMessageBox::NoIcon << yesNo << QStringLiteral("5");
    // Esc gives No here, unlike the scripted toolkit, which answers Yes when nothing is scripted.
    QTest::newRow("Esc on Yes/No answers No")
        << ui::Icon::Information << ui::Buttons::YesNo << QString() << QMessageBox::NoButton << ui::Answer::No
        << QMessageBox::Information << yesNo << own;
    // With OK as the only button, Esc has to give the same answer as pressing it.
    QTest::newRow("Esc on OK answers OK")
        << ui::Icon::Warning << ui::Buttons::Ok << QString() << QMessageBox::NoButton << ui::Answer::Ok
        << QMessageBox::Warning << QMessageBox::StandardButtons(QMessageBox::Ok) << own;
}

void TestToolkit::qtMessageBox()
{
    QFETCH(ui::Icon, icon);
    QFETCH(ui::Buttons, buttons);
    QFETCH(QString, title);
    QFETCH(QMessageBox::StandardButton, press);
    QFETCH(ui::Answer, expected);
    QFETCH(QMessageBox::Icon, boxIcon);
    QFETCH(QMessageBox::StandardButtons, boxButtons);
    QFETCH(QString, boxTitle);

    ui::QtToolkit toolkit;
    // Armed first, because message() does not return until something closes the box.
    const auto seen = handleNextBox(pressButton(press));
    const ui::Answer answer = toolkit.message({QStringLiteral("Remove the entry?"), title, icon, buttons});

    // Checked before the rest, so that a box that never came is reported as such and not as a
    // wrong text or icon.
    QVERIFY(seen->shown);
    QCOMPARE(answer, expected);
    QCOMPARE(seen->text, QStringLiteral("Remove the entry?"));
    QCOMPARE(seen->title, boxTitle);
    QCOMPARE(seen->icon, boxIcon);
    QCOMPARE(seen->buttons, boxButtons);
}

void TestToolkit::qtBusyPointerBalances()
{
    ui::QtToolkit toolkit;
    // Makes sure that no cursor is left over from an earlier test, which would spoil the checks
    // below.
    QVERIFY(!QApplication::overrideCursor());
    {
        const ui::BusyPointer outer(toolkit);
        QVERIFY(overrideCursorIs(Qt::WaitCursor));
        {
            const ui::BusyPointer inner(toolkit);
            QVERIFY(overrideCursorIs(Qt::WaitCursor));
        }
        // Ending the inner pointer must not bring back the normal cursor while the outer one is
        // still held.
        QVERIFY(overrideCursorIs(Qt::WaitCursor));
    }
    QVERIFY(!QApplication::overrideCursor());
}

void TestToolkit::qtGuardedErrorShowsBoxWithNormalPointer()
{
    ui::QtToolkit toolkit;
    const auto seen = handleNextBox(pressButton(QMessageBox::Ok));
    toolkit.runGuarded([&] { busyWork(toolkit, Failure::Runtime); });

    QVERIFY(seen->shown);
    // No override cursor at all, not even an arrow: both pointers were gone before the box came
    // up.
    QVERIFY(!seen->overrideCursor);
    QCOMPARE(seen->text, QStringLiteral("Disk on fire"));
    QCOMPARE(seen->title, QStringLiteral("5"));
    QCOMPARE(seen->buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(!QApplication::overrideCursor());
}

void TestToolkit::qtMessageBoxShowsNormalPointerWhileBusy()
{
    ui::QtToolkit toolkit;
    const auto seen = handleNextBox(pressButton(QMessageBox::Ok));
    {
        // Held across the warning, unlike the guarded case where unwinding has already released
        // the pointers.
        const ui::BusyPointer busy(toolkit);
        toolkit.warn(QStringLiteral("Timeout"));
        // The arrow applies only while the box is up. The wait cursor must be back as soon as
        // warn() returns, since the work goes on.
        QVERIFY(overrideCursorIs(Qt::WaitCursor));
    }
    QVERIFY(seen->shown);
    // An override cursor is set during the box, and its shape is the arrow, so it covers the wait
    // cursor for that time.
    QVERIFY(seen->overrideCursor);
    QCOMPARE(seen->cursorShape, Qt::ArrowCursor);
    // Whatever the box put on top was taken off again, so releasing the one pointer leaves no
    // override cursor behind.
    QVERIFY(!QApplication::overrideCursor());
}

QTEST_MAIN(TestToolkit)
#include "tst_toolkit.moc"
