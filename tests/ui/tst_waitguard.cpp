// The wait guard: presses during a wait do nothing, closes are refused or deferred, and a deferred close
// runs once, after the sequence has ended.
#include "WaitGuard.h"

#include <QTest>

class tst_WaitGuard : public QObject {
    Q_OBJECT
private slots:
    void pressDuringWaitDoesNothing_data();
    void pressDuringWaitDoesNothing();
    void closeWaitsForAPatientSequence();
    void closeStopsAStoppableSequenceAndRunsAfterIt();
    void innerPatientScopeKeepsTheCloseWaiting();
    void deferredCloseIsForgottenByTheNextSequence();
};

void tst_WaitGuard::pressDuringWaitDoesNothing_data()
{
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("componentBusy");
    QTest::addColumn<bool>("runs");
    QTest::newRow("idle") << false << false << true;
    QTest::newRow("own sequence") << true << false << false;
    QTest::newRow("component waits") << false << true << false;
}

void tst_WaitGuard::pressDuringWaitDoesNothing()
{
    QFETCH(bool, held);
    QFETCH(bool, componentBusy);
    QFETCH(bool, runs);
    ui::WaitGuard guard(nullptr, [&] { return componentBusy; });
    int ran = 0;
    if (held) {
        auto scope = guard.hold();
        QCOMPARE(guard.run([&] { ++ran; }), runs);
    } else {
        QCOMPARE(guard.run([&] { ++ran; }), runs);
    }
    QCOMPARE(ran, runs ? 1 : 0);
    QCOMPARE(guard.mayClose(), !guard.isWaiting());
}

void tst_WaitGuard::closeWaitsForAPatientSequence()
{
    ui::WaitGuard guard;
    int closes = 0;
    guard.setCloseAction([&] { ++closes; });
    {
        auto scope = guard.hold(ui::WaitGuard::OnClose::Wait);
        QVERIFY(!guard.mayClose());
        QVERIFY(!guard.stopRequested());
        QVERIFY(!guard.closePending());
    }
    QCoreApplication::processEvents();
    QCOMPARE(closes, 0); // refused, not deferred: the user closes again once the wait is over
    QVERIFY(guard.mayClose());
}

void tst_WaitGuard::closeStopsAStoppableSequenceAndRunsAfterIt()
{
    ui::WaitGuard guard;
    int closes = 0;
    guard.setCloseAction([&] { ++closes; });
    {
        auto scope = guard.hold(ui::WaitGuard::OnClose::Stop);
        QVERIFY(!guard.mayClose());
        QVERIFY(guard.stopRequested());
        QVERIFY(!guard.mayClose()); // a second Esc changes nothing
        QCoreApplication::processEvents();
        QCOMPARE(closes, 0); // never inside the running sequence
    }
    QCOMPARE(closes, 0);
    QTRY_COMPARE(closes, 1);
    QCoreApplication::processEvents();
    QCOMPARE(closes, 1);
}

void tst_WaitGuard::innerPatientScopeKeepsTheCloseWaiting()
{
    ui::WaitGuard guard;
    auto outer = guard.hold(ui::WaitGuard::OnClose::Stop);
    {
        auto inner = guard.hold(ui::WaitGuard::OnClose::Wait);
        QVERIFY(!guard.mayClose());
        QVERIFY(!guard.stopRequested());
    }
    QVERIFY(!guard.mayClose());
    QVERIFY(guard.stopRequested());
}

void tst_WaitGuard::deferredCloseIsForgottenByTheNextSequence()
{
    ui::WaitGuard guard;
    int closes = 0;
    guard.setCloseAction([&] { ++closes; });
    {
        auto scope = guard.hold(ui::WaitGuard::OnClose::Stop);
        QVERIFY(!guard.mayClose());
    }
    QTRY_COMPARE(closes, 1);
    auto next = guard.hold(ui::WaitGuard::OnClose::Stop);
    QVERIFY(!guard.stopRequested());
    QVERIFY(!guard.closePending());
}

QTEST_MAIN(tst_WaitGuard)
#include "tst_waitguard.moc"
