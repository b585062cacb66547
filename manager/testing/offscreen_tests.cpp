#include "testing/offscreen_tests.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>

#include "platform/bounded_child.h"

namespace managertest {

int RunOffscreenTests(int argc, char** argv) {
    // A child of this test started for work the test never set up ends here.
    platform::EndIfSpawned();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir runtime;  // Qt wants a private runtime folder; a test run has none of its own
    if (!std::getenv("XDG_RUNTIME_DIR") && runtime.isValid()) {
        ::setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

}  // namespace managertest
