// Ending only the processes this program started.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/process.h"

namespace {

class Processes : public ::testing::Test {
  protected:
    void SetUp() override {
        char templ[] = "/tmp/process_test.XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir = templ;
        // A program named as the enrolment program that just waits.
        std::filesystem::create_symlink("/bin/sleep", dir + "/Ravix");
        std::filesystem::create_symlink("/bin/sleep", dir + "/Other");
    }
    void TearDown() override {
        if (foreign > 0) {
            ::kill(foreign, SIGKILL);
            ::waitpid(foreign, nullptr, 0);
        }
        platform::EndStartedProcesses("Other", 0);
        std::filesystem::remove_all(dir);
    }
    // A process of the same name that this registry did not start (another user's copy).
    pid_t StartForeign() {
        const std::string program = dir + "/Ravix";
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(program.c_str(), program.c_str(), "30", nullptr);
            ::_exit(127);
        }
        return pid;
    }
    bool Alive(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; }
    std::string dir;
    pid_t foreign = -1;
};

TEST_F(Processes, EndsOnlyItsOwnCopies) {
    foreign = StartForeign();
    ASSERT_GT(foreign, 0);
    const pid_t ours = platform::StartProcess(dir + "/Ravix", {"30"});
    const pid_t other = platform::StartProcess(dir + "/Other", {"30"});
    ASSERT_GT(ours, 0);
    ASSERT_GT(other, 0);
    EXPECT_TRUE(platform::StartedProcessRunning(ours));

    EXPECT_EQ(platform::EndStartedProcesses("Ravix", 2000), 1);

    EXPECT_FALSE(platform::StartedProcessRunning(ours));
    EXPECT_TRUE(platform::StartedProcessRunning(other));
    EXPECT_TRUE(Alive(foreign));
    EXPECT_EQ(platform::EndStartedProcesses("Ravix", 2000), 0);
}

TEST_F(Processes, ArgumentsReachTheProgramWithoutAShell) {
    // A shell would expand or split this; sleep only accepts it as one bad number.
    const pid_t pid = platform::StartProcess("/bin/sleep", {"1; touch " + dir + "/x"});
    ASSERT_GT(pid, 0);
    while (platform::StartedProcessRunning(pid)) ::usleep(10000);
    EXPECT_FALSE(std::filesystem::exists(dir + "/x"));
}

TEST_F(Processes, MissingProgram) {
    EXPECT_EQ(platform::StartProcess(dir + "/missing", {}), -1);
    EXPECT_EQ(platform::StartProcess(dir + "/missing", {}, dir), -1);
}

TEST_F(Processes, RunsInTheGivenWorkingFolder) {
    // A relative name is created in the working folder.
    const pid_t pid = platform::StartProcess("/usr/bin/touch", {"made"}, dir);
    ASSERT_GT(pid, 0);
    while (platform::StartedProcessRunning(pid)) ::usleep(10000);
    EXPECT_TRUE(std::filesystem::exists(dir + "/made"));
    EXPECT_EQ(platform::StartProcess("/usr/bin/touch", {"made"}, dir + "/no such folder"), -1);
}

}  // namespace
