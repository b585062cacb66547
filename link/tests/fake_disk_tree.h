// A machine's block devices as a tree of plain files in a temporary folder: sysfs, the mount
// table, device nodes and label links, as the removable-volume search reads them.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace linktest {

class FakeDiskTree {
  public:
    FakeDiskTree() {
        char pattern[] = "/tmp/qz_disks_XXXXXX";
        const char* dir = ::mkdtemp(pattern);
        root_ = dir ? dir : "";
        Write("proc/self/mounts", "");
    }
    ~FakeDiskTree() {
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }
    FakeDiskTree(const FakeDiskTree&) = delete;
    FakeDiskTree& operator=(const FakeDiskTree&) = delete;

    const std::string& Root() const { return root_; }
    std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

    // A disk with removable set as given (or a CD-ROM) and its size in 512-byte sectors.
    void Disk(const std::string& name, bool removable, uint64_t sectors, bool cdrom = false) {
        Write("sys/block/" + name + "/removable", removable ? "1\n" : "0\n");
        Write("sys/block/" + name + "/size", std::to_string(sectors) + "\n");
        Write("sys/block/" + name + "/device/type", cdrom ? "5\n" : "0\n");
        Write("dev/" + name, "");
    }
    void Partition(const std::string& disk, const std::string& name, uint64_t sectors) {
        Write("sys/block/" + disk + "/" + name + "/partition", "1\n");
        Write("sys/block/" + disk + "/" + name + "/size", std::to_string(sectors) + "\n");
        Write("dev/" + name, "");
    }
    // Mounts the volume at dir (absolute on the machine), optionally with the marker file.
    void Mount(const std::string& name, const std::string& dir, bool marker) {
        std::ofstream(Path("proc/self/mounts"), std::ios::app)
            << "/dev/" << name << " " << Escaped(dir) << " vfat rw 0 0\n";
        std::filesystem::create_directories(Path(dir.substr(1)));
        if (marker) Write(dir.substr(1) + "/DEVICEINFO.txt", "terminal\n");
    }
    // udev's link for a label; blanks go as \x20.
    void Label(const std::string& name, const std::string& label) {
        std::string escaped;
        for (char c : label) escaped += c == ' ' ? std::string("\\x20") : std::string(1, c);
        std::filesystem::create_directories(Path("dev/disk/by-label"));
        std::filesystem::create_symlink("../../" + name, Path("dev/disk/by-label/" + escaped));
    }

  private:
    void Write(const std::string& relative, const std::string& text) const {
        const std::filesystem::path p = Path(relative);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    static std::string Escaped(const std::string& dir) {
        std::string out;
        for (char c : dir) out += c == ' ' ? std::string("\\040") : std::string(1, c);
        return out;
    }
    std::string root_;
};

}  // namespace linktest
