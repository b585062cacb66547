// Logs, access photos and the terminal clock.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <tuple>
#include <vector>

#include "exchange.h"
#include "operations.h"
#include "platform/byte_order.h"
#include "platform/log_keeper.h"

namespace sdk {

namespace {

LogCache& CacheOf(CTerminal& t, bool general) {
    return general ? t.caches.generalLog : t.caches.superLog;
}

// The walk's next record, unpacked into *out; false with the error set when there is none.
template <typename Values, typename Decode>
bool NextValues(CTerminal& t, uint32_t machine, LogCache& c, Decode decode, Values* out) {
    if (!c.tagged) {
        t.lastError = kBadArgument;
        return false;
    }
    if (c.readPosition >= c.count) {
        t.lastError = kNoMoreData;
        return false;
    }
    t.lastError = kOk;
    Select(machine);
    const size_t at = c.readPosition++;
    if (c.values.empty()) {
        *out = ValuesOf(decode(&c.records[kLogRecordSize * at]));
    } else {
        std::copy_n(c.values.begin() + static_cast<std::ptrdiff_t>(out->size() * at), out->size(),
                    out->begin());
    }
    return true;
}

// Unpacked into c.spareValues for the calling thread's keeper and handed to it, when it has
// one: the walk then hands out these values. Without a keeper nothing is unpacked here.
bool KeptByCaller(LogCache& c, uint32_t n, bool general) {
    c.spareValues.clear();
    if (!PlatformHasLogKeeper()) return true;
    const size_t each =
        general ? std::tuple_size_v<GeneralLogValues> : std::tuple_size_v<SuperLogValues>;
    c.spareValues.resize(each * n);
    int32_t* out = c.spareValues.data();
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* r = c.spare.data() + kLogRecordSize * i;
        if (general) {
            const GeneralLogValues v = ValuesOf(DecodeGeneralLog(r));
            out = std::copy(v.begin(), v.end(), out);
        } else {
            const SuperLogValues v = ValuesOf(DecodeSuperLog(r));
            out = std::copy(v.begin(), v.end(), out);
        }
    }
    return PlatformKeepLog(general ? 1 : 0, c.spareValues.data(), n) != 0;
}

}  // namespace

int ReadLog(CTerminal& t, uint32_t machine, bool general) {
    LogCache& c = CacheOf(t, general);
    Begin(t, machine);
    c.tagged = true;
    uint32_t n = 0;
    if (!SendCommand(t,
                     general ? DeviceCommand::ReadGeneralLogData : DeviceCommand::ReadSuperLogData,
                     0, 0) ||
        !Accepted(t, &n))
        return 0;
    if (n == 0) {
        c.count = c.readPosition = 0;
        c.records.clear();
        c.values.clear();
        t.lastError = kNoMoreData;
        return 0;
    }
    if (n > (general ? kMaxGeneralLogs : kMaxSuperLogs)) {
        t.lastError = kReceiveFailed;
        return 0;
    }
    // Received beside the cache, so a failed read leaves the earlier records as they were.
    c.spare.resize(static_cast<size_t>(n) * kLogRecordSize);
    if (!BulkReceive(t, c.spare.data(), static_cast<uint32_t>(c.spare.size()))) return 0;
    // Acknowledged records are gone from the terminal: the caller keeps them before it is told.
    // Records it could not keep are acknowledged as none read, so the terminal keeps them and
    // the next exchange starts clean; the read fails with 501.
    const bool kept = KeptByCaller(c, n, general);
    uint8_t ack[4];
    platform::PutLe32(ack, kept ? n : 0);
    if (!kept) {
        SendData(t, ack, sizeof ack);
        return 0;
    }
    if (!SendData(t, ack, sizeof ack)) return 0;
    std::swap(c.records, c.spare);
    std::swap(c.values, c.spareValues);
    c.count = n;
    c.readPosition = 0;
    return Done(t);
}

int GetSuperLogData(CTerminal& t, uint32_t machine, SuperLogValues* log) {
    return NextValues(t, machine, t.caches.superLog, DecodeSuperLog, log) ? 1 : 0;
}

int GetGeneralLogData(CTerminal& t, uint32_t machine, GeneralLogValues* log) {
    return NextValues(t, machine, t.caches.generalLog, DecodeGeneralLog, log) ? 1 : 0;
}

int GetPhotoLogData(CTerminal& t, uint32_t machine, uint32_t userId, const DateTime& when,
                    int32_t* size, uint8_t* buffer) {
    if (!Verdict(t, size && *size >= 0 && (buffer || *size == 0))) return 0;
    const uint64_t capacity = static_cast<uint32_t>(*size);
    uint8_t key[8];
    platform::PutLe32(key, userId);
    platform::PutLe32(key + 4, ToSeconds2000(when));
    Begin(t, machine);
    uint32_t photo = 0;
    if (!SendCommand(t, DeviceCommand::GetPhotoLogData, 0, 0) || !SendData(t, key, sizeof key) ||
        !ReceivePhoto(t, buffer, capacity, &photo))
        return 0;
    *size = static_cast<int32_t>(photo);
    if (photo == 0) return 1;  // no photo: 501 stays
    return Done(t);
}

int GetDeviceTime(CTerminal& t, uint32_t machine, DateTime* time, int32_t* weekday) {
    Begin(t, machine);
    uint8_t seconds[4];
    if (!SendCommand(t, DeviceCommand::GetDeviceTime, 0, 4) ||
        !ReceiveData(t, seconds, sizeof seconds) || !Accepted(t))
        return 0;
    *time = FromSeconds2000(platform::GetLe32(seconds));
    *weekday = Weekday(platform::GetLe32(seconds));
    return Done(t);
}

int SetDeviceTime(CTerminal& t, uint32_t machine) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const DateTime when{(local.tm_year + 1900) % 100,
                        local.tm_mon + 1,
                        local.tm_mday,
                        local.tm_hour,
                        local.tm_min,
                        local.tm_sec};
    uint8_t seconds[4];
    platform::PutLe32(seconds, ToSeconds2000(when));
    Begin(t, machine);
    if (!SendCommand(t, DeviceCommand::SetDeviceTime, 0, 4) ||
        !SendData(t, seconds, sizeof seconds) || !Accepted(t))
        return 0;
    return Done(t);
}

}  // namespace sdk
