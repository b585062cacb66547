// The main of every management-program test that needs nothing before its tests.
#include "testing/offscreen_tests.h"

int main(int argc, char** argv) {
    return managertest::RunOffscreenTests(argc, argv);
}
