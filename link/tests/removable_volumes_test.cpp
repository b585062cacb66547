// The removable-volume search against a fake sysfs and mount table.
#include "platform/removable_volumes.h"

#include <gtest/gtest.h>

#include "fake_disk_tree.h"

namespace {

using linktest::FakeDiskTree;
using platform::DriveKind;

// The order in the tree is not the order of the letters. Shorter names come first, then
// alphabetical order, so sr0 gets D ahead of sdaa, and sdb1 precedes sdb2 though it was added
// later. A disk with partitions is replaced by them: sdb itself gets no letter.
TEST(RemovableVolumes, OnlyRemovableAndCdRomInAStableOrder) {
    FakeDiskTree tree;
    tree.Disk("sda", false, 1 << 20);  // fixed: no letter
    tree.Partition("sda", "sda1", 1 << 19);
    tree.Disk("sdc", true, 104);  // no partitions: the whole disk is the volume
    tree.Disk("sdb", true, 4096);
    tree.Partition("sdb", "sdb2", 200);
    tree.Partition("sdb", "sdb1", 104);
    tree.Disk("sr0", true, 2048, true);
    tree.Disk("loop0", false, 100);
    tree.Disk("sdaa", true, 104);  // after sdz, not before sdb
    tree.Mount("sdb1", "/media/QZ TERM", true);
    tree.Mount("sdc", "/mnt/c", false);
    tree.Label("sdb1", "QZ TERMINAL");
    tree.Label("sr0", "DISC");

    const auto v = platform::FindRemovableVolumes(tree.Root());
    struct Want {
        char letter;
        const char* name;
        DriveKind kind;
        uint64_t bytes;
        const char* scsi;
        const char* mount;
        const char* label;
    };
    // Sizes go into the tree as sectors of 512 bytes: 104 gives 53248, 200 gives 102400 and 2048
    // gives 1048576. The scsi path names the whole disk, so sdb1 and sdb2 share dev/sdb.
    const Want want[] = {
        {'A', "sdb1", DriveKind::Removable, 53248, "dev/sdb", "media/QZ TERM", "QZ TERMINAL"},
        {'B', "sdb2", DriveKind::Removable, 102400, "dev/sdb", "", ""},
        {'C', "sdc", DriveKind::Removable, 53248, "dev/sdc", "mnt/c", ""},
        {'D', "sr0", DriveKind::CdRom, 1048576, "dev/sr0", "", "DISC"},
        {'E', "sdaa", DriveKind::Removable, 53248, "dev/sdaa", "", ""},
    };
    // Fatal on a mismatch, since the loop indexes want by the size of v and a longer result would
    // read past the table.
    ASSERT_EQ(v.size(), std::size(want));
    for (size_t i = 0; i < v.size(); ++i) {
        const Want& w = want[i];
        EXPECT_EQ(v[i].letter, w.letter) << i;
        EXPECT_EQ(v[i].name, w.name) << i;
        EXPECT_EQ(v[i].kind, w.kind) << i;
        EXPECT_EQ(v[i].sizeBytes, w.bytes) << i;
        EXPECT_EQ(v[i].devicePath, tree.Path("dev/") + w.name) << i;
        EXPECT_EQ(v[i].scsiPath, tree.Path(w.scsi)) << i;
        EXPECT_EQ(v[i].mountPoint, *w.mount ? tree.Path(w.mount) : "") << i;
        EXPECT_EQ(v[i].label, w.label) << i;
    }
}

TEST(RemovableVolumes, EmptyOrMissingTreeFindsNothing) {
    FakeDiskTree tree;
    EXPECT_TRUE(platform::FindRemovableVolumes(tree.Root()).empty());
    tree.Disk("sda", false, 1000);
    EXPECT_TRUE(platform::FindRemovableVolumes(tree.Root()).empty());
    EXPECT_TRUE(platform::FindRemovableVolumes(tree.Path("nowhere")).empty());
}

TEST(RemovableVolumes, AtMostTwentySixLetters) {
    FakeDiskTree tree;
    // The number at the end keeps the names unique once the letter repeats: i = 0 gives sdb0 and i
    // = 25 gives sdb25. That makes 30 candidates for 26 letters, so four must go without.
    for (int i = 0; i < 30; ++i)
        tree.Disk("sd" + std::string(1, 'b' + i % 25) + std::to_string(i), true, 104);
    const auto v = platform::FindRemovableVolumes(tree.Root());
    ASSERT_EQ(v.size(), 26u);
    EXPECT_EQ(v.front().letter, 'A');
    EXPECT_EQ(v.back().letter, 'Z');
}

}  // namespace
