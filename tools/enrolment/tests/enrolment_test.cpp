// The enrolment against a scripted engine entry point: the capture rule, every failure with
// its box, status, beep, files and buttons, two fingers and a stop.
#include "enrolment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <vector>

#include "data/template_file.h"

namespace ravix {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCheckScannerText = "Please check USB Scanner!";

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

TEST_F(EnrolmentTest, CaptureRule) {
    struct Case {
        const char* name;
        std::deque<int> probes;  // before the first sample is accepted
        int captures;            // images taken for the first sample
    };
    const Case cases[] = {
        {"3, 6, 7: the third", {3, 6, 7}, 3},
        {"10, 30, 47: the third", {10, 30, 47}, 3},
        {"0 at once", {0}, 1},
        {"1 at once", {1}, 1},
        {"5, 6: the second", {5, 6}, 2},
        {"negatives never count", {-1, 3, -4, 4}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = Script{};
        script.probes = c.probes;
        script.probes.push_back(-1);  // lifted
        for (int p : Fingers(2)) script.probes.push_back(p);
        Enrolment enrolment(ScriptedFp, view, folder);
        view = View{};
        enrolment.Register(42, false);
        EXPECT_EQ(view.statuses.back(), "Save OK!");
        // Images taken before the first sample was added.
        int images = 0;
        for (const auto& [command, p2] : script.journal) {
            if (command == kFpAddSample) break;
            images += command == kFpImage;
        }
        EXPECT_EQ(images, c.captures);
    }
}

TEST_F(EnrolmentTest, Failures) {
    struct Case {
        const char* name;
        int32_t command;
        int result;
        int at;  // the call that fails; 0: every call
        const char* box;
        const char* status;
        std::vector<unsigned> beeps;
        bool buttonsIdle;  // start enabled, stop disabled afterwards
    };
    const Case cases[] = {
        {"begin refused", kFpBeginEnrol, 1, 0, "", "", {kBeepHand}, false},
        {"capture fails while sampling",
         kFpCapture,
         1,
         1,
         kCheckScannerText,
         "Capture fail.",
         {kBeepHand},
         true},
        {"capture fails while lifting",
         kFpCapture,
         1,
         2,
         kCheckScannerText,
         "Capture fail.",
         {kBeepExclamation},
         true},
        {"image fails", kFpImage, 1, 0, kCheckScannerText, "Get image fail.", {kBeepHand}, true},
        {"extract fails", kFpExtract, 1, 0, "", "Can't extract feature.", {kBeepHand}, true},
        {"merge fails",
         kFpMerge,
         -1,
         0,
         "",
         "Fp Merge Error!",
         {kBeepExclamation, kBeepExclamation, kBeepExclamation, kBeepHand},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = Script{};
        script.probes = Fingers(3);
        script.failures[c.command] = c.result;
        if (c.at) script.failAt[c.command] = c.at;
        fs::create_directories(folder / "FingerTemplete");
        std::ofstream(File("FingerTemplete")) << "old";
        view = View{};
        Enrolment enrolment(ScriptedFp, view, folder);
        enrolment.Register(42, false);
        EXPECT_EQ(view.boxes.empty() ? "" : view.boxes.back(), std::string(c.box));
        EXPECT_EQ(view.statuses.empty() ? "" : view.statuses.back(), std::string(c.status));
        EXPECT_EQ(view.beeps, c.beeps);
        EXPECT_EQ(view.start && !view.stop, c.buttonsIdle);
        EXPECT_EQ(fs::file_size(File("FingerTemplete")), 3u);  // left as it was
    }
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
