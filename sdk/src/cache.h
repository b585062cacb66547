// What a terminal's list and log reads leave behind for the walks that hand it out one item
// per call. Each terminal has its own, so reading one terminal never discards another's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "records.h"

namespace sdk {

// Capacities: counts the terminal announces beyond these are refused.
constexpr size_t kMaxListEntries = 60001;
constexpr size_t kMaxUsers = 30001;
constexpr size_t kMaxSuperLogs = 100001;
constexpr size_t kMaxGeneralLogs = 300001;
constexpr uint32_t kMaxBulkWrite = 2000;

struct UserCache {
    bool listTagged = false;       // a list or bulk read started on this terminal
    bool bulkTagged = false;       // a bulk read was accepted by this terminal
    std::vector<uint8_t> entries;  // UserListEntry, as received or as filled for a bulk write
    UserListCache users;           // the user ID list and the record cache
    size_t recordCount = 0;
    size_t readPosition = 0;
    int64_t lastIndex = -1;  // of the bulk-write fill
};

struct LogCache {
    bool tagged = false;
    std::vector<uint8_t> records;
    std::vector<uint8_t> spare;  // the next read lands here, reusing the memory of the last
    // The records unpacked, when the read's thread had a keeper: unpacked once for the keeper,
    // the walk hands them out as they are. Empty otherwise, and the walk unpacks each itself.
    std::vector<int32_t> values;
    std::vector<int32_t> spareValues;
    size_t count = 0;
    size_t readPosition = 0;
};

struct TerminalCaches {
    UserCache users;
    LogCache superLog;
    LogCache generalLog;
};

}  // namespace sdk
