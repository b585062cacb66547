// The door-open request server at start-up: its database made (and kept) only when INTER
// position 1 asks for it, its window made hidden and listening, brought up by cmdKiosk.
#include <QFile>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "integration/dooropen_database.h"
#include "integration/form_kiosk.h"
#include "mainscreen/main_controls.h"
#include "shell/program_seams.h"
#include "shell/program_steps.h"
#include "shell_fixture.h"

namespace {

// Starts the program from a written setup file and checks the door-open server through its window,
// its database file and the main screen's button. Run writes the settings, puts fresh program
// steps behind the recording ones and starts the program, and Stop ends that session, so a test
// can pair the two several times over the same folder to imitate restarts. What survives from one
// run to the next is therefore what lies on disk.
class KioskStart : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        MakeDatabase();
        MakeFolder(QStringLiteral("MultiLanguage"));
        WriteFile(QStringLiteral("MultiLanguage/LANGUAGE_ENG.TXT"), "");
    }
    // One run of the program with the door-open server on a free port.
    form_kiosk* Run(const char* inter) {
        WriteSetup(QByteArray("[INTERFACE]\r\nINTER=") + inter +
                   "\r\n[OTHERS]\r\nKioskBind=127.0.0.1\r\n");
        program = std::make_unique<shell::ProgramSteps>();
        program->kiosk_port_text = QStringLiteral("0");
        recording = std::make_unique<managertest::RecordingMainScreenSteps>(trace, program.get());
        shell::Seams().steps = recording.get();
        EXPECT_TRUE(Start());
        // Null when the program made no kiosk, which the test without the server relies on.
        return qobject_cast<form_kiosk*>(program->Kiosk());
    }
    void Stop() {
        shell::ResetSession();
        Mod_Database::fnc_DBClose();
    }

    // Declared before recording, which holds a raw pointer to it, so that it is destroyed after
    // it.
    std::unique_ptr<shell::ProgramSteps> program;
    std::unique_ptr<managertest::RecordingMainScreenSteps> recording;
};

TEST_F(KioskStart, DatabaseKeptOverARestartAndMadeAgainWhenDeleted) {
    const QString file = Path(QStringLiteral("dooropen.mdb"));
    form_kiosk* kiosk = Run("1");
    ASSERT_NE(kiosk, nullptr);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_FALSE(kiosk->isVisible());
    EXPECT_TRUE(kiosk->Listening());
    shell::MainScreen()->controls->cmdKiosk->click();
    EXPECT_TRUE(kiosk->isVisible());
    // Hides the window only; the server must go on listening behind it.
    kiosk->cmd_proc_Click(2);
    EXPECT_FALSE(kiosk->isVisible());
    EXPECT_TRUE(kiosk->Listening());
    // This row is the marker: finding exactly one on its date after the restart shows the file was
    // not made anew.
    ASSERT_TRUE(dooropen::AddRow(file, {"2024-05-06", "08:50:12", 3, "127.0.0.1", "5005", "30512",
                                        "1", "Visitor", "문열기 "}));
    Stop();

    Run("1");
    EXPECT_EQ(dooropen::SearchRows(file, "2024-05-06", "2024-05-06").value().size(), 1u);
    Stop();

    QFile::remove(file);
    Run("1");
    ASSERT_TRUE(QFile::exists(file));
    // The range spans the 2024-05-06 row, so an empty result proves a new table.
    EXPECT_TRUE(dooropen::SearchRows(file, "2000-01-01", "2099-12-31").value().empty());
    Stop();
}

TEST_F(KioskStart, NoServerWithoutInterPosition1) {
    EXPECT_EQ(Run("0000000000"), nullptr);
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("dooropen.mdb"))));
    EXPECT_TRUE(shell::MainScreen()->controls->cmdKiosk->isHidden());
    Stop();
}

TEST_F(KioskStart, TheEngineReadsTheLastRequestersName) {
    Mod_Process::KioskRequestName() = QStringLiteral("Visitor");
    EXPECT_EQ(shell::Seams().site->KioskRequestName(), QStringLiteral("Visitor"));
    // The name is set through a reference to shared state, so it is emptied for later tests.
    Mod_Process::KioskRequestName().clear();
}

}  // namespace
