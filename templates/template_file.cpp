#include "templates/template_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/fd_io.h"
#include "platform/regular_file.h"

namespace TemplateFile {
namespace {

void StoreLittleEndian(uint32_t value, uint8_t* out) {
    for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>(value >> (8 * k));
}

uint32_t LoadLittleEndian(const uint8_t* in) {
    uint32_t value = 0;
    for (int k = 0; k < 4; ++k) value |= uint32_t{in[k]} << (8 * k);
    return value;
}

bool Fail(std::string* error, const std::string& what) {
    if (error != nullptr) *error = what + ": " + std::strerror(errno);
    return false;
}

// step(i) for each i below n, on up to eight threads at once: the disk takes the flushes that
// wait together as one, where one after another each waits for a flush of its own.
template <typename Step>
void AllAtOnce(size_t n, const Step& step) {
    constexpr size_t kMostThreads = 8;
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < n;) step(i);
    };
    std::vector<std::thread> threads;
    try {
        while (threads.size() + 1 < std::min(kMostThreads, n)) threads.emplace_back(work);
    } catch (const std::system_error&) {
        // No more threads to be had: those there are, and this one, do the rest.
    }
    work();
    for (std::thread& t : threads) t.join();
}

// A temporary file is named "." + its file's name + "." + six characters of mkostemp's.
constexpr std::string_view kTemporaryEnd = ".XXXXXX";

// ".00000042.dat.k3J9qZ": the temporary of a template file, as no other file is named.
bool IsTemporaryName(std::string_view name) {
    constexpr size_t kNameSize = 12;  // "00000042.dat"
    if (name.size() != 1 + kNameSize + kTemporaryEnd.size() || name.front() != '.') return false;
    const std::string_view file = name.substr(1, kNameSize);
    const std::string_view end = name.substr(1 + kNameSize);
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto alnum = [&](char c) {
        return digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    return std::all_of(file.begin(), file.begin() + 8, digit) && file.substr(8) == ".dat" &&
           end.front() == '.' && std::all_of(end.begin() + 1, end.end(), alnum);
}

int LockFolder(int fd, int how) {
    int rc;
    while ((rc = flock(fd, how)) != 0 && errno == EINTR) {
    }
    return rc;
}

// Removes the temporary files in the folder: only called while no batch of any process holds
// it, so that each is the leftover of a batch that was killed. Only regular files of this user
// with a temporary's name go.
void RemoveLeftovers(int folder) {
    const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir))
        if (IsTemporaryName(entry->d_name)) names.emplace_back(entry->d_name);
    closedir(dir);
    for (const std::string& name : names) {
        struct stat st;
        if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == geteuid())
            unlinkat(folder, name.c_str(), 0);
    }
}

// A folder of a batch, held (a shared lock on it) from before the batch's first temporary file
// there is made until its renames are on the disk. A batch that can hold a folder alone for a
// moment first removes the leftovers of killed batches from it: no live batch has a temporary
// file there. Where the system has no such locks, nothing is removed.
struct Folder {
    std::filesystem::path path;
    int fd = -1;
    int openError = 0;
    std::vector<size_t> renamed;  // the files of the batch put in place there
    std::string unflushed;

    explicit Folder(std::filesystem::path where)
        : path(std::move(where)),
          fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
          openError(errno) {
        if (fd < 0) return;
        if (LockFolder(fd, LOCK_EX | LOCK_NB) == 0) RemoveLeftovers(fd);
        // Turning the lock shared lets it go for a moment: another batch may sweep then, before
        // this one has a temporary file there.
        LockFolder(fd, LOCK_SH);
    }
    ~Folder() {
        if (fd >= 0) close(fd);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    void Flush() {
        if (fd >= 0 && fsync(fd) == 0) return;
        if (fd < 0) errno = openError;
        Fail(&unflushed, "cannot flush the folder " + path.string());
    }
};

// The record written to a temporary file beside path and flushed: its name, or the reason it
// could not be, nothing left behind.
struct Written {
    std::string temp;
    std::string error;
};

Written WriteBeside(const std::filesystem::path& path, const TemplateRecord& record) {
    Written w;
    std::string hidden = ".";
    hidden += path.filename().string();
    hidden += kTemporaryEnd;
    std::string temp = (path.parent_path() / hidden).string();
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        Fail(&w.error, "cannot create a temporary file beside " + path.string());
        return w;
    }
    // A fingerprint template is personal data: its owner's only.
    const char* failedStep = nullptr;
    if (fchmod(fd, 0600) != 0) {
        failedStep = "set the mode of ";
    } else if (!platform::WriteAll(fd, record.data(), record.size())) {
        failedStep = "write ";
    } else if (fdatasync(fd) != 0) {
        failedStep = "flush ";
    }
    int failure = failedStep != nullptr ? errno : 0;
    if (close(fd) != 0 && failedStep == nullptr) {
        failedStep = "close ";
        failure = errno;
    }
    if (failedStep == nullptr) {
        w.temp = std::move(temp);
        return w;
    }
    errno = failure;
    Fail(&w.error, std::string("cannot ") + failedStep + temp);
    unlink(temp.c_str());
    return w;
}

}  // namespace

uint32_t TemplateChecksum(std::span<const uint8_t> bytes) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) sum += LoadLittleEndian(&bytes[i]);
    return sum;
}

