/*
 * Makes the file conditions that ordinary Qt calls cannot, through Linux system calls: FIFOs,
 * immutable files and small tmpfs mounts. The helpers report failure by their result, so a test
 * can skip where the rights or the file system do not allow the condition.
 */
#include "testing/special_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

namespace managertest {

bool MakeFifo(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    // mkfifo fails when something already exists at the path, so an earlier file has to be removed
    // first.
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool EndsWithin(std::chrono::milliseconds bound, const QString& fifo,
                const std::function<void()>& f) {
    using namespace std::chrono;
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        const QByteArray name = QFile::encodeName(fifo);
        const auto until = steady_clock::now() + bound;
        while (!done && steady_clock::now() < until) std::this_thread::sleep_for(10ms);
        // A reader held open lets a writer's open through; a writer opened and closed ends a
        // reader's open and its reads.
        const int reader = done ? -1 : ::open(name.constData(), O_RDONLY | O_NONBLOCK);
        // Repeated until f is back, because f may open or read the FIFO more than once. Both opens
        // are non-blocking, so the watchdog cannot get stuck on the FIFO itself.
        while (!done) {
            const int writer = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
            std::this_thread::sleep_for(10ms);
        }
        if (reader >= 0) ::close(reader);
    });
    const auto start = steady_clock::now();
    f();
    // Measured before the join, so the watchdog's last sleep of up to 10 ms does not count against
    // f.
    const auto took = steady_clock::now() - start;
    done = true;
    watchdog.join();
    return took < bound;
}

bool SetImmutable(const QString& path, bool on) {
    // Opened for reading only, since an immutable file refuses to be opened for writing and could
    // then never be cleared.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // Only the one bit changes; the file's other attributes are written back as they were
        // read.
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

SmallFileSystem::SmallFileSystem(const QString& folder, const char* size) : folder_(folder) {
    const QByteArray options = QByteArray("size=") + size;
    mounted_ = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                       options.constData()) == 0;
    if (!mounted_) error_ = QString::fromLocal8Bit(std::strerror(errno));
}

SmallFileSystem::~SmallFileSystem() {
    // MNT_DETACH takes the mount out of the tree even while a file on it is still open; a plain
    // unmount would fail as busy.
    if (mounted_) ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}

bool FillFileSystem(const QString& path) {
    QFile f(path);
    // Unbuffered, so a full disk shows in the write itself and not at a later flush.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    const QByteArray block(4096, 'x');
    // Stops after 65536 blocks of 4096 bytes, 256 MiB in all, so a wrong path cannot fill a large
    // disk without end.
    for (int i = 0; i < 1 << 16; ++i)
        if (f.write(block) != block.size()) return true;
    return false;
}

}  // namespace managertest
