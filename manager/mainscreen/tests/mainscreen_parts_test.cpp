// The status cells' places and colours, and the event lists' columns, headless.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "config/mod_languagetable.h"
#include "mainscreen/event_list_columns.h"
#include "mainscreen/main_controls.h"
#include "mainscreen/main_layout.h"
#include "mainscreen/status_cells.h"

namespace {

// The cases take the first and last cell of a row, the step into the next row and the very last
// cell, where a slip by one in the division or remainder would show.
TEST(StatusCells, PlacesInTwips) {
    struct Case {
        int k;
        int left, top;
    };
    // 150 by 120 cells overlapping by 15: steps of 135 across and 105 down.
    const Case cases[] = {{1, 0, 0},     {2, 135, 0},       {100, 13365, 0},
                          {101, 0, 105}, {200, 13365, 105}, {400, 13365, 315}};
    for (const Case& c : cases) {
        const QRect r = StatusCells::CellTwips(c.k);
        EXPECT_EQ(r.left(), c.left) << c.k;
        EXPECT_EQ(r.top(), c.top) << c.k;
        EXPECT_EQ(r.width(), 150);
        EXPECT_EQ(r.height(), 120);
    }
}

TEST(StatusCells, ColoursAndReset) {
    StatusCells cells;
    for (int k : {1, 250, 400}) EXPECT_EQ(cells.colour(k), QColor(192, 192, 192));
    cells.setColour(12, Qt::yellow);
    cells.setColour(13, Qt::red);
    // A number outside 1 to 400 must be ignored without touching a neighbouring cell; colour()
    // gives an invalid QColor for it.
    cells.setColour(401, Qt::green);  // no such cell
    EXPECT_EQ(cells.colour(12), QColor(Qt::yellow));
    EXPECT_EQ(cells.colour(13), QColor(Qt::red));
    // What is drawn: the inside of cell 13 (second pixel row) is red, cell 14 grey.
    QImage image(cells.size(), QImage::Format_RGB32);
    cells.render(&image);
    // Cells step by 135 twips, 9 pixels, so cell 13 starts at pixel 12 × 9 = 108. Four pixels
    // further in each direction is clear of the black border.
    EXPECT_EQ(QColor(image.pixel(12 * 9 + 4, 4)), QColor(Qt::red));
    EXPECT_EQ(QColor(image.pixel(13 * 9 + 4, 4)), QColor(192, 192, 192));
    cells.ResetAll();
    for (int k = 1; k <= 400; ++k) ASSERT_EQ(cells.colour(k), QColor(192, 192, 192)) << k;
}

TEST(EventLists, Columns) {
    Mod_LanguageTable::SetDefaultLanguage();
    QTreeWidget access, system;
    access.resize(1000, 300);
    system.resize(1000, 300);
    // A row from before the columns were made, which must be gone afterwards.
    new QTreeWidgetItem(&access, QStringList{"old row"});
    MakeEventListColumns(&access, AccessEventColumns());
    MakeEventListColumns(&system, SystemEventColumns());
    EXPECT_EQ(access.topLevelItemCount(), 0);
    ASSERT_EQ(access.columnCount(), 10);
    ASSERT_EQ(system.columnCount(), 4);
    const char* accessTitles[] = {"Time",         "Controller", "Event",     "User ID",
                                  "User Name",    "Department", "Door Mode", "Sensor",
                                  "Function Key", "Description"};
    // The widths add up to 980, so all ten columns fit the list's 1000 pixels.
    const int accessWidths[] = {140, 90, 100, 90, 110, 90, 100, 60, 90, 110};
    for (int c = 0; c < 10; ++c) {
        EXPECT_EQ(access.headerItem()->text(c), accessTitles[c]) << c;
        EXPECT_EQ(access.columnWidth(c), accessWidths[c]) << c;
    }
    // Besides its visible title, "Sensor", a column header carries a key under Qt::UserRole.
    EXPECT_EQ(access.headerItem()->data(7, Qt::UserRole).toString(), "LVDState");
    EXPECT_EQ(system.headerItem()->text(3), "Description");
    EXPECT_EQ(system.columnWidth(3), 200);
    // Widths stay as they were made when the list is resized later.
    access.resize(500, 300);
    EXPECT_EQ(access.columnWidth(0), 140);
}

TEST(MainLayout, SizingRules) {
    using mainscreen::LayOut;
    // Too small a window is enlarged to 7600 by 7600.
    const mainscreen::Layout small = LayOut(6000, 5000, 2400);
    EXPECT_EQ(small.width, 7600);
    EXPECT_EQ(small.height, 7600);
    const mainscreen::Layout l = LayOut(19200, 12000, 2400);
    // That is 15370 wide and 2250 high; the splitter and the access tab take the same width.
    EXPECT_EQ(l.systemTab, QRect(3490, 120, 19200 - 3490 - 340, 2400 - 120 - 30));
    EXPECT_EQ(l.splitter, QRect(3480, 2400, 15370, 90));
    EXPECT_EQ(l.accessTab.top(), 2520);
    // This comes to 8435, which puts the bottom of the tab, and so the top of the strip, at 2520 +
    // 8435 = 10955.
    EXPECT_EQ(l.accessTab.height(), 12000 - 430 - 2520 - 30 - 555 - 30);
    EXPECT_EQ(l.accessList.height(), l.accessTab.height() - 390 - 60);
    // Written as top + height because QRect::bottom() is one less than that sum.
    EXPECT_EQ(l.strip.top(), l.accessTab.top() + l.accessTab.height());
    EXPECT_EQ(l.strip.width(), 19200 - 60 - 315 - 30);
    const int tree = 12000 - 430 - 2160 - 30 - 555 - 120 - 2100 - 30;
    // The tree's share is 6575, so the photo starts at 2160 + 6575 + 15 = 8750 and the tree itself
    // is 6545 high, leaving a gap of 45 between them.
    EXPECT_EQ(l.photo.top(), 2160 + tree + 15);
    EXPECT_EQ(l.tree.height(), tree - 30);
}

TEST(MainLayout, SplitterHeldInsideTheTabs) {
    const mainscreen::Layout l = mainscreen::LayOut(19200, 12000, 2400);
    // Above the upper limit the splitter stops at 720, which leaves the system tab 720 − 120 − 30
    // = 570 high.
    EXPECT_EQ(mainscreen::ClampSplitter(l, 100), 120 + 600);
    const int lowest = l.accessTab.top() + l.accessTab.height() - 600;
    // The lower limit here is 10955 − 600 = 10355.
    EXPECT_EQ(mainscreen::ClampSplitter(l, 50000), lowest);
    // A place between the limits comes back unchanged.
    EXPECT_EQ(mainscreen::ClampSplitter(l, 3000), 3000);
}

TEST(MainLayout, StripAndStartStop) {
    const auto with = mainscreen::PlaceStrip(true), without = mainscreen::PlaceStrip(false);
    EXPECT_EQ(with.totalLeft, 2730);
    EXPECT_EQ(with.firstCellLeft, 4530);
    // Without the door-open button everything to its right moves left by 510: the total from 2730
    // to 2220, the first cell from 4530 to 4020.
    EXPECT_EQ(without.totalLeft, 2220);
    EXPECT_EQ(without.kioskTop, 20000);
    EXPECT_EQ(without.firstCellLeft, 4020);
    const auto shown = mainscreen::PlaceStartStop(true);
    // Four buttons, 1125 + 3 × 495 = 2610, plus 100 cells of 150 give 17610; STOP stands one START
    // width, 975, further right.
    EXPECT_EQ(shown.startLeft, 17610);
    EXPECT_EQ(shown.stopLeft, 18585);
    // Hiding is done by the top alone, far below the window, so only that value is checked.
    EXPECT_EQ(mainscreen::PlaceStartStop(false).top, 20000);
}

}  // namespace

