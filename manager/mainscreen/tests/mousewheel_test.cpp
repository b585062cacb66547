// Wheel paging of a hooked form's grid, headless, with wheel events sent as the window system
// would deliver them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <memory>
#include <vector>

#include "config/mod_mousewheel.h"
#include "mainscreen/f_panelstate.h"
#include "testing/program_state_reset.h"

namespace {

constexpr int kNotch = 120;  // one wheel step; positive turns away from the user

// A form with one grid whose viewport is exactly `visible` pixels high.
struct GridForm {
    // Frame, headers and sideways scroll bar are all turned off, since each would take height from
    // the viewport and change the number of rows in a page.
    GridForm(int rows, int rowHeight, int visible = 200) {
        // The form is the grid's parent and deletes it, so the grid member is a plain pointer that
        // owns nothing.
        grid = new QTableWidget(0, 3, &form);
        grid->setFrameShape(QFrame::NoFrame);
        grid->horizontalHeader()->hide();
        grid->verticalHeader()->hide();
        grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Must come before the default size, which is held to this minimum; otherwise the style's
        // minimum could make the 10-pixel rows taller.
        grid->verticalHeader()->setMinimumSectionSize(1);
        grid->verticalHeader()->setDefaultSectionSize(rowHeight);
        grid->setRowCount(rows);
        grid->setGeometry(0, 0, 300, visible);
        form.resize(300, visible + 40);
        form.show();
        // Lets the layout settle, so that row places and the scroll bar's range are valid before a
        // test uses them.
        QApplication::processEvents();
    }
    // The row at the viewport's top edge, or −1 when the grid has no rows.
    int Top() const { return grid->rowAt(0); }
    void ScrollTo(int row) {
        grid->scrollTo(grid->model()->index(row, 0), QAbstractItemView::PositionAtTop);
    }
    QWidget form;
    QTableWidget* grid;
};

// Whether the receiver took the event.
bool Wheel(QWidget* target, QPoint angle) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    // The pixel delta is left empty and only the angle filled in, as an ordinary notched wheel
    // reports it.
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    const bool taken = QApplication::sendEvent(target, &event);
    // Any layout or scrolling put off by the event is done before the caller reads the top row.
    QApplication::processEvents();
    return taken;
}

bool Wheel(QWidget* target, int rotation) {
    return Wheel(target, QPoint(0, rotation));
}

// Sees whatever the hook lets through; installed before the hook so the hook comes first.
class Recorder : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        seen.push_back(event->type());
        // Returning false passes the event on, so recording it changes nothing.
        return false;
    }
    bool Saw(QEvent::Type type) const {
        return std::find(seen.begin(), seen.end(), type) != seen.end();
    }
    std::vector<QEvent::Type> seen;
};

class MouseWheel : public ::testing::Test {
  protected:
    // There is one hook for the whole program, so a test must not leave it set for the next one.
    void TearDown() override { Mod_MouseWheel::UnhookMouseWheel(); }
};

struct PageCase {
    int rowHeight;
    int start;
    int rotation;
    int top;
};

TEST_F(MouseWheel, OneNotchMovesAPageOfAtLeastTenRows) {
    // A page is the viewport's height divided by the row height, rounded down, and at least 10
    // rows. Only the sign of the rotation matters: −1 and −240 each move one page down.
    const PageCase cases[] = {
        {16, 0, -kNotch, 12},      // 200 / 16 = 12.5 rows
        {30, 0, -kNotch, 10},      // 200 / 30 = 6 rows, raised to 10
        {16, 40, kNotch, 28},      // away from the user goes up
        {30, 40, kNotch, 30},      // up by the minimum page
        {16, 12, -1, 24},          // a fraction of a notch still moves a page
        {10, 0, -2 * kNotch, 20},  // a fast turn in one event is one page too
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "row height " << c.rowHeight << " from " << c.start
                                        << " rotation " << c.rotation);
        // With 200 rows, no case comes near the end of the list, so clamping cannot disturb the
        // result.
        GridForm f(200, c.rowHeight);
        // The expected rows hold only for exactly this height; another style that changed it would
        // stop the case here and not give a misleading page.
        ASSERT_EQ(f.grid->viewport()->height(), 200);
        ASSERT_EQ(f.grid->rowHeight(0), c.rowHeight);
        f.ScrollTo(c.start);
        ASSERT_EQ(f.Top(), c.start);
        Mod_MouseWheel::HookMouseWheel(&f.form, f.grid);
        EXPECT_TRUE(Wheel(f.grid->viewport(), c.rotation));
        EXPECT_EQ(f.Top(), c.top);
    }
}

