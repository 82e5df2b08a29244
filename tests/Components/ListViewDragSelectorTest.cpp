// Drag selection on a real list view driven by mouse events: the run from the anchor follows the
// pointer both ways, presses that must not start a drag, and auto-scroll past the top edge.

#include "Components/ListViewDragSelector.h"
#include "support/TestSupport.h"

#include <QListView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

using Lexiwand::Components::ListViewDragSelector;
using Lexiwand::Testing::WaitUntil;

namespace {

// Every row has the same height, so distances in the tests can be given in rows: 3 * kRowHeight is
// 60 pixels, three rows down.
constexpr int kRowHeight = 20;

// Holds a shown list of 40 rows with the selector attached. The tests send mouse events to the
// list's viewport and compare the selected rows with an expected run.
class ListViewDragSelectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Row 0 is a header: shown, not selectable.
        for (int row = 0; row < 40; ++row) {
            auto* item = new QStandardItem(QString::number(row));
            item->setSizeHint(QSize(100, kRowHeight));
            // setFlags replaces the whole set of flags, so naming only ItemIsEnabled takes the
            // selectable flag away.
            if (row == 0) item->setFlags(Qt::ItemIsEnabled);
            model.appendRow(item);
        }
        list.setModel(&model);
        list.setSelectionMode(QAbstractItemView::ExtendedSelection);
        // A frame would take its width from the viewport, which should be exactly 12 rows high.
        list.setFrameShape(QFrame::NoFrame);
        list.resize(200, 12 * kRowHeight);
        list.show();
        // The row positions used by RowPoint come from the list's layout, so the tests wait until
        // the window is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    }
    // A scroll area gets its mouse events through its viewport, and visualRect and indexAt use the
    // same coordinates.
    QWidget* Viewport() { return list.viewport(); }
    // Worked out anew on each call from the current scroll position. A row scrolled out of view
    // gives a point outside the viewport.
    QPoint RowPoint(int row) { return list.visualRect(model.index(row, 0)).center(); }
    std::vector<int> Selected() {
        std::vector<int> rows;
        for (const QModelIndex& index : list.selectionModel()->selectedIndexes()) rows.push_back(index.row());
        // The selection model promises no order for its indexes, so they are sorted to be
        // comparable with Run.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Both ends are included: Run(3, 7) is 3, 4, 5, 6, 7 and Run(5, 5) is row 5 alone.
    static std::vector<int> Run(int first, int last) {
        std::vector<int> rows;
        for (int row = first; row <= last; ++row) rows.push_back(row);
        return rows;
    }

    // The order matters on destruction: the selector goes first, then the list it points to, then
    // the model that the list shows.
    QStandardItemModel model;
    QListView list;
    ListViewDragSelector selector{&list};
};

TEST_F(ListViewDragSelectorTest, RunFollowsThePointerBothWays) {
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, RowPoint(7));
    QTest::mouseMove(Viewport(), RowPoint(3));
    EXPECT_TRUE(selector.IsDragging());
    EXPECT_EQ(Selected(), Run(3, 7));
    // Going back from row 3 to row 5 must drop rows 3 and 4. The run is always the span between
    // the anchor, row 7, and the pointer, not a collection of all rows passed.
    QTest::mouseMove(Viewport(), RowPoint(5));
    EXPECT_EQ(Selected(), Run(5, 7));
    QTest::mouseMove(Viewport(), RowPoint(9));
    EXPECT_EQ(Selected(), Run(7, 9));
    // Over the header the run stays where it was.
    QTest::mouseMove(Viewport(), RowPoint(1));
    // Row 0 can't be selected, so the run keeps the end it had at row 1.
    QTest::mouseMove(Viewport(), RowPoint(0));
    EXPECT_EQ(Selected(), Run(1, 7));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, RowPoint(0));
    EXPECT_FALSE(selector.IsDragging());
    EXPECT_EQ(Selected(), Run(1, 7));

    // A new drag starts from its own anchor alone.
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, RowPoint(4));
    // Rows 1 to 7 are still selected from the first drag. Ending with 4 to 6 shows that 1, 2, 3
    // and 7 were dropped.
    QTest::mouseMove(Viewport(), RowPoint(6));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, RowPoint(6));
    EXPECT_EQ(Selected(), Run(4, 6));
}

