/*
 * Picks stored history events that pass a filter and turns them into list rows. SearchEvents
 * builds one Matcher, which puts the filter's texts into bytes once, and then feeds it from one of
 * two sources: the history table, already narrowed by conditions, or the day files, one day after
 * another. Both paths share the same final test, Passes, and the same row builder, so their rows
 * look alike. The user table is consulted while the filter is prepared, not for each line. Either
 * path stops adding rows at the cap.
 */
#include "history/event_search.h"

#include <string>
#include <string_view>
#include <unordered_set>

#include "config/mod_languagetable.h"
#include "config/setup_config.h"
#include "data/user_table.h"
#include "engine/history_reader.h"

namespace history {

namespace {

using engine::HistoryFields;

// Texts a field may hold to pass: a few compared in turn, many through a hash.
class ValueSet {
  public:
    // The hash set decides whether a value is new, so a text whose two encodings are the same
    // bytes takes one place. Both containers hold the same values, which lets Matches choose
    // either by size.
    void Add(const QByteArray& bytes) {
        const std::string value = bytes.toStdString();
        if (set_.insert(value).second) few_.push_back(bytes);
    }
    // Both forms a day-file line may hold the text in.
    void AddHistory(const QString& text) {
        const engine::HistoryValue value(text);
        Add(value.Utf8());
        Add(value.Legacy());
    }
    // Compares exact bytes, so case and blanks count. An empty set matches nothing: that is how a
    // list with no tick lets no event through. Eight distinct values are compared in turn, a ninth
    // switches to the hash.
    bool Matches(QByteArrayView field) const {
        if (few_.size() <= kFew) {
            for (const QByteArray& v : few_)
                if (field == v) return true;
            return false;
        }
        return set_.contains(std::string_view(field.data(), static_cast<size_t>(field.size())));
    }

  private:
    static constexpr size_t kFew = 8;
    // With is_transparent and equal_to<> the set can be asked for a string_view, so testing a line
    // builds no std::string.
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::vector<QByteArray> few_;
    std::unordered_set<std::string, Hash, std::equal_to<>> set_;
};

// The filter as bytes. Day-file lines hold texts as the writer cleans them, table rows as
// they were; a user is his ID and current name in a day file, his ID alone in the table.
class Matcher {
  public:
    // The filter is kept by reference and must outlive the Matcher. The table flag fixes the form
    // of every value here, so one Matcher serves one kind of source.
    Matcher(const EventSearchFilter& f, bool table) : f_(f), table_(table) {
        const auto add = [table](ValueSet& set, const QString& text) {
            if (table)
                set.Add(text.toUtf8());
            else
                set.AddHistory(text);
        };
        for (const QString& n : f.event_names) types_.Add(n.toUtf8());
        for (const QString& p : f.places) add(places_, p);
        for (const QString& d : f.departments) add(departments_, d);
        for (const QString& k : f.function_keys) add(keys_, k);
        const members::UserTable& t = members::Users();
        for (int i : f.users) {
            // Entry 0 is not a user, and an index past the table is dropped: with five entries, 1
            // to 4 count. If none is left and all_users is off, no line passes.
            if (i < 1 || i >= static_cast<int>(t.UserID.size())) continue;
            if (table) {
                user_ids_.Add(t.UserID[static_cast<size_t>(i)].toUtf8());
                continue;
            }
            const engine::HistoryValue id(t.UserID[static_cast<size_t>(i)]);
            const engine::HistoryValue name(t.DisplayName[static_cast<size_t>(i)]);
            user_ids_.Add(id.Utf8());
            user_ids_.Add(id.Legacy());
            // The separator keeps ID and name apart: without it "12" with "3x" would equal "123"
            // with "x". Both halves are taken in the same encoding, as a pair of one line.
            user_pairs_.Add(id.Utf8() + '\x1f' + name.Utf8());
            user_pairs_.Add(id.Legacy() + '\x1f' + name.Legacy());
        }
    }

    // Cheap and selective tests first: most lines fail the user or the time.
    bool Passes(const HistoryFields& line) const {
        using namespace engine;
        if (!f_.all_users) {
            // The ID alone turns most lines away before the pair is put together.
            if (!user_ids_.Matches(line.field[kHistUserID])) return false;
            if (!table_) {
                // key_ is a member so that its buffer is reused from line to line. It is changed
                // inside a const method, so a Matcher must serve one thread at a time.
                key_.assign(line.field[kHistUserID].data(),
                            static_cast<size_t>(line.field[kHistUserID].size()));
                key_ += '\x1f';
                key_.append(line.field[kHistUserName].data(),
                            static_cast<size_t>(line.field[kHistUserName].size()));
                if (!user_pairs_.Matches(QByteArrayView(key_.data(), key_.size()))) return false;
            }
        }
        // Both ends are included: 480 to 540 lets through minutes 480 and 540 and turns 541 away.
        // A start after the end would let nothing through.
        const int minute = HistoryMinute(line.field[kHistTime]);
        if (minute < f_.start_minute || minute > f_.end_minute) return false;
        if (!f_.all_types && !types_.Matches(line.field[kHistName])) return false;
        if (!f_.all_places && !places_.Matches(line.field[kHistPlace])) return false;
        if (!f_.all_departments && !departments_.Matches(line.field[kHistUserDept])) return false;
        if (!f_.all_function_keys && !keys_.Matches(line.field[kHistFunKeyName])) return false;
        // Row prints this date, so a line without a valid one is dropped even if it passes every
        // filter. Coming last, the date is parsed for few lines.
        return HistoryDate(line.field[kHistDate]).isValid();
    }

