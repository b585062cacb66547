// A day's spool of the history's waiting events ("H<date>.wait" in the journal folder), and how
// it is read back: as warily as outside input, since what it holds exists nowhere else. An event
// is taken only where its bytes have exactly an event's shape; bytes that have none are stepped
// over to the next event that has it, so that damage loses only what it touched.
#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "config/event_record.h"
#include "engine/history_queue.h"

namespace engine {

class Spool {
  public:
    using Clock = std::chrono::steady_clock;
    // What the reading finds next.
    enum class Kind {
        Event,   // a whole event: [from, to)
        Damage,  // bytes that are no event: [from, to), the next event (or the end) at `to`
        Torn,    // a last event cut short by the end of the file: [from, to)
        End,
        Later,  // damage goes on past `to`: the reading goes on from there at the next call
    };
    struct Piece {
        Kind kind = Kind::End;
        int64_t from = 0, to = 0;
    };
    struct Event {
        EventRecord event;
        QString origin;  // the journal entry's file name; empty: none
        int32_t index = -1;
    };
    // Where a reading stands: at the start of an event, or inside damage that began at `damage`.
    struct Cursor {
        int64_t at = 0;
        int64_t damage = -1;
    };
    // What an earlier run left under a spool's name.
    enum class Found {
        Spool,     // a spool; Check reads it through before its events go on
        Empty,     // nothing in it: the end of the program came before its header
        CutShort,  // cut inside its header: whatever it held is lost
        NoSpool,   // no file that can be read as one
    };

    ~Spool();
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    // A new, empty spool; null with the reason when it cannot be made. A file in its place that
    // still holds events is left alone.
    static std::unique_ptr<Spool> Create(const QString& path, QString* error);
    // One an earlier run left: its header read, its events not yet.
    static std::unique_ptr<Spool> Take(const QString& path, Found* found, QString* error);

    const QString& Path() const { return path_; }
    // Whether every event has been read through (always, for one this run made): only then are
    // its events stored or new ones added.
    bool Checked() const { return checked_; }
    // Reads it through from its first event not stored, a while at a time: bytes after its last
    // whole event (a last event cut short, or damage) are cut off, damage named in the error log;
    // a damaged header is written again, or, when nothing in it is an event, the file is set
    // aside as "*.unreadable" and Gone. True once done.
    bool Check(Clock::time_point until);
    bool Gone() const { return fd_ < 0; }
    // Whether events wait in it.
    bool Empty() const { return done_ >= end_; }
    int64_t End() const { return end_; }
    bool HadEvents() const { return hadEvents_; }

    // The event after the last; false with the reason when it could not be written (nothing of
    // it is left).
    bool Append(const EventRecord& event, const JournalPlace* place, QString* error);
    // What follows the first event not yet stored; `Later` when the time's work is done.
    Piece Next();
    // The event of a piece; none when its bytes cannot be read.
    std::optional<Event> Decode(const Piece& piece);
    // The events before `to` are stored; false (nothing changed) when that cannot be written.
    bool MarkDone(int64_t to, QString* error);
    // The next reading starts at the first event not stored again.
    void Reread() { read_ = {done_, -1}; }
    // Damage named in the error log: the waiting events its bytes held are lost.
    void Lost(const Piece& damage) const;
    // Whether the event at `at` came from that record of that entry.
    bool HoldsAt(int64_t at, const JournalPlace& place);
    void Sync();
    void Remove();

    // The place of the event at `at`: the note of its write is in the header.
    class Place final : public WritePlace {
      public:
        Place(Spool& spool, int64_t at) : spool_(spool), at_(at) {}
        std::optional<JournalNote> Found() const override;
        bool Writing(int64_t offset, int32_t alike, QString* error) const override;

      private:
        Spool& spool_;
        int64_t at_;
    };

  private:
    enum class Shape { Whole, Cut, Broken };
    explicit Spool(QString path) : path_(std::move(path)) {}
    // The bytes [at, at + n) of the file, read ahead; null when they cannot be read.
    const char* Bytes(int64_t at, int64_t n);
    Shape ShapeAt(int64_t at);
    int32_t SizeAt(int64_t at);
    bool ConfirmedAt(int64_t at);
    Piece NextFrom(Cursor& cursor);
    void Cut(int64_t at);

    QString path_;
    int fd_ = -1;
    int64_t done_ = 0, end_ = 0;
    int64_t noteAt_ = -1, noteOffset_ = -1;
    int32_t noteAlike_ = 0;
    bool unsynced_ = false;
    bool checked_ = true;
    bool headerBroken_ = false;
    bool hadEvents_ = false;
    // The reading through (Check): where it stands, where the last whole event ended, where
    // the first whole event began (-1: none yet) and where the bytes after the last ones that
    // are damage began (-1: none).
    Cursor check_;
    int64_t lastWhole_ = 0, firstWhole_ = -1, tailDamage_ = -1;
    Cursor read_;
    std::vector<char> buffer_;
    int64_t bufferAt_ = 0;
};

}  // namespace engine
