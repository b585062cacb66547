/*
 * Takes three samples of a finger through the engine, merges them into one template and saves it,
 * for one finger or two. Register calls Finger for each, and Finger alternates CaptureFinger with
 * WaitForLift before merging and saving. The engine works on two shared buffers: image_ for the
 * picture, and template_, first for each sample and then for the merged result. The loops poll on
 * the caller's thread; PumpMessages lets window events in, and RequestStop, called from one of
 * them, sets the stop_ flag that the loops test.
 */
#include "enrolment.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "finger_file.h"

namespace ravix {

namespace {

constexpr int kSamples = 3;
constexpr int kSettleStep = 2;     // a probe that rises by this much may still be settling
constexpr int kSettledProbe = 45;  // above it, a finger is taken at once
constexpr const char* kCheckScanner = "Please check USB Scanner!";
constexpr const char* kTakeOff = "Please take off the finger.";

std::string Format(const char* pattern, int value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

}  // namespace

Enrolment::Enrolment(FpEntry fp, EnrolmentView& view, std::filesystem::path programFolder)
    : fp_(fp), view_(view), folder_(std::move(programFolder)) {}

int Enrolment::Fp(int32_t command, intptr_t p1, intptr_t p2) const {
    return fp_(command, p1, p2, 0);
}

bool Enrolment::PumpMessages() {
    view_.Pump();
    return !stop_;
}

Enrolment::Outcome Enrolment::Stopped() {
    view_.SetStatus("Registering stopped.");
    std::fill(std::begin(image_), std::end(image_), 0);
    return Outcome::Stopped;
}

Enrolment::Outcome Enrolment::CaptureFinger() {
    int highest = 0;
    PumpMessages();
    for (;;) {
        // Tested at the top, so each path that loops back after pumping honours a stop.
        if (stop_) return Stopped();
        if (Fp(kFpCapture) != 0) {
            view_.ShowMessage(kCheckScanner);
            view_.SetStatus("Capture fail.");
            std::fill(std::begin(image_), std::end(image_), 0);
            return Outcome::Failed;
        }
        const int probe = Fp(kFpProbe);
        if (probe < 0) {  // no finger yet
            PumpMessages();
            continue;
        }
        if (Fp(kFpImage, reinterpret_cast<intptr_t>(image_)) != 0) {
            view_.ShowMessage(kCheckScanner);
            view_.SetStatus("Get image fail.");
            std::fill(std::begin(image_), std::end(image_), 0);
            return Outcome::Failed;
        }
        view_.ShowPicture(std::span<const uint8_t, kImageSize>(image_, kImageSize));
        // Rising probes mean another round: with 20, 30, 31 the first two loop again, and 31,
        // below 30 + 2, is taken. A first probe of 50 is above 45 and is taken at once.
        if (probe >= highest + kSettleStep && probe <= kSettledProbe) {
            highest = probe;
            PumpMessages();
            continue;
        }
        view_.SetStatus(kTakeOff);
        // The result is not needed here: a stop is picked up by WaitForLift or, after the last
        // sample, by the check before the save.
        PumpMessages();
        if (Fp(kFpExtract, reinterpret_cast<intptr_t>(template_)) != 0) {
            view_.SetStatus("Can't extract feature.");
            return Outcome::Failed;
        }
        return Outcome::Done;
    }
}

Enrolment::Outcome Enrolment::WaitForLift() {
    view_.SetStatus(kTakeOff);
    // Stop is honoured here as in the capture loop: the finger may never be lifted.
    if (!PumpMessages()) return Stopped();
    for (;;) {
        if (Fp(kFpCapture) != 0) {
            view_.ShowMessage(kCheckScanner);
            view_.SetStatus("Capture fail.");
            return Outcome::Failed;
        }
        if (Fp(kFpProbe) < 0) return Outcome::Done;
        if (!PumpMessages()) return Stopped();
    }
}

Enrolment::Outcome Enrolment::Finger(uint32_t userId, bool second) {
    if (Fp(kFpBeginEnrol) != 0) {
        view_.Beep(kBeepHand);
        return Outcome::Refused;
    }
    // Clears a stop left from an earlier run, which would end the first capture at once.
    stop_ = false;
    for (int sample = 1; sample <= kSamples; ++sample) {
        view_.SetStatus(Format("Place the finger %dth, please!", sample));
        const Outcome captured = CaptureFinger();
        if (captured != Outcome::Done) {
            view_.Beep(kBeepHand);
            return captured;
        }
        Fp(kFpAddSample, reinterpret_cast<intptr_t>(template_), sample);
        view_.Beep(kBeepExclamation);
        view_.SetStatus(Format("%dth success!", sample));
        // The finger must leave the scanner between samples; the third has no further sample to
        // wait for.
        if (sample < kSamples) {
            const Outcome lifted = WaitForLift();
            if (lifted != Outcome::Done) {
                if (lifted == Outcome::Stopped) view_.Beep(kBeepHand);
                return lifted;
            }
        }
    }
    // Only a negative result is a failure here, unlike capture, image and extract, where any
    // nonzero one is. On success template_ is what SaveFinger gets as the merged template.
    if (Fp(kFpMerge, reinterpret_cast<intptr_t>(template_)) < 0) {
        view_.Beep(kBeepHand);
        view_.SetStatus("Fp Merge Error!");
        return Outcome::Failed;
    }
    view_.Beep(kBeepExclamation);
    view_.SetStatus("Making Registering feature success.");
    if (stop_) return Outcome::Stopped;
    // Only now is the file touched: a failed or stopped finger leaves it as it was.
    std::string error;
    if (!SaveFinger(folder_, second ? TemplateFile::Finger::Second : TemplateFile::Finger::First,
                    userId, std::span<const uint8_t, kTemplateBytes>(template_, kTemplateBytes),
                    &error)) {
        view_.SetStatus("Save failed!");
        view_.ShowMessage("Save failed!\n" + error);
        return Outcome::Failed;
    }
    view_.SetStatus("Save OK!");
    return Outcome::Done;
}

void Enrolment::Register(uint32_t userId, bool twoFingers) {
    view_.SetButtons(false, true);
    if (userId == 0) {
        view_.ShowMessage("Input user ID and restart");
        return;
    }
    running_ = true;
    for (int k = 0; k <= (twoFingers ? 1 : 0); ++k) {
        if (twoFingers)
            view_.ShowMessage(k == 0 ? "Registering first fingerprint start"
                                     : "Registering second fingerprint start");
        const Outcome outcome = Finger(userId, k == 1);
        if (outcome == Outcome::Refused) {  // the buttons stay as they are
            running_ = false;
            return;
        }
        // A failed first finger does not end the run: when two fingers are wanted, the second is
        // still enrolled.
        if (outcome == Outcome::Stopped) break;
    }
    // Must be false before Register returns: for a pending close the dialog calls EndProgram next,
    // which would otherwise only ask for another stop.
    running_ = false;
    view_.SetButtons(true, false);
}

}  // namespace ravix