  private:
    const EventSearchFilter& f_;
    bool table_;
    ValueSet types_, places_, departments_, keys_, user_ids_, user_pairs_;
    mutable std::string key_;
};

// The order of the texts is the order of the list's columns, with date and time sharing one cell.
// When a comma split the description, line.rest is taken in place of its field alone.
QStringList Row(const HistoryFields& line, bool joined_description) {
    using namespace engine;
    const HistoryDecoder text(line);
    return {text(line.field[kHistType]),
            engine::HistoryDate(line.field[kHistDate]).toString(QStringLiteral("yyyy-MM-dd")) +
                u' ' + text(line.field[kHistTime]),
            text(line.field[kHistPlace]),
            Mod_LanguageTable::fnc_TranslateEventName(text(line.field[kHistName])),
            text(line.field[kHistUserID]),
            text(line.field[kHistUserName]),
            text(line.field[kHistUserDept]),
            text(line.field[kHistDoorMode]),
            text(line.field[kHistDoorState]),
            text(line.field[kHistFunKeyName]),
            text(joined_description ? line.rest : line.field[kHistDesc])};
}

// More values than this go to the database as no condition and are tested here alone: the
// statement would carry too many parameters.
constexpr qsizetype kMostParameters = 500;

// Leaving a condition out widens what the database returns but not the result, since Matcher tests
// each row again. An empty list with all unset is still passed on as a condition.
void Condition(std::vector<engine::HistoryCondition>& out, engine::HistoryField column, bool all,
               const QStringList& values) {
    if (all || values.size() > kMostParameters) return;
    out.push_back({column, values});
}

}  // namespace

// Item 8 stands for three names, the others for one. A number outside 1 to 8 gives an empty list,
// which adds nothing to a filter.
QStringList EventTypeNames(int item) {
    switch (item) {
        case 1:
            return {QStringLiteral("Granted")};
        case 2:
            return {QStringLiteral("Denied")};
        case 3:
            return {QStringLiteral("UserEnroll")};
        case 4:
            return {QStringLiteral("UserDelete")};
        case 5:
            return {QStringLiteral("SettingChange")};
        case 6:
            return {QStringLiteral("Operating")};
        case 7:
            return {QStringLiteral("Alarm")};
        case 8:
            return {QStringLiteral("Start"), QStringLiteral("No Response"),
                    QStringLiteral("Unknown Event Data")};
        default:
            return {};
    }
}

EventSearchResult SearchEvents(const QDate& start, const QDate& end,
                               const EventSearchFilter& filter,
                               const std::function<void()>& day_done) {
    EventSearchResult result;
    // A reversed or invalid period gives an empty result with failed unset, just like a search
    // without hits, and day_done is not called.
    if (!start.isValid() || !end.isValid() || end < start) return result;
    const bool table = Setup().DatabaseType != 0;
    const Matcher matcher(filter, table);
    if (table) {
        std::vector<engine::HistoryCondition> conditions;
        Condition(conditions, engine::kHistName, filter.all_types, filter.event_names);
        Condition(conditions, engine::kHistPlace, filter.all_places, filter.places);
        QStringList ids;
        const members::UserTable& t = members::Users();
        // The same bounds as in Matcher, so that the database is asked for the same users that the
        // rows are then tested against.
        for (int i : filter.users)
            if (i >= 1 && i < static_cast<int>(t.UserID.size()))
                ids << t.UserID[static_cast<size_t>(i)];
        Condition(conditions, engine::kHistUserID, filter.all_users, ids);
        Condition(conditions, engine::kHistUserDept, filter.all_departments, filter.departments);
        Condition(conditions, engine::kHistFunKeyName, filter.all_function_keys,
                  filter.function_keys);
        // The callback returns true to ask for the next row, also after one that did not pass. The
        // row that brings found to the cap is still listed, and then false ends the reading.
        // day_done is not called on this path.
        result.failed = !engine::QueryHistoryRows(
            start, end, conditions,
            [&](const HistoryFields& row) {
                if (!matcher.Passes(row)) return true;
                result.rows.push_back(Row(row, false));
                return ++result.found < kSearchRowCap;
            },
            &result.error);
        return result;
    }
    // The cap is looked at before each day, so once the list is full the later files are not
    // opened and day_done is not called for them.
    for (QDate day = start; day <= end && result.found < kSearchRowCap; day = day.addDays(1)) {
        // This callback cannot stop the reader: after the cap is reached within a day, the rest of
        // that file still comes through, and its malformed lines are still counted.
        engine::ReadHistoryFile(day, [&](const HistoryFields& line) {
            if (line.count != engine::kHistFields && line.count != engine::kHistFields + 1) {
                ++result.skipped_lines;
                return;
            }
            if (result.found >= kSearchRowCap || !matcher.Passes(line)) return;
            // Thirteen pieces: a description that held one comma.
            result.rows.push_back(Row(line, line.count == engine::kHistFields + 1));
            ++result.found;
        });
        if (day_done) day_done();
    }
    return result;
}

}  // namespace history
