#include "monitor/inout_state.h"

#include <QHash>
#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#include "config/mod_languagetable.h"
#include "data/user_table.h"
#include "engine/history_reader.h"

namespace monitor {

namespace {

constexpr int kBldgFactor = 1000, kDeptFactor = 50;

const InOutPlace& PlaceOf(const InOutConfig& c, const InOutPlaceKey& p) {
    if (p.Dept == 0) return c.Building[p.Bldg];
    if (p.Room == 0) return c.Dept[p.Bldg][p.Dept];
    return c.Room[p.Bldg][p.Dept][p.Room];
}

bool InRange(const InOutPlaceKey& p) {
    auto ok = [](int16_t n, int lo) { return n >= lo && n <= kInOutPlaces; };
    return ok(p.Bldg, 1) && ok(p.Dept, 0) && ok(p.Room, 0) && !(p.Dept == 0 && p.Room != 0);
}

bool ReaderOn(const QString& controller) {
    return controller != QLatin1String("None");
}

int16_t Check(const QString& reader_controller, const QString& reader_fkey,
              const QString& controller, const QString& fkey) {
    if (!ReaderOn(reader_controller) || reader_controller != controller) return 0;
    return reader_fkey == fkey || IsAnyFunctionKey(reader_fkey) ? 1 : 0;
}

}  // namespace

QString NodeKey(const InOutPlaceKey& p) {
    const int n = p.Bldg * kBldgFactor + p.Dept * kDeptFactor + p.Room;
    return u'A' + QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
}

InOutPlaceKey DecodeNodeKey(const QString& key) {
    bool ok = false;
    const int k = key.mid(1, 6).toInt(&ok);
    if (!ok || k < 0) return {};
    return {static_cast<int16_t>(k / kBldgFactor),
            static_cast<int16_t>((k % kBldgFactor) / kDeptFactor),
            static_cast<int16_t>(k % kDeptFactor)};
}

bool IsAnyFunctionKey(const QString& fkey) {
    return fkey == QLatin1String("All") || fkey == Mod_LanguageTable::LanguageTable()[99];
}

int16_t CheckIN(const InOutConfig& config, const InOutPlaceKey& place, const QString& controller,
                const QString& fkey) {
    if (!InRange(place)) return 0;
    const InOutPlace& p = PlaceOf(config, place);
    return Check(p.InController, p.InFKey, controller, fkey);
}

int16_t CheckOUT(const InOutConfig& config, const InOutPlaceKey& place, const QString& controller,
                 const QString& fkey) {
    if (!InRange(place)) return 0;
    const InOutPlace& p = PlaceOf(config, place);
    return Check(p.OutController, p.OutFKey, controller, fkey);
}

namespace {

template <typename Word>
uint64_t Load(const char* p) {
    Word w;
    std::memcpy(&w, p, sizeof(Word));
    return static_cast<uint64_t>(w);
}

uint64_t HashKey(uint64_t a, uint64_t b, uint32_t size) {
    uint64_t h = (a ^ size) * 0x9E3779B97F4A7C15ull;
    h = (h ^ (h >> 29) ^ b) * 0xff51afd7ed558ccdull;
    return h ^ (h >> 32);
}

}  // namespace

inline InOutReaders::Words InOutReaders::WordsOf(QByteArrayView text) {
    const char* p = text.data();
    const auto n = static_cast<size_t>(text.size());
    // Loads from each end, overlapping in the middle.
    if (n >= 8) return {Load<uint64_t>(p), Load<uint64_t>(p + n - 8)};
    if (n >= 4) return {Load<uint32_t>(p), Load<uint32_t>(p + n - 4)};
    if (n > 0)
        return {Load<uint8_t>(p) | Load<uint8_t>(p + n / 2) << 8 | Load<uint8_t>(p + n - 1) << 16,
                0};
    return {};
}

InOutReaders::InOutReaders(const InOutConfig& c) {
    struct Wanted {
        const QString *controller, *fkey;
        Match match;
    };
    std::vector<Wanted> wanted;
    // Grown one reader at a time, a full tree's lists would be copied a dozen times over each
    // Run.
    wanted.reserve(2 * kInOutPlaces * (1 + kInOutPlaces * (1 + kInOutPlaces)));
    auto add = [&wanted](const InOutPlace& p, const InOutPlaceKey& key) {
        if (ReaderOn(p.InController)) wanted.push_back({&p.InController, &p.InFKey, {key, kIn}});
        if (ReaderOn(p.OutController))
            wanted.push_back({&p.OutController, &p.OutFKey, {key, kOut}});
    };
    const int buildings = std::clamp<int>(c.BuildingCount, 0, kInOutPlaces);
    for (int b = 1; b <= buildings; ++b) {
        add(c.Building[b], {static_cast<int16_t>(b), 0, 0});
        const int depts = std::clamp<int>(c.DeptCount[b], 0, kInOutPlaces);
        for (int d = 1; d <= depts; ++d) {
            add(c.Dept[b][d], {static_cast<int16_t>(b), static_cast<int16_t>(d), 0});
            const int rooms = std::clamp<int>(c.RoomCount[b][d], 0, kInOutPlaces);
            for (int r = 1; r <= rooms; ++r)
                add(c.Room[b][d][r],
                    {static_cast<int16_t>(b), static_cast<int16_t>(d), static_cast<int16_t>(r)});
        }
    }

    // At most two thirds of the places used. The most readers a tree holds, 2 x (10 + 100 +
    // 1000), number far fewer controllers than the 16 bits of an index.
    static_assert(sizeof(Controller) == 64);
    index_.Reset(wanted.size());
    std::vector<int> last;  // per controller its last reader in readers_; -1: the first
    last.reserve(wanted.size());
    controllers_.reserve(wanted.size());
    readers_.reserve(wanted.size());
    auto keep = [this](const QByteArray& bytes) {
        const int at = static_cast<int>(text_.size());
        if (bytes.size() > 16) text_ += bytes;
        return at;
    };
    for (const Wanted& w : wanted) {
        const QByteArray name = w.controller->toUtf8(), fkey = w.fkey->toUtf8();
        const Words words = WordsOf(name);
        const auto size = static_cast<uint32_t>(name.size());
        const uint64_t hash = HashKey(words.a, words.b, size);
        const int index = Lookup(hash, words, size, name);
        const Reader reader{WordsOf(fkey),
                            keep(fkey),
                            -1,
                            w.match,
                            static_cast<uint32_t>(fkey.size()),
                            IsAnyFunctionKey(*w.fkey)};
        if (index < 0) {
            index_.Insert(hash, static_cast<uint16_t>(controllers_.size()));
            controllers_.push_back({words, size, keep(name), reader});
            last.push_back(-1);
            continue;
        }
        const int next = static_cast<int>(readers_.size());
        const auto k = static_cast<size_t>(index);
        (last[k] < 0 ? controllers_[k].reader : readers_[static_cast<size_t>(last[k])]).next = next;
        last[k] = next;
        readers_.push_back(reader);
    }
}

inline int InOutReaders::Lookup(uint64_t hash, const Words& words, uint32_t size,
                                QByteArrayView name) const {
    return index_.Find(hash, [&](uint16_t index) {
        const Controller& c = controllers_[index];
        return c.name_size == size && c.name == words &&
               (size <= 16 || std::memcmp(text_.constData() + c.name_at, name.data(), size) == 0);
    });
}

const InOutReaders::Match* InOutReaders::Find(QByteArrayView controller,
                                              QByteArrayView fkey) const {
    const Words words = WordsOf(controller);
    const auto size = static_cast<uint32_t>(controller.size());
    const int index = Lookup(HashKey(words.a, words.b, size), words, size, controller);
    if (index < 0) return nullptr;
    // The key's words once; each reader tested without a branch of its own, as "any key" and a
    // given key alternate from event to event.
    const Words key = WordsOf(fkey);
    const auto key_size = static_cast<uint32_t>(fkey.size());
    for (const Reader* r = &controllers_[static_cast<size_t>(index)].reader;;) {
        const bool same = (r->fkey_size == key_size) & (r->fkey.a == key.a) & (r->fkey.b == key.b);
        if ((r->any | same) &&
            (r->any || key_size <= 16 ||
             std::memcmp(text_.constData() + r->fkey_at, fkey.data(), key_size) == 0))
            return &r->match;
        if (r->next < 0) return nullptr;
        r = &readers_[static_cast<size_t>(r->next)];
    }
}

void InOutUsers::Reset(int user_count) {
    const auto n = static_cast<size_t>(std::max(user_count, 0) + 1);
    UserBldg.assign(n, 0);
    UserDept.assign(n, 0);
    UserRoom.assign(n, 0);
    UserInOut.assign(n, kNoEvent);
    last_.assign(n, LastEvent{});
    days_.clear();
    odd_.clear();
}

QString InOutUsers::UserLastEvent(int i) const {
    if (i < 0 || static_cast<size_t>(i) >= last_.size()) return {};
    const LastEvent& e = last_[static_cast<size_t>(i)];
    if (e.day < 0) return {};
    if (e.second < 0) return odd_.value(i);
    const QString& day = days_[static_cast<size_t>(e.day)];
    QString text(day.size() + 10, Qt::Uninitialized);
    QChar* out = std::copy(day.cbegin(), day.cend(), text.data());
    auto two = [&out](int n) {
        *out++ = QLatin1Char(static_cast<char>('0' + n / 10));
        *out++ = QLatin1Char(static_cast<char>('0' + n % 10));
    };
    *out++ = u' ';
    *out++ = u' ';
    two(e.second / 3600);
    *out++ = u':';
    two(e.second / 60 % 60);
    *out++ = u':';
    two(e.second % 60);
    return text;
}

int InOutUsers::DayIndex(const QString& day) {
    // A refresh reads the last two days, which are nearly always the last ones kept.
    for (size_t i = days_.size(); i-- > 0;)
        if (days_[i] == day) return static_cast<int>(i);
    days_.push_back(day);
    return static_cast<int>(days_.size()) - 1;
}

void InOutUsers::SetLastEventText(int i, const QString& text) {
    last_[static_cast<size_t>(i)] = {0, -1};
    odd_.insert(i, text);
}

bool Listed(const InOutUsers& u, int i, const InOutPlaceKey& sel) {
    const auto k = static_cast<size_t>(i);
    const bool out = u.UserInOut[k] == kOut;
    if (sel.Bldg != 0 && (u.UserBldg[k] != sel.Bldg || (u.UserDept[k] == 0 && out))) return false;
    if (sel.Dept != 0 && (u.UserDept[k] != sel.Dept || (u.UserRoom[k] == 0 && out))) return false;
    if (sel.Room != 0 && (u.UserRoom[k] != sel.Room || out)) return false;
    return true;
}

InsideColumns Inside(const InOutUsers& u, int i) {
    const auto k = static_cast<size_t>(i);
    const bool in = u.UserInOut[k] == kIn;
    return {u.UserBldg[k] != 0 && (in || u.UserDept[k] != 0),
            u.UserDept[k] != 0 && (in || u.UserRoom[k] != 0), u.UserRoom[k] != 0 && in};
}

namespace {

// "HH:NN:SS" as seconds; -1 for any other text.
int Seconds(QByteArrayView t) {
    auto digit = [&t](int i) { return t[i] >= '0' && t[i] <= '9'; };
    if (t.size() != 8 || t[2] != ':' || t[5] != ':' || !digit(0) || !digit(1) || !digit(3) ||
        !digit(4) || !digit(6) || !digit(7))
        return -1;
    auto two = [&t](int i) { return (t[i] - '0') * 10 + (t[i + 1] - '0'); };
    // Only what turns back into the same text.
    if (two(3) > 59 || two(6) > 59) return -1;
    return two(0) * 3600 + two(3) * 60 + two(6);
}

// A bit per index, in words: the Run's look-ups per event stay in the core's first cache.
class BitTable {
  public:
    void Assign(size_t bits) { words_.assign((bits + 63) / 64, 0); }
    void Set(size_t i) { words_[i / 64] |= uint64_t{1} << (i % 64); }
    bool Test(size_t i) const { return words_[i / 64] >> (i % 64) & 1; }
    const std::vector<uint64_t>& Words() const { return words_; }

