#include "engine/log_reads.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace engine {

namespace {

constexpr uint32_t kAccessValues = 12;
constexpr uint32_t kSystemValues = 9;

// Every piece written, or none left behind: a refused read is read again whole. The first
// `stored` records are written as stored already: a kill before this read's acknowledgement
// leaves the whole read for the next start to know when it comes again.
template <typename Batch, typename Record>
bool Journalled(int k, const std::vector<Record>& read, size_t stored, const RecordJournal& journal,
                std::vector<Batch>& kept, QString& error) {
    std::vector<Batch> batches;
    for (size_t from = 0; from < read.size(); from += kRecordsPerBatch) {
        const size_t to = std::min(read.size(), from + kRecordsPerBatch);
        const size_t skip = std::clamp(stored, from, to) - from;
        Batch b;
        b.k = k;
        b.records.assign(read.begin() + static_cast<std::ptrdiff_t>(from),
                         read.begin() + static_cast<std::ptrdiff_t>(to));
        b.entry = journal.Write(b.records, &error, static_cast<uint32_t>(batches.size()),
                                static_cast<uint32_t>(skip));
        if (b.entry.Empty()) {
            for (const Batch& written : batches) written.entry.Remove();
            return false;
        }
        b.records.erase(b.records.begin(), b.records.begin() + static_cast<std::ptrdiff_t>(skip));
        batches.push_back(std::move(b));
    }
    kept = std::move(batches);
    return true;
}

const AccessRecord& RecordOf(const ReadAccess& a) {
    return a.record;
}
const SystemRecord& RecordOf(const SystemRecord& r) {
    return r;
}

// Every field equal: the records are integers only, with nothing between them.
template <typename Record>
bool Same(const Record& a, const Record& b) {
    static_assert(std::has_unique_object_representations_v<Record>);
    return std::memcmp(&a, &b, sizeof(Record)) == 0;
}

// How many records at the read's start are the earlier run's unacknowledged ones: all of them,
// or none when the read does not begin with every one (a double is better than a loss).
template <typename Read, typename Record>
size_t Resent(const std::vector<Read>& read, const std::vector<Record>* resent) {
    if (!resent || resent->empty() || read.size() < resent->size()) return 0;
    for (size_t i = 0; i < resent->size(); ++i)
        if (!Same(RecordOf(read[i]), (*resent)[i])) return 0;
    return resent->size();
}

// read gets the whole read as it came, the records sent again included.
template <typename Batch, typename Record, typename Sent, typename Unpack>
device::LogKeeper KeeperOf(int k, const RecordJournal& journal, const std::vector<Sent>* resent,
                           std::vector<Batch>& kept, std::vector<Record>& read, QString& error,
                           bool& refused, uint32_t each, Unpack unpack) {
    return [k, &journal, resent, &kept, &read, &error, &refused, each, unpack](
               const int32_t* values, uint32_t count) {
        read.clear();
        read.reserve(count);
        for (uint32_t i = 0; i < count; ++i) read.push_back(unpack(k, values + each * i));
        refused = !Journalled(k, read, Resent(read, resent), journal, kept, error);
        return !refused;
    };
}

// A read whose records were kept and whose acknowledgement then did not leave: the terminal
// still has all of them and sends them again from the first. Kept in an entry of their own, all
// stored, so that a start before that read knows them too (without it, a double: no loss).
template <typename Read, typename Record>
void HoldUnacknowledged(const std::vector<Read>& read, const RecordJournal& journal,
                        MaySendAgain<Record>* held) {
    if (!held) return;
    held->records.reserve(read.size());
    for (const Read& r : read) held->records.push_back(RecordOf(r));
    held->kept = journal.Write(read, nullptr, 0, static_cast<uint32_t>(read.size()));
}

template <typename Batch, typename Read, typename Record>
LogRead Ended(int32_t result, bool refused, const std::vector<Batch>& kept,
              const std::vector<Read>& read, const RecordJournal& journal,
              MaySendAgain<Record>* unacknowledged) {
    if (refused) return LogRead::NotKept;
    if (result == device::False) {
        if (!kept.empty()) HoldUnacknowledged(read, journal, unacknowledged);
        return LogRead::NotRead;
    }
    for (const Batch& b : kept) b.entry.Acknowledge();
    return LogRead::New;
}

}  // namespace

ReadAccess AccessFromValues(int k, const int32_t* v) {
    ReadAccess a;
    AccessRecord& r = a.record;
    r.controller = k;
    r.user = v[0];
    r.granted = v[1];
    r.method = v[2];
    r.doorMode = v[3];
    r.funKey = v[4];
    r.sensor = v[5];
    r.year = v[6];
    r.month = v[7];
    r.day = v[8];
    r.hour = v[9];
    r.minute = v[10];
    // The seconds come with the photo mark in their second byte.
    r.second = v[11] % 256;
    a.photo = (v[11] / 256) % 256 != 0;
    return a;
}

SystemRecord SystemFromValues(int k, const int32_t* v) {
    SystemRecord r;
    r.controller = k;
    r.value = v[0];
    r.flag = v[1];
    r.code = v[2];
    r.year = v[3];
    r.month = v[4];
    r.day = v[5];
    r.hour = v[6];
    r.minute = v[7];
    r.second = v[8];
    return r;
}

LogRead ReadAccessLog(int k, int32_t machine, device::TRV9QPC& e, const RecordJournal& journal,
                      const std::vector<AccessRecord>* resent, std::vector<AccessBatch>& kept,
                      QString& error, MaySendAgain<AccessRecord>* unacknowledged) {
    bool refused = false;
    std::vector<ReadAccess> read;
    const int32_t result = e.ReadGeneralLogData(
        machine, KeeperOf<AccessBatch>(k, journal, resent, kept, read, error, refused,
                                       kAccessValues, AccessFromValues));
    return Ended(result, refused, kept, read, journal, unacknowledged);
}

LogRead ReadSystemLog(int k, int32_t machine, device::TRV9QPC& e, const RecordJournal& journal,
                      const std::vector<SystemRecord>* resent, std::vector<SystemBatch>& kept,
                      QString& error, SystemRecord* last,
                      MaySendAgain<SystemRecord>* unacknowledged) {
    bool refused = false;
    std::vector<SystemRecord> read;
    const int32_t result = e.ReadSuperLogData(
        machine, KeeperOf<SystemBatch>(k, journal, resent, kept, read, error, refused,
                                       kSystemValues, SystemFromValues));
    if (last && !read.empty()) *last = read.back();
    return Ended(result, refused, kept, read, journal, unacknowledged);
}

}  // namespace engine