namespace {

// The clock and login labels show their widest text whole, at a large configured font too.
TEST(MainControls, LabelsFitTheirWidestText) {
    // The smaller size tests labels near their design size, the larger one labels that have to
    // grow.
    for (const double points : {9.75, 20.0}) {
        SCOPED_TRACE(points);
        QWidget host;
        mainscreen::MainControls controls(&host, false);
        for (QLabel* label :
             {controls.TextTime, controls.TextDate, controls.TextDay, controls.LabelLogIn}) {
            QFont font = label->font();
            font.setPointSizeF(points);
            // The font goes on each label itself, and FitLabels must come after it, since it sizes
            // each label for the font it has at that moment.
            label->setFont(font);
        }
        controls.LabelLogIn->setText("LogIn : Master (Maximilian Alexander Featherstonehaugh)");
        // Taken before the fitting, as the least width the date label may have afterwards.
        const QSize before = controls.TextDate->size();
        controls.FitLabels();
        const std::pair<QLabel*, QStringList> labels[] = {
            {controls.TextDate, mainscreen::DateSamples()},
            {controls.TextDay, mainscreen::DaySamples()},
            {controls.TextTime, {"88:88:88"}},
            {controls.LabelLogIn, {controls.LabelLogIn->text()}}};
        for (const auto& [label, samples] : labels) {
            const QFontMetrics metrics(label->font());
            for (const QString& sample : samples)
                EXPECT_GE(label->contentsRect().width(), metrics.horizontalAdvance(sample))
                    << label->objectName().toStdString() << " " << sample.toStdString();
            EXPECT_GE(label->contentsRect().height(), metrics.height());
        }
        EXPECT_GE(controls.TextDate->width(), before.width());  // never below the design size
        // One sample for each month, and below one for each weekday.
        EXPECT_EQ(mainscreen::DateSamples().size(), 12);
        EXPECT_EQ(mainscreen::DaySamples().size(), 7);
    }
}

// Each strip button shows its caption whole, or a picture and its name as the tip.
TEST(MainControls, StripButtonsShowNoCutCaption) {
    Mod_LanguageTable::SetDefaultLanguage();
    QWidget host;
    // Built with the door-open button in its place, so that its caption is checked along with the
    // others.
    mainscreen::MainControls controls(&host, true);
    for (QPushButton* b : controls.SSPanelRight->findChildren<QPushButton*>()) {
        SCOPED_TRACE(b->objectName().toStdString());
        // An empty caption is allowed only where a picture stands in for it and the tip gives the
        // name.
        if (b->text().isEmpty()) {
            EXPECT_FALSE(b->icon().isNull());
            EXPECT_FALSE(b->toolTip().isEmpty());
            continue;
        }
        // Text width alone is compared; the button's own margins are not counted.
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()));
    }
}

}  // namespace
