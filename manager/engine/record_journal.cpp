#include "engine/record_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/fd_io.h"

namespace engine {

namespace {

// Every value is a 32-bit integer in the machine's order: the journal never leaves the PC.
constexpr int32_t kMagic = 0x4C4E4A50;  // "PJNL"
constexpr int32_t kAccessKind = 1;
constexpr int32_t kSystemKind = 2;
constexpr int kHeaderInts = 4;  // magic, kind, count, stored
constexpr int kStoredAt = 3;
constexpr int kRecordInts = 16;
// Far more than one read returns; bounds what a damaged entry can make us allocate.
constexpr uint32_t kMaxEntryRecords = 1u << 20;

// Entries sort by name in the order they were written: the run's start, then a running number.
std::atomic<uint64_t> g_sequence{0};

QString Errno() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Opens an entry by name for reading or marking: never blocks on a special file put in its
// place, and takes nothing but a regular file.
int OpenEntry(const QString& path, int flags) {
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

}  // namespace

qint64 RecordJournal::ThisRun() {
    static const qint64 run = QDateTime::currentMSecsSinceEpoch();
    return run;
}

QString RecordJournal::RunPrefix() const {
    return QStringLiteral("%1-").arg(run_, 13, 10, QLatin1Char('0'));
}

JournalMarks::JournalMarks(const JournalEntry& entry) {
    if (!entry.Empty()) fd_ = OpenEntry(entry.Path(), O_WRONLY);
}

JournalMarks::~JournalMarks() {
    if (fd_ >= 0) ::close(fd_);
}

void JournalMarks::Stored(uint32_t n) const {
    if (fd_ < 0) return;
    const int32_t value = static_cast<int32_t>(n);
    // A mark that fails leaves the record to be stored again at the next start, no worse.
    (void)!::pwrite(fd_, &value, sizeof value, kStoredAt * sizeof(int32_t));
}

void JournalEntry::Remove() const {
    if (!path_.isEmpty()) ::unlink(QFile::encodeName(path_).constData());
}

JournalEntry RecordJournal::WriteInts(int32_t kind, const std::vector<int32_t>& body,
                                      uint32_t count, QString* error) const {
    if (folder_.isEmpty() || !QDir().mkpath(folder_)) {
        if (error) *error = QStringLiteral("cannot make the journal folder ") + folder_;
        return {};
    }
    const uint64_t n = g_sequence.fetch_add(1, std::memory_order_relaxed);
    const QString path = folder_ + QLatin1Char('/') + RunPrefix() +
                         QStringLiteral("%1.jnl").arg(n, 10, 10, QLatin1Char('0'));
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        if (error) *error = QStringLiteral("cannot write ") + path + QStringLiteral(": ") + Errno();
        return {};
    }
    const int32_t header[kHeaderInts] = {kMagic, kind, static_cast<int32_t>(count), 0};
    const bool ok = platform::WriteAll(fd, header, sizeof header) &&
                    platform::WriteAll(fd, body.data(), body.size() * sizeof(int32_t));
    const QString reason = ok ? QString() : Errno();
    ::close(fd);
    if (!ok) {
        ::unlink(QFile::encodeName(path).constData());
        if (error) *error = QStringLiteral("cannot write ") + path + QStringLiteral(": ") + reason;
        return {};
    }
    return JournalEntry(path);
}

JournalEntry RecordJournal::Write(const std::vector<ReadAccess>& records, QString* error) const {
    std::vector<int32_t> body;
    body.reserve(records.size() * kRecordInts);
    for (const ReadAccess& a : records) {
        const AccessRecord& r = a.record;
        const int32_t row[kRecordInts] = {
            r.controller, r.user, r.granted, r.method, r.doorMode, r.funKey, r.sensor, r.year,
            r.month,      r.day,  r.hour,    r.minute, r.second,   r.score,  a.photo,  0};
        body.insert(body.end(), std::begin(row), std::end(row));
    }
    return WriteInts(kAccessKind, body, static_cast<uint32_t>(records.size()), error);
}

JournalEntry RecordJournal::Write(const std::vector<SystemRecord>& records, QString* error) const {
    std::vector<int32_t> body;
    body.reserve(records.size() * kRecordInts);
    for (const SystemRecord& r : records) {
        const int32_t row[kRecordInts] = {r.controller, r.value, r.flag, r.code,   r.year,
                                          r.month,      r.day,   r.hour, r.minute, r.second};
        body.insert(body.end(), std::begin(row), std::end(row));
    }
    return WriteInts(kSystemKind, body, static_cast<uint32_t>(records.size()), error);
}

QStringList RecordJournal::Replay(const std::function<void(const AccessRecord&)>& access,
                                  const std::function<void(const SystemRecord&)>& system) const {
    QStringList unreadable;
    if (folder_.isEmpty()) return unreadable;
    const QDir dir(folder_);
    const QStringList names =
        dir.entryList({QStringLiteral("*.jnl")}, QDir::Files | QDir::System, QDir::Name);
    const QString own_run = RunPrefix();
    for (const QString& name : names) {
        // This run's entries are its own visits', on their way to the history.
        if (name.startsWith(own_run)) continue;
        const QString path = dir.filePath(name);
        const int fd = OpenEntry(path, O_RDONLY);
        int32_t header[kHeaderInts] = {};
        bool ok = fd >= 0 && platform::ReadAll(fd, header, sizeof header) && header[0] == kMagic &&
                  (header[1] == kAccessKind || header[1] == kSystemKind) && header[2] >= 0 &&
                  static_cast<uint32_t>(header[2]) <= kMaxEntryRecords && header[3] >= 0 &&
                  header[3] <= header[2];
        std::vector<int32_t> body;
        if (ok) {
            body.resize(static_cast<size_t>(header[2]) * kRecordInts);
            ok = platform::ReadAll(fd, body.data(), body.size() * sizeof(int32_t));
        }
        if (fd >= 0) ::close(fd);
        if (!ok) {
            unreadable << path;
            continue;
        }
        const JournalEntry entry(path);
        const JournalMarks marks(entry);
        const uint32_t count = static_cast<uint32_t>(header[2]);
        for (uint32_t i = static_cast<uint32_t>(header[3]); i < count; ++i) {
            const int32_t* v = body.data() + static_cast<size_t>(i) * kRecordInts;
            if (header[1] == kAccessKind) {
                AccessRecord r;
                r.controller = v[0], r.user = v[1], r.granted = v[2], r.method = v[3];
                r.doorMode = v[4], r.funKey = v[5], r.sensor = v[6], r.year = v[7];
                r.month = v[8], r.day = v[9], r.hour = v[10], r.minute = v[11];
                r.second = v[12], r.score = v[13];
                access(r);
            } else {
                SystemRecord r;
                r.controller = v[0], r.value = v[1], r.flag = v[2], r.code = v[3];
                r.year = v[4], r.month = v[5], r.day = v[6], r.hour = v[7];
                r.minute = v[8], r.second = v[9];
                system(r);
            }
            marks.Stored(i + 1);
        }
        entry.Remove();
    }
    return unreadable;
}

}  // namespace engine
