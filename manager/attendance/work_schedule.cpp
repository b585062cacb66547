/*
 * Turns the text items of one shift's schedule into numbers, checking each against its range. The
 * entry function picks the item array, wraps it in a reader and fills the IN side, the OUT side,
 * lunch and the overtime bands from fixed item positions. A number that fails becomes 0 and adds a
 * line to the shared fault list, while usable flags keep that 0 from passing for a real time.
 */
#include "attendance/work_schedule.h"

#include <optional>

#include "config/number_text.h"

namespace attendance {

namespace {

class ItemReader {
  public:
    ItemReader(const std::array<QString, kScheduleItems + 1>& items, QStringList& faults)
        : items_(items), faults_(faults) {}

    const QString& Text(int i) const { return items_[static_cast<size_t>(i)]; }

    std::optional<int> Number(int i, int lo, int hi) {
        const auto v = NumberText::StrictInt(Text(i).toStdString(), lo, hi);
        if (!v) faults_ << QStringLiteral("item %1 = \"%2\"").arg(i).arg(Text(i));
        return v;
    }
    std::optional<int> Minute(int i) { return Number(i, 0, kLastMinute); }

  private:
    const std::array<QString, kScheduleItems + 1>& items_;
    QStringList& faults_;
};

ScheduleSide ReadSide(ItemReader& r, int key_item, int controller_item, int typical_item,
                      int start_item, std::span<const QString> function_keys) {
    ScheduleSide side;
    // Key 0 means no filter by key, and 1 to 40 index the names directly. A number beyond the
    // supplied names gives an empty name, not a read past the span.
    if (const auto key = r.Number(key_item, 0, kFunctionKeyCount)) {
        const auto at = static_cast<size_t>(*key);
        side.fun_key = *key == 0 ? QStringLiteral("All")
                                 : (at < function_keys.size() ? function_keys[at] : QString());
    } else {
        side.fun_key_usable = false;
    }
    side.controller = r.Text(controller_item);
    side.typical = r.Minute(typical_item).value_or(0);
    const auto start = r.Minute(start_item), end = r.Minute(start_item + 1);
    side.window_usable = start && end;
    side.window_start = start.value_or(0);
    side.window_end = end.value_or(0);
    return side;
}

}  // namespace

WorkScheduleItems ReadWorkSchedule(const TimeShiftConfig& config, int shift, int schedule,
                                   std::span<const QString> function_keys) {
    WorkScheduleItems s;
    // An index out of range returns the defaults: no day applies and no fault is listed.
    if (shift < 1 || shift > kTimeShifts || schedule < 1 || schedule > kWorkSchedules) return s;
    // The reader refers to s.faults, so its failed reads land in the result directly.
    ItemReader r(config.WorkSchedule[static_cast<size_t>(shift)][static_cast<size_t>(schedule)],
                 s.faults);
    for (int code = 1; code <= 8; ++code)
        s.applies[static_cast<size_t>(code)] = r.Text(code) == QLatin1String("1");
    s.in = ReadSide(r, 9, 10, 11, 12, function_keys);
    s.out = ReadSide(r, 14, 15, 16, 17, function_keys);
    if (r.Text(19) == QLatin1String("1")) {
        const auto start = r.Minute(20), end = r.Minute(21);
        // A lunch that cannot be read is not deducted rather than deducted wrongly.
        if (start && end) {
            s.lunch_start = *start;
            s.lunch_end = *end;
        }
    }
    for (size_t k = 0; k < s.bands.size(); ++k) {
        // Each band takes three items, type, start and end: the third band (k = 2) reads items 28,
        // 29 and 30.
        const int first = 22 + 3 * static_cast<int>(k);
        const auto type = r.Number(first, 0, 3);
        const auto start = r.Minute(first + 1), end = r.Minute(first + 2);
        s.bands[k] = {type.value_or(0), start.value_or(0), end.value_or(0), type && start && end};
    }
    return s;
}

}  // namespace attendance
