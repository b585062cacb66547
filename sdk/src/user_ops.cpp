// Users and enrolment records.
#include <algorithm>
#include <cstring>
#include <vector>

#include "codepage.h"
#include "exchange.h"
#include "operations.h"
#include "platform/byte_order.h"

namespace sdk {

namespace {

// Returns 0 for every reason, so that WriteEnroll can hand it on as its own failure.
int FailOnRefusal(CTerminal& t, uint32_t reason) {
    switch (reason) {
        case 1:
        case 3:
        case 5:
            t.lastError = kDuplicate;
            break;
        case 2:
        case 4:
            t.lastError = kInvalidValue;
            break;
        default:
            break;  // 501 stays
    }
    return 0;
}

// Serves both the plain record and its text form, which differ only in size. The single answer is
// read after the bytes have gone out, and through ReceiveResult because the reason is needed to
// choose the error code.
int WriteEnroll(CTerminal& t, uint32_t machine, uint32_t userId, const uint8_t* bytes,
                uint32_t size) {
    Begin(t, machine);
    uint16_t result = 0;
    uint32_t reason = 0;
    if (!SendCommand(t, DeviceCommand::SetEnrollData, 0, userId) || !BulkSend(t, bytes, size) ||
        !ReceiveResult(t, &result, &reason))
        return 0;
    if (result == 0) return FailOnRefusal(t, reason);
    return Done(t);
}

// The data follows the command directly, with no answer read in between. Done is left to the
// callers, which first have to copy or split what arrived.
bool ReadEnroll(CTerminal& t, uint32_t machine, uint32_t userId, uint8_t* bytes, uint32_t size) {
    Begin(t, machine);
    return SendCommand(t, DeviceCommand::GetEnrollData, 0, userId) && BulkReceive(t, bytes, size);
}

// Two answers are expected, one to the command before the data is sent and one to the data itself.
// The size tells the 8-byte form from the 40-byte one.
int WriteUserData(CTerminal& t, uint32_t machine, uint32_t userId, const uint8_t* bytes,
                  uint32_t size) {
    Begin(t, machine);
    if (!SendCommand(t, DeviceCommand::SetUserInfo, 0, userId) || !Accepted(t) ||
        !SendData(t, bytes, size) || !Accepted(t))
        return 0;
    return Done(t);
}

// Room for n records and their list entries; what is already held stays.
void GrowTo(UserCache& c, size_t n) {
    // Both buffers only ever grow, and new bytes are zero. Growing may move them, so pointers into
    // either must be taken afterwards.
    if (c.users.records.size() < n * kEnrollSize) c.users.records.resize(n * kEnrollSize);
    if (c.entries.size() < n * kListEntrySize) c.entries.resize(n * kListEntrySize);
}

UserInfo InfoFrom(const int32_t* words) {
    return {words[0], words[1], words[2], words[3]};
}

// The n list entries that follow a list or bulk read's result; a count beyond what the cache
// may hold is refused before anything is received.
bool ReceiveEntries(CTerminal& t, uint32_t n, size_t most) {
    // The count comes from the terminal and sizes the allocation below, so it has to be checked
    // first.
    if (n > most) {
        t.lastError = kReceiveFailed;
        return false;
    }
    UserCache& c = t.caches.users;
    std::vector<uint8_t> entries(static_cast<size_t>(n) * kListEntrySize);
    if (!BulkReceive(t, entries.data(), static_cast<uint32_t>(entries.size()))) return false;
    // The cached entries are replaced only once the whole list has arrived; a failed transfer
    // leaves them and both counters as they were. recordCount restarts at 0 and the callers raise
    // it when there are records to back it.
    c.entries = std::move(entries);
    c.recordCount = c.readPosition = 0;
    return true;
}

}  // namespace

int GetEnrollData(CTerminal& t, uint32_t machine, uint32_t userId, uint8_t* record) {
    if (!Verdict(t, MachineValid(machine) && UserIdValid(userId) && record)) return 0;
    // Receiving into a local buffer leaves the caller's record untouched when the transfer fails.
    uint8_t local[kEnrollSize];
    if (!ReadEnroll(t, machine, userId, local, kEnrollSize)) return 0;
    std::memcpy(record, local, kEnrollSize);
    return Done(t);
}

int SetEnrollData(CTerminal& t, uint32_t machine, uint32_t userId, const uint8_t* record) {
    if (!Verdict(t, MachineValid(machine) && UserIdValid(userId) && record)) return 0;
    uint8_t local[kEnrollSize];
    std::memcpy(local, record, kEnrollSize);
    return WriteEnroll(t, machine, userId, local, kEnrollSize);
}

int GetEnrollDataString(CTerminal& t, uint32_t machine, uint32_t userId, uint8_t* record,
                        std::u16string* cardText) {
    if (!Verdict(t, MachineValid(machine) && UserIdValid(userId) && record)) return 0;
    uint8_t text[kEnrollTextSize];
    if (!ReadEnroll(t, machine, userId, text, kEnrollTextSize)) return 0;
    *cardText = FromLegacy(SplitEnrollText(text, record));
    return Done(t);
}

int SetEnrollDataString(CTerminal& t, uint32_t machine, uint32_t userId, const uint8_t* record,
                        const std::u16string& cardText) {
    if (!Verdict(t, MachineValid(machine) && UserIdValid(userId) && record)) return 0;
    uint8_t text[kEnrollTextSize];
    // The text is converted to 8 bits before BuildEnrollText cuts it, so the limit of 17 counts
    // bytes and not UTF-16 characters.
    BuildEnrollText(record, ToLegacy(cardText), text);
    return WriteEnroll(t, machine, userId, text, kEnrollTextSize);
}

int GetUserInfo(CTerminal& t, uint32_t machine, uint32_t userId, int32_t* block) {
    if (!Verdict(t, MachineValid(machine) && UserIdValid(userId) && block)) return 0;
    Begin(t, machine);
    uint8_t data[kUserDataSize];
    if (!SendCommand(t, DeviceCommand::GetUserInfo, 0, userId) || !Accepted(t) ||
        !ReceiveData(t, data, kUserDataSize))
        return 0;
    // The packed word is the second of the two; SetUserInfo puts the user ID in the first.
    const UserInfo info = UnpackUserInfo(platform::GetLe32(data + 4));
    block[0] = info.timeZone1;
    block[1] = info.timeZone2;
    block[2] = info.mode;
    block[3] = info.userClass;
    return Done(t);
}

int SetUserInfo(CTerminal& t, uint32_t machine, uint32_t userId, const int32_t* block) {
    if (!Verdict(t, MachineValid(machine) && UserIdValid(userId) && block)) return 0;
    const UserInfo info = InfoFrom(block);
    // Judged before the values are cut to their widths: 513 must not reach the terminal as 1.
    if (!UserInfoInRange(info)) {
        t.lastError = kInvalidValue;
        return 0;
    }
    uint8_t data[kUserDataSize];
    platform::PutLe32(data, userId);
    platform::PutLe32(data + 4, PackUserInfo(info));
    return WriteUserData(t, machine, userId, data, kUserDataSize);
}

int GetUserInfoString(CTerminal& t, uint32_t machine, uint32_t userId, uint8_t* record) {
    if (!Verdict(t, MachineValid(machine) && UserIdValid(userId) && record)) {
        if (record) platform::PutLe32(record, 19);
        return 0;
    }
    platform::PutLe32(record, 0);
    t.lastError = kNotDone;
    Select(machine);
    return Done(t);
}

int SetUserInfoString(CTerminal& t, uint32_t machine, uint32_t userId, const uint8_t* record,
                      const uint8_t* value) {
    if (!Verdict(t, MachineValid(machine) && UserIdValid(userId) && record && value)) return 0;
    // The four values stand as separate words at offsets 16 to 31 of the caller's record.
    int32_t words[4];
    for (int i = 0; i < 4; ++i)
        words[i] = static_cast<int32_t>(platform::GetLe32(record + 16 + 4 * i));
    const UserInfo info = InfoFrom(words);
    if (!UserInfoInRange(info)) {
        t.lastError = kInvalidValue;
        return 0;
    }
    // The four words shrink to one, so what follows moves up: the packed word takes bytes 16 to
    // 19, the caller's byte 32 goes to 20 and the value to 21 to 24. Bytes 25 to 39 stay zero.
    uint8_t data[kUserDataStringSize] = {};
    std::memcpy(data, record, 16);
    platform::PutLe32(data + 16, PackUserInfo(info));
    data[20] = record[32];
    std::memcpy(data + 21, value, 4);
    return WriteUserData(t, machine, userId, data, kUserDataStringSize);
}

int GetUserName(CTerminal& t, uint32_t machine, uint32_t userId, std::u16string* name) {
    if (!Verdict(t, MachineValid(machine) && UserIdValid(userId) && name)) return 0;
    Begin(t, machine);
    // The caller's string is assigned only after the whole field has arrived.
    uint8_t field[kNameFieldSize];
    if (!SendCommand(t, DeviceCommand::GetUserName, 0, userId) || !Accepted(t) ||
        !ReceiveData(t, field, kNameFieldSize))
        return 0;
    *name = ParseNameField(field);
    return Done(t);
}

int SetUserName(CTerminal& t, uint32_t machine, uint32_t userId, const std::u16string* name) {
    if (!Verdict(t, MachineValid(machine) && UserIdValid(userId))) return 0;
    Begin(t, machine);
    uint8_t info[kNameInfoSize];
    // A null name is sent as an empty one, a record with the ID and zeros.
    BuildNameInfo(userId, name ? *name : std::u16string(), info);
    // The user ID travels inside the record here, so the command itself carries 0, and one answer
    // is read after the data.
    if (!SendCommand(t, DeviceCommand::SetUserName, 0, 0) || !SendData(t, info, kNameInfoSize) ||
        !Accepted(t))
        return 0;
    return Done(t);
}

int DeleteEnrollData(CTerminal& t, uint32_t machine, uint32_t userId) {
    if (!Verdict(t, MachineValid(machine) && UserIdValid(userId))) return 0;
    return SimpleCommand(t, machine, DeviceCommand::DeleteEnrollData, 0, userId);
}

int ModifyPrivilege(CTerminal& t, uint32_t machine, uint32_t userId, uint32_t privilege) {
    if (!Verdict(t, MachineValid(machine) && UserIdValid(userId) && PrivilegeValid(privilege)))
        return 0;
    // The privilege is checked at full width before it is cut to 16 bits for the command.
    return SimpleCommand(t, machine, DeviceCommand::ModifyPrivilege,
                         static_cast<uint16_t>(privilege), userId);
}

int ReadAllUserID(CTerminal& t, uint32_t machine) {
    UserCache& c = t.caches.users;
    Begin(t, machine);
    // GetAllUserID refuses to walk until this is set. It is set before the command, so it holds
    // even when the read fails.
    c.listTagged = true;
    uint32_t n = 0;
    if (!SendCommand(t, DeviceCommand::ReadAllUserID, 0, 0) || !Accepted(t, &n)) return 0;
    // An empty list counts as success: the cache is emptied and 1 is returned, with kNoMoreData as
    // the error code.
    if (n == 0) {
        c.recordCount = c.readPosition = 0;
        c.users = {};
        t.lastError = kNoMoreData;
        return 1;
    }
    if (!ReceiveEntries(t, n, kMaxListEntries)) return 0;
    // MergeUserList adds to what it finds, so the previous list has to go first.
    c.users = {};
    if (!MergeUserList(c.entries.data(), n, kMaxUsers, c.users)) {
        // The merge may have stopped halfway. Its partial result is dropped, and recordCount is
        // still 0 from ReceiveEntries, so a walk finds nothing.
        c.users = {};
        t.lastError = kReceiveFailed;
        return 0;
    }
    // Counts merged users rather than entries: three entries for two IDs give 2.
    c.recordCount = c.users.ids.size();
    return Done(t);
}

int GetAllUserID(CTerminal& t, uint32_t machine, uint32_t* userId, uint8_t* record) {
    UserCache& c = t.caches.users;
    if (!c.listTagged) {
        t.lastError = kBadArgument;
        return 0;
    }
    // The position is not rewound at the end, so further calls report the same until a list or
    // bulk read resets it.
    if (c.readPosition >= c.recordCount) {
        t.lastError = kNoMoreData;
        return 0;
    }
    t.lastError = kOk;
    Select(machine);
    // The walk moves on even when both output pointers are null.
    const size_t i = c.readPosition++;
    // After a bulk read the ID list may be shorter than the records: take the entry's ID then.
    const uint32_t id =
        i < c.users.ids.size() ? c.users.ids[i] : platform::GetLe32(&c.entries[i * kListEntrySize]);
    if (userId) *userId = id;
    // After ReadAllUserID the record holds only the flag words set by the merge; after
    // ReadAllEnrollData it is the full record received.
    if (record) std::memcpy(record, &c.users.records[i * kEnrollSize], kEnrollSize);
    return 1;
}

// Receives the entry list and then one full record per entry, in the same order. Nothing is
// merged, so slot i of the records belongs to slot i of the entries.
int ReadAllEnrollData(CTerminal& t, uint32_t machine, int32_t* count, BulkProgress progress,
                      int32_t user) {
    UserCache& c = t.caches.users;
    t.lastError = kOk;
    Select(machine);
    c.listTagged = true;
    // Stays 0 on every failure, as the real count is stored only after the last record.
    if (count) *count = 0;
    uint32_t n = 0;
    if (!SendCommand(t, DeviceCommand::ReadAllEnrollData, 0, 0) || !Accepted(t, &n)) {
        t.lastError = kNotDone;
        return 0;
    }
    // GetEnrollDataFromIndex depends on this mark, which is set only after the terminal has
    // accepted a bulk read.
    c.bulkTagged = true;
    if (n == 0) {
        c.recordCount = c.readPosition = 0;
        return 1;
    }
    if (!ReceiveEntries(t, n, kMaxUsers)) return 0;
    // With the ID list empty, GetAllUserID takes each ID from the entries.
    c.users.ids.clear();
    c.users.records.assign(static_cast<size_t>(n) * kEnrollSize, 0);
    for (uint32_t i = 0; i < n; ++i) {
        if (!BulkReceive(t, &c.users.records[i * kEnrollSize], kEnrollSize)) return 0;
        // Raised only after a record is complete, so a broken transfer leaves just the full ones
        // within reach: a failure on the third of five leaves two.
        ++c.recordCount;
        // The percentage counts the records before this one, so n = 4 reports 0, 25, 50 and 75.
        // The product is taken in 64 bits so that it cannot overflow.
        if (progress)
            progress(user, 0, static_cast<int32_t>(static_cast<uint64_t>(i) * 100 / n),
                     static_cast<int32_t>(platform::GetLe32(&c.entries[i * kListEntrySize])));
    }
    if (count) *count = static_cast<int32_t>(n);
    return Done(t);
}

int GetEnrollDataFromIndex(CTerminal& t, uint32_t machine, int32_t index, uint32_t* userId,
                           uint8_t* record) {
    const UserCache& c = t.caches.users;
    if (!Verdict(t, MachineValid(machine) && index >= 0)) return 0;
    // The index is known not to be negative by now, so the cast keeps its value. Access by index
    // leaves readPosition alone and does not disturb a walk with GetAllUserID.
    if (static_cast<size_t>(index) >= c.recordCount || !c.bulkTagged) {
        t.lastError = kBadArgument;
        return 0;
    }
    t.lastError = kNotDone;
    if (record) std::memcpy(record, &c.users.records[index * kEnrollSize], kEnrollSize);
    if (userId) *userId = platform::GetLe32(&c.entries[index * kListEntrySize]);
    return Done(t);
}

int SetEnrollDataToIndex(CTerminal& t, uint32_t machine, int32_t index, uint32_t userId,
                         const uint8_t* record) {
    UserCache& c = t.caches.users;
    // Index 0 starts a new sequence, and the reset has to come before the order test below for it
    // to pass. After 0 and 1, index 2 is taken and 3 is refused.
    if (index == 0) c.lastIndex = -1;
    if (!Verdict(t, MachineValid(machine) && index == c.lastIndex + 1 &&
                        static_cast<size_t>(index) < kMaxUsers && UserIdValid(userId) && record))
        return 0;
    const size_t i = static_cast<size_t>(index);
    GrowTo(c, i + 1);
    std::memcpy(&c.users.records[i * kEnrollSize], record, kEnrollSize);
    // The ID is kept in the list entry, where WriteAllEnrollData picks it up.
    platform::PutLe32(&c.entries[i * kListEntrySize], userId);
    // Moves on only after the record is stored, so a refused call can be repeated with the same
    // index.
    c.lastIndex = index;
    return Done(t);
}

int WriteAllEnrollData(CTerminal& t, uint32_t machine, int32_t count, BulkProgress progress,
                       int32_t user) {
    UserCache& c = t.caches.users;
    if (!Verdict(t, MachineValid(machine) && count >= 1 &&
                        static_cast<uint32_t>(count) <= kMaxBulkWrite))
        return 0;
    Begin(t, machine);
    // Ends the filling sequence, so the next SetEnrollDataToIndex has to start at 0 again, even if
    // this write fails.
    c.lastIndex = -1;
    const size_t n = static_cast<size_t>(count);
    // Ensures that count slots exist in both buffers before the loop takes pointers into them.
    GrowTo(c, n);
    if (!SendCommand(t, DeviceCommand::WriteAllEnrollData, 0, static_cast<uint32_t>(count)))
        return 0;
    for (size_t i = 0; i < n; ++i) {
        uint8_t* rec = &c.users.records[i * kEnrollSize];
        const uint32_t id = platform::GetLe32(&c.entries[i * kListEntrySize]);
        // The ID goes into the word at offset 32 of the cached record itself, so the cache differs
        // from what the caller stored there.
        platform::PutLe32(rec + kFingerBlock1, id);
        // Each record is acknowledged before the next one is sent. The first failure ends the
        // write, after the terminal has already accepted the records before it.
        if (!BulkSend(t, rec, kEnrollSize) || !Accepted(t)) return 0;
        // The second argument is 1 here and 0 in ReadAllEnrollData, which lets one callback tell
        // writing from reading.
        if (progress)
            progress(user, 1, static_cast<int32_t>(i * 100 / n), static_cast<int32_t>(id));
    }
    return Done(t);
}

}  // namespace sdk
