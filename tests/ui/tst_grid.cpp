// The grid helper: cell formats, hidden columns, fixed caption columns, the current cell and its rectangle,
// and the order of the cell events as the windows rely on them (cell left while the old cell still counts
// as current, then cell entered), for moves by the program, the mouse and the keyboard.
#include "Grid.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

// Records the grid's events as text, with what current() read while each one ran.
struct EventLog {
    // Kept in the order the signals arrive. The tests compare the whole list, so a missing, extra
    // or swapped event fails them.
    QStringList events;

    // The handlers hold `this`, so a log must stay in place and must not be gone while the grid
    // can still emit.
    explicit EventLog(ui::Grid &grid)
    {
        // Grid and log live on one thread, so the handler runs inside the emit and current() is
        // read at that very moment, not after the move is finished.
        QObject::connect(&grid, &ui::Grid::cellLeft, &grid, [this, &grid](int r, int c) {
            events << QStringLiteral("left %1,%2 (current %3,%4)")
                          .arg(r)
                          .arg(c)
                          .arg(grid.current().row)
                          .arg(grid.current().column);
        });
        // By now current() must already give the cell just entered, so both pairs of numbers in
        // the text agree.
        QObject::connect(&grid, &ui::Grid::cellEnteredCurrent, &grid, [this, &grid](int r, int c) {
            events << QStringLiteral("entered %1,%2 (current %3,%4)")
                          .arg(r)
                          .arg(c)
                          .arg(grid.current().row)
                          .arg(grid.current().column);
        });
        QObject::connect(&grid, &ui::Grid::cellActivated, &grid,
                         [this](int r, int c) { events << QStringLiteral("activated %1,%2").arg(r).arg(c); });
    }
};

// A cell's rectangle leaves out the grid line drawn at its right and bottom edge.
int gridLine(const ui::Grid &grid)
{
    // With the lines shown, a column 40 pixels wide has cell rectangles 39 pixels wide.
    return grid.showGrid() ? 1 : 0;
}

// A filled grid on screen. Each text names its own cell, such as r4c2 for row 4, column 2, so a
// mixed-up cell shows in the comparison.
struct ShownGrid {
    ui::Grid grid;
    ShownGrid(int rows = 30, int columns = 3)
    {
        // The table must have its size before the texts go in, because setText ignores cells
        // outside it.
        grid.resetCells(rows, columns);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c)
                grid.setText(r, c, QStringLiteral("r%1c%2").arg(r).arg(c));
        }
        // The fixed size matters to the tests that depend on which rows are in view. show() only
        // asks for the window, so tests that send keys or clicks wait for its exposure first.
        grid.resize(300, 200);
        grid.show();
    }
};

} // namespace

// Qt Test runs the private slots as tests and feeds a slot from the one with the same name plus
// _data. Each test builds its own grid, so their order does not matter.
class TestGrid : public QObject {
    Q_OBJECT
private slots:
    void cellFormatsAreKeptPerCell();
    void hiddenColumnKeepsItsTextsAndHasNoRectangle();
    void resetEmptiesEveryCell();
    void programmaticMoveLeavesThenEnters();
    void userMovesRaiseTheSameEvents_data();
    void userMovesRaiseTheSameEvents();
    void fixedColumnNeverBecomesCurrent();
    void doubleClickAndEnterActivate();
    void scrollingIsReported();
    void currentCellRectangleFollowsRowHeights();
};

void TestGrid::cellFormatsAreKeptPerCell()
{
    ui::Grid grid;
    grid.resetCells(3, 2);
    grid.setText(1, 0, QStringLiteral("Ethernet->Serial\r\n(data/capacity)"));
    grid.setBackColor(1, 0, QColor(128, 128, 128));
    grid.setForeColor(1, 0, Qt::white);
    grid.setBold(1, 0, true);
    grid.setAlignment(1, 1, Qt::AlignLeft | Qt::AlignVCenter);

    QCOMPARE(grid.text(1, 0), QStringLiteral("Ethernet->Serial\r\n(data/capacity)")); // kept exactly
    QCOMPARE(grid.backColor(1, 0), QColor(128, 128, 128));
    // QCOMPARE needs the same type on both sides, so the global colour is wrapped in QColor.
    QCOMPARE(grid.foreColor(1, 0), QColor(Qt::white));
    QVERIFY(grid.isBold(1, 0));
    QCOMPARE(grid.alignment(1, 1), Qt::AlignLeft | Qt::AlignVCenter);
    // Neighbours are untouched; cells never written read as white, black, normal, empty.
    QCOMPARE(grid.backColor(1, 1), QColor(Qt::white));
    QCOMPARE(grid.foreColor(0, 0), QColor(Qt::black));
    QVERIFY(!grid.isBold(1, 1));
    QCOMPARE(grid.text(2, 1), QString());
    // Cells outside the table are ignored, not created.
    grid.setText(7, 7, QStringLiteral("x"));
    QCOMPARE(grid.rowCount(), 3);
    QCOMPARE(grid.text(7, 7), QString());
}

