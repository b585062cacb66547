/*
 * Small conversions and lookups for day codes, door names, user numbers and bit strings, plus one
 * routine with a memory: fnc_ListViewSort keeps its direction flags in ColumnSortState, and
 * NextSortOrder turns them over. The door name functions look at the examination mode of the
 * settings before they look at their code. A code without a name gives an empty text.
 */
#include "config/mod_generalfun.h"

#include <QTreeWidget>

#include "config/program_values.h"

namespace Mod_GeneralFun {

std::array<int, 101>& ColumnSortState() {
    static std::array<int, 101> state{};
    return state;
}

namespace {
// Zeroing the flags makes the next click on a column sort descending again.
const program_values::OnReset kColumnSortReset([] { ColumnSortState() = {}; });
}  // namespace

int16_t fnc_BinStrToInt(const QString& text) {
    int sum = 0;
    for (int i = 0; i < 8 && i < text.size(); ++i) {
        const QChar c = text.at(i);
        // The weights run from 128 down to 1 from the left, so "10000001" gives 129 and a short
        // "1" gives 128. Digits above 1 count by their value: "2" gives 256.
        if (c >= u'0' && c <= u'9') sum += (c.unicode() - u'0') << (7 - i);
    }
    return static_cast<int16_t>(sum);
}

void fnc_ListViewSort(QTreeWidget* list, int section) {
    const int c = section + 1;
    // The flags have 101 slots, one for each column number, and this check keeps the index inside
    // them; a section past 99 does not sort.
    if (!list || c < 0 || c > 100) return;
    int& flag = ColumnSortState()[static_cast<size_t>(c)];
    const Qt::SortOrder order = NextSortOrder(flag);
    list->sortByColumn(c - 1, order);
}

int16_t fnc_DayCode(const QDateTime& date, std::span<const QString> holiday_dates) {
    // Qt counts Monday as 1 and Sunday as 7: Sunday gives 7 % 7 + 2 = 2, Monday 3 and Saturday 8.
    int16_t code = static_cast<int16_t>(date.date().dayOfWeek() % 7 + 2);
    for (const QString& text : holiday_dates) {
        const QDate holiday = QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
        if (holiday.isValid() && holiday == date.date() && date.time() == QTime(0, 0)) code = 1;
    }
    return code;
}

QString fnc_DayName(int16_t code) {
    static const char* const kNames[] = {"Hol", "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    if (code < 1 || code > 8) return {};
    return QString::fromLatin1(kNames[code - 1]);
}

QString fnc_MinToHHMM(int16_t minutes) {
    const int m = minutes;  // widened, so that -32768 has a positive counterpart
    const int a = m < 0 ? -m : m;
    // Hours and minutes come from the value without its sign, as division and remainder of a
    // negative number would each carry a minus: -75 gives "-01:15".
    return (m < 0 ? QStringLiteral("-") : QString()) + QStringLiteral("%1:%2")
                                                           .arg(a / 60, 2, 10, QLatin1Char('0'))
                                                           .arg(a % 60, 2, 10, QLatin1Char('0'));
}

int32_t fnc_Min(int32_t a, int32_t b) {
    return a <= b ? a : b;
}

int32_t fnc_Max(int32_t a, int32_t b) {
    return a > b ? a : b;
}

QString fnc_DoorModeName(int16_t mode, const SetupConfig& config) {
    static const char* const kNames[] = {"[Any]",
                                         "[FP]",
                                         "[CD] or [FP]",
                                         "[ID&FP] or [CD]",
                                         "[ID&FP] or [ID&CD]",
                                         "[ID&FP] or [CD&FP]",
                                         "[Open]",
                                         "[Close]",
                                         "[Card]",
                                         "[ID] or [FP]",
                                         "[ID] or [CD]",
                                         "[ID&CD]",
                                         "[CD&FP]",
                                         "[ID&FP]",
                                         "[ID&CD&FP]"};
    if (config.ExaminationMode == 1) return QStringLiteral("[Any]");
    if (mode == -1) return QStringLiteral("-----");
    if (mode < 0 || mode > 14) return {};
    return QString::fromLatin1(kNames[mode]);
}

QString fnc_DoorStateName(int16_t sensor, const SetupConfig& config) {
    if (config.ExaminationMode == 1) return QStringLiteral("Close");
    switch (sensor) {
        case -1:
            return QStringLiteral("-----");
        case 0:
            return QStringLiteral("Close");
        case 1:
            return QStringLiteral("Open");
        default:
            return {};
    }
}

int fnc_FindUserIndex(std::span<const QString> user_ids, const QString& user_id) {
    for (size_t i = 0; i < user_ids.size(); ++i) {
        if (user_ids[i] == user_id) return static_cast<int>(i) + 1;
    }
    return 0;
}

QString fnc_NextUserID(std::span<const QString> user_ids) {
    QString result = QStringLiteral("00000000");
    qint64 value = 0;
    for (const QString& id : user_ids) {
        bool ok = false;
        const qint64 v = id.trimmed().toLongLong(&ok, 10);
        // The upper bound also keeps v + 1 from overflowing; such an ID is passed over like one
        // that is not a number.
        if (!ok || v < 0 || v >= (qint64{1} << 53)) continue;
        // Equality counts too: a lone user "00000000" reads as 0 and moves the result on to "1",
        // where < would hand out "00000000" again.
        if (value <= v) {
            value = v + 1;
            result = QString::number(value);
        }
    }
    return result;
}

void fnc_ClearEventRecord(EventRecord& r) {
    // The list holds addresses, so the loop writes into the record itself and not into copies.
    for (QString* text : {&r.EventType, &r.EventDate, &r.EventTime, &r.EventPlace, &r.EventName,
                          &r.EventUserID, &r.EventUserName, &r.EventUserDept, &r.EventDoorMode,
                          &r.EventDoorState, &r.EventFunKeyName, &r.EventDesc}) {
        *text = QStringLiteral("None");
    }
}

}  // namespace Mod_GeneralFun
