// The main of the map tests: the drawing child they start is this program started afresh, and
// draws before anything else is set up.
#include "monitor/map_drawing.h"
#include "testing/offscreen_tests.h"

int main(int argc, char** argv) {
    map_drawing::RunIfDrawingChild();
    return managertest::RunOffscreenTests(argc, argv);
}