void TestGrid::hiddenColumnKeepsItsTextsAndHasNoRectangle()
{
    ShownGrid t;
    // Width 0 hides the column and a positive width brings it back at that width. The texts are
    // checked in between to show that hiding does not clear them.
    t.grid.setColumnWidthOrHide(2, 0);
    QVERIFY(t.grid.isColumnHidden(2));
    QCOMPARE(t.grid.text(4, 2), QStringLiteral("r4c2"));
    QVERIFY(t.grid.cellRect(4, 2).isEmpty());
    t.grid.setColumnWidthOrHide(2, 40);
    QVERIFY(!t.grid.isColumnHidden(2));
    QCOMPARE(t.grid.cellRect(4, 2).width(), 40 - gridLine(t.grid));
}

void TestGrid::resetEmptiesEveryCell()
{
    // The table grows from 4x2 to 5x3, so cell 1,1 exists before and after. Its empty text and
    // white background then prove a real wipe, not a cell that was merely cut off.
    ShownGrid t(4, 2);
    t.grid.setBackColor(1, 1, Qt::yellow);
    t.grid.setRowHeight(1, 77);
    t.grid.setCurrentCell(1, 1);
    t.grid.resetCells(5, 3);
    QCOMPARE(t.grid.rowCount(), 5);
    QCOMPARE(t.grid.columnCount(), 3);
    QCOMPARE(t.grid.text(1, 1), QString());
    QCOMPARE(t.grid.backColor(1, 1), QColor(Qt::white));
    QCOMPARE(t.grid.rowHeight(1), t.grid.normalRowHeight());
    // The reset drops the current cell too, although 1,1 would still fit into the new table.
    QVERIFY(!t.grid.current().isValid());
}

void TestGrid::programmaticMoveLeavesThenEnters()
{
    ShownGrid t;
    // No cell is current yet, so the first move logs an entry without a cell left before it.
    EventLog log(t.grid);
    t.grid.setCurrentCell(2, 1);
    t.grid.setCurrentCell(5, 0);
    t.grid.setCurrentCell(5, 0); // no move, no event
    QCOMPARE(log.events,
             (QStringList{"entered 2,1 (current 2,1)", "left 2,1 (current 2,1)", "entered 5,0 (current 5,0)"}));
}

void TestGrid::userMovesRaiseTheSameEvents_data()
{
    QTest::addColumn<int>("key"); // 0: a mouse click on cell 3,1
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("arrow down") << int(Qt::Key_Down)
                                << QStringList{"left 1,1 (current 1,1)", "entered 2,1 (current 2,1)"};
    // Column 0 can be entered here because no fixed columns are set.
    QTest::newRow("arrow left") << int(Qt::Key_Left)
                                << QStringList{"left 1,1 (current 1,1)", "entered 1,0 (current 1,0)"};
    QTest::newRow("mouse click") << 0 << QStringList{"left 1,1 (current 1,1)", "entered 3,1 (current 3,1)"};
}

void TestGrid::userMovesRaiseTheSameEvents()
{
    QFETCH(int, key);
    QFETCH(QStringList, expected);
    ShownGrid t;
    QVERIFY(QTest::qWaitForWindowExposed(&t.grid));
    // Done before the log is attached, so this starting move is not among the expected events.
    t.grid.setCurrentCell(1, 1);
    EventLog log(t.grid);
    // Keys go to the grid itself. The click goes to the viewport, because visualRect gives
    // viewport coordinates.
    if (key)
        QTest::keyClick(&t.grid, Qt::Key(key));
    else
        QTest::mouseClick(t.grid.viewport(), Qt::LeftButton, {},
                          t.grid.visualRect(t.grid.model()->index(3, 1)).center());
    QCOMPARE(log.events, expected);
}

