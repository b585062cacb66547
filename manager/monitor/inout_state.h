// Who is inside: the in/out panel's state per user, built from the Granted events of the
// history against the IN and OUT readers of InOutConfig. No widgets.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QHash>
#include <QString>
#include <cstdint>
#include <vector>

#include "config/mod_userinoutinifile.h"
#include "monitor/tagged_index.h"

namespace monitor {

// A place of the tree; 0 where the place lies above that level (all zero: the root).
struct InOutPlaceKey {
    int16_t Bldg = 0;
    int16_t Dept = 0;
    int16_t Room = 0;
    bool operator==(const InOutPlaceKey&) const = default;
};

// "A" and b x 1000 + d x 50 + r in six digits: "A002154" for room (2, 3, 4).
QString NodeKey(const InOutPlaceKey& place);
// Back from characters 2 to 7 of a key; the root for a key that holds no number.
InOutPlaceKey DecodeNodeKey(const QString& key);

// A function-key text that accepts any function key: "All", or the list's own text 99 when a
// language file has translated it.
bool IsAnyFunctionKey(const QString& fkey);

// 1 when the place's IN (or OUT) reader is this controller and function key, else 0. A reader
// whose controller is "None" is off.
int16_t CheckIN(const InOutConfig& config, const InOutPlaceKey& place, const QString& controller,
                const QString& fkey);
int16_t CheckOUT(const InOutConfig& config, const InOutPlaceKey& place, const QString& controller,
                 const QString& fkey);

enum InOutDirection : int16_t { kNoEvent = 0, kIn = 1, kOut = 2 };

// The first reader in search order that an event passes: building b's IN and OUT, then each
// department's IN and OUT followed by its rooms', before building b + 1.
class InOutReaders {
  public:
    explicit InOutReaders(const InOutConfig& config);

    struct Match {
        InOutPlaceKey place;
        int16_t direction = kNoEvent;
    };
    // Null when no reader matches.
    const Match* Find(QByteArrayView controller, QByteArrayView fkey) const;

  private:
    // A text of up to 16 bytes held whole as its first and last eight bytes (four, or three
    // single bytes, for a shorter one), so that it is compared in two words; a longer one also
    // by its bytes in text_.
    struct Words {
        uint64_t a = 0, b = 0;
        bool operator==(const Words&) const = default;
    };
    static Words WordsOf(QByteArrayView text);

    struct Reader {
        Words fkey;
        int fkey_at = 0;
        int next =
            -1;  // the controller's next reader in search order in readers_, -1 after its last
        Match match;
        uint32_t fkey_size = 0;
        bool any = false;
    };
    // A controller with its first reader in one cache line: nearly every event is decided by it.
    struct alignas(64) Controller {
        Words name;
        uint32_t name_size = 0;
        int name_at = 0;
        Reader reader;  // the first
    };
    std::vector<Reader> readers_;          // the second and later readers of each controller
    std::vector<Controller> controllers_;  // in the order first met
    // The controllers by their names' hash. The history pass looks a controller up for each of
    // half a million events; the index stays in the core's first cache.
    TaggedIndex index_;
    // The index of the controller named `name` (its words and size given, and its hash) in
    // controllers_; -1 when none is.
    int Lookup(uint64_t hash, const Words& words, uint32_t size, QByteArrayView name) const;
    QByteArray text_;  // names and keys longer than 16 bytes (UTF-8)
};

// Panel state per user index 1 to count; index 0 unused.
struct InOutUsers {
    std::vector<int16_t> UserBldg, UserDept, UserRoom, UserInOut;

    void Reset(int user_count);
    int Count() const { return static_cast<int>(UserBldg.size()) - 1; }

    // The day text, two blanks and the time of user i's last matched event; empty when none.
    // Made when asked: a full list holds every user, and a text made for each at every Run
    // would cost a tenth of the Run.
    QString UserLastEvent(int i) const;
    // The day's place among the day texts the state keeps, added when new.
    int DayIndex(const QString& day);
    // The user's last event from one of those days, at a second of it.
    void SetLastEvent(int i, int day, int second) { last_[static_cast<size_t>(i)] = {day, second}; }
    // The user's last event as a text of its own, for a time the history wrote otherwise.
    void SetLastEventText(int i, const QString& text);

  private:
    struct LastEvent {
        int32_t day = -1;    // -1: none
        int32_t second = 0;  // -1: its text is in odd_
    };
    std::vector<LastEvent> last_;
    std::vector<QString> days_;
    QHash<int, QString> odd_;
};

// Whether user i is inside the chosen place (the root lists everyone).
bool Listed(const InOutUsers& users, int i, const InOutPlaceKey& selected);

// The building, department and room columns drawn blue: the user is inside that place.
struct InsideColumns {
    bool bldg = false, dept = false, room = false;
};
InsideColumns Inside(const InOutUsers& users, int i);

// Where the events come from: the day files (DatabaseType 0) or the table History.
enum class HistorySource { DayFiles, Table };

struct InOutReadResult {
    int days_read = 0;  // day files found, or 1 for a query that ran
    int events = 0;     // Granted events read
    bool ok = true;
    QString error;  // the query's failure
};

// Reads the Granted events from `first` to `last` in date order and applies each matched one
// to the user's state (the last matched event decides). User IDs are looked up among
// members::Users()'s first `users.Count()` entries.
InOutReadResult ReadInOut(InOutUsers& users, const InOutReaders& readers, const QDate& first,
                          const QDate& last, HistorySource source);

}  // namespace monitor
