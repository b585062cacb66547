// The tagged hash index of the in/out panel's readers: entries whose hashes share a tag or a
// bucket, a full bucket, and names that are not there.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "monitor/tagged_index.h"

namespace {

// Entries with their hashes: the index holds the numbers, the test the names.
struct Entry {
    std::string name;
    uint64_t hash;
};

int Find(const monitor::TaggedIndex& index, const std::vector<Entry>& entries,
         const std::string& name, uint64_t hash) {
    return index.Find(hash, [&](uint16_t i) { return entries[i].name == name; });
}

TEST(TaggedIndex, EntriesThatShareTagsAndBuckets) {
    constexpr uint64_t kTop = uint64_t{1} << 63;  // every hash below in the last of two buckets
    std::vector<Entry> entries = {
        {"same tag 1", kTop | 0x0001},
        {"same tag 2", kTop | 0x0001},
        {"top bit only apart", kTop | 0x8001},  // the tag sets the top bit: same tag again
        {"low bits zero", kTop},
    };
    // Nine in one bucket: the ninth goes on to the next, which wraps round to the first.
    for (int i = 0; i < 5; ++i) entries.push_back({"filler " + std::to_string(i), kTop | 0x100});
    monitor::TaggedIndex index;
    index.Reset(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        index.Insert(entries[i].hash, static_cast<uint16_t>(i));

    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].name);
        EXPECT_EQ(Find(index, entries, entries[i].name, entries[i].hash), static_cast<int>(i));
    }
    EXPECT_EQ(Find(index, entries, "absent, same tag", kTop | 0x0001), -1);
    EXPECT_EQ(Find(index, entries, "absent, other bucket", 0x0001), -1);
    EXPECT_EQ(Find(index, entries, "same tag 1", kTop | 0x0002), -1);  // its name, another tag
}

TEST(TaggedIndex, EmptyAndLarge) {
    monitor::TaggedIndex empty;
    EXPECT_EQ(empty.Find(42, [](uint16_t) { return true; }), -1);

    std::vector<Entry> entries;
    for (uint64_t i = 0; i < 2220; ++i)
        entries.push_back({std::to_string(i), (i * 0x9E3779B97F4A7C15ull) ^ (i >> 3)});
    monitor::TaggedIndex index;
    index.Reset(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        index.Insert(entries[i].hash, static_cast<uint16_t>(i));
    for (size_t i = 0; i < entries.size(); ++i)
        ASSERT_EQ(Find(index, entries, entries[i].name, entries[i].hash), static_cast<int>(i));
}

}  // namespace
