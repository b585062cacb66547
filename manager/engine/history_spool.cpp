#include "engine/history_spool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "config/error_log.h"
#include "engine/history_columns.h"
#include "platform/regular_file.h"

namespace engine {

namespace {

// A header of int32 words in the machine's order, then the events, each its length and what
// QDataStream makes of the name of the journal entry it came from (empty: none), its index
// there and its twelve texts.
constexpr int32_t kSpoolMagic = 0x31545750;  // "PWT1"
constexpr int kDoneAt = 1;                   // two words: where the first event not stored is
constexpr int kNoteAt = 3;  // the write under way: its event (two), the day file's end (two), alike
constexpr int kHeaderWords = 8;
constexpr int64_t kHeaderBytes = kHeaderWords * sizeof(int32_t);
// Far more than twelve texts of an event take; bounds what a damaged spool makes us read.
constexpr int32_t kMostEventBytes = 1 << 20;
// The fewest an event takes: fourteen fields of four bytes (null texts).
constexpr int32_t kFewestEventBytes = 14 * 4;
constexpr uint32_t kNullText = 0xFFFFFFFF;
// Read ahead of what is asked: a reading through goes a block at a time.
constexpr int64_t kReadAhead = 1 << 20;
// Places tried for the next event in damage before the reading looks at the time again.
constexpr int kScanStep = 1 << 16;

QByteArray Name(const QString& path) {
    return QFile::encodeName(path);
}

void PutWide(int32_t* words, int64_t value) {
    words[0] = static_cast<int32_t>(value & 0xFFFFFFFF);
    words[1] = static_cast<int32_t>(value >> 32);
}

int64_t Wide(const int32_t* words) {
    return (static_cast<int64_t>(words[1]) << 32) | static_cast<uint32_t>(words[0]);
}

uint32_t BigEndian(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t{u[0]} << 24) | (uint32_t{u[1]} << 16) | (uint32_t{u[2]} << 8) | u[3];
}

bool WriteAt(int fd, const void* data, int64_t size, int64_t at) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, p, static_cast<size_t>(size), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        p += n, at += n, size -= n;
    }
    return true;
}

bool ReadAt(int fd, void* data, int64_t size, int64_t at) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, static_cast<size_t>(size), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n, at += n, size -= n;
    }
    return true;
}

QString Reason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

void Tell(const QString& what) {
    mdl_function::fnc_ErrorLog({0, what, QStringLiteral("Portora_DUZE")},
                               QStringLiteral("F_MainScreen - EventPolling_err"));
}

}  // namespace

