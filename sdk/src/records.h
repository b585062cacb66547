// Records the terminal exchanges with the SDK, as pure functions over bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sdk {

constexpr size_t kEnrollSize = 2864;      // UserEnrollRecord
constexpr size_t kEnrollTextSize = 2884;  // its text form
constexpr size_t kCardTextSize = 17;
constexpr size_t kListEntrySize = 8;  // UserListEntry
constexpr size_t kUserDataSize = 8;   // UserData
constexpr size_t kUserDataStringSize = 40;
constexpr size_t kLogRecordSize = 12;
constexpr size_t kNameFieldSize = 46;  // 23 UTF-16 characters
constexpr size_t kNameInfoSize = 56;
constexpr size_t kMaxNameChars = 22;

// Offsets of the enrolment record's words.
enum EnrollWord : size_t {
    kTempIdFlag = 0,
    kCardFlag = 4,
    kFinger1Flag = 8,
    kFinger2Flag = 12,
    kTempIdNumber = 16,
    kManagerFlag = 20,
    kCardBytes = 24,
    kFingerBlock1 = 32,
};

struct UserInfo {
    int32_t timeZone1 = 0, timeZone2 = 0, mode = 0, userClass = 0;
};

// The packed word of UserData: time zones in 9 bits each, mode 1 bit, class 13 bits.
uint32_t PackUserInfo(const UserInfo& info);
UserInfo UnpackUserInfo(uint32_t word);
// Values the terminal accepts, judged before they are cut to their widths.
bool UserInfoInRange(const UserInfo& info);

// The 2884-byte text form from a record and the card text (already 8-bit), and back.
void BuildEnrollText(const uint8_t* record, const std::string& cardText, uint8_t* text);
// Returns the card text: the 17 bytes up to the first zero byte.
std::string SplitEnrollText(const uint8_t* text, uint8_t* record);

// The user list rebuild: entries with one user ID merge into one record. ids and records
// hold the slots filled so far (records kEnrollSize bytes each). Returns false, changing
// nothing further, when an entry needs a slot beyond maxSlots.
struct UserListCache {
    std::vector<uint32_t> ids;
    std::vector<uint8_t> records;
};
bool MergeUserList(const uint8_t* entries, size_t count, size_t maxSlots, UserListCache& cache);

struct SuperLog {
    uint32_t id = 0;
    int32_t flag = 0, code = 0;
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
SuperLog DecodeSuperLog(const uint8_t* record);

struct GeneralLog {
    uint32_t userId = 0;
    int32_t granted = 0, method = 0, doorMode = 0, funKey = 0, sensor = 0;
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
    int32_t second = 0;  // the second in bits 0-7, 256 for a photo, the extra bits in 16-18
};
GeneralLog DecodeGeneralLog(const uint8_t* record);

// A record as the log walk hands it out, its values in the export's argument order.
using SuperLogValues = std::array<int32_t, 9>;
using GeneralLogValues = std::array<int32_t, 12>;
SuperLogValues ValuesOf(const SuperLog& log);
GeneralLogValues ValuesOf(const GeneralLog& log);

// The 56-byte name record: trimmed, cut to 22 characters, zero-terminated.
void BuildNameInfo(uint32_t userId, const std::u16string& name, uint8_t* out);
// The name from the terminal's 46-byte field, up to its first zero character.
std::u16string ParseNameField(const uint8_t* field);

}  // namespace sdk
