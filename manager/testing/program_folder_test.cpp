/*
 * Gives each test a temporary directory as its program folder and recorded message boxes in place
 * of real ones. The state reset runs before the folder and boxes are set, so it cannot undo
 * either. File helpers take paths relative to that directory.
 */
#include "testing/program_folder_test.h"

#include "testing/program_state_reset.h"

namespace managertest {

void ProgramFolderTest::SetUp() {
    ASSERT_TRUE(dir.isValid());
    ResetProgramState();
    ProgramFolder::Set(dir.path());
    previous = SetMessageBoxes(&boxes);
}

void ProgramFolderTest::TearDown() {
    // The recorder is a member of this fixture and dies with it, so the program must stop pointing
    // at it here.
    SetMessageBoxes(previous);
    ProgramFolder::Set(QString());
}

void ProgramFolderTest::MakeFolder(const QString& relative) const {
    ASSERT_TRUE(QDir().mkpath(Path(relative)));
}

void ProgramFolderTest::WriteFile(const QString& relative, const QByteArray& bytes) const {
    QFile f(Path(relative));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray ProgramFolderTest::ReadFile(const QString& relative) const {
    QFile f(Path(relative));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QString ProgramFolderTest::ErrorLog() const {
    QString all;
    // QDir sorts by name unless told otherwise, so the logs are joined in name order.
    for (const QString& name : QDir(dir.path()).entryList({QStringLiteral("err_*.txt")}))
        all += QString::fromUtf8(ReadFile(name));
    return all;
}

}  // namespace managertest
