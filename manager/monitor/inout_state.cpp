#include "monitor/inout_state.h"

#include <QHash>
#include <algorithm>
#include <bit>
#include <cstring>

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

// Word by word, for the few bytes of a controller's name, without a library call for the
// last word; the top bits are used.
uint64_t HashBytes(QByteArrayView bytes) {
    constexpr uint64_t kMix = 0xff51afd7ed558ccdull;
    const char* p = bytes.data();
    const auto n = static_cast<size_t>(bytes.size());
    uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    auto add = [&h](uint64_t word) {
        h = (h ^ word) * kMix;
        h ^= h >> 32;
    };
    auto load = [p]<typename Word>(size_t at, Word) {
        Word w;
        std::memcpy(&w, p + at, sizeof(Word));
        return static_cast<uint64_t>(w);
    };
    if (n >= 8) {
        for (size_t at = 0; at + 8 < n; at += 8) add(load(at, uint64_t{}));
        add(load(n - 8, uint64_t{}));  // the last eight, overlapping the word before
    } else if (n >= 4) {
        add(load(0, uint32_t{}) | load(n - 4, uint32_t{}) << 32);
    } else if (n > 0) {
        add(load(0, uint8_t{}) | load(n / 2, uint8_t{}) << 8 | load(n - 1, uint8_t{}) << 16);
    }
    return h * 0x9E3779B97F4A7C15ull;
}

}  // namespace

InOutReaders::InOutReaders(const InOutConfig& c) {
    struct Wanted {
        const QString *controller, *fkey;
        Match match;
    };
    std::vector<Wanted> wanted;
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

    size_t capacity = 16;
    while (capacity < wanted.size() * 2) capacity <<= 1;
    shift_ = 64 - std::countr_zero(capacity);
    table_.assign(capacity, Controller{});
    readers_.reserve(wanted.size());
    for (const Wanted& w : wanted) {
        const QByteArray name = w.controller->toUtf8();
        const uint64_t h = HashBytes(name);
        size_t at = static_cast<size_t>(h >> shift_);
        while (table_[at].first >= 0 &&
               (table_[at].hash != static_cast<uint32_t>(h) ||
                !engine::SameBytes(
                    QByteArrayView(text_.constData() + table_[at].at, table_[at].size), name)))
            at = (at + 1) & (capacity - 1);
        const int index = static_cast<int>(readers_.size());
        Controller& controller = table_[at];
        if (controller.first < 0) {
            controller = {static_cast<uint32_t>(h), static_cast<int>(text_.size()),
                          static_cast<int>(name.size()), index, index};
            text_ += name;
        } else {
            readers_[static_cast<size_t>(controller.last)].next = index;
            controller.last = index;
        }
        const QByteArray fkey = w.fkey->toUtf8();
        readers_.push_back({static_cast<int>(text_.size()), static_cast<int>(fkey.size()), -1,
                            w.match, IsAnyFunctionKey(*w.fkey)});
        text_ += fkey;
    }
}

const InOutReaders::Match* InOutReaders::Find(QByteArrayView controller,
                                              QByteArrayView fkey) const {
    const uint64_t h = HashBytes(controller);
    const size_t mask = table_.size() - 1;
    for (size_t at = static_cast<size_t>(h >> shift_);; at = (at + 1) & mask) {
        const Controller& c = table_[at];
        if (c.first < 0) return nullptr;
        if (c.hash != static_cast<uint32_t>(h) ||
            !engine::SameBytes(QByteArrayView(text_.constData() + c.at, c.size), controller))
            continue;
        for (int i = c.first; i >= 0;) {
            const Reader& r = readers_[static_cast<size_t>(i)];
            if (r.any ||
                engine::SameBytes(QByteArrayView(text_.constData() + r.fkey_at, r.fkey_size), fkey))
                return &r.match;
            i = r.next;
        }
        return nullptr;
    }
}

