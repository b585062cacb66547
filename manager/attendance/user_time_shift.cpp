/*
 * Keeps one program-wide list of shift texts, emptied when the program values reset and rebuilt on
 * load so that its indexes match the user table's.
 */
#include "attendance/user_time_shift.h"

#include <span>

#include "config/mod_tsainifile.h"
#include "config/program_values.h"
#include "data/user_table.h"

namespace attendance {

std::vector<QString>& UserTimeShift() {
    static std::vector<QString> shifts;
    return shifts;
}

namespace {
const program_values::OnReset kShiftsReset([] { UserTimeShift().clear(); });
}  // namespace

void LoadTimeShiftModel() {
    const members::UserTable& u = members::Users();
    const int count = u.UserTableCount;
    // Stays empty unless the ID table reaches past index count: three users need four entries, of
    // which 1 to 3 are taken.
    std::span<const QString> ids;
    if (count > 0 && static_cast<int>(u.UserID.size()) > count)
        ids = std::span<const QString>(u.UserID).subspan(1, static_cast<size_t>(count));
    const QStringList shifts = Mod_TSAIniFile::LoadTSASetup(ids);
    std::vector<QString>& out = UserTimeShift();
    out.assign(1, QString());
    for (const QString& s : shifts) out.push_back(s);
}

}  // namespace attendance
