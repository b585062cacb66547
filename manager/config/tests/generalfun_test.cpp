// Mod_GeneralFun helpers as tables of cases, and the wait across a tick wrap.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>

#include "config/mod_generalfun.h"
#include "config/wait.h"

namespace {

using namespace Mod_GeneralFun;

// Weights go by position from the left, 128 for the first character, so short text is not
// right-aligned: "01" is 64. The digit multiplies the weight ("2" gives 2 * 128 = 256), a letter
// adds nothing ("1x1" is 128 + 32) and a ninth character is ignored.
TEST(GeneralFun, BinStrToInt) {
    const struct {
        const char* text;
        int16_t value;
    } cases[] = {{"10000001", 129}, {"1", 128},         {"", 0},
                 {"00000000", 0},   {"11111111", 255},  {"2", 256},
                 {"1x1", 160},      {"100000011", 129}, {"01", 64}};
    for (const auto& c : cases) EXPECT_EQ(fnc_BinStrToInt(c.text), c.value) << c.text;
}

// Hours do not wrap at 24 and may take three digits. The sign is put in front of the whole text.
// -32768 has no positive counterpart in 16 bits, so its size needs a wider type: 32768 = 546 * 60
// + 8.
TEST(GeneralFun, MinToHHMM) {
    const struct {
        int16_t minutes;
        const char* text;
    } cases[] = {{-75, "-01:15"}, {0, "00:00"},  {545, "09:05"},      {6000, "100:00"},
                 {2159, "35:59"}, {59, "00:59"}, {-32768, "-546:08"}, {32767, "546:07"}};
    for (const auto& c : cases) EXPECT_EQ(fnc_MinToHHMM(c.minutes), c.text) << c.minutes;
    // The caller's variable must keep its sign, even though the text is built from the positive
    // amount.
    int16_t value = -75;
    fnc_MinToHHMM(value);
    EXPECT_EQ(value, -75);
}

TEST(GeneralFun, MinMax) {
    EXPECT_EQ(fnc_Min(3, 5), 3);
    EXPECT_EQ(fnc_Min(5, 3), 3);
    EXPECT_EQ(fnc_Max(3, 5), 5);
    EXPECT_EQ(fnc_Max(-1, -2), -1);
}

// Code 1 is a holiday; otherwise Sunday to Saturday are 2 to 8. Holidays are compared with the
// full date and time. The unreadable entry in the middle must not end the search: 2024-12-25 comes
// after it and is still found.
TEST(GeneralFun, DayCodeAndName) {
    const QString holidays[] = {"2024-01-07", "not a date", "2024-12-25"};
    const struct {
        QDateTime date;
        int16_t code;
    } cases[] = {{QDateTime(QDate(2024, 1, 7), QTime(0, 0)), 1},  // a Sunday holiday
                 {QDateTime(QDate(2024, 1, 7), QTime(8, 0)), 2},  // its time is not midnight
                 {QDateTime(QDate(2024, 1, 8), QTime(0, 0)), 3},
                 {QDateTime(QDate(2024, 1, 13), QTime(0, 0)), 8},
                 {QDateTime(QDate(2024, 12, 25), QTime(0, 0)), 1},
                 {QDateTime(QDate(2024, 12, 26), QTime(0, 0)), 6}};
    for (const auto& c : cases) {
        EXPECT_EQ(fnc_DayCode(c.date, holidays), c.code) << c.date.toString().toStdString();
    }
    // Codes outside 1 to 8 give an empty name.
    const char* names[] = {"", "Hol", "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", ""};
    for (int16_t code = 0; code <= 9; ++code) EXPECT_EQ(fnc_DayName(code), names[code]);
    EXPECT_EQ(fnc_DayName(-1), "");
}

// A few door modes as the operator reads them, the edges of the range, and examination mode,
// which shows every door as "[Any]" and closed.
TEST(GeneralFun, DoorTexts) {
    SetupConfig normal;
    SetupConfig exam;
    exam.ExaminationMode = 1;
    // The config is held by reference, so both configs have to outlive the table.
    struct Case {
        int16_t mode;
        const SetupConfig& config;
        const char* text;
    };
    // -1 has a text of its own, "-----", and modes beyond -1 to 14 give an empty one. Examination
    // mode is decided before that, so even -1 reads "[Any]".
    const Case modes[] = {
        {0, normal, "[Any]"},       {2, normal, "[CD] or [FP]"},
        {6, normal, "[Open]"},      {7, normal, "[Close]"},
        {14, normal, "[ID&CD&FP]"}, {-1, normal, "-----"},
        {15, normal, ""},           {-2, normal, ""},
        {-1, exam, "[Any]"},        {6, exam, "[Any]"},
    };
    for (const Case& c : modes) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(fnc_DoorModeName(c.mode, c.config), QString(c.text));
    }
    EXPECT_EQ(fnc_DoorStateName(-1, normal), "-----");
    EXPECT_EQ(fnc_DoorStateName(0, normal), "Close");
    EXPECT_EQ(fnc_DoorStateName(1, normal), "Open");
    EXPECT_EQ(fnc_DoorStateName(2, normal), "");
    EXPECT_EQ(fnc_DoorStateName(1, exam), "Close");
}

