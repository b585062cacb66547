/*
 * Computes in twips where the main window's parts stand, from the window's size and the splitter's
 * place, and keeps no state between calls. LayOut stacks the right side downwards (system tab,
 * splitter, access tab, strip), each placed from the one above, and fits the tree and photo on the
 * left. ClampSplitter needs a Layout that LayOut has filled, and its result can serve as the next
 * splitterTop.
 */
#include "mainscreen/main_layout.h"

#include <algorithm>

namespace mainscreen {

namespace {

// Design places: left, top, width, height.
const QRect kSystemTab(3490, 120, 2850, 2220);
const QRect kSplitter(3480, 2400, 3000, 90);
const QRect kAccessTab(3480, 2520, 2805, 2310);
const QRect kStrip(60, 6960, 10155, 555);
const QRect kTree(45, 2160, 3405, 2115);
const QRect kPhoto(480, 4320, 2445, 2100);
constexpr int kListLeft = 60, kListTop = 390;  // a list inside its tab
constexpr int kControllerPanelWidth = 315;
constexpr int kOutOfSight = 20000;
// Strip buttons: clear, screen lock, state panel, door-open server; one status cell.
constexpr int kClearWidth = 1125, kLockWidth = 495, kMonitorWidth = 495, kKioskWidth = 495;
constexpr int kCellWidth = 150, kStartWidth = 975, kButtonTop = 60;

QRect List(const QRect& tab) {
    return QRect(kListLeft, kListTop, tab.width() - kListLeft - 60, tab.height() - kListTop - 60);
}

}  // namespace

Layout LayOut(int width, int height, int splitterTop) {
    Layout l;
    l.width = std::max(width, kMinSize);
    l.height = std::max(height, kMinSize);
    l.systemTab = QRect(kSystemTab.left(), kSystemTab.top(), l.width - kSystemTab.left() - 340,
                        splitterTop - kSystemTab.top() - 30);
    l.systemList = List(l.systemTab);
    const int accessTop = splitterTop + kSplitter.height() + 30;
    // The splitter's place cancels out of this tab's bottom, which is height − 1045: a drag only
    // trades height between the two tabs, and the strip stays put.
    l.accessTab = QRect(kAccessTab.left(), accessTop, l.systemTab.width(),
                        l.height - 430 - accessTop - 30 - kStrip.height() - 30);
    l.accessList = List(l.accessTab);
    l.splitter = QRect(kSplitter.left(), splitterTop, l.systemTab.width(), kSplitter.height());
    l.strip = QRect(kStrip.left(), l.accessTab.top() + l.accessTab.height(),
                    l.width - kStrip.left() - kControllerPanelWidth - 30, kStrip.height());
    int treeHeight =
        l.height - 430 - kTree.top() - 30 - kStrip.height() - 120 - kPhoto.height() - 30;
    l.photo = QRect(kPhoto.left(), kTree.top() + treeHeight + 15, kPhoto.width(), kPhoto.height());
    l.tree = QRect(kTree.left(), kTree.top(), kTree.width(), treeHeight - 30);
    return l;
}

int ClampSplitter(const Layout& current, int newTop) {
    newTop = std::max(newTop, current.systemTab.top() + 600);
    // At height 12000 the access tab ends at 10955, so the splitter stops at 10355.
    return std::min(newTop, current.accessTab.top() + current.accessTab.height() - 600);
}

StripPlaces PlaceStrip(bool doorOpenServer) {
    if (doorOpenServer) return {2220, 75, 2730, 3840, 4200, 4530};
    return {2220, kOutOfSight, 2220, 3330, 3690, 4020};
}

StartStop PlaceStartStop(bool shown) {
    if (!shown) return {8100, 9090, kOutOfSight};
    // 1125 + 3 × 495 + 100 × 150 = 17610; STOP follows at 18585.
    const int start = kClearWidth + kLockWidth + kMonitorWidth + kKioskWidth + 100 * kCellWidth;
    return {start, start + kStartWidth, kButtonTop};
}

}  // namespace mainscreen
