#include "engine/history_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <bit>
#include <cstring>

#include "config/program_folder.h"
#include "config/regular_file.h"
#include "config/settings_file.h"
#include "data/mod_database.h"
#include "engine/byte_scan.h"
#include "engine/history_files.h"
#include "platform/codepage.h"

namespace engine {

namespace {

QByteArrayView Trimmed(QByteArrayView line) {
    while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r')) line.chop(1);
    // The writer quotes the whole line, not each field.
    if (line.startsWith('"')) line = line.sliced(1);
    if (line.endsWith('"')) line.chop(1);
    return line;
}

// Digits of a field as a number; -1 when it holds anything else or nothing.
int Number(QByteArrayView digits) {
    if (digits.isEmpty() || digits.size() > 4) return -1;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// One line's fields from the places of its first commas (`n` commas in all): the line's quotes
// and line end hold no comma, so they are found before it is trimmed.
void FillFields(QByteArrayView raw, const char* const* commas, int n, HistoryFields& out) {
    const QByteArrayView line = Trimmed(raw);
    const char* from = line.data();
    const int known = std::min(n, static_cast<int>(kHistFields));
    for (int i = 0; i < known; ++i) {
        out.field[static_cast<size_t>(i)] = QByteArrayView(from, commas[i] - from);
        from = commas[i] + 1;
    }
    const char* end = line.data() + line.size();
    if (n < kHistFields) out.field[static_cast<size_t>(n)] = QByteArrayView(from, end - from);
    for (int i = n + 1; i < kHistFields; ++i) out.field[static_cast<size_t>(i)] = {};
    out.count = n + 1;
    out.line = line;
    const QByteArrayView desc = out.field[kHistDesc];
    out.rest = out.count < kHistFields ? desc : QByteArrayView(desc.data(), end - desc.data());
}

// The day file of `day` opened for reading, its name found without regard to case.
DayFileRead OpenDayFile(const QDate& day, QFile& file) {
    const QString iso = day.toString(QStringLiteral("yyyy-MM-dd"));
    QString path = DayFilePath(iso);
    // The name as the writer makes it is the common case; a folder listing per day is not.
    QFileInfo info(path);
    if (!info.exists()) {
        path = ProgramFolder::FindNoCase(info.path(), info.fileName());
        info = QFileInfo(path);
    }
    if (!info.exists()) return DayFileRead::Missing;
    file.setFileName(path);
    if (!OpenRegularFile(file, QIODevice::ReadOnly)) return DayFileRead::Unreadable;
    return DayFileRead::Read;
}

// Reads `file` in blocks, handing `scan` the bytes held each time, from the first line not yet
// taken; `scan` returns how many bytes it took (whole lines). A line cut by a block's end is
// carried to the next; 64 bytes past those held can be read, for scans that look 64 bytes a
// step. False when the file cannot be read; after, `held` bytes of an unfinished last line
// begin the buffer.
template <typename Scan>
bool ReadBlocks(QFile& file, std::vector<char>& buffer, qsizetype& held, Scan&& scan) {
    constexpr qsizetype kBlock = 1 << 16, kSlack = 64;
    buffer.assign(static_cast<size_t>(kBlock + kSlack), 0);
    qsizetype room = kBlock;
    held = 0;
    for (;;) {
        if (held == room) {  // a line longer than a block
            room *= 2;
            buffer.resize(static_cast<size_t>(room + kSlack));
        }
        const qint64 n = file.read(buffer.data() + held, room - held);
        if (n < 0) return false;
        if (n == 0) return true;
        held += n;
        const qsizetype used = scan(static_cast<const char*>(buffer.data()), held);
        held -= used;
        std::memmove(buffer.data(), buffer.data() + used, static_cast<size_t>(held));
    }
}

// The lines of a day file to the sink; the last one without a line end only when asked. With
// `event` given, only the lines of 11 pieces or more whose event name is that one (any, when it
// is empty): tested on the raw bytes, before the line is split into its fields.
DayFileRead ReadLines(const QDate& day, bool unterminated_last, const QByteArrayView* event,
                      const HistorySink& sink) {
    QFile file;
    if (const DayFileRead open = OpenDayFile(day, file); open != DayFileRead::Read) return open;
    const QByteArray day_text = day.toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    HistoryFields line;
    line.day = day_text;
    std::vector<char> buffer;
    qsizetype held = 0;
    // Line ends and commas found in one pass over the bytes: the history passes read half a
    // million lines, and finding the ends first and the commas after costs them more than
    // reading the files.
    const bool read = ReadBlocks(file, buffer, held, [&](const char* data, qsizetype size) {
        qsizetype start = 0;
        const char* commas[kHistFields];
        int found = 0;
        auto hit = [&](qsizetype at) {
            if (data[at] == ',') {
                if (found < kHistFields) commas[found] = data + at;
                ++found;
                return;
            }
            if (!event || (found + 1 >= 11 &&
                           (event->isEmpty() ||
                            SameBytes(QByteArrayView(commas[kHistName - 1] + 1, commas[kHistName]),
                                      *event)))) {
                FillFields(QByteArrayView(data + start, at - start), commas, found, line);
                sink(line);
            }
            start = at + 1;
            found = 0;
        };
        for (qsizetype base = 0; base < size; base += 64) {
            auto [comma, end] = BitsOf(data + base);
            uint64_t hits = comma | end;
            if (size - base < 64) hits &= (uint64_t{1} << (size - base)) - 1;
            for (; hits != 0; hits &= hits - 1) hit(base + std::countr_zero(hits));
        }
        return start;
    });
    if (!read) return DayFileRead::Unreadable;
    if (unterminated_last && held > 0) {
        SplitHistoryLine(QByteArrayView(buffer.data(), held), line);
        sink(line);
    }
    return DayFileRead::Read;
}

// The passage fields of the complete lines of [data, data + size) whose event name is `event`
// (any, when empty), as ReadLines would split them, to the sink a run at a time; the bytes after
// the last line end left. Reads up to 63 bytes past `size`, which the caller's buffer holds.
// With `skip`, the lines of the users it names are left out and counted in it.
qsizetype ScanPassages(const char* data, qsizetype size, QByteArrayView event, PassageSkip* skip,
                       const std::function<void(std::span<const HistoryPassage>)>& sink) {
    // Up to the comma after the function key: the description is never looked at.
    constexpr int kWanted = kHistFunKeyName + 1;
    // Small enough to stay in the core's first cache beside the block.
    constexpr size_t kRun = 64;
    HistoryPassage run[kRun];
    size_t held = 0;
    int skipped = 0;
    // No user to leave out: one word of no bits, so that every line asks the same.
    static constexpr uint64_t kNone = 0;
    const bool skips = skip && !skip->numbers.empty();
    const uint64_t* const unwanted = skips ? skip->numbers.data() : &kNone;
    const size_t unwanted_words = skips ? skip->numbers.size() : 1;

    // The line from `begin` to its line end at `at`, of `n` commas (kWanted at most), comma(k)
    // the place of the k-th.
    auto passage = [&](const char* begin, const char* at, int n, auto comma) {
        // Fewer than 11 pieces, or another event.
        if (n < kHistFunKeyName) return;
        const QByteArrayView name(comma(kHistName - 1) + 1, comma(kHistName));
        if (!event.isEmpty() && !SameBytes(name, event)) return;
        const char* fun_key_end = at;
        if (n >= kWanted) {
            fun_key_end = comma(kHistFunKeyName);
        } else {
            // The function key is the line's last piece: its end as Trimmed finds it (the
            // commas before it keep the line's quote and line end apart).
            while (fun_key_end > begin && (fun_key_end[-1] == '\n' || fun_key_end[-1] == '\r'))
                --fun_key_end;
            if (fun_key_end[-1] == '"') --fun_key_end;
        }
        HistoryPassage& p = run[held];
        p.time = QByteArrayView(comma(kHistTime - 1) + 1, comma(kHistTime));
        p.place = QByteArrayView(comma(kHistPlace - 1) + 1, comma(kHistPlace));
        p.name = name;
        p.user_id = QByteArrayView(comma(kHistUserID - 1) + 1, comma(kHistUserID));
        p.fun_key = QByteArrayView(comma(kHistFunKeyName - 1) + 1, fun_key_end);
        // Kept or left out without a branch: which it is changes from line to line.
        const int number = EightDigitNumber(p.user_id);
        const auto bit = static_cast<size_t>(number);
        const bool known = (number >= 0) & (bit / 64 < unwanted_words);
        const bool out = known & (unwanted[known ? bit / 64 : 0] >> (bit % 64) & 1);
        held += !out;
        skipped += out;
        if (held == kRun) {
            sink(std::span<const HistoryPassage>(run, held));
            held = 0;
        }
    };

    // A line of any shape: its commas found one after the other.
    auto any_line = [&](const char* begin, const char* at) {
        const char* commas[kWanted];
        int n = 0;
        ForEachComma(begin, at - begin, [&](std::ptrdiff_t i) {
            if (n < kWanted) commas[n] = begin + i;
            n = std::min(n + 1, kWanted);
        });
        passage(begin, at, n, [&commas](int k) { return commas[k]; });
    };
    // Bits of the bytes before the n-th.
    auto below = [](qsizetype n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; };
    // A piece of the block at a time, from its first line not yet taken: first the line ends,
    // 64 bytes a step, then each line's commas from two windows of 64 bytes, one at its start
    // for the first six and one after the sixth for the next five. Each line then costs the
    // same few steps, and the lines do not wait for each other: a loop over the commas of
    // fixed blocks, stopping where a line ends, costs the history passes more than reading the
    // files.
    constexpr qsizetype kPiece = 4096;
    uint16_t ends[kPiece + 1];  // in the piece
    const char* piece = data;
    const char* const stop = data + size;
    while (piece < stop) {
        const qsizetype length = std::min<qsizetype>(kPiece, stop - piece);
        int lines = 0;
        for (qsizetype step = 0; step < length; step += 64) {
            uint64_t end = CharBits(piece + step, '\n') & below(length - step);
            // Nearly always one line end or none in a step: the first written either way.
            ends[lines] = static_cast<uint16_t>(step + std::countr_zero(end));
            lines += end != 0;
            for (end &= end - 1; end != 0; end &= end - 1)
                ends[lines++] = static_cast<uint16_t>(step + std::countr_zero(end));
        }
        if (lines == 0) {
            // The rest is one unfinished line.
            if (piece + length == stop) break;
            // A line longer than a piece.
            const auto* at = static_cast<const char*>(
                std::memchr(piece + length, '\n', static_cast<size_t>(stop - piece - length)));
            if (!at) break;
            any_line(piece, at);
            piece = at + 1;
            continue;
        }
        const char* line = piece;
        for (int j = 0; j < lines; ++j) {
            const char* const at = piece + ends[j];
            // A missing comma's place is 64.
            uint64_t left = CharBits(line, ',') & below(at - line);
            int first[6];
            for (int k = 0; k < 6; ++k, left &= left - 1) first[k] = std::countr_zero(left);
            bool taken = false;
            if (first[5] < 64) {
                const char* const after = line + first[5] + 1;
                left = CharBits(after, ',') & below(at - after);
                int next[5];
                int n = 6;
                for (int k = 0; k < 5; ++k, left &= left - 1) {
                    next[k] = std::countr_zero(left);
                    n += next[k] < 64;
                }
                // All its commas seen, or as many as are asked for.
                if (at - after <= 64 || n == kWanted) {
                    passage(line, at, n,
                            [&](int k) { return k < 6 ? line + first[k] : after + next[k - 6]; });
                    taken = true;
                }
            }
            if (!taken) any_line(line, at);
            line = at + 1;
        }
        piece = line;
    }
    if (held > 0) sink(std::span<const HistoryPassage>(run, held));
    if (skip) skip->skipped += skipped;
    return piece - data;
}

}  // namespace

bool SplitHistoryLine(QByteArrayView line, HistoryFields& out) {
    line = Trimmed(line);
    const char* d = line.data();
    const qsizetype size = line.size();
    int n = 0;
    qsizetype start = 0;
    auto comma = [&](qsizetype at) {
        if (n < kHistFields)
            out.field[static_cast<size_t>(n)] = QByteArrayView(d + start, at - start);
        ++n;
        start = at + 1;
    };
    ForEachComma(d, size, comma);
    if (n < kHistFields)
        out.field[static_cast<size_t>(n)] = QByteArrayView(d + start, size - start);
    ++n;
    for (int i = n; i < kHistFields; ++i) out.field[static_cast<size_t>(i)] = {};
    out.count = n;
    out.line = line;
    const QByteArrayView desc = out.field[kHistDesc];
    out.rest = n < kHistFields ? desc : QByteArrayView(desc.data(), d + size - desc.data());
    return n >= 11;
}

HistoryDecoder::HistoryDecoder(const HistoryFields& line)
    : utf8_(platform::IsValidUtf8(
          std::string_view(line.line.data(), static_cast<size_t>(line.line.size())))) {}

QString HistoryDecoder::operator()(QByteArrayView field) const {
    if (utf8_) return QString::fromUtf8(field);
    const auto text =
        platform::ToUtf8(std::string_view(field.data(), static_cast<size_t>(field.size())),
                         SettingsFile::kLegacyCodepage);
    // A byte the code page does not know either: shown as UTF-8 would show it.
    return text ? QString::fromStdString(*text) : QString::fromUtf8(field);
}

HistoryValue::HistoryValue(const QString& text) {
    const QString clean = CleanHistoryField(text);
    utf8_ = clean.toUtf8();
    const auto legacy = platform::FromUtf8(utf8_.toStdString(), SettingsFile::kLegacyCodepage);
    // Without a legacy form only the UTF-8 one matches.
    legacy_ = legacy && *legacy != utf8_.toStdString() ? QByteArray::fromStdString(*legacy) : utf8_;
}

int HistorySecond(QByteArrayView t) {
    if (t.size() != 8 || t[2] != ':' || t[5] != ':') return -1;
    int digits[6];
    constexpr int at[6] = {0, 1, 3, 4, 6, 7};
    for (int i = 0; i < 6; ++i) {
        const char c = t[at[i]];
        if (c < '0' || c > '9') return -1;
        digits[i] = c - '0';
    }
    const int h = digits[0] * 10 + digits[1], m = digits[2] * 10 + digits[3],
              s = digits[4] * 10 + digits[5];
    if (h > 23 || m > 59 || s > 59) return -1;
    return h * 3600 + m * 60 + s;
}

int HistoryMinute(QByteArrayView time) {
    const qsizetype first = time.indexOf(':');
    if (first < 0) return -1;
    QByteArrayView rest = time.sliced(first + 1);
    const qsizetype second = rest.indexOf(':');
    const int hour = first <= 2 ? Number(time.first(first)) : -1;
    const int minute = second < 0 ? (rest.size() <= 2 ? Number(rest) : -1)
                                  : (second <= 2 ? Number(rest.first(second)) : -1);
    if (second >= 0) {
        const QByteArrayView seconds = rest.sliced(second + 1);
        const int s = seconds.size() <= 2 ? Number(seconds) : -1;
        if (s < 0 || s > 59) return -1;
    }
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return -1;
    return hour * 60 + minute;
}

QDate HistoryDate(QByteArrayView date) {
    if (date.size() != 10 || date[4] != '-' || date[7] != '-') return {};
    const int y = Number(date.first(4)), m = Number(date.sliced(5, 2)),
              d = Number(date.sliced(8, 2));
    if (y < 0 || m < 0 || d < 0) return {};
    return QDate(y, m, d);
}

DayFileRead ReadHistoryFile(const QDate& day, const HistorySink& sink) {
    return ReadLines(day, true, nullptr, sink);
}

bool ReadHistoryDay(const QDate& day, QByteArrayView event_name, const HistorySink& sink) {
    // What follows the last line end is a line the writer has not finished, left for the next
    // read.
    return ReadLines(day, false, &event_name, sink) == DayFileRead::Read;
}

bool ReadHistoryPassageRuns(const QDate& day, QByteArrayView event_name,
                            const std::function<void(std::span<const HistoryPassage>)>& sink,
                            PassageSkip* skip) {
    QFile file;
    if (OpenDayFile(day, file) != DayFileRead::Read) return false;
    std::vector<char> buffer;
    qsizetype held = 0;
    // What follows the last line end is a line the writer has not finished, left for the next
    // read.
    return ReadBlocks(file, buffer, held, [&](const char* data, qsizetype size) {
        return ScanPassages(data, size, event_name, skip, sink);
    });
}

bool QueryHistory(const QDate& first, const QDate& last, const QString& event_name,
                  const HistorySink& sink, QString* error) {
    return QueryHistoryRows(
        first, last, {{kHistName, {event_name}}},
        [&](const HistoryFields& line) {
            sink(line);
            return true;
        },
        error);
}

bool QueryHistoryRows(const QDate& first, const QDate& last,
                      const std::vector<HistoryCondition>& conditions,
                      const std::function<bool(const HistoryFields&)>& sink, QString* error) {
    if (!Mod_Database::IsOpen()) {
        if (error) *error = Mod_Database::NotOpenDescription();
        return false;
    }
    QString sql = QStringLiteral("SELECT ");
    for (int i = 0; i < kHistFields; ++i)
        sql += (i ? QStringLiteral(", ") : QString()) + QLatin1String(kHistoryColumns[i].name);
    sql += QStringLiteral(" FROM History WHERE EventDate >= ? AND EventDate <= ?");
    for (const HistoryCondition& c : conditions) {
        // No value matches nothing, as an empty list lets nothing through.
        if (c.values.isEmpty()) return true;
        QStringList marks;
        for (qsizetype i = 0; i < c.values.size(); ++i) marks << QStringLiteral("?");
        sql += QStringLiteral(" AND ") + QLatin1String(kHistoryColumns[c.column].name) +
               QStringLiteral(" IN (") + marks.join(u',') + u')';
    }
    sql += QStringLiteral(" ORDER BY EventDate, EventTime, EventUserDept, EventUserID");
    QSqlQuery query(Mod_Database::MainConnection());
    query.setForwardOnly(true);
    query.prepare(sql);
    query.addBindValue(first.toString(QStringLiteral("yyyy-MM-dd")));
    query.addBindValue(last.toString(QStringLiteral("yyyy-MM-dd")));
    for (const HistoryCondition& c : conditions)
        for (const QString& v : c.values) query.addBindValue(v);
    if (!query.exec()) {
        if (error) *error = query.lastError().text();
        return false;
    }
    std::array<QByteArray, kHistFields> texts;
    HistoryFields line;
    while (query.next()) {
        for (int i = 0; i < kHistFields; ++i) {
            texts[static_cast<size_t>(i)] = query.value(i).toString().toUtf8();
            line.field[static_cast<size_t>(i)] = texts[static_cast<size_t>(i)];
        }
        line.day = line.field[kHistDate];
        line.count = kHistFields;
        line.rest = line.field[kHistDesc];
        line.line = {};  // empty: valid UTF-8, as the texts are
        if (!sink(line)) break;
    }
    return true;
}

}  // namespace engine
