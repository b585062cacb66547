#include "engine/record_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "config/program_folder.h"
#include "platform/fd_io.h"
#include "platform/regular_file.h"

namespace engine {

namespace {

// Every value is a 32-bit integer in the machine's order: the journal never leaves the PC.
constexpr int32_t kMagic = 0x324E4A50;     // "PJN2"
constexpr int32_t kOldMagic = 0x4C4E4A50;  // "PJNL": no acknowledgement word
constexpr int32_t kAccessKind = 1;
constexpr int32_t kSystemKind = 2;
// magic, kind, count, stored, then the note of the history write under way: the record, where
// its day file ended before it (low and high word), and the rows like it before it; then
// whether the read was acknowledged, and the entry's place among its read's pieces (neither in
// an entry of the old magic).
constexpr int kHeaderInts = 10;
constexpr int kOldHeaderInts = 8;
constexpr int kStoredAt = 3;
constexpr int kNoteAt = 4;
constexpr int kAcknowledgedAt = 8;
constexpr int kPieceAt = 9;
constexpr int kRecordInts = 16;
// The last word of a record, which no field takes: 1 once the record is in the history.
constexpr int kRecordStoredAt = kRecordInts - 1;
constexpr size_t kRecordBytes = kRecordInts * sizeof(int32_t);
// Far more than one read returns; bounds what a damaged entry can make us allocate.
constexpr uint32_t kMaxEntryRecords = 1u << 20;

// A record's words in the order they are written; the rest of its sixteen are 0.
constexpr std::array<int32_t AccessRecord::*, 14> kAccessWords = {
    &AccessRecord::controller, &AccessRecord::user,   &AccessRecord::granted, &AccessRecord::method,
    &AccessRecord::doorMode,   &AccessRecord::funKey, &AccessRecord::sensor,  &AccessRecord::year,
    &AccessRecord::month,      &AccessRecord::day,    &AccessRecord::hour,    &AccessRecord::minute,
    &AccessRecord::second,     &AccessRecord::score};
constexpr std::array<int32_t SystemRecord::*, 10> kSystemWords = {
    &SystemRecord::controller, &SystemRecord::value, &SystemRecord::flag, &SystemRecord::code,
    &SystemRecord::year,       &SystemRecord::month, &SystemRecord::day,  &SystemRecord::hour,
    &SystemRecord::minute,     &SystemRecord::second};

// Each field once, and every field: a field added to a record must be given a word here.
template <typename Words>
constexpr bool EachOnce(const Words& words) {
    for (size_t i = 0; i < words.size(); ++i)
        for (size_t j = i + 1; j < words.size(); ++j)
            if (words[i] == words[j]) return false;
    return words.size() <= kRecordInts;
}
static_assert(EachOnce(kAccessWords) && sizeof(AccessRecord) == sizeof(int32_t) * 14 &&
              kAccessWords.size() <= kRecordStoredAt);
static_assert(EachOnce(kSystemWords) && sizeof(SystemRecord) == sizeof(int32_t) * 10 &&
              kSystemWords.size() <= kRecordStoredAt);

template <typename Record, typename Words>
void PutRecord(std::vector<int32_t>& body, const Record& r, const Words& words) {
    std::array<int32_t, kRecordInts> row{};
    for (size_t i = 0; i < words.size(); ++i) row[i] = r.*words[i];
    body.insert(body.end(), row.begin(), row.end());
}

template <typename Record, typename Words>
Record GetRecord(const int32_t* v, const Words& words) {
    Record r;
    for (size_t i = 0; i < words.size(); ++i) r.*words[i] = v[i];
    return r;
}

// Entries sort by name in the order they were written: the run's start, then a running number.
std::atomic<uint64_t> g_sequence{0};

QString Errno() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

QByteArray Name(const QString& path) {
    return QFile::encodeName(path);
}

// A new name or a removed one is on the disk only once its folder is.
bool SyncFolder(const QString& folder) {
    const int fd = ::open(Name(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

// A mark that fails leaves the record to be stored again at the next start, no worse.
struct JournalEntry::Marks {
    int fd = -1;
    bool tried = false;
    ~Marks() {
        if (fd >= 0) ::close(fd);
    }
    void Put(const QString& path, int at, const int32_t* words, size_t count) {
        if (!tried) {
            tried = true;
            fd = platform::OpenRegularFile(Name(path).constData(), O_WRONLY);
        }
        if (fd >= 0)
            (void)!::pwrite(fd, words, count * sizeof(int32_t),
                            static_cast<off_t>(at * sizeof(int32_t)));
    }
};

JournalEntry::JournalEntry(QString path, uint32_t stored, JournalNote note, bool acknowledged)
    : path_(std::move(path)),
      stored_(stored),
      note_(note),
      acknowledged_(acknowledged),
      marks_(std::make_shared<Marks>()) {}

JournalEntry::JournalEntry(QString path, uint32_t stored, JournalNote note, bool acknowledged,
                           std::vector<uint32_t> stored_after)
    : JournalEntry(std::move(path), stored, note, acknowledged) {
    if (!stored_after.empty())
        storedAfter_ = std::make_shared<const std::vector<uint32_t>>(std::move(stored_after));
}

bool JournalEntry::IsStored(uint32_t i) const {
    return i < stored_ ||
           (storedAfter_ && std::binary_search(storedAfter_->begin(), storedAfter_->end(), i));
}

void JournalEntry::Acknowledge() const {
    if (!marks_) return;
    const int32_t value = 1;
    marks_->Put(path_, kAcknowledgedAt, &value, 1);
}

void JournalEntry::Writing(uint32_t i, int64_t offset, int32_t alike) const {
    if (!marks_) return;
    // One write: a kill leaves the whole note or the one before it.
    const int32_t note[4] = {static_cast<int32_t>(i), static_cast<int32_t>(offset & 0xFFFFFFFF),
                             static_cast<int32_t>(offset >> 32), alike};
    marks_->Put(path_, kNoteAt, note, 4);
}

void JournalEntry::Stored(uint32_t n) const {
    if (!marks_) return;
    const int32_t value = static_cast<int32_t>(n);
    marks_->Put(path_, kStoredAt, &value, 1);
}

void JournalEntry::RecordStored(uint32_t i) const {
    if (!marks_) return;
    const int32_t value = 1;
    marks_->Put(path_, kHeaderInts + static_cast<int>(i) * kRecordInts + kRecordStoredAt, &value,
                1);
}

void JournalEntry::Remove() const {
    if (path_.isEmpty()) return;
    if (marks_ && marks_->fd >= 0) {
        ::close(marks_->fd);
        marks_->fd = -1;
    }
    ::unlink(Name(path_).constData());
}

qint64 RecordJournal::ThisRun() {
    static const qint64 run = QDateTime::currentMSecsSinceEpoch();
    return run;
}

QString RecordJournal::ProgramJournalFolder() {
    return ProgramFolder::Join(ProgramFolder::Join(ProgramFolder::Get(), QStringLiteral("History")),
                               QStringLiteral("Journal"));
}

QString RecordJournal::RunPrefix() const {
    return QStringLiteral("%1-").arg(run_, 13, 10, QLatin1Char('0'));
}

JournalEntry RecordJournal::WriteInts(int32_t kind, const std::vector<int32_t>& body,
                                      uint32_t count, uint32_t piece, uint32_t stored,
                                      QString* error) const {
    if (folder_.isEmpty() || !QDir().mkpath(folder_)) {
        if (error) *error = QStringLiteral("cannot make the journal folder ") + folder_;
        return {};
    }
    const uint64_t n = g_sequence.fetch_add(1, std::memory_order_relaxed);
    const QString path = folder_ + QLatin1Char('/') + RunPrefix() +
                         QStringLiteral("%1.jnl").arg(n, 10, 10, QLatin1Char('0'));
    // Written under a name no replay reads, then renamed: a reader sees all of it or nothing.
    const QString part = path + QStringLiteral(".part");
    std::vector<int32_t> bytes = {
        kMagic, kind, static_cast<int32_t>(count), static_cast<int32_t>(stored), -1, -1, -1,
        0,      0,    static_cast<int32_t>(piece)};
    bytes.insert(bytes.end(), body.begin(), body.end());
    const int fd =
        platform::OpenRegularFile(Name(part).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    bool ok = fd >= 0 && platform::WriteAll(fd, bytes.data(), bytes.size() * sizeof(int32_t)) &&
              ::fdatasync(fd) == 0;
    QString reason = ok ? QString() : Errno();
    if (fd >= 0) ::close(fd);
    if (ok && ::rename(Name(part).constData(), Name(path).constData()) != 0) {
        ok = false;
        reason = Errno();
    }
    if (!ok) {
        ::unlink(Name(part).constData());
        if (error) *error = QStringLiteral("cannot write ") + path + QStringLiteral(": ") + reason;
        return {};
    }
    // Not fatal: the entry is whole in the page cache, as it was before the flush was asked.
    SyncFolder(folder_);
    return JournalEntry(path, stored);
}

JournalEntry RecordJournal::Write(const std::vector<ReadAccess>& records, QString* error,
                                  uint32_t piece, uint32_t stored) const {
    std::vector<int32_t> body;
    body.reserve(records.size() * kRecordInts);
    for (const ReadAccess& a : records) PutRecord(body, a.record, kAccessWords);
    return WriteInts(kAccessKind, body, static_cast<uint32_t>(records.size()), piece, stored,
                     error);
}

JournalEntry RecordJournal::Write(const std::vector<SystemRecord>& records, QString* error,
                                  uint32_t piece, uint32_t stored) const {
    std::vector<int32_t> body;
    body.reserve(records.size() * kRecordInts);
    for (const SystemRecord& r : records) PutRecord(body, r, kSystemWords);
    return WriteInts(kSystemKind, body, static_cast<uint32_t>(records.size()), piece, stored,
                     error);
}

QStringList RecordJournal::Replay(
    const std::function<void(const JournalEntry&, std::vector<ReadAccess>)>& access,
    const std::function<void(const JournalEntry&, std::vector<SystemRecord>)>& system,
    Unacknowledged* unacknowledged) const {
    QStringList unreadable;
    if (folder_.isEmpty()) return unreadable;
    const QDir dir(folder_);
    const QString own_run = RunPrefix();
    // A part an earlier run did not finish was never handed on: the read it holds was not
    // acknowledged, and its terminal still has the records.
    for (const QString& name :
         dir.entryList({QStringLiteral("*.jnl.part")}, QDir::Files | QDir::System)) {
        if (!name.startsWith(own_run)) ::unlink(Name(dir.filePath(name)).constData());
    }
    const QStringList names =
        dir.entryList({QStringLiteral("*.jnl")}, QDir::Files | QDir::System, QDir::Name);
    struct Found {
        QString path;
        std::vector<int32_t> words;
        size_t header = 0;
        uint32_t count = 0, stored = 0;
        bool acknowledged = false;
    };
    std::vector<Found> found;
    for (const QString& name : names) {
        // This run's entries are its own visits', on their way to the history.
        if (name.startsWith(own_run)) continue;
        const QString path = dir.filePath(name);
        const int fd = platform::OpenRegularFile(Name(path).constData(), O_RDONLY);
        struct stat st {};
        bool ok = fd >= 0 && ::fstat(fd, &st) == 0;
        std::vector<int32_t> words;
        if (ok) {
            // A kill before the whole header leaves nothing stored to read.
            const size_t most =
                (kHeaderInts + size_t{kMaxEntryRecords} * kRecordInts) * sizeof(int32_t);
            words.resize(std::min(static_cast<size_t>(st.st_size), most) / sizeof(int32_t));
            ok = platform::ReadAll(fd, words.data(), words.size() * sizeof(int32_t));
        }
        if (fd >= 0) ::close(fd);
        const bool old = !words.empty() && words[0] == kOldMagic;
        const size_t header = old ? kOldHeaderInts : kHeaderInts;
        const bool whole_header = words.size() >= header;
        if (ok && whole_header &&
            ((words[0] != kMagic && !old) || (words[1] != kAccessKind && words[1] != kSystemKind) ||
             words[2] < 0 || words[3] < 0))
            ok = false;
        if (!ok) {
            // Moved out of the replay's way, so that it is named once, not at every start.
            const QString aside = path + QStringLiteral(".unreadable");
            ::rename(Name(path).constData(), Name(aside).constData());
            unreadable << aside;
            continue;
        }
        Found f{path, std::move(words), header};
        if (whole_header) {
            const uint32_t held = static_cast<uint32_t>((f.words.size() - header) / kRecordInts);
            f.count = std::min(held, static_cast<uint32_t>(f.words[2]));
            f.stored = static_cast<uint32_t>(f.words[3]);
            f.acknowledged = !old && f.words[kAcknowledgedAt] != 0;
        }
        found.push_back(std::move(f));
    }

    // A terminal sends again what it was not told was read, from where its last acknowledgement
    // left it: the last read not marked acknowledged, whole, stored or not; or the one before,
    // when that read is a beginning of it (a read cut short by the end of its run). Kept in an
    // entry of this run before the earlier run's go, so that a kill before the next read
    // still knows them.
    if (unacknowledged) {
        struct Reads {
            std::vector<const int32_t*> sent, read;
            bool acknowledged = false;
        };
        const auto fold = [](Reads& r) {
            const bool beginning =
                r.read.size() <= r.sent.size() &&
                std::equal(r.read.begin(), r.read.end(), r.sent.begin(),
                           [](auto a, auto b) { return std::memcmp(a, b, kRecordBytes) == 0; });
            if (!beginning) r.sent = std::move(r.read);
            r.read.clear();
        };
        std::map<std::pair<int32_t, int32_t>, Reads> reads;
        for (const Found& f : found) {
            if (f.count == 0) continue;
            const int32_t* first = f.words.data() + f.header;
            Reads& r = reads[{f.words[1], first[0]}];
            if (f.header == kOldHeaderInts || f.words[kPieceAt] == 0) {
                fold(r);
                r.acknowledged = false;
            }
            r.acknowledged = r.acknowledged || f.acknowledged;
            if (r.acknowledged) {
                r.sent.clear();
                r.read.clear();
                continue;
            }
            for (uint32_t i = 0; i < f.count; ++i)
                r.read.push_back(first + size_t(i) * kRecordInts);
        }
        for (auto& [key, r] : reads) {
            fold(r);
            if (r.sent.empty()) continue;
            const int k = key.second;
            const auto n = static_cast<uint32_t>(r.sent.size());
            if (key.first == kAccessKind) {
                MaySendAgain<AccessRecord>& sent = unacknowledged->access[k];
                std::vector<ReadAccess> copy;
                for (const int32_t* v : r.sent) {
                    sent.records.push_back(GetRecord<AccessRecord>(v, kAccessWords));
                    copy.push_back({sent.records.back()});
                }
                sent.kept = Write(copy, nullptr, 0, n);
            } else {
                MaySendAgain<SystemRecord>& sent = unacknowledged->system[k];
                for (const int32_t* v : r.sent)
                    sent.records.push_back(GetRecord<SystemRecord>(v, kSystemWords));
                sent.kept = Write(sent.records, nullptr, 0, n);
            }
        }
    }

    for (const Found& f : found) {
        const QString& path = f.path;
        const std::vector<int32_t>& words = f.words;
        const uint32_t count = f.count, stored = f.stored;
        const bool acknowledged = f.acknowledged;
        const int32_t* first = words.data() + f.header;
        if (stored >= count) {
            ::unlink(Name(path).constData());
            continue;
        }
        // Only an entry of this form has records marked one by one.
        const auto marked = [&](uint32_t i) {
            return f.header == kHeaderInts && first[size_t(i) * kRecordInts + kRecordStoredAt] != 0;
        };
        std::vector<uint32_t> stored_after;
        for (uint32_t i = stored; i < count; ++i)
            if (marked(i)) stored_after.push_back(i);
        if (stored + stored_after.size() >= count) {
            ::unlink(Name(path).constData());
            continue;
        }
        // The note is of the write under way: a record not marked stored.
        JournalNote note;
        const int32_t noted = words[kNoteAt];
        if (noted >= 0 && static_cast<uint32_t>(noted) >= stored &&
            static_cast<uint32_t>(noted) < count && !marked(static_cast<uint32_t>(noted)))
            note = {noted,
                    (static_cast<int64_t>(words[kNoteAt + 2]) << 32) |
                        static_cast<uint32_t>(words[kNoteAt + 1]),
                    words[kNoteAt + 3]};
        const JournalEntry entry(path, stored, note, acknowledged, std::move(stored_after));
        if (words[1] == kAccessKind) {
            std::vector<ReadAccess> records;
            for (uint32_t i = stored; i < count; ++i)
                records.push_back(
                    {GetRecord<AccessRecord>(first + size_t(i) * kRecordInts, kAccessWords)});
            access(entry, std::move(records));
        } else {
            std::vector<SystemRecord> records;
            for (uint32_t i = stored; i < count; ++i)
                records.push_back(
                    GetRecord<SystemRecord>(first + size_t(i) * kRecordInts, kSystemWords));
            system(entry, std::move(records));
        }
    }
    return unreadable;
}

}  // namespace engine