void InOutUsers::Reset(int user_count) {
    const auto n = static_cast<size_t>(std::max(user_count, 0) + 1);
    UserBldg.assign(n, 0);
    UserDept.assign(n, 0);
    UserRoom.assign(n, 0);
    UserInOut.assign(n, kNoEvent);
    UserLastEvent.assign(n, QString());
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

// Each user ID's first index and the last event matched for it in this pass. IDs of up to
// eight bytes without a zero byte (the program's are eight digits) sit packed in one flat
// table with that event beside them in 16 bytes, so that the table stays in the core's cache:
// one look-up an event for half a million events. Any other ID goes to a hash. The event is
// kept as a day number and a time, so that it costs no text; the texts are made once per user
// at the end.
class UserEvents {
  public:
    struct Event {
        uint32_t when = 0;   // day number << 19 | seconds; kOdd: the text is in odd_texts_
        uint16_t place = 0;  // building | department << 4 | room << 8
        int16_t direction = kNoEvent;
    };

    UserEvents(const users::UserTable& t, int count) {
        size_t capacity = 16;
        while (capacity < static_cast<size_t>(count) * 2) capacity <<= 1;
        mask_ = capacity - 1;
        shift_ = 64 - std::countr_zero(capacity);
        slots_.assign(capacity, Entry{});
        index_.assign(capacity, 0);
        // Backwards, so the first of two equal IDs is the one kept.
        for (int i = count; i >= 1; --i) {
            const QString& id = t.UserID[static_cast<size_t>(i)];
            uint64_t key = PackAscii(id);
            QByteArray bytes;
            if (!key) {
                bytes = id.toUtf8();
                key = Pack(bytes);
            }
            if (key) {
                const size_t at = Slot(key);
                slots_[at].key = key;
                index_[at] = i;
            } else {
                others_[bytes].first = i;
            }
        }
    }

    // Null for an ID no user has.
    Event* Find(QByteArrayView id) {
        if (const uint64_t key = Pack(id)) {
            for (size_t at = Hash(key);; at = (at + 1) & mask_) {
                Entry& e = slots_[at];
                if (e.key == key) return &e.event;
                if (e.key == 0) return nullptr;
            }
        }
        const auto it = others_.find(QByteArray::fromRawData(id.data(), id.size()));
        return it == others_.end() ? nullptr : &it->second;
    }

    void Set(Event& e, const InOutReaders::Match& m, QByteArrayView day, QByteArrayView time) {
        e.place = static_cast<uint16_t>(m.place.Bldg | m.place.Dept << 4 | m.place.Room << 8);
        e.direction = m.direction;
        const int d = DayIndex(day), seconds = Seconds(time);
        if (seconds >= 0 && d < kMaxDays) {
            e.when = static_cast<uint32_t>(d) << kSecondsBits | static_cast<uint32_t>(seconds);
            if (!odd_texts_.isEmpty()) odd_texts_.remove(&e);
        } else {
            e.when = kOdd;
            odd_texts_.insert(
                &e, days_[static_cast<size_t>(d)] + QStringLiteral("  ") + QString::fromUtf8(time));
        }
    }

    void WriteTo(InOutUsers& users) const {
        // In user order: written in the table's order, each user would cost a few cache misses.
        std::vector<int> slot_of(users.UserBldg.size(), -1);
        for (size_t at = 0; at < slots_.size(); ++at)
            if (slots_[at].event.direction != kNoEvent)
                slot_of[static_cast<size_t>(index_[at])] = static_cast<int>(at);
        for (size_t i = 1; i < slot_of.size(); ++i)
            if (slot_of[i] >= 0)
                Write(static_cast<int>(i), slots_[static_cast<size_t>(slot_of[i])].event, users);
        for (const auto& [index, event] : others_)
            if (event.direction != kNoEvent) Write(index, event, users);
    }

  private:
    static constexpr int kSecondsBits = 19;  // 99:59:59 at most
    static constexpr int kMaxDays = 1 << (32 - kSecondsBits - 1);
    static constexpr uint32_t kOdd = 0xFFFFFFFF;

    struct Entry {
        uint64_t key = 0;
        Event event;
    };

    void Write(int index, const Event& e, InOutUsers& users) const {
        const auto k = static_cast<size_t>(index);
        users.UserBldg[k] = static_cast<int16_t>(e.place & 15);
        users.UserDept[k] = static_cast<int16_t>(e.place >> 4 & 15);
        users.UserRoom[k] = static_cast<int16_t>(e.place >> 8 & 15);
        users.UserInOut[k] = e.direction;
        if (e.when == kOdd) {
            users.UserLastEvent[k] = odd_texts_.value(&e);
            return;
        }
        const QString& day = days_[e.when >> kSecondsBits];
        const int t = static_cast<int>(e.when & ((1u << kSecondsBits) - 1));
        // Written in place: a formatted text per user costs more than the whole read.
        QString text(day.size() + 10, Qt::Uninitialized);
        QChar* out = std::copy(day.cbegin(), day.cend(), text.data());
        auto two = [&out](int n) {
            *out++ = QLatin1Char(static_cast<char>('0' + n / 10));
            *out++ = QLatin1Char(static_cast<char>('0' + n % 10));
        };
        *out++ = u' ';
        *out++ = u' ';
        two(t / 3600);
        *out++ = u':';
        two(t / 60 % 60);
        *out++ = u':';
        two(t % 60);
        users.UserLastEvent[k] = std::move(text);
    }

    static uint64_t Pack(QByteArrayView id) {
        if (std::endian::native == std::endian::little && id.size() == 8) {
            // The program's own IDs: one load, and no zero byte among the eight.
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
    // The product's top bits: the low ones of an eight-digit ID barely move, as its last
    // digits sit in the key's high bytes.
    size_t Hash(uint64_t key) const {
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    size_t Slot(uint64_t key) const {
        size_t at = Hash(key);
        while (slots_[at].key != 0 && slots_[at].key != key) at = (at + 1) & mask_;
        return at;
    }
    int DayIndex(QByteArrayView day) {
        // Events come day by day: the last day's text nearly always matches.
        if (last_day_ >= 0 && engine::SameBytes(days_bytes_[static_cast<size_t>(last_day_)], day))
            return last_day_;
        last_day_ = FindDay(day);
        return last_day_;
    }
    int FindDay(QByteArrayView day) {
        for (size_t i = 0; i < days_bytes_.size(); ++i)
            if (QByteArrayView(days_bytes_[i]) == day) return static_cast<int>(i);
        days_bytes_.push_back(day.toByteArray());
        days_.push_back(QString::fromUtf8(day));
        return static_cast<int>(days_bytes_.size()) - 1;
    }

    std::vector<Entry> slots_;
    std::vector<int> index_;  // per slot the user index; apart, as only the end reads it
    size_t mask_ = 0;
    int shift_ = 60;
    QHash<QByteArray, std::pair<int, Event>> others_;
    QHash<const Event*, QString> odd_texts_;
    std::vector<QByteArray> days_bytes_;
    std::vector<QString> days_;
    int last_day_ = -1;
};

}  // namespace

InOutReadResult ReadInOut(InOutUsers& users, const InOutReaders& readers, const QDate& first,
                          const QDate& last, HistorySource source) {
    // The first index of each user ID, as bytes, so a line is matched without decoding it.
    const users::UserTable& table = users::Users();
    const int count = std::min<int>(users.Count(), static_cast<int>(table.UserID.size()) - 1);
    UserEvents events(table, std::max(count, 0));

    InOutReadResult result;
    auto apply = [&](const engine::HistoryFields& line) {
        ++result.events;
        UserEvents::Event* user = events.Find(line.field[engine::kHistUserID]);
        if (!user) return;
        if (const InOutReaders::Match* m =
                readers.Find(line.field[engine::kHistPlace], line.field[engine::kHistFunKeyName]))
            events.Set(*user, *m, line.day, line.field[engine::kHistTime]);
    };
    if (source == HistorySource::DayFiles) {
        for (QDate day = first; day <= last; day = day.addDays(1))
            if (engine::ReadHistoryDay(day, "Granted", apply)) ++result.days_read;
    } else {
        result.ok =
            engine::QueryHistory(first, last, QStringLiteral("Granted"), apply, &result.error);
        result.days_read = result.ok ? 1 : 0;
    }
    events.WriteTo(users);
    return result;
}

}  // namespace monitor
