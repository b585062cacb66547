// The simple attendance window's speed, printed as ratios: 101 day files of 2000 users with
// four Granted events a day each (808,000 events), all users selected, the time to the last
// result row against one plain pass over the same files that reads every line and splits it
// at "," with the history's own line splitter (target: at most 5 times); once for the sheet's
// calculation into row texts, once for the whole search of the window into its result list.
// The heap is set as the program sets it at its start (ProcessMemory::KeepFreedMemory).

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "attendance/f_tattendance.h"
#include "attendance/simple_attendance.h"
#include "config/message_box.h"
#include "config/process_memory.h"
#include "config/program_folder.h"
#include "config/setup_config.h"
#include "data/user_table.h"
#include "engine/event_history.h"
#include "engine/history_reader.h"
#include "history_plain_pass.h"
#include "testing/recorded_boxes.h"
#include "timing.h"

namespace {

using bench::Clock;
using bench::Seconds;

constexpr int kDays = 101;
constexpr int kUsers = 2000;
constexpr int kPerDay = 4;
constexpr size_t kEvents = size_t{kDays} * kUsers * kPerDay;
const QDate kFirst(2024, 1, 1);

QByteArray UserID(int u) {
    return QByteArray::number(u).rightJustified(8, '0');
}

// A day's file: four events of every user (arrival, lunch out and in, departure), in time
// order as the writer appends them.
QByteArray MakeDay(int day, uint32_t& seed) {
    struct Line {
        int second, user;
    };
    std::vector<Line> lines;
    lines.reserve(kUsers * kPerDay);
    constexpr int kBands[kPerDay] = {7 * 3600 + 1800, 12 * 3600, 12 * 3600 + 2700,
                                     17 * 3600 + 1800};
    for (int u = 1; u <= kUsers; ++u)
        for (int band : kBands) {
            seed = seed * 1103515245u + 12345u;
            lines.push_back({band + static_cast<int>((seed >> 8) % 3600), u});
        }
    std::sort(lines.begin(), lines.end(),
              [](const Line& a, const Line& b) { return a.second < b.second; });
    const QByteArray date = kFirst.addDays(day).toString(Qt::ISODate).toLatin1();
    QByteArray out;
    out.reserve(static_cast<qsizetype>(lines.size()) * 100);
    for (const Line& l : lines) {
        char time[16];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", l.second / 3600, l.second / 60 % 60,
                      l.second % 60);
        out += "\"ACC,";
        out += date;
        out += ',';
        out += time;
        out += l.second < 12 * 3600 + 1800 ? ",Main Door,Granted," : ",Side Door,Granted,";
        out += UserID(l.user);
        out += ",User,Dev,[Card],Close,F1-0,by Card\"\r\n";
    }
    return out;
}

class Progress : public attendance::SimpleAttendanceView {
  public:
    void SetProgress(int, int) override {}
};

// Seconds of the sheet's search into row texts; false when it failed or gave the wrong rows.
bool SheetSeconds(double& seconds) {
    attendance::SimpleAttendanceParams p;
    p.start = kFirst;
    p.end = kFirst.addDays(kDays - 1);
    std::vector<int> selected(kUsers);
    for (int u = 1; u <= kUsers; ++u) selected[static_cast<size_t>(u - 1)] = u;
    attendance::SimpleAttendance sheet;
    Progress view;
    const auto start = Clock::now();
    const attendance::SimpleAttendanceResult result =
        sheet.Search(p, attendance::SimpleAttendanceInputs::FromProgram(), selected, view);
    // Every row's texts, as an export asks for them.
    std::deque<attendance::SimpleAttendanceRow> rows;
    for (size_t r = 0; r < sheet.RowCount(); ++r) rows.push_back(sheet.Row(r));
    seconds = Seconds(start);
    if (!result.ok || result.skipped != 0) {
        std::fprintf(stderr, "search failed: %s\n", qPrintable(result.error));
        return false;
    }
    return rows.size() == size_t{kUsers} * kDays && rows.back()[5] != "--";
}

// Seconds of the window's search, from the click to the last row in its list.
bool WindowSeconds(double& seconds) {
    F_TAttendance window;
    window.show();
    window.CheckPersonAll->setChecked(true);
    window.DTPickerStart->setDate(kFirst);
    window.DTPickerEnd->setDate(kFirst.addDays(kDays - 1));
    const auto start = Clock::now();
    window.cmdSearch->click();
    seconds = Seconds(start);
    return window.ListViewResult->topLevelItemCount() == kUsers * kDays;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The heap as the program sets it at its start.
    ProcessMemory::KeepFreedMemory();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid()) return 1;
    ProgramFolder::Set(folder.path());
    managertest::RecordedBoxes boxes;
    SetMessageBoxes(&boxes);
    QDir(folder.path()).mkpath(QStringLiteral("History"));
    QDir(folder.path()).mkpath(QStringLiteral("SystemSetup"));

    members::UserTable& table = members::Users();
    table.Reserve(kUsers);
    for (int u = 1; u <= kUsers; ++u) {
        const auto i = static_cast<size_t>(u);
        table.UserID[i] = QString::fromLatin1(UserID(u));
        table.CompanyID[i] = QStringLiteral("C%1").arg(u);
        table.DisplayName[i] = QStringLiteral("User %1").arg(u);
        table.Department[i] = QStringLiteral("Dev");
        table.Position[i] = QStringLiteral("Staff");
    }
    table.UserTableCount = kUsers;
    Setup().DatabaseType = 0;

    uint32_t seed = 2024;
    for (int d = 0; d < kDays; ++d) {
        QFile f(engine::DayFilePath(kFirst.addDays(d).toString(Qt::ISODate)));
        if (!f.open(QIODevice::WriteOnly) || f.write(MakeDay(d, seed)) < 0) return 1;
    }

    // Warm cache: three rounds, each measured right after a plain pass of its own.
    bench::Paired sheet, window;
    size_t fields = 0;
    for (int round = 0; round < 3; ++round) {
        double plain = bench::PlainDayFilePass(kFirst, kDays, fields);
        double seconds = 0;
        if (!SheetSeconds(seconds)) return 1;
        sheet.Add(seconds, plain);
        plain = bench::PlainDayFilePass(kFirst, kDays, fields);
        if (!WindowSeconds(seconds)) return 1;
        window.Add(seconds, plain);
    }
    std::printf(
        "baseline: one plain pass over the same day files, each read whole and every line split "
        "at \",\" with the history's own splitter\n");
    std::printf("%d day files, %d users, %zu events; plain pass: %.1f ms (best round)\n", kDays,
                kUsers, kEvents, std::min(sheet.BestBaseline(), window.BestBaseline()) * 1e3);
    std::printf(
        "sheet calculation to the last row text: %.1f ms, ratio %.2f (median of %d rounds; "
        "target: at most 5)\n",
        sheet.BestMeasured() * 1e3, sheet.Ratio(), sheet.Rounds());
    std::printf("window search to the last list row: %.1f ms, ratio %.2f (median of %d rounds)\n",
                window.BestMeasured() * 1e3, window.Ratio(), window.Rounds());
    return 0;
}
