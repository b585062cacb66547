// The dialog headless over the stand-in engine: start-up, an enrolment, and the end of the
// program while an enrolment runs.
#include "cravixdlg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <fstream>
#include <vector>

namespace ravix {
namespace {

namespace fs = std::filesystem;

struct Boxes : RavixMessages {
    QStringList shown;
    void Show(const QString& text) override { shown << text; }
};
struct Beeps : RavixBeeps {
    std::vector<unsigned> kinds;
    void Beep(unsigned kind) override { kinds.push_back(kind); }
};

class RavixDlgTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("ravix_dlg_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        script = folder / "script.txt";
        journal = folder / "journal.txt";
        ::setenv("RAVIX_ENGINE", FAKE_NPX, 1);
        ::setenv("RAVIX_ENGINE_SCRIPT", script.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("RAVIX_ENGINE");
        ::unsetenv("RAVIX_ENGINE_SCRIPT");
        fs::remove_all(folder);
    }
    void Script(const std::string& text) {
        std::ofstream(script) << text << "journal " << journal.string() << "\n";
    }
    std::vector<std::string> Journal() const {
        std::ifstream in(journal);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    QPushButton* Button(CRavixDlg& d, const char* text) {
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }
    fs::path folder, script, journal;
    Boxes boxes;
    Beeps beeps;
};

TEST_F(RavixDlgTest, StartAndEnrolOneFinger) {
    Script("probes 50 -1 50 -1 50 -1\n");
    CRavixDlg dlg("00000042.dat", folder, &boxes, &beeps);
    EXPECT_EQ(dlg.windowTitle(), "Get Finger Templete (TXR-846)");
    EXPECT_EQ(dlg.UserId(), 42u);
    EXPECT_EQ(dlg.Status(), "FP Engine Opened.");
    EXPECT_EQ(beeps.kinds, (std::vector<unsigned>{kBeepExclamation}));
    EXPECT_TRUE(Button(dlg, "Register Start")->isEnabled());
    EXPECT_FALSE(Button(dlg, "Stop")->isEnabled());
    Button(dlg, "Register Start")->click();
    EXPECT_EQ(dlg.Status(), "Save OK!");
    EXPECT_TRUE(fs::exists(folder / "FingerTemplete" / "00000042.dat"));
    EXPECT_TRUE(Button(dlg, "Register Start")->isEnabled());
    EXPECT_FALSE(Button(dlg, "Stop")->isEnabled());
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(RavixDlgTest, EngineMissingOrRefusing) {
    ::setenv("RAVIX_ENGINE", (folder / "libNPX.so").c_str(), 1);
    {
        CRavixDlg dlg("42.dat", folder, &boxes, &beeps);
        EXPECT_EQ(dlg.Status(), "Can't load the FP library.");
        EXPECT_EQ(boxes.shown, QStringList{"Can't load the FP library."});
        EXPECT_FALSE(Button(dlg, "Register Start")->isEnabled());
    }
    ::setenv("RAVIX_ENGINE", FAKE_NPX, 1);
    Script("fail 1 5\n");
    CRavixDlg dlg("42.dat", folder, &boxes, &beeps);
    EXPECT_EQ(dlg.Status(), "FP Engine Open fail!. Please restart program!");
    EXPECT_EQ(beeps.kinds.back(), kBeepOk);
    EXPECT_FALSE(Button(dlg, "Register Start")->isEnabled());
}

TEST_F(RavixDlgTest, CloseDuringAnEnrolmentClosesTheEngineLast) {
    std::string probes = "probes";
    for (int i = 0; i < 100000; ++i) probes += " -1";  // no finger comes
    Script(probes + "\n");
    CRavixDlg dlg("42.dat", folder, &boxes, &beeps);
    dlg.show();
    QTimer::singleShot(200, &dlg, [&] { dlg.close(); });
    Button(dlg, "Register Start")->click();
    EXPECT_FALSE(dlg.isVisible());
    const auto calls = Journal();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "2 0");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "2 0"), 1);
    EXPECT_FALSE(fs::exists(folder / "FingerTemplete" / "00000042.dat"));
}

TEST_F(RavixDlgTest, ExitWithoutEnrolmentClosesTheEngine) {
    Script("");
    CRavixDlg dlg("42.dat", folder, &boxes, &beeps);
    dlg.show();
    Button(dlg, "Exit")->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(Journal().back(), "2 0");
}

}  // namespace
}  // namespace ravix
