// The event search over a year of day files (2 million lines) with one user ticked and the
// time window 08:00-17:59, against reading the same files into memory; target at most 3x.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTime>
#include <cstdio>

#include "config/program_folder.h"
#include "config/setup_config.h"
#include "data/user_table.h"
#include "engine/event_history.h"
#include "history/event_search.h"
#include "timing.h"

namespace {

constexpr int kDays = 365;
constexpr int kRounds = 7;
// 5480 lines on each of 365 days make 2,000,200 lines in all.
constexpr int kLinesPerDay = 5480;
constexpr int kUsers = 1000;

// Eight digits with leading zeros, so 7 gives "00000007". The day files and the user table both
// take their IDs from here; a different form in one of them would leave the ticked user without
// matches.
QString Id(int user) {
    return QString("%1").arg(user, 8, 10, QChar('0'));
}

// Writes one file per day, going back from last. The fixed seed gives the same users, doors and
// results on every run, so runs can be compared.
void WriteDays(const QDate& last) {
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        // Unsigned arithmetic wraps at 32 bits by definition. The low eight bits are dropped below
        // because they repeat with short periods in such a generator.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int ago = 0; ago < kDays; ++ago) {
        const QString date = last.addDays(-ago).toString("yyyy-MM-dd");
        QByteArray bytes;
        bytes.reserve(kLinesPerDay * 110);
        for (int i = 0; i < kLinesPerDay; ++i) {
            const int user = 1 + static_cast<int>(next(kUsers));
            EventRecord e{"ACC",
                          date,
                          QTime(0, 0).addSecs(i * 86400 / kLinesPerDay).toString("HH:mm:ss"),
                          QString("Door %1").arg(1 + next(20)),
                          next(10) ? "Granted" : "Denied",
                          Id(user),
                          QString("User %1").arg(user),
                          "Dept",
                          "[Card]",
                          "Close",
                          "F1-0",
                          "by CD"};
            bytes += engine::HistoryLine(e);
        }
        QFile f(engine::DayFilePath(date));
        // A short write ends the run, since a truncated day would change the work being timed.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) std::abort();
    }
}

// Sets lines afresh on each call, so repeated rounds don't add up. A day that cannot be opened is
// skipped and shows only as a lower count.
double PlainRead(const QDate& last, qint64* lines) {
    const auto start = bench::Clock::now();
    *lines = 0;
    for (int ago = 0; ago < kDays; ++ago) {
        QFile f(engine::DayFilePath(last.addDays(-ago).toString("yyyy-MM-dd")));
        if (!f.open(QIODevice::ReadOnly)) continue;
        *lines += f.readAll().count('\n');
    }
    return bench::Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt chooses its platform here, so the variable must be set before.
    QApplication app(argc, argv);
    QTemporaryDir folder;
    ProgramFolder::Set(folder.path());
    QDir(folder.path()).mkpath("History");
    Setup().DatabaseType = 0;
    members::UserTable& t = members::Users();
    t.Reserve(kUsers);
    t.UserTableCount = kUsers;
    // Rows start at 1, so a row's number is also its user's number in the day files.
    for (int i = 1; i <= kUsers; ++i) {
        t.UserID[i] = Id(i);
        t.DisplayName[i] = QString("User %1").arg(i);
        t.Department[i] = "Dept";
    }
    const QDate last(2024, 12, 31);
    WriteDays(last);
    qint64 lines = 0;
    PlainRead(last, &lines);  // the files in the page cache for both

    history::EventSearchFilter filter;
    filter.all_users = false;
    filter.users = {7};
    filter.start_minute = 8 * 60;
    filter.end_minute = 17 * 60 + 59;
    int found = 0;
    const bench::Paired p = bench::RunPaired(
        kRounds,
        [&] {
            const auto start = bench::Clock::now();
            // The first day is 364 days before the last, 2024-01-02, which covers exactly the 365
            // files written.
            const auto result = history::SearchEvents(last.addDays(-(kDays - 1)), last, filter);
            // Read before the result is destroyed, so freeing the rows is not timed.
            const double seconds = bench::Seconds(start);
            found = result.found;
            return seconds;
        },
        [&] { return PlainRead(last, &lines); });
    std::printf("baseline: reading the same day files into memory, line by line\n");
    std::printf(
        "event search: %lld lines in %d files, %d rows; plain read %.3f s, search %.3f s "
        "(best rounds); ",
        static_cast<long long>(lines), kDays, found, p.BestBaseline(), p.BestMeasured());
    bench::PrintRatio(p);
    std::printf("; target <= 3x)\n");
    return 0;
}