TEST_F(MouseWheel, EveryPartOfTheHookedFormPagesTheGrid) {
    GridForm f(200, 16);
    Mod_MouseWheel::HookMouseWheel(&f.form, f.grid);
    // The wheel goes to the widget under the pointer, so the viewport, the grid around it, the
    // bare form and the scroll bar must each lead to the same paging.
    QWidget* const targets[] = {f.grid->viewport(), f.grid, &f.form, f.grid->verticalScrollBar()};
    int expected = 0;
    for (QWidget* target : targets) {
        SCOPED_TRACE(target->metaObject()->className());
        EXPECT_TRUE(Wheel(target, -kNotch));
        // The grid is not reset between targets, so the top row goes 12, 24, 36, 48; a wheel
        // handled twice would show as a jump of 24.
        expected += 12;
        EXPECT_EQ(f.Top(), expected);
    }
}

TEST_F(MouseWheel, ClampsAtTheFirstRow) {
    GridForm f(200, 16);
    // A page up from here would lead to row 5 − 12 = −7, so the grid must stop at 0, and stay
    // there on the second notch.
    f.ScrollTo(5);
    Mod_MouseWheel::HookMouseWheel(&f.form, f.grid);
    Wheel(f.grid->viewport(), kNotch);
    EXPECT_EQ(f.Top(), 0);
    Wheel(f.grid->viewport(), kNotch);
    EXPECT_EQ(f.Top(), 0);
}