  private:
    std::vector<uint64_t> words_;
};

// Each user ID's slot and the first user index that has it, built once per Run and only read
// after, so that the readers of several day files share it. It is looked up once for each of
// half a million events, so it must stay in the core's cache: IDs of eight digits (the
// program's own) numbered below about twice the user count have their number as their slot
// (128 KB of user indexes for the most users a table holds); other IDs of up to eight bytes
// without a zero byte sit packed in an open table, any longer ID in a hash.
class UserSlots {
  public:
    UserSlots(const members::UserTable& t, int count) {
        int highest = -1, packed = 0;
        std::vector<int> number(static_cast<size_t>(count) + 1);
        for (int i = 1; i <= count; ++i) {
            const int n = number[static_cast<size_t>(i)] = Number(t.UserID[static_cast<size_t>(i)]);
            highest = std::max(highest, n);
            if (n < 0) ++packed;
        }
        dense_ = static_cast<size_t>(std::min(highest + 1, 2 * count + 1024));
        for (int i = 1; i <= count; ++i)
            if (number[static_cast<size_t>(i)] >= static_cast<int>(dense_)) ++packed;
        size_t capacity = 16;
        while (capacity < static_cast<size_t>(packed) * 2) capacity <<= 1;
        mask_ = capacity - 1;
        shift_ = 64 - std::countr_zero(capacity);
        keys_.assign(capacity, 0);
        user_.assign(dense_ + capacity, 0);
        dense_used_.Assign(dense_);
        // Backwards, so the first of two equal IDs is the one kept.
        for (int i = count; i >= 1; --i) {
            const QString& id = t.UserID[static_cast<size_t>(i)];
            if (const int n = number[static_cast<size_t>(i)];
                n >= 0 && static_cast<size_t>(n) < dense_) {
                user_[static_cast<size_t>(n)] = i;
                dense_used_.Set(static_cast<size_t>(n));
                continue;
            }
            uint64_t key = PackAscii(id);
            QByteArray bytes;
            if (!key) {
                bytes = id.toUtf8();
                key = Pack(bytes);
            }
            if (key) {
                size_t at = Hash(key);
                while (keys_[at] != 0 && keys_[at] != key) at = (at + 1) & mask_;
                keys_[at] = key;
                user_[dense_ + at] = i;
                continue;
            }
            int& slot = others_[bytes];
            if (slot == 0) {
                slot = static_cast<int>(user_.size());
                user_.push_back(0);
            }
            user_[static_cast<size_t>(slot)] = i;
        }
    }