TemplateRecord BuildTemplateRecord(std::span<const uint8_t, kTemplateSize> templateBytes) {
    TemplateRecord record{};
    std::copy(kMagic.begin(), kMagic.end(), record.begin() + kMagicOffset);
    std::copy(templateBytes.begin(), templateBytes.end(), record.begin() + kTemplateOffset);
    StoreLittleEndian(TemplateChecksum(templateBytes), &record[kChecksumOffset]);
    return record;
}

RecordCheck CheckTemplateRecord(const TemplateRecord& record) {
    if (!std::equal(kMagic.begin(), kMagic.end(), record.begin() + kMagicOffset)) {
        return RecordCheck::BadMagic;
    }
    const std::span<const uint8_t> templateBytes(&record[kTemplateOffset], kTemplateSize);
    if (TemplateChecksum(templateBytes) != LoadLittleEndian(&record[kChecksumOffset])) {
        return RecordCheck::BadChecksum;
    }
    return RecordCheck::Ok;
}

std::optional<std::string> TemplateFileName(std::string_view userId) {
    if (userId.empty()) return std::nullopt;
    if (!std::all_of(userId.begin(), userId.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const size_t firstSignificant = std::min(userId.find_first_not_of('0'), userId.size());
    const std::string_view digits = userId.substr(firstSignificant);
    if (digits.size() > 8) return std::nullopt;
    return std::string(8 - digits.size(), '0') + std::string(digits) + ".dat";
}

std::optional<std::filesystem::path> TemplateFilePath(const std::filesystem::path& programFolder,
                                                      Finger finger, std::string_view userId) {
    const std::optional<std::string> name = TemplateFileName(userId);
    if (!name) return std::nullopt;
    const std::string_view folder =
        finger == Finger::First ? kFirstFingerFolder : kSecondFingerFolder;
    return programFolder / folder / *name;
}

ReadResult ReadTemplateFile(const std::filesystem::path& path) {
    ReadResult result;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        result.status = ec ? ReadStatus::Unreadable : ReadStatus::Missing;
        return result;
    }
    if (!std::filesystem::is_regular_file(path, ec)) {
        result.status = ReadStatus::Unreadable;
        return result;
    }
    const int fd = platform::OpenRegularFile(path.c_str(), O_RDONLY);
    if (fd < 0) {
        result.status = ReadStatus::Unreadable;
        return result;
    }
    // One byte more than a record tells a record from a longer file.
    std::vector<char> bytes(kRecordSize + 1);
    size_t size = 0;
    ssize_t n = 0;
    while (size < bytes.size()) {
        n = ::read(fd, bytes.data() + size, bytes.size() - size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        size += static_cast<size_t>(n);
    }
    ::close(fd);
    if (n < 0) {
        result.status = ReadStatus::Unreadable;
        return result;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    if (size == kTemplateSize) {
        result.record = BuildTemplateRecord(std::span<const uint8_t, kTemplateSize>(data, size));
        result.status = ReadStatus::BareTemplate;
        return result;
    }
    if (size != kRecordSize) {
        result.status = ReadStatus::BadLength;
        return result;
    }
    TemplateRecord record;
    std::copy(data, data + kRecordSize, record.begin());
    switch (CheckTemplateRecord(record)) {
        case RecordCheck::Ok:
            result.record = record;
            result.status = ReadStatus::Record;
            break;
        case RecordCheck::BadMagic:
            result.status = ReadStatus::BadMagic;
            break;
        case RecordCheck::BadChecksum:
            result.status = ReadStatus::BadChecksum;
            break;
    }
    return result;
}

void TemplateBatch::Add(const std::filesystem::path& path, const TemplateRecord& record) {
    files_.push_back({path, record});
}

std::vector<std::string> TemplateBatch::Flush() {
    const std::vector<Pending> files = std::exchange(files_, {});
    std::map<std::filesystem::path, std::unique_ptr<Folder>> folders;
    for (const Pending& file : files) {
        std::unique_ptr<Folder>& folder = folders[file.path.parent_path()];
        if (!folder) folder = std::make_unique<Folder>(file.path.parent_path());
    }
    // Each on the disk before any rename, so that a crash leaves the old file or the whole new
    // one.
    std::vector<Written> written(files.size());
    AllAtOnce(files.size(),
              [&](size_t i) { written[i] = WriteBeside(files[i].path, files[i].record); });
    std::vector<std::string> errors(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        if (!written[i].error.empty()) {
            errors[i] = std::move(written[i].error);
        } else if (rename(written[i].temp.c_str(), files[i].path.c_str()) != 0) {
            Fail(&errors[i], "cannot rename over the old file " + written[i].temp);
            unlink(written[i].temp.c_str());
        } else {
            folders[files[i].path.parent_path()]->renamed.push_back(i);
        }
    }
    // The renames on the disk too: until then a power cut may bring the old files back.
    std::vector<Folder*> renamedIn;
    for (const auto& entry : folders)
        if (!entry.second->renamed.empty()) renamedIn.push_back(entry.second.get());
    AllAtOnce(renamedIn.size(), [&](size_t f) { renamedIn[f]->Flush(); });
    for (const Folder* folder : renamedIn)
        if (!folder->unflushed.empty())
            for (size_t i : folder->renamed) errors[i] = folder->unflushed;
    return errors;
}

bool WriteTemplateFile(const std::filesystem::path& path, const TemplateRecord& record,
                       std::string* error) {
    TemplateBatch batch;
    batch.Add(path, record);
    std::string failed = batch.Flush().front();
    if (failed.empty()) return true;
    if (error != nullptr) *error = std::move(failed);
    return false;
}

}  // namespace TemplateFile