// Positions count from 1, which leaves 0 free to mean not found.
TEST(GeneralFun, FindUserIndex) {
    const QString ids[] = {"00000005", "123", "00000017"};
    EXPECT_EQ(fnc_FindUserIndex(ids, "00000005"), 1);
    EXPECT_EQ(fnc_FindUserIndex(ids, "00000017"), 3);
    EXPECT_EQ(fnc_FindUserIndex(ids, "00000123"), 0);  // leading zeros are not the same text
    EXPECT_EQ(fnc_FindUserIndex(ids, "5"), 0);
    EXPECT_EQ(fnc_FindUserIndex({}, "5"), 0);
}

// The result is the highest number plus one, without leading zeros: 123 gives "124". An empty list
// gives the eight zeros instead. IDs that are not numbers do not count, so "A123" leaves 9 as the
// highest.
TEST(GeneralFun, NextUserID) {
    const QString users[] = {"00000005", "00000123", "00000017"};
    EXPECT_EQ(fnc_NextUserID(users), "124");
    EXPECT_EQ(fnc_NextUserID({}), "00000000");
    const QString zero[] = {"00000000"};
    EXPECT_EQ(fnc_NextUserID(zero), "1");
    const QString odd[] = {"00000009", "A123", ""};
    EXPECT_EQ(fnc_NextUserID(odd), "10");
}

TEST(GeneralFun, ClearEventRecordKeepsIndexes) {
    EventRecord r;
    r.EventName = "Granted";
    r.UserIndex = 4;
    r.ControllerIndex = 2;
    fnc_ClearEventRecord(r);
    // The text fields are listed by hand; one added to EventRecord is not checked until it is
    // added here.
    for (const QString* t : {&r.EventType, &r.EventDate, &r.EventTime, &r.EventPlace, &r.EventName,
                             &r.EventUserID, &r.EventUserName, &r.EventUserDept, &r.EventDoorMode,
                             &r.EventDoorState, &r.EventFunKeyName, &r.EventDesc}) {
        EXPECT_EQ(*t, "None");
    }
    EXPECT_EQ(r.UserIndex, 4);
    EXPECT_EQ(r.ControllerIndex, 2);
}

QStringList Column(const QTreeWidget& list, int column) {
    QStringList out;
    for (int i = 0; i < list.topLevelItemCount(); ++i) out << list.topLevelItem(i)->text(column);
    return out;
}

void Fill(QTreeWidget& list) {
    list.setColumnCount(4);
    // The starting order is neither ascending nor descending, so a sort in either direction shows.
    // The tree owns the items created with it as parent.
    for (const char* v : {"b", "c", "a"}) {
        auto* item = new QTreeWidgetItem(&list);
        item->setText(2, QString::fromLatin1(v));
    }
}