    // -1 for an ID no user has.
    int Find(QByteArrayView id) const {
        if (const int n = Number(id); n >= 0 && static_cast<size_t>(n) < dense_)
            return dense_used_.Test(static_cast<size_t>(n)) ? n : -1;
        if (const uint64_t key = Pack(id)) {
            for (size_t at = Hash(key);; at = (at + 1) & mask_) {
                if (keys_[at] == key) return static_cast<int>(dense_ + at);
                if (keys_[at] == 0) return -1;
            }
        }
        const auto it = others_.constFind(QByteArray::fromRawData(id.data(), id.size()));
        return it == others_.cend() ? -1 : *it;
    }

    size_t Count() const { return user_.size(); }
    // A bit per number below Dense(), set where no user has that eight-digit ID.
    std::vector<uint64_t> Unused() const {
        std::vector<uint64_t> words = dense_used_.Words();
        for (uint64_t& w : words) w = ~w;
        if (dense_ % 64) words.back() &= (uint64_t{1} << (dense_ % 64)) - 1;
        return words;
    }
    size_t Dense() const { return dense_; }
    int UserOf(size_t slot) const { return user_[slot]; }

  private:
    static int Number(QByteArrayView id) { return engine::EightDigitNumber(id); }
    static int Number(const QString& id) {
        if (id.size() != 8) return -1;
        int n = 0;
        for (const QChar c : id) {
            if (c < u'0' || c > u'9') return -1;
            n = n * 10 + (c.unicode() - u'0');
        }
        return n;
    }
    static uint64_t Pack(QByteArrayView id) {
        if (std::endian::native == std::endian::little && id.size() == 8) {
            // One load, and no zero byte among the eight.
            uint64_t key;
            std::memcpy(&key, id.data(), 8);
            constexpr uint64_t kLow = 0x7F7F7F7F7F7F7F7Full;
            const uint64_t zero_bytes = ~(((key & kLow) + kLow) | key | kLow);
            return zero_bytes == 0 ? key : 0;
        }
        if (id.isEmpty() || id.size() > 8) return 0;
        uint64_t key = 0;
        for (qsizetype i = 0; i < id.size(); ++i) {
            const auto c = static_cast<uint8_t>(id[i]);
            if (c == 0) return 0;
            key |= static_cast<uint64_t>(c) << (8 * i);
        }
        return key;
    }
    // The same key straight from the text when it is ASCII, as nearly every ID is; 0 otherwise.
    static uint64_t PackAscii(const QString& id) {
        if (id.isEmpty() || id.size() > 8) return 0;
        uint64_t key = 0;
        for (qsizetype i = 0; i < id.size(); ++i) {
            const char16_t c = id[i].unicode();
            if (c == 0 || c >= 0x80) return 0;
            key |= static_cast<uint64_t>(c) << (8 * i);
        }
        return key;
    }
    // The product's top bits: the low ones of an eight-byte ID barely move, as its last
    // characters sit in the key's high bytes.
    size_t Hash(uint64_t key) const {
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
    }