TEST_F(MouseWheel, ClampsAtTheLastRow) {
    GridForm f(100, 16);
    // A page down would put row 92 on top, but rows 92 to 99 fill only 128 of the 200 pixels, so
    // the scroll bar's maximum ends the move.
    f.ScrollTo(80);
    Mod_MouseWheel::HookMouseWheel(&f.form, f.grid);
    QScrollBar* bar = f.grid->verticalScrollBar();
    // Makes sure there is still way to go; starting at the maximum, the test would pass without
    // any movement.
    ASSERT_LT(bar->value(), bar->maximum());
    Wheel(f.grid->viewport(), -kNotch);
    EXPECT_EQ(bar->value(), bar->maximum());
    // The lowest pixel line belongs to row 99, so the last row is visible down to its bottom edge.
    EXPECT_EQ(f.grid->rowAt(f.grid->viewport()->height() - 1), 99);
    Wheel(f.grid->viewport(), -kNotch);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(MouseWheel, PerPixelScrollingPutsTheRowAtTheTop) {
    GridForm f(200, 16);
    f.grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    Mod_MouseWheel::HookMouseWheel(&f.form, f.grid);
    Wheel(f.grid->viewport(), -kNotch);
    // In this mode the scroll bar counts pixels and not rows, so a page of 12 rows must appear as
    // 192.
    EXPECT_EQ(f.grid->verticalScrollBar()->value(), 12 * 16);
    EXPECT_EQ(f.Top(), 12);
}

TEST_F(MouseWheel, ShortAndEmptyGridsStayPut) {
    // Five rows take 80 of the 200 pixels, so there is nothing to scroll; with no rows there is
    // not even a row height to divide by.
    for (int rows : {0, 5}) {
        GridForm f(rows, 16);
        Mod_MouseWheel::HookMouseWheel(&f.form, f.grid);
        for (int rotation : {-kNotch, kNotch}) {
            // The hook takes the wheel even when the grid cannot move.
            EXPECT_TRUE(Wheel(f.grid->viewport(), rotation));
            EXPECT_EQ(f.grid->verticalScrollBar()->value(), 0);
        }
    }
}

TEST_F(MouseWheel, ASecondHookGivesTheFirstFormItsOwnWheelBack) {
    // The untouched form never has a hook and so shows how far the toolkit scrolls by itself,
    // which the tests need not know as a number.
    GridForm first(200, 16), second(200, 16), untouched(200, 16);
    Mod_MouseWheel::HookMouseWheel(&first.form, first.grid);
    EXPECT_TRUE(Mod_MouseWheel::IsHookedForm(&first.form));
    // Hooking a second form replaces the first, with no unhooking in between.
    Mod_MouseWheel::HookMouseWheel(&second.form, second.grid);
    EXPECT_FALSE(Mod_MouseWheel::IsHookedForm(&first.form));
    EXPECT_TRUE(Mod_MouseWheel::IsHookedForm(&second.form));

    Wheel(first.grid->viewport(), -kNotch);
    Wheel(untouched.grid->viewport(), -kNotch);
    EXPECT_GT(first.Top(), 0);
    EXPECT_EQ(first.Top(), untouched.Top());  // the toolkit's own step, not a page
    // Guards the comparison above: if the toolkit's step happened to be 12 rows, a hook still at
    // work would go unnoticed.
    EXPECT_NE(first.Top(), 12);

    Wheel(second.grid->viewport(), -kNotch);
    EXPECT_EQ(second.Top(), 12);
}

TEST_F(MouseWheel, UnhookGivesTheWheelBackAndIsHarmlessTwice) {
    Mod_MouseWheel::UnhookMouseWheel();  // nothing hooked yet
    GridForm f(200, 16), untouched(200, 16);
    Mod_MouseWheel::HookMouseWheel(&f.form, f.grid);
    Mod_MouseWheel::UnhookMouseWheel();
    Mod_MouseWheel::UnhookMouseWheel();
    EXPECT_FALSE(Mod_MouseWheel::IsHookedForm(&f.form));
    Wheel(f.grid->viewport(), -kNotch);
    Wheel(untouched.grid->viewport(), -kNotch);
    EXPECT_EQ(f.Top(), untouched.Top());
}

TEST_F(MouseWheel, OtherEventsPassUnchanged) {
    GridForm f(200, 16);
    f.grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Twenty columns are wider than the 300-pixel grid, which gives the sideways wheel something
    // to move.
    f.grid->setColumnCount(20);
    QApplication::processEvents();
    Recorder recorder;
    QWidget* const watched[] = {&f.form, f.grid, f.grid->viewport()};
    for (QWidget* w : watched) w->installEventFilter(&recorder);
    // The arrow key below moves on from the current cell, so one has to be set first for row 1 to
    // be the expected result.
    f.grid->setCurrentCell(0, 0);
    Mod_MouseWheel::HookMouseWheel(&f.form, f.grid);

    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(f.grid, &down);
    EXPECT_TRUE(recorder.Saw(QEvent::KeyPress));
    // The key was not only seen but also acted on by the grid.
    EXPECT_EQ(f.grid->currentRow(), 1);

    QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, {},
                      f.grid->visualRect(f.grid->model()->index(3, 1)).center());
    EXPECT_TRUE(recorder.Saw(QEvent::MouseButtonPress));
    EXPECT_TRUE(recorder.Saw(QEvent::MouseButtonRelease));
    EXPECT_EQ(f.grid->currentRow(), 3);

    f.form.resize(320, 260);
    QApplication::processEvents();
    EXPECT_TRUE(recorder.Saw(QEvent::Resize));

    // A sideways wheel is not a notch of the vertical wheel: the grid scrolls sideways itself.
    recorder.seen.clear();
    // Here the turn is in the x part of the angle and y is 0; the recorder must see the event, as
    // proof that the hook let it through.
    Wheel(f.grid->viewport(), QPoint(-kNotch, 0));
    EXPECT_TRUE(recorder.Saw(QEvent::Wheel));
    EXPECT_GT(f.grid->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(f.Top(), 0);

    // The vertical wheel itself goes no further than the page.
    recorder.seen.clear();
    Wheel(f.grid->viewport(), -kNotch);
    // The record was cleared beforehand, so the sideways wheel seen earlier cannot count here.
    EXPECT_FALSE(recorder.Saw(QEvent::Wheel));
    // The plain division is enough as long as the remaining height still holds ten rows, that is,
    // 160 pixels.
    EXPECT_EQ(f.Top(), f.grid->viewport()->height() / 16);  // the sideways bar takes some height
    for (QWidget* w : watched) w->removeEventFilter(&recorder);
}

TEST_F(MouseWheel, DestroyingTheHookedFormDropsTheHook) {
    // Held by pointer so that the form can be destroyed in the middle of the test.
    auto doomed = std::make_unique<GridForm>(200, 16);
    // Kept to ask about the form after its end; from then on it serves as an identity and must not
    // be dereferenced.
    const QObject* form = &doomed->form;
    Mod_MouseWheel::HookMouseWheel(&doomed->form, doomed->grid);
    doomed.reset();
    EXPECT_FALSE(Mod_MouseWheel::IsHookedForm(form));
    // Unhooking after the form has gone must do no harm, and a new form must then hook as usual.
    Mod_MouseWheel::UnhookMouseWheel();
    GridForm next(200, 16);
    Mod_MouseWheel::HookMouseWheel(&next.form, next.grid);
    Wheel(next.grid->viewport(), -kNotch);
    EXPECT_EQ(next.Top(), 12);
}

// The state panel's grid: a page is its visible height over its first row's height.
class PanelWheel : public MouseWheel {
  protected:
    void SetUp() override { managertest::ResetProgramState(); }
    static std::unique_ptr<F_PanelState> ShownPanel() {
        auto panel = std::make_unique<F_PanelState>();
        panel->show();  // the first sizing lays the grid out with no controllers
        QApplication::processEvents();
        // Added after the first sizing, which sets the grid up for an empty controller table; the
        // rows only give the wheel something to page through.
        panel->grid()->setRowCount(200);
        QApplication::processEvents();
        return panel;
    }
    // The expected page is worked out from the grid as shown, because the panel's row height and
    // viewport depend on style and font.
    static int Page(QTableWidget* grid) {
        return std::max(grid->viewport()->height() / grid->rowHeight(0), 10);
    }
};

TEST_F(PanelWheel, ClickingTheGridHooksThePanel) {
    GridForm other(200, 16);
    // Another form holds the hook first, so that the click has to take it over and not merely set
    // it.
    Mod_MouseWheel::HookMouseWheel(&other.form, other.grid);
    auto panel = ShownPanel();
    QTableWidget* grid = panel->grid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(1, 1)).center());
    EXPECT_TRUE(Mod_MouseWheel::IsHookedForm(panel.get()));
    EXPECT_FALSE(Mod_MouseWheel::IsHookedForm(&other.form));
    Wheel(grid->viewport(), -kNotch);
    EXPECT_EQ(grid->rowAt(0), Page(grid));
}

