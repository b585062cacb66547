// Removable disks and CD-ROM drives of this machine, found from sysfs and the mount table, each
// given a drive letter so that callers can keep addressing volumes by letter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class DriveKind { Removable, CdRom };

struct RemovableVolume {
    char letter = 0;   // 'A' + place in the order below
    std::string name;  // kernel name: "sdb" or "sdb1"
    DriveKind kind = DriveKind::Removable;
    uint64_t sizeBytes = 0;  // size of the volume as the kernel sees it
    std::string devicePath;  // the volume's device node, under root
    std::string scsiPath;    // the whole disk's device node, which takes SCSI requests
    std::string mountPoint;  // under root; empty when not mounted
    std::string label;       // empty when it has none
};

// Lists the volumes (partitions, or the whole disk when it has none) of every block device
// that is removable or a CD-ROM, ordered by disk name (shorter first) and then partition, at
// most 26. root is prefixed to every path read ("" for this machine), so that tests can point
// it at a tree of their own: sys/block, proc/self/mounts (or proc/mounts), dev,
// dev/disk/by-label.
std::vector<RemovableVolume> FindRemovableVolumes(const std::string& root);

}  // namespace platform
