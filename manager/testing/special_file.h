// Files in states the program must meet: a FIFO in place of a file it opens by name (and a
// bound on a call that meets one), a file made immutable, a folder on a small file system.
#pragma once

#include <QString>
#include <chrono>
#include <functional>

namespace managertest {

// A FIFO at path, its folder made first; false when it cannot be made.
bool MakeFifo(const QString& path);

// Runs f on the calling thread; true when it returned within the bound. Past the bound, a call
// still waiting on the FIFO at `fifo` is let go (a reader and a writer open it), so that a
// failing test ends rather than hangs.
bool EndsWithin(std::chrono::milliseconds bound, const QString& fifo,
                const std::function<void()>& f);

// Sets or clears a file's immutable attribute (what a backup or archiving tool leaves, and what
// even root cannot write through); false where the file system has none.
bool SetImmutable(const QString& path, bool on);

// A small file system of its own (tmpfs) mounted on a folder while it lasts; Mounted() false
// where none can be made (no right to mount).
class SmallFileSystem {
  public:
    SmallFileSystem(const QString& folder, const char* size);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool Mounted() const { return mounted_; }
    // Why it could not be mounted.
    const QString& Error() const { return error_; }

  private:
    QString folder_;
    bool mounted_ = false;
    QString error_;
};

// Writes a file until the file system is full to its last byte; false when it never filled.
bool FillFileSystem(const QString& path);

}  // namespace managertest
