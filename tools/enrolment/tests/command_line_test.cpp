// The program folder and the user's file name from the command line, and the program itself
// taking its engine from the folder that --folder names.
#include "command_line.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>

namespace ravix {
namespace {

TEST(RavixCommandLine, FolderAndArgument) {
    struct Case {
        QStringList arguments;
        QString argument, folder;
    };
    const Case cases[] = {
        {{"00000042.dat"}, "00000042.dat", "/opt/portora"},
        {{}, "", "/opt/portora"},
        {{"--folder", "/srv/site", "42.dat"}, "42.dat", "/srv/site"},
        {{"42.dat", "--folder", "/srv/site"}, "42.dat", "/srv/site"},
        {{"--folder", "/srv/site/"}, "", "/srv/site"},
        {{"-5.dat"}, "-5.dat", "/opt/portora"},  // left to the ID check
        {{"--folder"}, "--folder", "/opt/portora"},
        {{"42.dat", "43.dat"}, "42.dat", "/opt/portora"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CommandLine line = ParseCommandLine(c.arguments, "/opt/portora");
        EXPECT_EQ(line.argument, c.argument);
        EXPECT_EQ(line.folder, c.folder);
    }
}

TEST(RavixCommandLine, RelativeFolderMadeAbsolute) {
    const CommandLine line = ParseCommandLine({"--folder", "site", "42.dat"}, "/opt/portora");
    EXPECT_TRUE(QDir::isAbsolutePath(line.folder));
    EXPECT_TRUE(line.folder.endsWith("/site"));
}

// The engine comes from libNPX.so in the folder --folder names, not from the executable's.
TEST(RavixCommandLine, ProgramLoadsTheEngineFromTheFolderOption) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::copy(FAKE_NPX, dir.filePath("libNPX.so")));
    const QString journal = dir.filePath("journal.txt");
    std::ofstream(dir.filePath("script.txt").toStdString())
        << "journal " << journal.toStdString() << "\n";
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("RAVIX_ENGINE");
    env.insert("RAVIX_ENGINE_SCRIPT", dir.filePath("script.txt"));
    program.setProcessEnvironment(env);
    program.start(RAVIX_PROGRAM, {"--folder", dir.path(), "00000042.dat"});
    ASSERT_TRUE(program.waitForStarted(20000));
    // The engine was loaded and opened once its journal begins with command 1.
    const bool opened = QTest::qWaitFor(
        [&] {
            QFile file(journal);
            return file.open(QIODevice::ReadOnly) && file.readAll().startsWith("1 0\n");
        },
        60000);
    program.kill();
    program.waitForFinished(20000);
    EXPECT_TRUE(opened) << program.readAllStandardError().toStdString();
}

}  // namespace
}  // namespace ravix
