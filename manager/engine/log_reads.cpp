#include "engine/log_reads.h"

#include <algorithm>

namespace engine {

namespace {

constexpr uint32_t kAccessValues = 12;
constexpr uint32_t kSystemValues = 9;

// Every piece written, or none left behind: a refused read is read again whole.
template <typename Batch, typename Record>
bool Journalled(int k, const std::vector<Record>& read, const RecordJournal& journal,
                std::vector<Batch>& kept, QString& error) {
    std::vector<Batch> batches;
    for (size_t from = 0; from < read.size(); from += kRecordsPerBatch) {
        Batch b;
        b.k = k;
        b.records.assign(read.begin() + static_cast<std::ptrdiff_t>(from),
                         read.begin() + static_cast<std::ptrdiff_t>(
                                            std::min(read.size(), from + kRecordsPerBatch)));
        b.entry = journal.Write(b.records, &error);
        if (b.entry.Empty()) {
            for (const Batch& written : batches) written.entry.Remove();
            return false;
        }
        batches.push_back(std::move(b));
    }
    kept = std::move(batches);
    return true;
}

template <typename Batch, typename Record, typename Unpack>
device::LogKeeper KeeperOf(int k, const RecordJournal& journal, std::vector<Batch>& kept,
                           QString& error, bool& refused, uint32_t each, Unpack unpack) {
    return [k, &journal, &kept, &error, &refused, each, unpack](const int32_t* values,
                                                                uint32_t count) {
        std::vector<Record> read;
        read.reserve(count);
        for (uint32_t i = 0; i < count; ++i) read.push_back(unpack(k, values + each * i));
        refused = !Journalled(k, read, journal, kept, error);
        return !refused;
    };
}

LogRead Ended(int32_t result, bool refused) {
    if (refused) return LogRead::NotKept;
    return result != device::False ? LogRead::New : LogRead::NotRead;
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
                      std::vector<AccessBatch>& kept, QString& error) {
    bool refused = false;
    const int32_t result = e.ReadGeneralLogData(
        machine, KeeperOf<AccessBatch, ReadAccess>(k, journal, kept, error, refused, kAccessValues,
                                                   AccessFromValues));
    return Ended(result, refused);
}

LogRead ReadSystemLog(int k, int32_t machine, device::TRV9QPC& e, const RecordJournal& journal,
                      std::vector<SystemBatch>& kept, QString& error) {
    bool refused = false;
    const int32_t result = e.ReadSuperLogData(
        machine, KeeperOf<SystemBatch, SystemRecord>(k, journal, kept, error, refused,
                                                     kSystemValues, SystemFromValues));
    return Ended(result, refused);
}

}  // namespace engine
