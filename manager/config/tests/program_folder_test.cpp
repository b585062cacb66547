// What the program creates in its folder is readable by its owner only.
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <functional>

#include "config/error_log.h"
#include "config/program_folder.h"
#include "testing/program_folder_test.h"

namespace {

using managertest::ProgramFolderTest;

// Creates files and folders through Qt and the error log and compares their permission bits, then
// checks in a child process that core dumps are off. Mode gives 0 when stat fails, so a missing
// entry matches none of the expected modes. The fixture sets a permissive mask around each test,
// and ProtectNewFiles has to run before the entries are made.
mode_t Mode(const QString& path) {
    struct stat st {};
    if (::stat(path.toLocal8Bit().constData(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

class ProtectedFolder : public ProgramFolderTest {
  protected:
    // A permissive mask first, so only ProtectNewFiles can make the entries private.
    void SetUp() override {
        ProgramFolderTest::SetUp();
        // The mask belongs to the whole process, so the old one is kept for TearDown. Under 022 a
        // file requested with 0666 would get 0644.
        previousMask = ::umask(022);
    }
    void TearDown() override {
        ::umask(previousMask);
        ProgramFolderTest::TearDown();
    }
    mode_t previousMask = 0;
};

TEST_F(ProtectedFolder, NewFilesAndFoldersAreTheOwnersOnly) {
    struct Case {
        const char* name;
        QString path;
        std::function<bool(const QString&)> make;
        mode_t mode;
    };
    const Case cases[] = {
        {"QFile", Path("Database/Database.MDB"),
         [](const QString& p) {
             QFile f(p);
             return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
         },
         0600},
        {"QSaveFile", Path("PhotoLog/2024/photo.jpg"),
         [](const QString& p) {
             QSaveFile f(p);
             // QSaveFile writes to a temporary file that commit renames, so the mode checked is
             // the one that file brings along.
             return f.open(QIODevice::WriteOnly) && f.write("x") == 1 && f.commit();
         },
         0600},
        {"error log", Path("err_2024.txt"),
         [](const QString&) {
             // The log chooses its own path, so the argument is unused; the year of the date
             // passed here fits err_2024.txt.
             return mdl_function::fnc_ErrorLog({1, QStringLiteral("a"), QStringLiteral("b")},
                                               QStringLiteral("p"),
                                               QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
         },
         0600},
        {"QDir::mkpath", Path("History/2024"), [](const QString& p) { return QDir().mkpath(p); },
         0700},
    };
    ProgramFolder::ProtectNewFiles();
    MakeFolder("Database");
    MakeFolder("PhotoLog/2024");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make(c.path));
        EXPECT_EQ(Mode(c.path), c.mode) << std::oct << Mode(c.path);
    }
    // PhotoLog and History are parents made on the way to a deeper folder and must be just as
    // private.
    for (const char* folder : {"Database", "PhotoLog", "PhotoLog/2024", "History"})
        EXPECT_EQ(Mode(Path(folder)), 0700u) << folder;
}

TEST(CoreDumps, AreOffForTheProcessThatAsks) {
    // In a child, so that this test process keeps its own settings.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        rlimit core{};
        const bool off = ProgramFolder::NoCoreDumps() && ::getrlimit(RLIMIT_CORE, &core) == 0 &&
                         core.rlim_cur == 0 && core.rlim_max == 0 &&
                         ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
        // _exit ends the child without running the test program's exit handlers; the result
        // travels in the exit status.
        _exit(off ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