void TestGrid::fixedColumnNeverBecomesCurrent()
{
    ShownGrid t;
    QVERIFY(QTest::qWaitForWindowExposed(&t.grid));
    t.grid.setFixedColumns(1);
    // Column 1 is the first one after the fixed column, so Left has nowhere to go and the current
    // cell must stay.
    t.grid.setCurrentCell(2, 1);
    QTest::keyClick(&t.grid, Qt::Key_Left);
    QCOMPARE(t.grid.current(), (ui::Grid::Cell{2, 1}));
    QTest::mouseClick(t.grid.viewport(), Qt::LeftButton, {}, t.grid.visualRect(t.grid.model()->index(4, 0)).center());
    // The click on 4,0 must not move the row either: the current cell stays 2,1 and does not
    // become 4,1.
    QCOMPARE(t.grid.current(), (ui::Grid::Cell{2, 1}));
    QCOMPARE(t.grid.text(4, 0), QStringLiteral("r4c0"));
}

void TestGrid::doubleClickAndEnterActivate()
{
    ShownGrid t;
    QVERIFY(QTest::qWaitForWindowExposed(&t.grid));
    t.grid.setCurrentCell(1, 1);
    EventLog log(t.grid);
    // Taken once for both clicks, which relies on the first click not scrolling the grid.
    const QPoint at = t.grid.visualRect(t.grid.model()->index(3, 1)).center();
    QTest::mouseClick(t.grid.viewport(), Qt::LeftButton, {}, at);
    // The cell is already current after the single click, so the double click adds an activation
    // but no left or entered event.
    QTest::mouseDClick(t.grid.viewport(), Qt::LeftButton, {}, at);
    QTest::keyClick(&t.grid, Qt::Key_Down);
    QTest::keyClick(&t.grid, Qt::Key_F2);
    QTest::keyClick(&t.grid, Qt::Key_Return);
    // Down moves from 3,1 to 4,1. F2 and Return then each activate that cell, hence the two equal
    // entries at the end.
    QCOMPARE(log.events,
             (QStringList{"left 1,1 (current 1,1)", "entered 3,1 (current 3,1)", "activated 3,1",
                          "left 3,1 (current 3,1)", "entered 4,1 (current 4,1)", "activated 4,1", "activated 4,1"}));
}

void TestGrid::scrollingIsReported()
{
    ShownGrid t(100, 3);
    QVERIFY(QTest::qWaitForWindowExposed(&t.grid));
    // Attached once the window is up, so scrolling during the setup is not counted.
    QSignalSpy scrolled(&t.grid, &ui::Grid::scrolled);
    t.grid.setCurrentCell(0, 1);
    // Row 0 is already in view, so making it current needs no scrolling.
    QVERIFY(scrolled.isEmpty());
    t.grid.setCurrentCell(90, 1); // far below the visible rows: the grid scrolls to show it
    QVERIFY(!scrolled.isEmpty());
}

void TestGrid::currentCellRectangleFollowsRowHeights()
{
    ShownGrid t(6, 3);
    QVERIFY(QTest::qWaitForWindowExposed(&t.grid));
    const int normal = t.grid.normalRowHeight();
    // Two taller rows above the current one make a wrong sum visible: with equal heights row 3
    // would start at 3 * normal, here it starts at 1 + 2 + 2 = 5 times normal.
    t.grid.setRowHeight(1, 2 * normal);
    t.grid.setRowHeight(2, 2 * normal);
    t.grid.setColumnWidth(0, 100);
    t.grid.setCurrentCell(3, 1);
    // This rectangle is in the grid's own coordinates, so the checks add the viewport's position.
    // They also assume an unscrolled grid: row 3 ends at 6 * normal and has to fit into the
    // viewport.
    const QRect rect = t.grid.currentCellRect();
    QCOMPARE(rect.height(), normal - gridLine(t.grid));
    QCOMPARE(rect.top(), t.grid.viewport()->pos().y() + 5 * normal); // rows 0, 1 (x2), 2 (x2)
    QCOMPARE(rect.left(), t.grid.viewport()->pos().x() + 100);
    QCOMPARE(t.grid.cellRect(1, 0).height(), 2 * normal - gridLine(t.grid));
}

// Supplies main() with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestGrid)
#include "tst_grid.moc"