    size_t dense_ = 0;            // IDs numbered below it have their number as their slot
    std::vector<uint64_t> keys_;  // the packed IDs, slot dense_ + their place
    size_t mask_ = 0;
    int shift_ = 60;
    QHash<QByteArray, int> others_;
    std::vector<int> user_;  // per slot the user index; 0: none
    // A bit per number below dense_: whether a user has it. 4 KB for the most users a table
    // holds, where their indexes take 128 KB, so the look-up of each event stays in the
    // core's first cache.
    BitTable dense_used_;
};

// The last event matched of a user slot, kept as a day number and a time, so that it costs no
// text; the texts are made once per user at the end.
struct Matched {
    uint32_t when;   // day number << 19 | seconds; kOdd: the text is in Latest::odd
    uint16_t place;  // building | department << 4 | room << 8
    int16_t direction;
};
constexpr int kSecondsBits = 19;  // 99:59:59 at most
constexpr int kMaxDays = 1 << (32 - kSecondsBits - 1);
constexpr uint32_t kOdd = 0xFFFFFFFF;

// Per user slot the last event matched so far.
struct Latest {
    std::vector<Matched> of_slot;  // kNoEvent: none yet
    // Newest day first: a bit per slot whose event is from a day already read, which no older
    // event can replace; asked for each event before the slot's event is looked at.
    BitTable decided;
    std::vector<int> matched_today;  // slots matched on the day being read, maybe repeated
    QHash<int, QString> odd;         // "YYYY-MM-DD  time" of a slot whose last event is kOdd
    int events = 0;                  // Granted events read
};

// The days' texts in the order met.
class Days {
  public:
    int Index(QByteArrayView day) {
        // Events come day by day: the last day's text nearly always matches.
        if (last_ >= 0 && engine::SameBytes(bytes_[static_cast<size_t>(last_)], day)) return last_;
        last_ = -1;
        for (size_t i = 0; i < bytes_.size() && last_ < 0; ++i)
            if (QByteArrayView(bytes_[i]) == day) last_ = static_cast<int>(i);
        if (last_ < 0) {
            bytes_.push_back(day.toByteArray());
            texts_.push_back(QString::fromUtf8(day));
            last_ = static_cast<int>(bytes_.size()) - 1;
        }
        return last_;
    }
    const QString& Text(int i) const { return texts_[static_cast<size_t>(i)]; }
    int Count() const { return static_cast<int>(texts_.size()); }

