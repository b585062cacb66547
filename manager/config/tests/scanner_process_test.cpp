// Ending the enrolment program: only the copies this program started.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include "config/scanner_process.h"
#include "platform/process.h"

namespace {

// Starts two programs through platform::StartProcess and one by a plain fork, then checks that
// fnc_KillScannerProcesses ends the first two and spares the third. The names are links to
// /bin/sleep, and the foreign copy has the same path as the first, so a match by name would end it
// too.
TEST(ScannerProcess, EndsOnlyOwnCopiesOfBothPrograms) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"Ravix", "Ravix1"}) {
        ASSERT_TRUE(QFile::link("/bin/sleep", dir.filePath(name)));
    }
    const std::string ravix = dir.filePath("Ravix").toStdString();
    const pid_t foreign = ::fork();  // another user's copy, not started through the registry
    if (foreign == 0) {
        ::execl(ravix.c_str(), ravix.c_str(), "30", nullptr);
        ::_exit(127);
    }
    // A failed fork gives -1, and the kill at the end would then signal every process this user
    // may reach.
    ASSERT_GT(foreign, 0);
    const pid_t first = platform::StartProcess(ravix, {"30"});
    const pid_t second = platform::StartProcess(dir.filePath("Ravix1").toStdString(), {"30"});
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);

    Mod_ScannerProcess::fnc_KillScannerProcesses();

    EXPECT_FALSE(platform::StartedProcessRunning(first));
    EXPECT_FALSE(platform::StartedProcessRunning(second));
    EXPECT_EQ(::waitpid(foreign, nullptr, WNOHANG), 0);  // still running
    ::kill(foreign, SIGKILL);
    ::waitpid(foreign, nullptr, 0);
}

}  // namespace