Spool::~Spool() {
    if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<Spool> Spool::Create(const QString& path, QString* error) {
    const auto fail = [&](const QString& why) {
        if (error) *error = QStringLiteral("cannot write ") + path + QStringLiteral(": ") + why;
        return nullptr;
    };
    if (!QDir().mkpath(QFileInfo(path).path())) return fail(QStringLiteral("no folder"));
    auto s = std::unique_ptr<Spool>(new Spool(path));
    s->fd_ = platform::OpenRegularFile(Name(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    struct stat st {};
    if (s->fd_ < 0 || ::fstat(s->fd_, &st) != 0) return fail(Reason());
    std::array<int32_t, kHeaderWords> header{kSpoolMagic};
    if (st.st_size > 0) {
        // One whose events are all stored (its removal failed) goes on; one that holds events
        // is no one's to cut.
        if (!ReadAt(s->fd_, header.data(), kHeaderBytes, 0) || header[0] != kSpoolMagic ||
            Wide(&header[kDoneAt]) != st.st_size)
            return fail(QStringLiteral("it holds events not yet stored"));
        s->done_ = s->end_ = st.st_size;
        return s;
    }
    PutWide(&header[kDoneAt], kHeaderBytes);
    PutWide(&header[kNoteAt], -1);
    if (!WriteAt(s->fd_, header.data(), kHeaderBytes, 0)) {
        const QString why = Reason();
        ::unlink(Name(path).constData());
        return fail(why);
    }
    s->done_ = s->end_ = kHeaderBytes;
    s->unsynced_ = true;
    return s;
}

std::unique_ptr<Spool> Spool::Take(const QString& path, Found* found, QString* error) {
    auto s = std::unique_ptr<Spool>(new Spool(path));
    s->fd_ = platform::OpenRegularFile(Name(path).constData(), O_RDWR | O_CLOEXEC);
    struct stat st {};
    std::array<int32_t, kHeaderWords> h{};
    *found = Found::NoSpool;
    if (s->fd_ < 0 || ::fstat(s->fd_, &st) != 0) {
        if (error) *error = Reason();
        return nullptr;
    }
    if (st.st_size == 0) {
        *found = Found::Empty;
        return nullptr;
    }
    if (st.st_size < kHeaderBytes) {
        *found = Found::CutShort;
        return nullptr;
    }
    if (!ReadAt(s->fd_, h.data(), kHeaderBytes, 0)) {
        if (error) *error = Reason();
        return nullptr;
    }
    *found = Found::Spool;
    s->end_ = st.st_size;
    s->done_ = Wide(&h[kDoneAt]);
    s->headerBroken_ = h[0] != kSpoolMagic || s->done_ < kHeaderBytes || s->done_ > s->end_;
    if (s->headerBroken_) {
        s->done_ = kHeaderBytes;
    } else {
        s->noteAt_ = Wide(&h[kNoteAt]);
        s->noteOffset_ = Wide(&h[kNoteAt + 2]);
        s->noteAlike_ = h[kNoteAt + 4];
    }
    s->hadEvents_ = s->end_ > s->done_;
    s->checked_ = false;
    s->check_ = {s->done_, -1};
    s->lastWhole_ = s->done_;
    s->read_ = {s->done_, -1};
    return s;
}

const char* Spool::Bytes(int64_t at, int64_t n) {
    if (at >= bufferAt_ && at + n <= bufferAt_ + static_cast<int64_t>(buffer_.size()))
        return buffer_.data() + (at - bufferAt_);
    if (at < 0 || n < 0 || at + n > end_) return nullptr;
    const int64_t want = std::min(n + kReadAhead, end_ - at);
    buffer_.resize(static_cast<size_t>(want));
    bufferAt_ = at;
    if (!ReadAt(fd_, buffer_.data(), want, at)) {
        buffer_.clear();
        return nullptr;
    }
    return buffer_.data();
}

int32_t Spool::SizeAt(int64_t at) {
    const char* p = Bytes(at, sizeof(int32_t));
    int32_t size = 0;
    if (p) std::memcpy(&size, p, sizeof size);
    return size;
}

Spool::Shape Spool::ShapeAt(int64_t at) {
    const int64_t left = end_ - at;
    // A length cut short by the end of the file.
    if (left < static_cast<int64_t>(sizeof(int32_t))) return left > 0 ? Shape::Cut : Shape::Broken;
    const int32_t size = SizeAt(at);
    if (size < kFewestEventBytes || size > kMostEventBytes) return Shape::Broken;
    const int64_t have = std::min<int64_t>(size, left - 4);
    const char* body = have > 0 ? Bytes(at + 4, have) : nullptr;
    if (have > 0 && !body) return Shape::Broken;
    // The origin's name, the index and the twelve texts, each text its length in bytes (even,
    // or a null text's mark) and then its characters, the last ending where the event ends.
    // Bytes cut short by the end of the file are a cut event as long as what is there fits.
    int64_t i = 0;
    for (int field = 0; field < 14; ++field) {
        if (i + 4 > have) return have < size && i + 4 <= size ? Shape::Cut : Shape::Broken;
        const uint32_t n = field == 1 ? 0 : BigEndian(body + i);
        i += 4;
        if (field == 1 || n == kNullText) continue;
        if (n % 2 != 0 || n > static_cast<uint64_t>(size - i)) return Shape::Broken;
        if (i + n > have) return Shape::Cut;
        i += n;
    }
    return i == size && have == size ? Shape::Whole : Shape::Broken;
}

bool Spool::ConfirmedAt(int64_t at) {
    const int64_t next = at + 4 + SizeAt(at);
    return next == end_ || ShapeAt(next) != Shape::Broken;
}

Spool::Piece Spool::NextFrom(Cursor& c) {
    if (c.damage < 0) {
        if (c.at >= end_) return {Kind::End, end_, end_};
        const int64_t from = c.at;
        switch (ShapeAt(from)) {
            case Shape::Whole:
                c.at += 4 + SizeAt(from);
                return {Kind::Event, from, c.at};
            case Shape::Cut:
                c.at = end_;
                return {Kind::Torn, from, end_};
            case Shape::Broken:
                c.damage = c.at++;
                break;
        }
    }
    // Damage: the next event is the first place where a whole event stands and is followed by
    // another, or by the end, or by a cut last event. No cut event is looked for in damage:
    // bytes that run into the end of the file fit as one too easily, and what is taken for one
    // goes unnamed.
    for (int tried = 0; c.at < end_; ++c.at) {
        if (++tried > kScanStep) return {Kind::Later, c.damage, c.at};
        if (ShapeAt(c.at) == Shape::Whole && ConfirmedAt(c.at)) break;
    }
    const Piece damage{Kind::Damage, c.damage, c.at};
    c.damage = -1;
    return damage;
}

bool Spool::Check(Clock::time_point until) {
    if (checked_) return true;
    int64_t torn = -1;
    for (int step = 1;; ++step) {
        if (step % 256 == 0 && Clock::now() >= until) return false;
        const Piece p = NextFrom(check_);
        if (p.kind == Kind::End) break;
        if (p.kind == Kind::Later && Clock::now() >= until) return false;
        if (p.kind == Kind::Event) {
            lastWhole_ = p.to;
            if (firstWhole_ < 0) firstWhole_ = p.from;
            tailDamage_ = -1;
        } else if (p.kind == Kind::Damage && tailDamage_ < 0) {
            tailDamage_ = p.from;
        } else if (p.kind == Kind::Torn) {
            torn = p.from;
        }
    }
    checked_ = true;
    if (headerBroken_) {
        if (firstWhole_ < 0) {
            // Out of the way and named once, as the journal does with an entry it cannot read.
            const QString aside = path_ + QStringLiteral(".unreadable");
            ::rename(Name(path_).constData(), Name(aside).constData());
            Tell(QStringLiteral("records left by an earlier run cannot be read: ") + aside);
            ::close(fd_);
            fd_ = -1;
            done_ = end_ = 0;
            return true;
        }
        std::array<int32_t, kHeaderWords> header{kSpoolMagic};
        PutWide(&header[kDoneAt], kHeaderBytes);
        PutWide(&header[kNoteAt], -1);
        (void)WriteAt(fd_, header.data(), kHeaderBytes, 0);
        Tell(path_ + QStringLiteral(": its header is damaged; its events are stored from the "
                                    "first whole one, and any stored before may be stored again"));
    }
    if (tailDamage_ >= 0) Lost({Kind::Damage, tailDamage_, torn >= 0 ? torn : end_});
    // What follows the last whole event goes, so that the next event follows it: a last event
    // cut short (its journal entry still holds it) or damage, named above.
    if (lastWhole_ < end_) Cut(lastWhole_);
    read_ = {done_, -1};
    return true;
}

void Spool::Lost(const Piece& damage) const {
    Tell(path_ + QStringLiteral(": bytes %1 to %2 are no events: the waiting events they held "
                                "are lost")
                     .arg(damage.from)
                     .arg(damage.to));
}

void Spool::Cut(int64_t at) {
    if (::ftruncate(fd_, at) != 0) return;
    end_ = at;
    if (bufferAt_ + static_cast<int64_t>(buffer_.size()) > at)
        buffer_.resize(static_cast<size_t>(std::max<int64_t>(0, at - bufferAt_)));
}

bool Spool::Append(const EventRecord& event, const JournalPlace* place, QString* error) {
    QByteArray bytes(sizeof(int32_t), '\0');
    {
        QDataStream out(&bytes, QIODevice::WriteOnly | QIODevice::Append);
        out.setVersion(QDataStream::Qt_6_0);
        out << (place ? QFileInfo(place->entry.Path()).fileName() : QString())
            << qint32(place ? static_cast<int32_t>(place->index) : -1);
        for (const HistoryColumn& c : kHistoryColumns) out << event.*c.text;
    }
    const auto size = static_cast<int32_t>(bytes.size() - sizeof(int32_t));
    std::memcpy(bytes.data(), &size, sizeof size);
    if (WriteAt(fd_, bytes.constData(), bytes.size(), end_)) {
        end_ += bytes.size();
        unsynced_ = true;
        return true;
    }
    if (error) *error = QStringLiteral("cannot write ") + path_ + QStringLiteral(": ") + Reason();
    // Cut back, so that the next event does not follow a torn one.
    (void)!::ftruncate(fd_, end_);
    return false;
}

Spool::Piece Spool::Next() {
    return NextFrom(read_);
}

std::optional<Spool::Event> Spool::Decode(const Piece& piece) {
    const int32_t size = SizeAt(piece.from);
    const char* body = Bytes(piece.from + 4, size);
    if (!body) return std::nullopt;
    QDataStream in(QByteArray::fromRawData(body, size));
    in.setVersion(QDataStream::Qt_6_0);
    Event e;
    qint32 index = -1;
    in >> e.origin >> index;
    for (const HistoryColumn& c : kHistoryColumns) in >> e.event.*c.text;
    if (in.status() != QDataStream::Ok || !in.atEnd()) return std::nullopt;
    e.index = index;
    return e;
}

bool Spool::HoldsAt(int64_t at, const JournalPlace& place) {
    if (at < kHeaderBytes || at >= end_ || ShapeAt(at) != Shape::Whole) return false;
    const std::optional<Event> e = Decode({Kind::Event, at, at + 4 + SizeAt(at)});
    return e && e->index == static_cast<int32_t>(place.index) &&
           e->origin == QFileInfo(place.entry.Path()).fileName();
}

bool Spool::MarkDone(int64_t to, QString* error) {
    int32_t words[2];
    PutWide(words, to);
    if (!WriteAt(fd_, words, sizeof words, kDoneAt * sizeof(int32_t))) {
        if (error)
            *error = QStringLiteral("cannot write ") + path_ + QStringLiteral(": ") + Reason();
        return false;
    }
    done_ = to;
    return true;
}

void Spool::Sync() {
    if (unsynced_ && fd_ >= 0) ::fdatasync(fd_);
    unsynced_ = false;
}

void Spool::Remove() {
    ::unlink(Name(path_).constData());
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::optional<JournalNote> Spool::Place::Found() const {
    if (spool_.noteAt_ != at_) return std::nullopt;
    return JournalNote{-1, spool_.noteOffset_, spool_.noteAlike_};
}

bool Spool::Place::Writing(int64_t offset, int32_t alike, QString* error) const {
    // One write: an end of the program leaves the whole note or the one before it.
    int32_t words[5];
    PutWide(words, at_);
    PutWide(words + 2, offset);
    words[4] = alike;
    if (!WriteAt(spool_.fd_, words, sizeof words, kNoteAt * sizeof(int32_t))) {
        if (error)
            *error =
                QStringLiteral("cannot write ") + spool_.path_ + QStringLiteral(": ") + Reason();
        return false;
    }
    spool_.noteAt_ = at_;
    spool_.noteOffset_ = offset;
    spool_.noteAlike_ = alike;
    return true;
}

}  // namespace engine
