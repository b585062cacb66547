// Where the main window's controls stand, in twips: the design places and the rules that
// re-lay them on every sizing. Pure: the window applies the result.
#pragma once

#include <QRect>

namespace mainscreen {

constexpr int kMinSize = 7600;

struct Layout {
    int width = 0, height = 0;  // after the minimum is applied
    QRect systemTab, systemList;
    QRect splitter;
    QRect accessTab, accessList;
    QRect strip;
    QRect tree, photo;
};

// The sizing rules for a window of W by H twips with the splitter at splitterTop.
Layout LayOut(int width, int height, int splitterTop);

// A splitter drag to newTop, held between the system tab's top + 600 and the access tab's
// bottom − 600 of the current layout.
int ClampSplitter(const Layout& current, int newTop);

// The strip's controls by INTER position 1 (door-open server button shown).
struct StripPlaces {
    int kioskLeft, kioskTop;
    int totalLeft, progressLeft, controllerLeft, firstCellLeft;
};
StripPlaces PlaceStrip(bool doorOpenServer);

// START and STOP: left in twips when INTER position 10 is on, else out of sight (top 20000).
struct StartStop {
    int startLeft, stopLeft, top;
};
StartStop PlaceStartStop(bool shown);

}  // namespace mainscreen
