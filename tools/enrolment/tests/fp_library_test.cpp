// The enrolment through the loaded stand-in engine, as the program runs it.
#include "fp_library.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "templates/template_file.h"

namespace ravix {
namespace {

namespace fs = std::filesystem;

// Keeps only the status texts. Pump() does nothing, so no stop can arrive and a run ends only
// through what the script feeds it.
struct QuietView : EnrolmentView {
    std::vector<std::string> statuses;
    void SetStatus(const std::string& t) override { statuses.push_back(t); }
    void ShowMessage(const std::string&) override {}
    void Beep(unsigned) override {}
    void ShowPicture(std::span<const uint8_t, kImageSize>) override {}
    void Pump() override {}
    void SetButtons(bool, bool) override {}
};

// SetUp() names the script but not the engine: the tests pass FAKE_NPX to Load() themselves.
// TearDown() still clears RAVIX_ENGINE because the path test sets it.
class FpLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("ravix_lib_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        script = folder / "script.txt";
        journal = folder / "journal.txt";
        ::setenv("RAVIX_ENGINE_SCRIPT", script.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("RAVIX_ENGINE_SCRIPT");
        ::unsetenv("RAVIX_ENGINE");
        fs::remove_all(folder);
    }
    std::vector<std::string> Journal() const {
        std::ifstream in(journal);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    fs::path folder, script, journal;
};

TEST_F(FpLibraryTest, EnginePathFromTheEnvironment) {
    // Checked before the variable is set: without it the library is expected in the program's
    // folder, and with it the variable wins over that folder.
    EXPECT_EQ(EnginePath("/opt/portora"), fs::path("/opt/portora/libNPX.so"));
    ::setenv("RAVIX_ENGINE", FAKE_NPX, 1);
    EXPECT_EQ(EnginePath("/opt/portora"), fs::path(FAKE_NPX));
    FpLibrary missing;
    EXPECT_FALSE(missing.Load(folder / "libNPX.so"));
    // After a failed load the entry stays null, so a caller has to check Load() before calling
    // through it.
    EXPECT_EQ(missing.Entry(), nullptr);
}

TEST_F(FpLibraryTest, TwoFingersThroughTheStandIn) {
    // Six samples, three for each finger. The fill of 255 marks the merged template so it can be
    // recognised in the saved files.
    std::ofstream(script) << "probes 50 -1 50 -1 50 -1 50 -1 50 -1 50 -1\n"
                          << "merged-fill 255\n"
                          << "journal " << journal.string() << "\n";
    // Declared before the enrolment and so destroyed after it, since the enrolment holds the
    // library's entry point.
    FpLibrary library;
    ASSERT_TRUE(library.Load(FAKE_NPX));
    // Opening and closing the engine is left to the caller of Register(), so the test does both
    // around it.
    ASSERT_EQ(library.Entry()(kFpOpen, 6, 0, 0), 0);
    QuietView view;
    Enrolment enrolment(library.Entry(), view, folder);
    enrolment.Register(42, true);
    library.Entry()(kFpClose, 0, 0, 0);
    EXPECT_EQ(view.statuses.back(), "Save OK!");
    for (const char* sub : {"FingerTemplete", "FingerTemplete1"}) {
        const auto read = TemplateFile::ReadTemplateFile(folder / sub / "00000042.dat");
        ASSERT_TRUE(read.ok()) << sub;
        // The record's first eight bytes come before the ID, so byte 8 is the ID's low byte and
        // the merged data shows from byte 12 on.
        EXPECT_EQ(read.record[8], 42);
        EXPECT_EQ(read.record[12], 255);  // the merged template after the ID word
    }
    const auto calls = Journal();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "1 0");
    EXPECT_EQ(calls.back(), "2 0");
    // Samples numbered 1 to 3 for each finger.
    std::vector<std::string> samples;
    for (const auto& c : calls)
        if (c.rfind("34 ", 0) == 0) samples.push_back(c);
    EXPECT_EQ(samples, (std::vector<std::string>{"34 1", "34 2", "34 3", "34 1", "34 2", "34 3"}));
}

// The capture rule: an image is taken while the probe rises by 2 or more up to 45; a first
// probe of 0 or 1, one that rose less, or one above 45 is accepted.
TEST_F(FpLibraryTest, CaptureRuleThroughTheStandIn) {
    struct Case {
        const char* probes;  // until the first sample is accepted
        int images;          // taken for it
    };
    // In "3 6 7" the probes 3 and 6 each rise enough to go on, and 7 rises by only 1 and is
    // accepted: three images. In "-1 3 -4 4" the negatives take no image, and 4 is compared with
    // 3, not with -4, so it is accepted as the second image. "45 47" shows that 45 itself still
    // goes on.
    const Case cases[] = {
        {"3 6 7", 3}, {"10 30 47", 3}, {"0", 1},
        {"1", 1},     {"5 6", 2},      {"-1 3 -4 4", 2},  // negatives never count
        {"-1 1", 1},                                      // nor raise the highest value
        {"46", 1},    {"45 47", 2},    {"2 4 6 7", 4},
    };
    FpLibrary library;
    ASSERT_TRUE(library.Load(FAKE_NPX));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.probes);
        // The count below must see this row's calls only.
        fs::remove(journal);
        // Lifted, then the second and third samples at once.
        std::ofstream(script) << "probes " << c.probes << " -1 50 -1 50\n"
                              << "journal " << journal.string() << "\n";
        ASSERT_EQ(library.Entry()(kFpOpen, 6, 0, 0), 0);
        QuietView view;
        Enrolment enrolment(library.Entry(), view, folder);
        enrolment.Register(42, false);
        EXPECT_EQ(view.statuses.back(), "Save OK!");
        int images = 0;
        // Command 34 with 1 adds the first sample, so counting stops there; the images of the
        // second and third samples would spoil the number.
        for (const std::string& call : Journal()) {
            if (call == "34 1") break;
            images += call == "63 0";
        }
        EXPECT_EQ(images, c.images);
    }
}

// All three samples succeed and only the merge, command 35, fails, so this shows that nothing is
// saved before the merge has worked. The script names no journal because the calls aren't checked.
TEST_F(FpLibraryTest, ScriptedFailure) {
    std::ofstream(script) << "probes 50 -1 50 -1 50 -1\nfail 35 -1\n";
    FpLibrary library;
    ASSERT_TRUE(library.Load(FAKE_NPX));
    library.Entry()(kFpOpen, 6, 0, 0);
    QuietView view;
    Enrolment enrolment(library.Entry(), view, folder);
    enrolment.Register(42, false);
    EXPECT_EQ(view.statuses.back(), "Fp Merge Error!");
    EXPECT_FALSE(fs::exists(folder / "FingerTemplete" / "00000042.dat"));
}

}  // namespace
}  // namespace ravix
