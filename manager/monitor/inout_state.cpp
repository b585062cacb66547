#include "monitor/inout_state.h"

#include <algorithm>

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

InOutReaders::InOutReaders(const InOutConfig& c) {
    auto add = [this](const InOutPlace& p, const InOutPlaceKey& key) {
        const std::pair<const QString*, const QString*> readers[] = {
            {&p.InController, &p.InFKey}, {&p.OutController, &p.OutFKey}};
        int16_t direction = kIn;
        for (const auto& [controller, fkey] : readers) {
            if (ReaderOn(*controller))
                by_controller_[controller->toUtf8()].push_back(
                    {fkey->toUtf8(), IsAnyFunctionKey(*fkey), {key, direction}});
            direction = kOut;
        }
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
}

const InOutReaders::Match* InOutReaders::Find(QByteArrayView controller,
                                              QByteArrayView fkey) const {
    // No copy of the text: the key only lives for the look-up.
    const auto it =
        by_controller_.constFind(QByteArray::fromRawData(controller.data(), controller.size()));
    if (it == by_controller_.constEnd()) return nullptr;
    for (const Reader& r : *it)
        if (r.any || QByteArrayView(r.fkey) == fkey) return &r.match;
    return nullptr;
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

// The last matched event of each user, kept as a day number and a time so that half a
// million events cost no text each; the texts are made once per user at the end.
class LastEvents {
  public:
    explicit LastEvents(int count) : day_(static_cast<size_t>(count + 1), -1), time_(day_.size()) {}

    void Set(int user, QByteArrayView day, QByteArrayView time) {
        const auto k = static_cast<size_t>(user);
        day_[k] = DayIndex(day);
        const int seconds = Seconds(time);
        time_[k] = seconds;
        if (seconds < 0)
            odd_times_.insert(user, QString::fromUtf8(time));
        else if (!odd_times_.isEmpty())
            odd_times_.remove(user);
    }

    void WriteTo(std::vector<QString>& texts) const {
        for (size_t k = 1; k < day_.size(); ++k) {
            if (day_[k] < 0) continue;
            const int t = time_[k];
            const QString time = t >= 0 ? QStringLiteral("%1:%2:%3")
                                              .arg(t / 3600, 2, 10, QLatin1Char('0'))
                                              .arg(t / 60 % 60, 2, 10, QLatin1Char('0'))
                                              .arg(t % 60, 2, 10, QLatin1Char('0'))
                                        : odd_times_.value(static_cast<int>(k));
            texts[k] = days_[static_cast<size_t>(day_[k])] + QStringLiteral("  ") + time;
        }
    }

  private:
    int DayIndex(QByteArrayView day) {
        // Events come day by day: the last day's text nearly always matches.
        if (!days_bytes_.empty() && QByteArrayView(days_bytes_.back()) == day)
            return static_cast<int>(days_bytes_.size()) - 1;
        for (size_t i = 0; i < days_bytes_.size(); ++i)
            if (QByteArrayView(days_bytes_[i]) == day) return static_cast<int>(i);
        days_bytes_.push_back(day.toByteArray());
        days_.push_back(QString::fromUtf8(day));
        return static_cast<int>(days_bytes_.size()) - 1;
    }

    std::vector<int> day_;
    std::vector<int> time_;
    std::vector<QByteArray> days_bytes_;
    std::vector<QString> days_;
    QHash<int, QString> odd_times_;
};

}  // namespace

namespace {

// UserID to its first index. IDs of up to eight bytes without a zero byte (the program's are
// eight digits) sit packed in one flat table, one memory access a look-up for half a million
// events; any other ID goes to a hash.
class UserIndex {
  public:
    UserIndex(const users::UserTable& t, int count) {
        size_t capacity = 16;
        while (capacity < static_cast<size_t>(count) * 2) capacity <<= 1;
        mask_ = capacity - 1;
        slots_.assign(capacity, {0, 0});
        // Backwards, so the first of two equal IDs is the one kept.
        for (int i = count; i >= 1; --i) {
            const QByteArray id = t.UserID[static_cast<size_t>(i)].toUtf8();
            if (const uint64_t key = Pack(id))
                Slot(key) = {key, i};
            else
                others_.insert(id, i);
        }
    }

    int Find(QByteArrayView id) const {
        if (const uint64_t key = Pack(id)) {
            for (size_t at = Hash(key);; at = (at + 1) & mask_) {
                const Entry& e = slots_[at];
                if (e.key == key) return e.index;
                if (e.key == 0) return 0;
            }
        }
        return others_.value(QByteArray::fromRawData(id.data(), id.size()), 0);
    }

  private:
    struct Entry {
        uint64_t key;
        int index;
    };
    static uint64_t Pack(QByteArrayView id) {
        if (id.isEmpty() || id.size() > 8) return 0;
        uint64_t key = 0;
        for (qsizetype i = 0; i < id.size(); ++i) {
            const auto c = static_cast<uint8_t>(id[i]);
            if (c == 0) return 0;
            key |= static_cast<uint64_t>(c) << (8 * i);
        }
        return key;
    }
    size_t Hash(uint64_t key) const {
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
    }
    Entry& Slot(uint64_t key) {
        size_t at = Hash(key);
        while (slots_[at].key != 0 && slots_[at].key != key) at = (at + 1) & mask_;
        return slots_[at];
    }

    std::vector<Entry> slots_;
    size_t mask_ = 0;
    QHash<QByteArray, int> others_;
};

}  // namespace

InOutReadResult ReadInOut(InOutUsers& users, const InOutReaders& readers, const QDate& first,
                          const QDate& last, HistorySource source) {
    // The first index of each user ID, as bytes, so a line is matched without decoding it.
    const users::UserTable& table = users::Users();
    const int count = std::min<int>(users.Count(), static_cast<int>(table.UserID.size()) - 1);
    const UserIndex index(table, std::max(count, 0));

    InOutReadResult result;
    LastEvents last_events(users.Count());
    auto apply = [&](const engine::HistoryFields& line) {
        ++result.events;
        const int user = index.Find(line.field[engine::kHistUserID]);
        if (user == 0) return;
        const InOutReaders::Match* m =
            readers.Find(line.field[engine::kHistPlace], line.field[engine::kHistFunKeyName]);
        if (!m) return;
        const auto k = static_cast<size_t>(user);
        users.UserBldg[k] = m->place.Bldg;
        users.UserDept[k] = m->place.Dept;
        users.UserRoom[k] = m->place.Room;
        users.UserInOut[k] = m->direction;
        last_events.Set(user, line.day, line.field[engine::kHistTime]);
    };
    if (source == HistorySource::DayFiles) {
        for (QDate day = first; day <= last; day = day.addDays(1))
            if (engine::ReadHistoryDay(day, "Granted", apply)) ++result.days_read;
    } else {
        result.ok =
            engine::QueryHistory(first, last, QStringLiteral("Granted"), apply, &result.error);
        result.days_read = result.ok ? 1 : 0;
    }
    last_events.WriteTo(users.UserLastEvent);
    return result;
}

}  // namespace monitor
