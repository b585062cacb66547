// The main of every management-program test: the tests run inside a QApplication on the
// offscreen platform, so no display is needed and no box is ever shown on a screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir runtime;  // Qt wants a private runtime folder; a test run has none of its own
    if (!std::getenv("XDG_RUNTIME_DIR") && runtime.isValid()) {
        ::setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