  private:
    std::vector<QByteArray> bytes_;
    std::vector<QString> texts_;
    int last_ = -1;
};

// Events come in date order, or a day at a time from the newest, each day's in its order.
enum class DayOrder { Oldest, Newest };

// An event whose time is not "HH:NN:SS" kept as its text. Apart, so that Match stays small
// enough to be inlined into the loop over half a million events.
[[gnu::noinline]] void KeepOdd(Latest& latest, int slot, const Days& days, int day,
                               QByteArrayView time) {
    latest.odd.insert(slot, days.Text(day) + QStringLiteral("  ") + QString::fromUtf8(time));
}

// Makes a line's event its user slot's last when its user and a reader match; `day` is the
// index of the line's day among `days`, whose text `days` already holds.
[[gnu::always_inline]] inline void Match(const engine::HistoryPassage& line, const UserSlots& users,
                                         const InOutReaders& readers, const Days& days, int day,
                                         DayOrder order, Latest& latest) {
    ++latest.events;
    const int slot = users.Find(line.user_id);
    if (slot < 0) return;
    const auto at = static_cast<size_t>(slot);
    if (order == DayOrder::Newest && latest.decided.Test(at)) return;
    const InOutReaders::Match* m = readers.Find(line.place, line.fun_key);
    if (!m) return;
    Matched e{kOdd, static_cast<uint16_t>(m->place.Bldg | m->place.Dept << 4 | m->place.Room << 8),
              m->direction};
    const QByteArrayView time = line.time;
    if (const int seconds = Seconds(time); seconds >= 0 && day < kMaxDays)
        e.when = static_cast<uint32_t>(day) << kSecondsBits | static_cast<uint32_t>(seconds);
    else
        KeepOdd(latest, slot, days, day, time);
    latest.of_slot[at] = e;
    if (order == DayOrder::Newest) latest.matched_today.push_back(slot);
}

// The day files newest first, so that most users are decided by the days read first and the
// older days' events cost only the look-up of their user; on the caller's core: a day file read
// by another core beside it costs more processor time than it saves (the cores share the caches
// the pass lives in).
int ReadDays(const QDate& first, const QDate& last, const UserSlots& users,
             const InOutReaders& readers, Days& days, Latest& latest) {
    int read = 0;
    if (!first.isValid() || !last.isValid()) return read;
    // The lines of users no one has, or decided by a newer day, are left out by the reader
    // at their ID, where it can: users numbered by their eight-digit ID.
    std::vector<uint64_t> unwanted = users.Unused();
    engine::PassageSkip skip{unwanted, 0};
    for (QDate date = last; date >= first; date = date.addDays(-1)) {
        const int day = days.Index(date.toString(QStringLiteral("yyyy-MM-dd")).toLatin1());
        read += engine::ReadHistoryPassageRuns(
            date, "Granted",
            [&](std::span<const engine::HistoryPassage> run) {
                for (const engine::HistoryPassage& line : run)
                    Match(line, users, readers, days, day, DayOrder::Newest, latest);
            },
            &skip);
        for (const int slot : latest.matched_today) {
            const auto at = static_cast<size_t>(slot);
            latest.decided.Set(at);
            if (at < users.Dense()) unwanted[at / 64] |= uint64_t{1} << (at % 64);
        }
        latest.matched_today.clear();
    }
    latest.events += skip.skipped;
    return read;
}

// The last event of each slot written to its user, in user order: in slot order, each user
// would cost a few cache misses.
void WriteUsers(const Latest& latest, const UserSlots& user_slots, const Days& days,
                InOutUsers& users) {
    const std::vector<Matched>& last = latest.of_slot;
    std::vector<int> slot_of(users.UserBldg.size(), -1);
    std::vector<int> day_index(static_cast<size_t>(days.Count()), -1);  // among the users' days
    for (size_t slot = 0; slot < last.size(); ++slot)
        if (last[slot].direction != kNoEvent)
            slot_of[static_cast<size_t>(user_slots.UserOf(slot))] = static_cast<int>(slot);
    for (size_t k = 1; k < slot_of.size(); ++k) {
        if (slot_of[k] < 0) continue;
        const Matched& e = last[static_cast<size_t>(slot_of[k])];
        users.UserBldg[k] = static_cast<int16_t>(e.place & 15);
        users.UserDept[k] = static_cast<int16_t>(e.place >> 4 & 15);
        users.UserRoom[k] = static_cast<int16_t>(e.place >> 8 & 15);
        users.UserInOut[k] = e.direction;
        if (e.when == kOdd) {
            users.SetLastEventText(static_cast<int>(k), latest.odd.value(slot_of[k]));
            continue;
        }
        const auto day = static_cast<size_t>(e.when >> kSecondsBits);
        if (day_index[day] < 0) day_index[day] = users.DayIndex(days.Text(static_cast<int>(day)));
        users.SetLastEvent(static_cast<int>(k), day_index[day],
                           static_cast<int>(e.when & ((1u << kSecondsBits) - 1)));
    }
}

}  // namespace

InOutReadResult ReadInOut(InOutUsers& users, const InOutReaders& readers, const QDate& first,
                          const QDate& last, HistorySource source) {
    // The first index of each user ID, as bytes, so a line is matched without decoding it.
    const members::UserTable& table = members::Users();
    const int count = std::min<int>(users.Count(), static_cast<int>(table.UserID.size()) - 1);
    const UserSlots user_slots(table, std::max(count, 0));

    InOutReadResult result;
    Days days;
    Latest latest;
    latest.of_slot.assign(user_slots.Count(), Matched{0, 0, kNoEvent});
    latest.decided.Assign(user_slots.Count());
    if (source == HistorySource::DayFiles) {
        result.days_read = ReadDays(first, last, user_slots, readers, days, latest);
    } else {
        result.ok = engine::QueryHistory(
            first, last, QStringLiteral("Granted"),
            [&](const engine::HistoryFields& f) {
                const engine::HistoryPassage line{
                    f.field[engine::kHistTime], f.field[engine::kHistPlace],
                    f.field[engine::kHistName], f.field[engine::kHistUserID],
                    f.field[engine::kHistFunKeyName]};
                Match(line, user_slots, readers, days, days.Index(f.day), DayOrder::Oldest, latest);
            },
            &result.error);
        result.days_read = result.ok ? 1 : 0;
    }
    result.events = latest.events;
    WriteUsers(latest, user_slots, days, users);
    return result;
}

}  // namespace monitor
