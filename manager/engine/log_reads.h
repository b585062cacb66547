// A visit's log reads: a read's records are in the journal before the terminal is told they
// were read, so that a kill at any instant leaves them either on the terminal or on disk.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "data/device_control.h"
#include "engine/record_journal.h"
#include "engine/visit_plan.h"

namespace engine {

// Records of one read are journalled and applied in pieces of this many: an apply stays within
// its time budget, and a piece is one file.
constexpr size_t kRecordsPerBatch = 256;

// How a log read ended.
enum class LogRead {
    New,      // records came and were acknowledged
    NotRead,  // the read gave 0: nothing new, or a failure (the terminal's last error says)
    NotKept,  // the journal could not take them: acknowledged as none read, still on the terminal
};

// One log read of controller k (its machine number machine). kept gets the read's journalled
// pieces, also when the acknowledgement then fails (the terminal may have taken it), marked
// acknowledged when the read succeeded; error says why the journal could not take a read.
// resent (may be null): records journalled before whose acknowledgement was not seen to leave.
// A read that begins with all of them is the terminal sending them again: they are in the
// history, journalled as stored and not handed on; the whole read is acknowledged.
// unacknowledged (may be null) gets a read whose records were journalled and whose
// acknowledgement then did not leave: what the terminal may send again, in an entry that keeps
// it across a kill.
LogRead ReadAccessLog(int k, int32_t machine, device::TRV9QPC& e, const RecordJournal& journal,
                      const std::vector<AccessRecord>* resent, std::vector<AccessBatch>& kept,
                      QString& error, MaySendAgain<AccessRecord>* unacknowledged = nullptr);
// last (may be null) gets the read's last record, also one sent again.
LogRead ReadSystemLog(int k, int32_t machine, device::TRV9QPC& e, const RecordJournal& journal,
                      const std::vector<SystemRecord>* resent, std::vector<SystemBatch>& kept,
                      QString& error, SystemRecord* last = nullptr,
                      MaySendAgain<SystemRecord>* unacknowledged = nullptr);

// One record from the values the log walk hands out.
ReadAccess AccessFromValues(int k, const int32_t* values);
SystemRecord SystemFromValues(int k, const int32_t* values);

}  // namespace engine
