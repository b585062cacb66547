/*
 * Writes one user's enrolment record to a terminal, then lets the rules decide whether the user
 * info follows, and reports both outcomes.
 */
#include "data/enroll_put.h"

#include "data/device_control.h"

namespace enrolment {

PutResult PutOnTerminal(device::TRV9QPC& element, int32_t machine, int32_t user,
                        const EnrollRecord& record, const UserInfoBlock& info,
                        const PutRules& rules) {
    // The SDK call takes a writable pointer, so it gets a copy.
    EnrollRecord record_buffer = record;
    PutResult result;
    if (rules.card_text) {
        QString text = *rules.card_text;
        result.record = element.SetEnrollDataString(machine, user, record_buffer.ints.data(),
                                                    text) != device::False;
    } else {
        result.record =
            element.SetEnrollData(machine, user, record_buffer.ints.data()) != device::False;
    }
    bool send_info = true;
    switch (rules.info) {
        case InfoAfter::RecordTaken:
            send_info = result.record;
            break;
        case InfoAfter::RecordAnswered:
            // Read before SetUserInfo, whose own outcome would replace this code.
            element.GetLastError(machine, result.record_code);
            // A refusal such as kNotDone still sends the info; a time-out skips it, sparing a
            // second full wait.
            send_info = !device::Unanswered(result.record_code);
            break;
        case InfoAfter::Always:
            break;
        case InfoAfter::Never:
            // Nothing is sent, yet info counts as done.
            result.info = true;
            return result;
    }
    if (send_info) {
        UserInfoBlock info_buffer = info;
        result.info = element.SetUserInfo(machine, user, info_buffer.ints.data()) != device::False;
    }
    return result;
}

}  // namespace enrolment
