/*
 * Turns a member row into one flag per controller position. fnc_autosend_choice does the work: it
 * reads the flags from the row itself or has GroupDoors fetch the group's text, and
 * fnc_autosend_chosen asks it again on every call. When no group text can be had, the reason is
 * logged and the flags stay all false.
 */
#include "integration/door_groups.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <optional>

#include "config/error_log.h"
#include "data/mod_database.h"

namespace Mod_Process {

namespace {

void LogNoChoice(const MemberRow& row, const QString& why) {
    mdl_function::fnc_ErrorLog(
        {0,
         QStringLiteral("member ") + row.UserID + QStringLiteral(" sent to no controller: ") + why,
         QStringLiteral("Portora_DUZE")},
        QStringLiteral("mod_process - fnc_autosend_chosen_err"));
}

// The group's doors with blanks cut and in upper case; nullopt (logged) when there is none.
std::optional<QString> GroupDoors(const MemberRow& row) {
    const QString code = row.License1.trimmed();
    if (code.isEmpty()) {
        LogNoChoice(row, QStringLiteral("no door group (License1 is empty)"));
        return std::nullopt;
    }
    QSqlQuery q(Mod_Database::MainConnection());
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT dgdata FROM doorgroup WHERE dgcode = ?"))) {
        LogNoChoice(row, QStringLiteral("doorgroup not read: ") + q.lastError().text());
        return std::nullopt;
    }
    q.bindValue(0, code);
    if (!q.exec()) {
        LogNoChoice(row, QStringLiteral("doorgroup not read: ") + q.lastError().text());
        return std::nullopt;
    }
    if (!q.next()) {
        LogNoChoice(row, QStringLiteral("no door group \"") + code + u'"');
        return std::nullopt;
    }
    // Positions are counted after the trim, so a leading blank does not take up controller 1. An
    // empty text still counts as a group that was found.
    return q.value(0).toString().trimmed().toUpper();
}

}  // namespace

int DoorChoice::Count() const {
    return static_cast<int>(std::count(chosen.begin(), chosen.end(), true));
}

DoorChoice fnc_autosend_choice(const MemberRow& row, int count) {
    DoorChoice choice;
    // A negative count gives an empty list, and neither loop below runs.
    choice.chosen.assign(static_cast<size_t>(std::max(count, 0)), false);
    if (row.TelOffice == QLatin1String("1")) {
        // With sendyn "101" and count 4, controllers 1 and 3 are chosen; position 4 lies past the
        // text and stays out.
        for (int k = 1; k <= count; ++k)
            choice.chosen[k - 1] = k <= row.sendyn.size() && row.sendyn[k - 1] == u'1';
        return choice;
    }
    const std::optional<QString> doors = GroupDoors(row);
    if (!doors) return choice;
    // The same text "101" as a group chooses 1, 3 and 4, because a position past its end counts as
    // chosen.
    for (int k = 1; k <= count; ++k)
        choice.chosen[k - 1] = k > doors->size() || (*doors)[k - 1] != u'0';
    return choice;
}

bool fnc_autosend_chosen(const MemberRow& row, int k) {
    // Testing k first spares the database read for zero or a negative number; asking for k
    // positions is just enough to reach position k.
    return k >= 1 && fnc_autosend_choice(row, k).Chosen(k);
}

}  // namespace Mod_Process
