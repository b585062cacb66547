/*
 * Lists the volumes on removable disks and optical drives from sysfs, the mount table and udev's
 * label links, all below a given root. Disks are sorted first; each removable one then yields a
 * volume per partition, or a single volume for the whole disk when it has none. Mount points and
 * labels are read once beforehand and looked up by device name. What cannot be read counts as
 * empty, so a failure leaves fields or volumes out instead of being reported.
 */
#include "platform/removable_volumes.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

namespace platform {

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxLetters = 26;
// The kernel counts a block device's size in 512-byte units, whatever the device's own sector
// size.
constexpr uint64_t kSectorBytes = 512;

// A missing file gives an empty string, the same as an empty one.
std::string ReadLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// stoull throws on an empty line or a number too large; both give 0.
uint64_t ReadNumber(const fs::path& file) {
    try {
        return std::stoull(ReadLine(file));
    } catch (const std::exception&) {
        return 0;
    }
}

// Shorter names first, so that sdz comes before sdaa; then by name.
bool NameOrder(const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// The mount table escapes blanks and backslashes as three octal digits.
std::string UnescapeOctal(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // For example "MY\040DISK" becomes "MY DISK", as octal 040 is 32, a blank. A backslash
        // without three octal digits after it is copied as it stands.
        if (text[i] == '\\' && i + 3 < text.size() &&
            std::all_of(text.begin() + i + 1, text.begin() + i + 4,
                        [](char c) { return c >= '0' && c <= '7'; })) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// udev writes unusual characters of a label as \xNN.
std::string UnescapeHex(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The casts matter for bytes above 127: a negative char is outside what isxdigit accepts.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Device node ("/dev/sdb1") to where it is mounted; the first mount wins.
std::map<std::string, std::string> MountPoints(const fs::path& root) {
    std::ifstream in(root / "proc/self/mounts");
    // A successful open() also clears the stream's failed state, so the loop below can read.
    if (!in) in.open(root / "proc/mounts");
    std::map<std::string, std::string> points;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, dir;
        // The line is split before unescaping; the other way round, a blank in a mount path would
        // cut it short.
        if (fields >> device >> dir) points.emplace(UnescapeOctal(device), UnescapeOctal(dir));
    }
    return points;
}

// Kernel name to label, from the links udev keeps.
std::map<std::string, std::string> Labels(const fs::path& root) {
    std::map<std::string, std::string> labels;
    std::error_code ec;
    for (fs::directory_iterator it(root / "dev/disk/by-label", ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code link;
        // Only the last part of the link's target is used: "../../sdb1" gives the key sdb1.
        const fs::path target = fs::read_symlink(it->path(), link);
        if (!link) labels.emplace(target.filename().string(), UnescapeHex(it->path().filename()));
    }
    return labels;
}

// Writes *kind even when it returns false, so the value counts only after true. The drive type is
// tested first: an optical drive is accepted whatever its removable flag says.
bool IsRemovable(const fs::path& disk, DriveKind* kind) {
    // SCSI peripheral type 5 is a CD or DVD drive.
    if (ReadLine(disk / "device/type") == "5") {
        *kind = DriveKind::CdRom;
        return true;
    }
    *kind = DriveKind::Removable;
    return ReadLine(disk / "removable") == "1";
}

std::vector<std::string> Partitions(const fs::path& disk) {
    std::vector<std::string> parts;
    const std::string name = disk.filename();
    std::error_code ec;
    for (fs::directory_iterator it(disk, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string part = it->path().filename();
        // The disk's directory also holds entries that are not partitions; a partition has the
        // disk's name as prefix and a file called "partition" inside.
        if (part.starts_with(name) && fs::exists(it->path() / "partition", ec))
            parts.push_back(part);
    }
    std::sort(parts.begin(), parts.end(), NameOrder);
    return parts;
}

}  // namespace

std::vector<RemovableVolume> FindRemovableVolumes(const std::string& rootText) {
    const fs::path root = rootText.empty() ? fs::path("/") : fs::path(rootText);
    std::vector<std::string> disks;
    std::error_code ec;
    for (fs::directory_iterator it(root / "sys/block", ec), end; !ec && it != end; it.increment(ec))
        disks.push_back(it->path().filename());
    std::sort(disks.begin(), disks.end(), NameOrder);

    const auto mounts = MountPoints(root);
    const auto labels = Labels(root);
    std::vector<RemovableVolume> volumes;
    for (const std::string& disk : disks) {
        const fs::path dir = root / "sys/block" / disk;
        DriveKind kind;
        if (!IsRemovable(dir, &kind)) continue;
        std::vector<std::string> names = Partitions(dir);
        const bool whole = names.empty();
        if (whole) names.push_back(disk);
        for (const std::string& name : names) {
            // Tested before each volume, so the letter cannot run past Z; further volumes are left
            // out.
            if (volumes.size() == kMaxLetters) return volumes;
            RemovableVolume v;
            // With two volumes already listed, the next gets 'A' + 2, which is C. Letters follow
            // the sorted order, so they can shift when a disk is added or removed.
            v.letter = static_cast<char>('A' + volumes.size());
            v.name = name;
            v.kind = kind;
            // A partition's size is in its own directory below the disk's. A size of 2048 gives
            // 1048576 bytes.
            v.sizeBytes = ReadNumber((whole ? dir : dir / name) / "size") * kSectorBytes;
            // For partition sdb1 these are /dev/sdb1 and /dev/sdb: scsiPath names the disk, not
            // the partition.
            v.devicePath = (root / "dev" / name).string();
            v.scsiPath = (root / "dev" / disk).string();
            // The mount table knows nothing of root, so the key is the plain /dev path.
            // relative_path() drops the leading slash of the result, because appending an absolute
            // path would replace root.
            if (const auto m = mounts.find("/dev/" + name); m != mounts.end())
                v.mountPoint = (root / fs::path(m->second).relative_path()).string();
            if (const auto l = labels.find(name); l != labels.end()) v.label = l->second;
            volumes.push_back(std::move(v));
        }
    }
    return volumes;
}

}  // namespace platform
