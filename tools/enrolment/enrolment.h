// The enrolment of one or two fingers: three samples per finger from the scanner through the
// engine's entry point, merged into a template and written as the finger's file. Plain C++;
// the window is reached through EnrolmentView.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace ravix {

constexpr size_t kImageSide = 256;
constexpr size_t kImageSize = kImageSide * kImageSide;
constexpr size_t kTemplateBytes = 1404;

// fp(command, p1, p2, p3); buffers go as pointers in p1.
using FpEntry = int (*)(int32_t command, intptr_t p1, intptr_t p2, intptr_t p3);

enum FpCommand : int32_t {
    kFpOpen = 1,
    kFpClose = 2,
    kFpBeginEnrol = 31,
    kFpAddSample = 34,
    kFpMerge = 35,
    kFpCapture = 61,
    kFpProbe = 62,
    kFpImage = 63,
    kFpExtract = 64,
};

enum BeepKind : unsigned { kBeepOk = 0, kBeepHand = 16, kBeepExclamation = 48 };

class EnrolmentView {
  public:
    virtual ~EnrolmentView() = default;
    virtual void SetStatus(const std::string& text) = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    virtual void Beep(unsigned kind) = 0;
    virtual void ShowPicture(std::span<const uint8_t, kImageSize> grey) = 0;
    virtual void Pump() = 0;  // runs the window's pending events
    virtual void SetButtons(bool startEnabled, bool stopEnabled) = 0;
};

class Enrolment {
  public:
    Enrolment(FpEntry fp, EnrolmentView& view, std::filesystem::path programFolder);

    // "Register Start": the first finger, and the second when twoFingers.
    void Register(uint32_t userId, bool twoFingers);
    void RequestStop() { stop_ = true; }
    bool Running() const { return running_; }

  private:
    enum class Outcome { Done, Failed, Stopped, Refused };
    Outcome Finger(uint32_t userId, bool second);
    Outcome CaptureFinger();
    Outcome WaitForLift();
    bool PumpMessages();  // false when a stop was asked for
    Outcome Stopped();
    int Fp(int32_t command, intptr_t p1 = 0, intptr_t p2 = 0) const;

    FpEntry fp_;
    EnrolmentView& view_;
    std::filesystem::path folder_;
    bool stop_ = false;
    bool running_ = false;
    uint8_t template_[kTemplateBytes] = {};
    uint8_t image_[kImageSize] = {};
};

}  // namespace ravix