TEST_F(PanelWheel, FocusOnTheGridHooksThePanelAndDestroyingItUnhooks) {
    GridForm other(200, 16);
    auto panel = ShownPanel();
    panel->activateWindow();
    // Keyboard focus is given only within the active window, so without this wait setFocus below
    // might send no focus event.
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    QWidget* button = panel->findChild<QWidget*>("cmdOK");
    ASSERT_NE(button, nullptr);
    // The focus is first moved off the grid; were it already there, setting it again would change
    // nothing and the hook would not be tried.
    button->setFocus();
    // Done after the panel has been shown and focused, which may have hooked it already; the check
    // below confirms that the hook now lies elsewhere.
    Mod_MouseWheel::HookMouseWheel(&other.form, other.grid);
    ASSERT_FALSE(Mod_MouseWheel::IsHookedForm(panel.get()));
    panel->grid()->setFocus();
    EXPECT_TRUE(Mod_MouseWheel::IsHookedForm(panel.get()));
    // Sent to the panel itself and not to its grid, which must be paged all the same.
    Wheel(panel.get(), -kNotch);
    EXPECT_EQ(panel->grid()->rowAt(0), Page(panel->grid()));

    const QObject* gone = panel.get();
    panel.reset();
    EXPECT_FALSE(Mod_MouseWheel::IsHookedForm(gone));
}

}  // namespace
