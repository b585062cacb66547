// The one reader of the event history the writer in event_history.h keeps: the day files'
// lines split into their fields, and the events between two days from the day files or the
// table History.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "engine/history_columns.h"

namespace engine {

// The fields of one event as UTF-8 bytes; views into the line, valid during the call that
// hands them out. A field the line lacks is empty.
struct HistoryFields {
    std::array<QByteArrayView, kHistFields> field;
    // The day the event is filed under, "YYYY-MM-DD".
    QByteArrayView day;
    // How many ","-separated pieces the line has, and the line from field 12 to its end (the
    // description with the pieces after it).
    int count = 0;
    QByteArrayView rest;
    // The whole line without its quotes and line end.
    QByteArrayView line;
};

using HistorySink = std::function<void(const HistoryFields&)>;

// Equal bytes, inline and without a library call for the short fields a line holds: the
// history passes compare a few of them for each of half a million lines.
inline bool SameBytes(QByteArrayView a, QByteArrayView b) {
    const auto n = static_cast<size_t>(a.size());
    if (n != static_cast<size_t>(b.size())) return false;
    const char *x = a.data(), *y = b.data();
    // Two loads from each end, overlapping in the middle, cover every length up to twice theirs.
    auto same = [x, y, n]<typename Word>(Word) {
        Word x1, y1, x2, y2;
        std::memcpy(&x1, x, sizeof(Word));
        std::memcpy(&y1, y, sizeof(Word));
        std::memcpy(&x2, x + n - sizeof(Word), sizeof(Word));
        std::memcpy(&y2, y + n - sizeof(Word), sizeof(Word));
        return ((x1 ^ y1) | (x2 ^ y2)) == 0;
    };
    if (n > 16) return std::memcmp(x, y, n) == 0;
    if (n >= 8) return same(uint64_t{});
    if (n >= 4) return same(uint32_t{});
    if (n >= 2) return same(uint16_t{});
    return n == 0 || *x == *y;
}

// Splits one line of a day file (its quotes and line end included or not) at every ",".
// False for a line of fewer than 11 pieces: nothing of it can be trusted.
bool SplitHistoryLine(QByteArrayView line, HistoryFields& out);

// Field texts of one line: UTF-8, or the legacy code page for a line written by an older
// program. Decided once for the whole line, so that a name is never read half one way.
class HistoryDecoder {
  public:
    explicit HistoryDecoder(const HistoryFields& line);
    QString operator()(QByteArrayView field) const;

  private:
    bool utf8_;
};

// A text as a history line holds it ("," made ";", see CleanHistoryField), in UTF-8 and in the
// legacy code page, so that lines are compared without decoding them.
class HistoryValue {
  public:
    HistoryValue() = default;
    explicit HistoryValue(const QString& text);
    bool Matches(QByteArrayView field) const { return field == utf8_ || field == legacy_; }
    const QByteArray& Utf8() const { return utf8_; }
    const QByteArray& Legacy() const { return legacy_; }

  private:
    QByteArray utf8_, legacy_;
};

// The time of a history field, "HH:NN:SS" or "H:N", as minutes of the day; -1 when it is no
// time of day.
int HistoryMinute(QByteArrayView time);
// The time of a history field written exactly "HH:NN:SS", as seconds of the day; -1 for any
// other text (the reports that measure work time take no looser form).
int HistorySecond(QByteArrayView time);
// The date of a history field, "YYYY-MM-DD"; invalid when it is none.
QDate HistoryDate(QByteArrayView date);

enum class DayFileRead { Read, Missing, Unreadable };

// Every line of one day file with its pieces, whatever their count, in file order, the last
// one too when it has no line end. The day file's name is found without regard to case.
DayFileRead ReadHistoryFile(const QDate& day, const HistorySink& sink);

// The lines of one day file whose event name is `event_name` (every line when it is empty), in
// file order, up to the last complete line. False when the file does not exist or cannot be
// read. The day file's name is found without regard to case.
bool ReadHistoryDay(const QDate& day, QByteArrayView event_name, const HistorySink& sink);

// The fields of one day-file line that tell who passed which reader when, as UTF-8 bytes;
// views into the block read, valid during the call that hands them out.
struct HistoryPassage {
    QByteArrayView time, place, name, user_id, fun_key;
};

// The number of a user ID of exactly eight ASCII digits, as the program numbers its users;
// -1 for any other ID. Inline: asked for each of half a million lines.
inline int EightDigitNumber(QByteArrayView id) {
    if (id.size() != 8) return -1;
    if constexpr (std::endian::native == std::endian::little) {
        // The eight bytes in one word, checked and turned into a number together rather than a
        // digit after the other: read for each of half a million events.
        uint64_t v;
        std::memcpy(&v, id.data(), 8);
        constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ull, kZeros = 0x3030303030303030ull;
        // Each byte 0x30 to 0x39: its high half 3, and still 3 after adding 6. A carry out of a
        // byte comes only from one that already failed the first test.
        if ((v & kHigh) != kZeros || ((v + 0x0606060606060606ull) & kHigh) != kZeros) return -1;
        v -= kZeros;            // the digits, the first in the lowest byte
        v = v * 10 + (v >> 8);  // pairs of digits in bytes 0, 2, 4, 6
        v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
             (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
            32;
        return static_cast<int>(v);
    }
    int n = 0;
    for (const char c : id) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Users whose lines a pass over passages has no more use for, by the number of their
// eight-digit ID: a bit each, the first number in the lowest bit of the first word. Their lines
// are left out as soon as the ID is found, and only counted.
struct PassageSkip {
    std::span<const uint64_t> numbers;
    int skipped = 0;  // lines left out that would otherwise have been handed out
};

// The lines ReadHistoryDay hands out, with only these fields: found without splitting the rest
// of the line, for the passes that read half a million lines and need no more of them. Handed
// out a few dozen at a time, in file order: a pass that calls its own work inline for each costs
// no call through a function object per line. With `skip`, the lines of the users it names are
// left out and counted in it.
bool ReadHistoryPassageRuns(const QDate& day, QByteArrayView event_name,
                            const std::function<void(std::span<const HistoryPassage>)>& sink,
                            PassageSkip* skip = nullptr);

// The rows of the table History on the main connection from `first` to `last` (days as the
// writer keeps them), of that event name, ordered by EventDate and EventTime. False when the
// query failed; its description is in `error`.
bool QueryHistory(const QDate& first, const QDate& last, const QString& event_name,
                  const HistorySink& sink, QString* error = nullptr);

// The rows of History from `first` to `last` whose column of each condition equals one of its
// values (no condition: every row), ordered by EventDate, EventTime, EventUserDept and
// EventUserID; every value a parameter. The sink returns false to stop. False when the query
// failed; its description is in `error`.
struct HistoryCondition {
    HistoryField column;
    QStringList values;
};
bool QueryHistoryRows(const QDate& first, const QDate& last,
                      const std::vector<HistoryCondition>& conditions,
                      const std::function<bool(const HistoryFields&)>& sink,
                      QString* error = nullptr);

}  // namespace engine
