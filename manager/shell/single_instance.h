// One running copy per program folder: a lock file in the system's temporary folder, named
// after the folder, held for the life of the process. A lock left by a dead process is taken
// over.
#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace shell {

class SingleInstance {
  public:
    explicit SingleInstance(const QString& program_folder);
    // False when another running process holds it.
    bool TryAcquire();
    void Release();

    static QString LockPath(const QString& program_folder);

  private:
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace shell