TEST(GeneralFun, ListViewSortStateIsSharedByColumnNumber) {
    // The sort state outlives a single list, so it is zeroed first; the first click on a column is
    // then descending.
    ColumnSortState().fill(0);
    QTreeWidget first, second;
    Fill(first);
    Fill(second);
    fnc_ListViewSort(&first, 2);  // column 3
    EXPECT_EQ(Column(first, 2), QStringList({"c", "b", "a"}));
    fnc_ListViewSort(&first, 2);
    EXPECT_EQ(Column(first, 2), QStringList({"a", "b", "c"}));
    fnc_ListViewSort(&second, 2);  // follows the first list's last click: descending
    EXPECT_EQ(Column(second, 2), QStringList({"c", "b", "a"}));
    // The first list is already ascending, but the last click on this column number, in the second
    // list, was descending. The shared state therefore gives ascending again and the order stays
    // as it was.
    fnc_ListViewSort(&first, 2);
    EXPECT_EQ(Column(first, 2), QStringList({"a", "b", "c"}));
    fnc_ListViewSort(&first, 500);  // no column state there: nothing happens
}

// A tick counter that wraps 100 ms after the wait starts.
class WrappingTicks : public TickClock {
  public:
    WrappingTicks() { timer.start(); }
    // Starts at 0xFFFFFF9C, reaches 0xFFFFFFFF after 99 ms and reads 0 at 100 ms.
    uint32_t Now() override { return 0xFFFFFFFFu - 99u + static_cast<uint32_t>(timer.elapsed()); }
    QElapsedTimer timer;
};

TEST(Wait, ElapsedAcrossTheWrap) {
    // 100 ticks up to the wrap and 150 after it. Unsigned subtraction gives 250 without a special
    // case.
    EXPECT_EQ(TicksElapsed(0xFFFFFF9Cu, 150u), 250u);
    EXPECT_EQ(TicksElapsed(10u, 10u), 0u);
    EXPECT_EQ(TicksElapsed(0u, 0xFFFFFFFFu), 0xFFFFFFFFu);
}

TEST(Wait, SpansATickWrapAndKeepsEventsRunning) {
    WrappingTicks ticks;
    int fired = 0;
    QTimer::singleShot(20, [&] { ++fired; });
    QElapsedTimer real;
    real.start();
    // The end tick, start + 250, wraps to 150. A plain comparison of Now() with it would end the
    // wait at once; the elapsed difference has to be used.
    WaitTicks(250, ticks);
    EXPECT_GE(real.elapsed(), 250);
    EXPECT_GE(TicksElapsed(0xFFFFFFFFu - 99u, ticks.Now()), 250u);
    EXPECT_EQ(fired, 1);  // a timer ran during the wait
}

// A millisecond tick that turns over a few microseconds after the wait reads it, as a real
// tick can: the wait must still last its whole time.
class TickAboutToTurn : public TickClock {
  public:
    uint32_t Now() override {
        using namespace std::chrono;
        return static_cast<uint32_t>(
            duration_cast<milliseconds>(steady_clock::now() - origin).count());
    }
    // With 980 microseconds already gone, the tick reads 0 and turns to 1 about 20 microseconds
    // later. A wait of 1 ms that trusted one tick step would end far too early.
    std::chrono::steady_clock::time_point origin =
        std::chrono::steady_clock::now() - std::chrono::microseconds(980);
};

TEST(Wait, LastsItsWholeTimeWhenTheTickTurnsAtOnce) {
    for (const int32_t ms : {1, 2, 7, 30}) {
        SCOPED_TRACE(testing::Message() << ms << " ms");
        // Made anew for each wait, because the origin is fixed at construction and the tick must
        // be about to turn when the wait begins.
        TickAboutToTurn ticks;
        const auto start = std::chrono::steady_clock::now();
        WaitTicks(ms, ticks);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ms));
    }
}

TEST(Wait, ZeroRunsPendingEventsOnce) {
    int ran = 0;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { ++ran; }, Qt::QueuedConnection);
    Mod_GeneralFun::fnc_Delay(0);
    EXPECT_EQ(ran, 1);
    // A negative delay has to return. Taken as an unsigned tick count, -5 would be a wait of
    // weeks.
    Mod_GeneralFun::fnc_DelayPoll(-5);
}

}  // namespace
