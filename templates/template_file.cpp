#include "templates/template_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

PendingFile::PendingFile(int fd, std::string temp, std::filesystem::path path)
    : fd_(fd), temp_(std::move(temp)), path_(std::move(path)) {}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      temp_(std::move(other.temp_)),
      path_(std::move(other.path_)) {}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
    if (this != &other) {
        Drop();
        fd_ = std::exchange(other.fd_, -1);
        temp_ = std::move(other.temp_);
        path_ = std::move(other.path_);
    }
    return *this;
}

PendingFile::~PendingFile() {
    Drop();
}

void PendingFile::Drop() {
    if (fd_ < 0) return;
    const int saved = errno;
    close(fd_);
    unlink(temp_.c_str());
    fd_ = -1;
    errno = saved;
}

bool PendingFile::Finish(std::string* error) {
    if (fd_ < 0) {
        errno = EBADF;
        return Fail(error, "cannot finish " + path_.string() + " twice");
    }
    const char* failedStep = nullptr;
    // On disk before the rename, so a crash leaves the old file or the whole new one.
    if (fsync(fd_) != 0) failedStep = "flush ";
    const int fd = std::exchange(fd_, -1);
    if (close(fd) != 0 && failedStep == nullptr) failedStep = "close ";
    if (failedStep == nullptr && rename(temp_.c_str(), path_.c_str()) != 0) {
        failedStep = "rename over the old file ";
    }
    if (failedStep == nullptr) return true;
    const int saved = errno;
    unlink(temp_.c_str());
    errno = saved;
    return Fail(error, std::string("cannot ") + failedStep + temp_);
}

std::optional<PendingFile> StartTemplateFile(const std::filesystem::path& path,
                                             const TemplateRecord& record, std::string* error) {
    std::string hidden = ".";
    hidden += path.filename().string();
    hidden += ".XXXXXX";
    std::string temp = (path.parent_path() / hidden).string();
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        Fail(error, "cannot create a temporary file beside " + path.string());
        return std::nullopt;
    }
    PendingFile pending(fd, temp, path);
    // A fingerprint template is personal data: its owner's only.
    const char* failedStep = nullptr;
    if (fchmod(fd, 0600) != 0) {
        failedStep = "set the mode of ";
    } else if (!platform::WriteAll(fd, record.data(), record.size())) {
        failedStep = "write ";
    }
    if (failedStep == nullptr) return pending;
    Fail(error, std::string("cannot ") + failedStep + temp);
    return std::nullopt;  // the pending file is dropped, errno kept
}

bool WriteTemplateFile(const std::filesystem::path& path, const TemplateRecord& record,
                       std::string* error) {
    std::optional<PendingFile> pending = StartTemplateFile(path, record, error);
    return pending && pending->Finish(error);
}

}  // namespace TemplateFile
