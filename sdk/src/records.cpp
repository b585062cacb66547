/*
 * Converts between the terminal's byte layouts and plain structs or strings, doing no I/O and
 * keeping no state of its own. Callers supply buffers of the sizes fixed in the header, since the
 * raw pointers carry no length to check. User words, enrolment text and names are handled in both
 * directions, while log records are only decoded, first into a struct and then through ValuesOf
 * into a flat array. MergeUserList alone builds on earlier results, which it finds in the cache
 * passed to it.
 */
#include "records.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"
#include "seconds2000.h"

namespace sdk {

uint32_t PackUserInfo(const UserInfo& i) {
    // Each value is masked before it is shifted, so an oversized or negative one cannot spill into
    // its neighbour. Zones 1 and 2, mode 1 and class 3 give 1 + 1024 + 262144 + 1572864 = 1836033.
    return (static_cast<uint32_t>(i.timeZone1) & 0x1FF) |
           ((static_cast<uint32_t>(i.timeZone2) & 0x1FF) << 9) |
           ((static_cast<uint32_t>(i.mode) & 1) << 18) |
           ((static_cast<uint32_t>(i.userClass) & 0x1FFF) << 19);
}

UserInfo UnpackUserInfo(uint32_t w) {
    UserInfo i;
    i.timeZone1 = static_cast<int32_t>(w & 0x1FF);
    i.timeZone2 = static_cast<int32_t>((w >> 9) & 0x1FF);
    i.mode = static_cast<int32_t>((w >> 18) & 1);
    // No mask is needed, as an unsigned shift by 19 leaves just the 13 class bits.
    i.userClass = static_cast<int32_t>(w >> 19);
    return i;
}

bool UserInfoInRange(const UserInfo& i) {
    const auto zone = [](int32_t z) { return z >= 0 && z <= 257; };
    // 257 fits in 9 bits and 600 in 13, so zones and a class that pass here are packed without
    // loss.
    return zone(i.timeZone1) && zone(i.timeZone2) && i.userClass >= 0 && i.userClass <= 600;
}

void BuildEnrollText(const uint8_t* record, const std::string& cardText, uint8_t* text) {
    std::memset(text, 0, kEnrollTextSize);
    std::memcpy(text, record, 32);
    // A longer card text is cut at 17 bytes and a shorter one is padded by the zeros set above.
    // The parts end at 49 + 2832 = 2881, so the last 3 bytes of the text stay zero.
    std::memcpy(text + 32, cardText.data(), std::min(cardText.size(), kCardTextSize));
    std::memcpy(text + 49, record + 32, kEnrollSize - 32);
}

std::string SplitEnrollText(const uint8_t* text, uint8_t* record) {
    std::memcpy(record, text, 32);
    std::memcpy(record + 32, text + 49, kEnrollSize - 32);
    const auto* card = reinterpret_cast<const char*>(text + 32);
    // A card text of the full 17 bytes has no zero after it, hence the bounded length.
    return std::string(card, strnlen(card, kCardTextSize));
}

bool MergeUserList(const uint8_t* entries, size_t count, size_t maxSlots, UserListCache& cache) {
    for (size_t e = 0; e < count; ++e) {
        const uint8_t* entry = entries + e * kListEntrySize;
        const uint32_t id = platform::GetLe32(entry);
        const uint8_t flags = entry[5];
        // The position in ids is also the slot in records. When the ID is new, j equals the
        // current size, which is the slot the two appends below create.
        size_t j = std::find(cache.ids.begin(), cache.ids.end(), id) - cache.ids.begin();
        if (j == cache.ids.size()) {
            // Entries merged before this point stay in the cache, so the caller has to discard
            // them if it wants all or nothing.
            if (j >= maxSlots) return false;
            cache.ids.push_back(id);
            cache.records.resize(cache.records.size() + kEnrollSize, 0);
        }
        uint8_t* rec = cache.records.data() + j * kEnrollSize;
        // The manager word is overwritten by each entry, so the last one wins, while the flags
        // below are only ever set and add up. Two entries for one ID with flags 0x01 and 0x08
        // leave both the finger 1 and the card word at 1.
        platform::PutLe32(rec + kManagerFlag, entry[4]);
        if (flags & 0x10) platform::PutLe32(rec + kTempIdFlag, 1);
        if (flags & 0x08) platform::PutLe32(rec + kCardFlag, 1);
        if (flags & 0x01) platform::PutLe32(rec + kFinger1Flag, 1);
        if (flags & 0x02) platform::PutLe32(rec + kFinger2Flag, 1);
    }
    return true;
}

namespace {
template <typename Log>
void FillTime(Log& log, uint32_t seconds) {
    const DateTime t = FromSeconds2000(seconds);
    log.year = t.year + 2000;
    log.month = t.month;
    log.day = t.day;
    log.hour = t.hour;
    log.minute = t.minute;
    log.second = t.second;
}
}  // namespace

SuperLog DecodeSuperLog(const uint8_t* r) {
    SuperLog log;
    const uint32_t w = platform::GetLe32(r + 8);
    log.id = platform::GetLe32(r + 4);
    log.flag = static_cast<int32_t>(w & 1);
    // A word of 0x2B gives flag 1 and code 21.
    log.code = static_cast<int32_t>((w >> 1) & 0x7FFF);
    FillTime(log, platform::GetLe32(r));
    return log;
}

GeneralLog DecodeGeneralLog(const uint8_t* r) {
    GeneralLog log;
    const uint32_t w = platform::GetLe32(r + 8);
    log.userId = platform::GetLe32(r + 4);
    log.granted = static_cast<int32_t>(w & 1);
    log.method = static_cast<int32_t>((w >> 1) & 0xFF);
    log.doorMode = static_cast<int32_t>((w >> 9) & 0xF);
    log.funKey = static_cast<int32_t>((w >> 13) & 0xFF);
    log.sensor = static_cast<int32_t>((w >> 21) & 1);
    FillTime(log, platform::GetLe32(r));
    // These additions must follow FillTime, which assigns second afresh. Second 30 with bit 25 set
    // and 2 in bits 22-24 becomes 30 + 256 + 131072 = 131358.
    if (w & (1u << 25)) log.second += 256;
    log.second += static_cast<int32_t>(((w >> 22) & 7) << 16);
    return log;
}

SuperLogValues ValuesOf(const SuperLog& l) {
    return {static_cast<int32_t>(l.id),
            l.flag,
            l.code,
            l.year,
            l.month,
            l.day,
            l.hour,
            l.minute,
            l.second};
}

GeneralLogValues ValuesOf(const GeneralLog& l) {
    return {static_cast<int32_t>(l.userId),
            l.granted,
            l.method,
            l.doorMode,
            l.funKey,
            l.sensor,
            l.year,
            l.month,
            l.day,
            l.hour,
            l.minute,
            l.second};
}

namespace {
// The wide-character space test of the platform the terminals were set up from.
bool IsWideSpace(char16_t c) {
    return c == u' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}
}  // namespace

void BuildNameInfo(uint32_t userId, const std::u16string& name, uint8_t* out) {
    std::memset(out, 0, kNameInfoSize);
    platform::PutLe32(out, userId);
    // b and e close in on the trimmed name. A name of spaces alone ends with b equal to e, so
    // nothing but the ID is written.
    size_t b = 0, e = name.size();
    while (b < e && IsWideSpace(name[b])) ++b;
    while (e > b && IsWideSpace(name[e - 1])) --e;
    // 22 characters fill bytes 8 to 51 of the 56, so a zero character always follows the name.
    const size_t n = std::min(e - b, kMaxNameChars);
    for (size_t i = 0; i < n; ++i) {
        out[8 + 2 * i] = static_cast<uint8_t>(name[b + i]);
        out[9 + 2 * i] = static_cast<uint8_t>(name[b + i] >> 8);
    }
}

std::u16string ParseNameField(const uint8_t* field) {
    std::u16string name;
    // Characters are stored low byte first. A field without a zero character yields all 23.
    for (size_t i = 0; i < kNameFieldSize / 2; ++i) {
        const char16_t c = static_cast<char16_t>(field[2 * i] | (field[2 * i + 1] << 8));
        if (c == 0) break;
        name.push_back(c);
    }
    return name;
}

}  // namespace sdk