TEST_F(ListViewDragSelectorTest, PressesThatStartNoDrag) {
    struct Case {
        const char* name;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        QPoint press;
        QPoint moveBy;
    };
    // The points are computed here, while the list is at the top. Apart from the small move, each
    // case travels 60 pixels, so it is the button, the modifier or the pressed row that prevents
    // the drag, not the distance.
    const std::vector<Case> cases = {
        {"a small move is a click", Qt::LeftButton, {}, RowPoint(5), QPoint(5, 5)},
        {"Control", Qt::LeftButton, Qt::ControlModifier, RowPoint(5), QPoint(0, 3 * kRowHeight)},
        {"Shift", Qt::LeftButton, Qt::ShiftModifier, RowPoint(5), QPoint(0, 3 * kRowHeight)},
        {"right button", Qt::RightButton, {}, RowPoint(5), QPoint(0, 3 * kRowHeight)},
        {"header", Qt::LeftButton, {}, RowPoint(0), QPoint(0, 3 * kRowHeight)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the selection back to row 2 alone, so that no case starts with what the one before
        // it left.
        list.selectionModel()->setCurrentIndex(model.index(2, 0), QItemSelectionModel::ClearAndSelect);
        QTest::mousePress(Viewport(), c.button, c.modifiers, c.press);
        QTest::mouseMove(Viewport(), c.press + c.moveBy);
        EXPECT_FALSE(selector.IsDragging());
        QTest::mouseRelease(Viewport(), c.button, c.modifiers, c.press + c.moveBy);
    }
    // The small move left the list's own click: row 5 alone.
    list.selectionModel()->clearSelection();
    // The selection was just cleared, so row 5 can only come from this click. Four pixels from the
    // centre of a 20-pixel row is still the same row.
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, RowPoint(5));
    QTest::mouseMove(Viewport(), RowPoint(5) + QPoint(4, 4));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, RowPoint(5) + QPoint(4, 4));
    EXPECT_EQ(Selected(), Run(5, 5));

    // Below the last row.
    model.setRowCount(5);
    // Five rows end at 5 * 20 = 100 pixels, so a press at 160 hits no item and gives no anchor,
    // even though the pointer then moves onto row 2.
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, QPoint(50, 8 * kRowHeight));
    QTest::mouseMove(Viewport(), RowPoint(2));
    EXPECT_FALSE(selector.IsDragging());
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, RowPoint(2));
}

TEST_F(ListViewDragSelectorTest, PointerAboveTheListScrollsAndExtends) {
    QScrollBar* bar = list.verticalScrollBar();
    bar->setValue(10 * kRowHeight);
    // Read back because a scroll bar limits the value to its range. The distances below are
    // measured from where the bar really is.
    const int start = bar->value();
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, RowPoint(15));
    QTest::mouseMove(Viewport(), QPoint(50, -10));
    // A negative step scrolls up. It is set by the move itself, before any scrolling has been
    // waited for.
    EXPECT_EQ(selector.ScrollStep(), -ListViewDragSelector::kScrollStep);
    // No row lies under a pointer at y = -10, so the run is expected to reach the topmost visible
    // row, found one pixel below the edge.
    const int topBefore = list.indexAt(QPoint(50, 1)).row();
    EXPECT_EQ(Selected(), Run(topBefore, 15));

    // No further mouse event is sent, so the list has to keep scrolling on its own. Two steps show
    // that it repeats.
    ASSERT_TRUE(WaitUntil([&] { return start - bar->value() >= 2 * ListViewDragSelector::kScrollStep; }, 2000));
    // The bar has to move by whole steps, so any other change of its value would leave a
    // remainder.
    EXPECT_EQ((start - bar->value()) % ListViewDragSelector::kScrollStep, 0);
    const int top = list.indexAt(QPoint(50, 1)).row();
    EXPECT_LT(top, topBefore);
    // The anchor stays at row 15 although the rows have moved under the pointer, and the run grows
    // with each newly shown row.
    EXPECT_EQ(Selected(), Run(top, 15));

    // Back inside, away from the edges, the scrolling stops; the release ends the drag.
    QTest::mouseMove(Viewport(), QPoint(50, list.viewport()->height() / 2));
    EXPECT_EQ(selector.ScrollStep(), 0);
    const int settled = bar->value();
    // Two intervals are long enough for a scroll that was still running to show up in the bar.
    QTest::qWait(2 * ListViewDragSelector::kScrollIntervalMs);
    EXPECT_EQ(bar->value(), settled);
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, QPoint(50, list.viewport()->height() / 2));
    EXPECT_FALSE(selector.IsDragging());
}

}  // namespace
