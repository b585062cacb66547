// Putting a built user on a terminal: its enrolment record, then its user info. What the
// senders differ in (the card as text, when the info follows) is a rule; the retries around it
// are Mod_TQ7000::TryOnController's.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "data/enroll_record.h"

namespace device {
class TRV9QPC;
}

namespace enrolment {

enum class InfoAfter {
    RecordTaken,     // only when the terminal took the record
    RecordAnswered,  // unless the terminal did not answer the record
    Always,
    Never,  // a temporary-ID record goes without user info
};

struct PutRules {
    // The record goes with its card as text (INTER position 9).
    std::optional<QString> card_text{};
    InfoAfter info = InfoAfter::RecordTaken;
};

struct PutResult {
    bool record = false;
    bool info = false;        // also true when the rules send none
    int32_t record_code = 0;  // the device code the record left; read for RecordAnswered only
    bool Done() const { return record && info; }
};

// The terminal writes into the buffers it is given: copies go, so a retry sends the same bytes.
PutResult PutOnTerminal(device::TRV9QPC& element, int32_t machine, int32_t user,
                        const EnrollRecord& record, const UserInfoBlock& info,
                        const PutRules& rules = {});

}  // namespace enrolment
