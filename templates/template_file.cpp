#include "templates/template_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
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

// Each descriptor flushed, all of them at once: the disk takes the flushes that wait together as
// one, where one after another each waits for a flush of its own. The errno of each, 0 when
// flushed; a descriptor below 0 is skipped.
std::vector<int> FlushTogether(const std::vector<int>& fds) {
    constexpr size_t kMostThreads = 8;
    std::vector<int> failed(fds.size(), 0);
    std::atomic<size_t> next{0};
    const auto flush = [&] {
        for (size_t i; (i = next.fetch_add(1)) < fds.size();)
            if (fds[i] >= 0 && fdatasync(fds[i]) != 0) failed[i] = errno;
    };
    std::vector<std::thread> threads;
    try {
        while (threads.size() + 1 < std::min(kMostThreads, fds.size())) threads.emplace_back(flush);
    } catch (const std::system_error&) {
        // No more threads to be had: those there are, and this one, flush the rest.
    }
    flush();
    for (std::thread& t : threads) t.join();
    return failed;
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

TemplateBatch::TemplateBatch(TemplateBatch&& other) noexcept
    : files_(std::exchange(other.files_, {})) {}

TemplateBatch& TemplateBatch::operator=(TemplateBatch&& other) noexcept {
    if (this != &other) {
        Drop();
        files_ = std::exchange(other.files_, {});
    }
    return *this;
}

TemplateBatch::~TemplateBatch() {
    Drop();
}

void TemplateBatch::Drop() {
    const int saved = errno;
    for (const Pending& file : files_) {
        close(file.fd);
        unlink(file.temp.c_str());
    }
    files_.clear();
    errno = saved;
}

bool TemplateBatch::Add(const std::filesystem::path& path, const TemplateRecord& record,
                        std::string* error) {
    std::string hidden = ".";
    hidden += path.filename().string();
    hidden += ".XXXXXX";
    std::string temp = (path.parent_path() / hidden).string();
    const int fd = mkstemp(temp.data());
    if (fd < 0) return Fail(error, "cannot create a temporary file beside " + path.string());
    // A fingerprint template is personal data: its owner's only.
    const char* failedStep = nullptr;
    if (fchmod(fd, 0600) != 0) {
        failedStep = "set the mode of ";
    } else if (!platform::WriteAll(fd, record.data(), record.size())) {
        failedStep = "write ";
    }
    if (failedStep == nullptr) {
        files_.push_back({fd, std::move(temp), path});
        return true;
    }
    const int saved = errno;
    close(fd);
    unlink(temp.c_str());
    errno = saved;
    return Fail(error, std::string("cannot ") + failedStep + temp);
}

std::vector<std::string> TemplateBatch::Flush() {
    std::vector<std::string> errors(files_.size());
    std::vector<int> fds;
    for (const Pending& file : files_) fds.push_back(file.fd);
    // On the disk before the renames, so that a crash leaves the old file or the whole new one.
    const std::vector<int> flushed = FlushTogether(fds);
    std::map<std::filesystem::path, std::vector<size_t>> folders;
    for (size_t i = 0; i < files_.size(); ++i) {
        Pending& file = files_[i];
        const char* failedStep = nullptr;
        errno = flushed[i];
        if (errno != 0) {
            failedStep = "flush ";
            close(std::exchange(file.fd, -1));
            errno = flushed[i];
        } else if (close(std::exchange(file.fd, -1)) != 0) {
            failedStep = "close ";
        } else if (rename(file.temp.c_str(), file.path.c_str()) != 0) {
            failedStep = "rename over the old file ";
        }
        if (failedStep == nullptr) {
            folders[file.path.parent_path()].push_back(i);
            continue;
        }
        Fail(&errors[i], std::string("cannot ") + failedStep + file.temp);
        unlink(file.temp.c_str());
    }
    files_.clear();
    // The renames on the disk too: until then a power cut may bring the old files back.
    std::vector<int> folderFds;
    std::vector<int> unopened;  // the errno of each folder's open, 0 when open
    for (const auto& entry : folders) {
        folderFds.push_back(open(entry.first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        unopened.push_back(folderFds.back() < 0 ? errno : 0);
    }
    const std::vector<int> synced = FlushTogether(folderFds);
    size_t f = 0;
    for (const auto& [folder, renamed] : folders) {
        if (folderFds[f] >= 0) close(folderFds[f]);
        errno = folderFds[f] < 0 ? unopened[f] : synced[f];
        if (errno != 0)
            for (size_t i : renamed) Fail(&errors[i], "cannot flush the folder " + folder.string());
        ++f;
    }
    return errors;
}

bool WriteTemplateFile(const std::filesystem::path& path, const TemplateRecord& record,
                       std::string* error) {
    TemplateBatch batch;
    if (!batch.Add(path, record, error)) return false;
    std::string failed = batch.Flush().front();
    if (failed.empty()) return true;
    if (error != nullptr) *error = std::move(failed);
    return false;
}

}  // namespace TemplateFile
