// The enrolment against a scripted engine entry point: the status texts of a finger, two
// fingers, a stop, the user ID 0 and a failed write. The capture rule and the failure table run
// through the loaded stand-in (fp_library_test, cravixdlg_test).
#include "enrolment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <vector>

#include "templates/template_file.h"

namespace ravix {
namespace {

namespace fs = std::filesystem;

// One engine at a time, as the program has one.
struct Script {
    std::deque<int> probes;           // command 62 in turn; none left: -1 (no finger)
    std::map<int32_t, int> failures;  // a command's result when it fails
    std::map<int32_t, int> failAt;    // ... at this call of it (1 = first); absent: always
    std::map<int32_t, int> calls;
    std::vector<std::pair<int32_t, intptr_t>> journal;  // command, p2
    std::function<void(int32_t)> during;                // runs inside each call
};
Script* g_script = nullptr;

int ScriptedFp(int32_t command, intptr_t p1, intptr_t p2, intptr_t) {
    Script& s = *g_script;
    s.journal.emplace_back(command, p2);
    const int call = ++s.calls[command];
    if (s.during) s.during(command);
    if (auto f = s.failures.find(command); f != s.failures.end()) {
        auto at = s.failAt.find(command);
        if (at == s.failAt.end() || at->second == call) return f->second;
    }
    switch (command) {
        case kFpProbe: {
            if (s.probes.empty()) return -1;
            const int p = s.probes.front();
            s.probes.pop_front();
            return p;
        }
        case kFpImage:
            std::fill_n(reinterpret_cast<uint8_t*>(p1), kImageSize, uint8_t{0x80});
            return 0;
        case kFpExtract:
        case kFpMerge:
            std::fill_n(reinterpret_cast<uint8_t*>(p1), kTemplateBytes, uint8_t{0x11});
            return 0;
        default:
            return 0;
    }
}

struct View : EnrolmentView {
    std::vector<std::string> statuses, boxes;
    std::vector<unsigned> beeps;
    int pictures = 0;
    bool start = true, stop = false;
    std::function<void()> onPump;
    void SetStatus(const std::string& t) override { statuses.push_back(t); }
    void ShowMessage(const std::string& t) override { boxes.push_back(t); }
    void Beep(unsigned k) override { beeps.push_back(k); }
    void ShowPicture(std::span<const uint8_t, kImageSize>) override { ++pictures; }
    void Pump() override {
        if (onPump) onPump();
    }
    void SetButtons(bool s, bool t) override { start = s, stop = t; }
};

// A finger: lifted (-1) after each accepted sample, placed with a settled probe of 50.
std::deque<int> Fingers(int samples) {
    std::deque<int> probes;
    for (int i = 0; i < samples; ++i) {
        probes.push_back(50);
        probes.push_back(-1);
    }
    return probes;
}

class EnrolmentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_script = &script;
        folder = fs::temp_directory_path() / ("ravix_enrol_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        fs::remove_all(folder);
        g_script = nullptr;
    }
    fs::path File(const char* sub) const { return folder / sub / "00000042.dat"; }
    Script script;
    View view;
    fs::path folder;
};

// Every status text of one finger, in order, and the sample numbers given with command 34.
TEST_F(EnrolmentTest, StatusLineThroughOneFinger) {
    script.probes = Fingers(3);
    Enrolment enrolment(ScriptedFp, view, folder);
    enrolment.Register(42, false);
    EXPECT_EQ(view.statuses, (std::vector<std::string>{
                                 "Place the finger 1th, please!",
                                 "Please take off the finger.",
                                 "1th success!",
                                 "Please take off the finger.",
                                 "Place the finger 2th, please!",
                                 "Please take off the finger.",
                                 "2th success!",
                                 "Please take off the finger.",
                                 "Place the finger 3th, please!",
                                 "Please take off the finger.",
                                 "3th success!",
                                 "Making Registering feature success.",
                                 "Save OK!",
                             }));
    std::vector<intptr_t> samples;
    for (const auto& [command, p2] : script.journal)
        if (command == kFpAddSample) samples.push_back(p2);
    EXPECT_EQ(samples, (std::vector<intptr_t>{1, 2, 3}));
    EXPECT_TRUE(view.boxes.empty());
    EXPECT_EQ(view.beeps, (std::vector<unsigned>(4, kBeepExclamation)));
}

// The result of adding a sample is not looked at.
TEST_F(EnrolmentTest, AddSampleResultIgnored) {
    script.probes = Fingers(3);
    script.failures[kFpAddSample] = -7;
    Enrolment enrolment(ScriptedFp, view, folder);
    enrolment.Register(42, false);
    EXPECT_EQ(view.statuses.back(), "Save OK!");
    EXPECT_TRUE(TemplateFile::ReadTemplateFile(File("FingerTemplete")).ok());
}

TEST_F(EnrolmentTest, TwoFingersWriteBothFiles) {
    script.probes = Fingers(6);
    Enrolment enrolment(ScriptedFp, view, folder);
    enrolment.Register(42, true);
    EXPECT_EQ(view.boxes, (std::vector<std::string>{"Registering first fingerprint start",
                                                    "Registering second fingerprint start"}));
    for (const char* sub : {"FingerTemplete", "FingerTemplete1"}) {
        const auto read = TemplateFile::ReadTemplateFile(File(sub));
        ASSERT_EQ(read.status, TemplateFile::ReadStatus::Record) << sub;
        EXPECT_EQ(read.record[8], 42);  // the ID in the first word
    }
    EXPECT_EQ(view.statuses.back(), "Save OK!");
    EXPECT_TRUE(view.start);
    EXPECT_FALSE(view.stop);
    EXPECT_EQ(view.pictures, 6);
}

TEST_F(EnrolmentTest, StopDuringTheFirstOfTwoWritesNothing) {
    // The finger never lifts: the stop must still end the wait.
    script.probes = {50};
    for (int i = 0; i < 200; ++i) script.probes.push_back(50);
    Enrolment enrolment(ScriptedFp, view, folder);
    int pumps = 0;
    view.onPump = [&] {
        if (++pumps == 5) enrolment.RequestStop();
    };
    enrolment.Register(42, true);
    EXPECT_EQ(view.statuses.back(), "Registering stopped.");
    EXPECT_EQ(view.boxes, (std::vector<std::string>{"Registering first fingerprint start"}));
    EXPECT_FALSE(fs::exists(File("FingerTemplete")));
    EXPECT_FALSE(fs::exists(File("FingerTemplete1")));
    EXPECT_EQ(script.calls[kFpBeginEnrol], 1);
    EXPECT_TRUE(view.start);
    EXPECT_FALSE(view.stop);
}

TEST_F(EnrolmentTest, UserIdZero) {
    Enrolment enrolment(ScriptedFp, view, folder);
    enrolment.Register(0, false);
    EXPECT_EQ(view.boxes, (std::vector<std::string>{"Input user ID and restart"}));
    EXPECT_TRUE(script.journal.empty());
    EXPECT_FALSE(view.start);
    EXPECT_TRUE(view.stop);
}

TEST_F(EnrolmentTest, FailedSaveIsReported) {
    script.probes = Fingers(3);
    std::ofstream(folder / "FingerTemplete") << "a file where the folder belongs";
    Enrolment enrolment(ScriptedFp, view, folder);
    enrolment.Register(42, false);
    EXPECT_EQ(view.statuses.back(), "Save failed!");
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].rfind("Save failed!", 0), 0u);
}

}  // namespace
}  // namespace ravix
