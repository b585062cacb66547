// Record decoders of the device SDK: log records, user-list entries, the enrolment record's
// text form, name fields and dotted addresses, with their invariants.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "address.h"
#include "platform/byte_order.h"
#include "records.h"
#include "seconds2000.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// Serves both log kinds, so it holds only what they share; seconds are left to the caller.
template <typename Log>
void CheckTime(const Log& log) {
    // 2^32 seconds are about 136.1 years, the span past 2000 that this limit leaves.
    Check(log.year >= 2000 && log.year <= 2136);
    Check(log.month >= 1 && log.month <= 12);
    Check(log.day >= 1 && log.day <= 31);
    Check(log.hour >= 0 && log.hour < 24 && log.minute >= 0 && log.minute < 60);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sdk;
    // Only whole records are decoded, and a shorter tail is skipped. The same bytes go through
    // both decoders.
    for (size_t at = 0; at + kLogRecordSize <= size; at += kLogRecordSize) {
        const GeneralLog g = DecodeGeneralLog(data + at);
        CheckTime(g);
        // Only the low byte of second is held below 60; its higher bits go unchecked.
        Check((g.second & 0xFF) < 60 && g.granted <= 1 && g.sensor <= 1 && g.doorMode < 16);
        const SuperLog s = DecodeSuperLog(data + at);
        CheckTime(s);
        Check(s.code >= 0 && s.code < 0x8000);
        const uint32_t seconds = platform::GetLe32(data + at);
        Check(ToSeconds2000(FromSeconds2000(seconds)) == seconds);
    }

    UserListCache cache;
    const size_t entries = size / kListEntrySize;
    // A limit of 0 to 15 slots, often below the entry count, so a full cache is tried too. Empty
    // input has no first byte to read.
    const size_t maxSlots = size ? data[0] % 16 : 0;
    MergeUserList(data, entries, maxSlots, cache);
    Check(cache.ids.size() <= maxSlots && cache.records.size() == cache.ids.size() * kEnrollSize);

    if (size >= kEnrollTextSize) {
        std::vector<uint8_t> record(kEnrollSize), text(kEnrollTextSize);
        const std::string card = SplitEnrollText(data, record.data());
        Check(card.size() <= kCardTextSize);
        BuildEnrollText(record.data(), card, text.data());
        std::vector<uint8_t> again(kEnrollSize);
        // The records are compared, not the texts: the input text is arbitrary and need not be
        // rebuilt byte for byte.
        Check(SplitEnrollText(text.data(), again.data()) == card && again == record);
    }
    if (size >= kNameFieldSize) Check(ParseNameField(data).size() <= kNameFieldSize / 2);

    const std::string address(reinterpret_cast<const char*>(data), size < 32 ? size : 32);
    uint32_t ip = 0;
    if (ParseIpv4(address, &ip)) {
        char back[16];
        std::snprintf(back, sizeof back, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255,
                      ip & 255);
        Check(address == back);
    }
    return 0;
}
