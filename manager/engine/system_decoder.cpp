/*
 * Turns one system record of a controller into the current event and tells the caller at which
 * level to route it. The code steers the work: its range picks the event's name and level, kNames
 * gives the start of the description, and Detail turns the record's value into the part in
 * brackets. Filtered and unknown codes leave before the event is touched. After that the user,
 * place, time and door columns are written first, and the branch for the code finishes the rest.
 * The user is looked up by the plain number, before the enrolment and deletion codes put the
 * eight-digit form in its place.
 */
#include "engine/system_decoder.h"

#include <optional>
#include <stdexcept>

#include "config/setup_config.h"
#include "data/site_tables.h"
#include "data/user_lookup.h"
#include "data/user_table.h"
#include "engine/access_decoder.h"
#include "engine/event_router.h"
#include "engine/record_time.h"

namespace engine {

namespace {

const QString kNone = QStringLiteral("None");

// Indexed by the record's code, so an entry added or dropped in the middle shifts the names of the
// codes after it. The last entry is code 51, one below kPingErrorCode, which has no name here.
constexpr const char* kNames[] = {
    "",
    "ENROLL_USER_CARD",  // 1
    "ENROLL_MGR_CARD",
    "ENROLL_USER_FP",
    "ENROLL_MGR_FP",
    "ENROLL_TEMP",
    "ENROLL_FP_EDIT",
    "ENROLL_DELETE_ONE",
    "ENROLL_DELETE_ALL",
    "SET_DOOR_RELAY",  // 9
    "SET_DOOR_MODE",
    "SET_DOOR_TIME",
    "SET_DOOR_ALARM",
    "SET_CD_BIT_NUMBER",
    "SET_REACCESS",
    "SET_CD2_FUN",
    "SET_ALARM_RELAY_FUN",
    "SET_ALARM_BUZZ_FUN",
    "SET_ANTIPASS",
    "SET_FIRE",
    "SET_IDSECRET",
    "SET_DOOR_LIMIT",
    "SET_LANGUAGE",
    "SET_VOICE_OUT",
    "COMM_MACHINE_ID",
    "COMM_BAUDRATE",
    "COMM_PASSWORD",
    "COMM_PORTNUM",
    "COMM_ISDHCP",
    "COMM_IP",
    "COMM_SUBNET_MASK",
    "COMM_DEF_GATEWAY",
    "OCX_DAYLIGHT",  // 32
    "OCX_HOLIDAY",
    "OCX_TZONE",
    "OCX_TMODE",
    "OCX_BELL_TIME",
    "OCX_AUTODOOR",
    "OCX_AUTOKEY",
    "OCX_NOACTKEY",
    "",  // 40: the computer's time
    "BRI_ADJUST",
    "DOOR_MODE",
    "DOOR_OPEN",  // 43
    "DOOR_CLOSE",
    "ALARM",
    "POWER_ON",
    "MENU_ACCESS",
    "MENU_FAIL",
    "MENU_EXIT",
    "MEMORY_ALLDEL",
    "EVENT_ALLDEL",
};

// Indexed by the value of a code 10 record, 0 to 14; with 15 the event shows empty brackets.
constexpr const char* kDoorModes[] = {"[ANY MODE]",
                                      "[FINGER]",
                                      "[CD] or [FP]",
                                      "[ID&FP] or [CD]",
                                      "[ID&FP] or [ID&CD]",
                                      "[ID&FP] or [CD&FP]",
                                      "[OPEN]",
                                      "[CLOSE]",
                                      "[CD]",
                                      "[ID] or [FP]",
                                      "[ID] or [CD]",
                                      "[ID&CD]",
                                      "[CD&FP]",
                                      "[ID&FP]",
                                      "[ID&CD&FP]"};

// The text of value v from a list starting at value first; empty (or fallback) outside it.
template <size_t N>
QString Pick(int32_t v, int32_t first, const char* const (&texts)[N], const char* fallback = "") {
    // The lower bound is tested first, so the index cannot be negative. With first 1 and two
    // texts, value 2 takes texts[1] and value 3 gives the fallback.
    if (v >= first && v - first < static_cast<int32_t>(N)) return QLatin1String(texts[v - first]);
    return QLatin1String(fallback);
}

QString ZeroOr(int32_t v, const char* zero, const char* other) {
    return QLatin1String(v == 0 ? zero : other);
}

// What follows the name in brackets; nothing for the codes shown without brackets.
std::optional<QString> Detail(int32_t code, int32_t v) {
    const QString number = QString::number(v);
    switch (code) {
        case 9:
            return Pick(v, 1, {"Relay 1", "Relay 2"});
        case 10:
            return Pick(v, 0, kDoorModes);
        case 11:
        case 12:
            return number + QStringLiteral(" sec.");
        case 13:
            return QStringLiteral("Wiegandout bit number");
        case 15:
        case 16:
        case 17:
            return FunctionKeyText(v);
        case 18:
            return ZeroOr(v, "No", "Yes");
        case 19:
            return ZeroOr(v, "Intrusion", "Fire");
        case 20:
        case 23:
            return ZeroOr(v, "Off", "On");
        case 21:
            return number + QStringLiteral(" Min.");
        case 22:
            return Pick(v, 0, {"English", "Korean", "Chinese"});
        case 24:
            return number;
        case 25:
            return Pick(v, 0, {"9600 bps", "19200 bps", "38400 bps", "57600 bps", "115200 bps"});
        case 28:
            return ZeroOr(v, "Use DHCP", "Not Use DHCP");
        case 40:
            return Pick(v, 1, {"Time Setting", "DAYLIGHT"}, "UNKNOWN");
        case 43:
            return Pick(v, 1, {"EXIT", "AUTODOOR", "HOPEN", "FIRE"}, "UNKNOWN");
        case 44:
            return Pick(v, 1, {"HCLOSE", "INVASION"}, "UNKNOWN");
        case 45:
            return Pick(
                v, 1,
                {"FIRE", "INVASION", "FORCED_OPEN", "OPEN_OVER", "FKEY", "BELL", "COVER_OPEN"},
                "UNKNOWN");
        // The built-in identifier is a secret code; its event names it without showing it.
        case 47:
            return QStringLiteral("ID:") + (v == -1 ? QStringLiteral("(built-in)") : number);
        case 48:
            return QStringLiteral("ID:") + number;
        case 14:
        case 26:
        case 27:
        case 29:
        case 30:
        case 31:
            // An empty text is not the same as nullopt: WithDetail still adds the brackets, as in
            // "COMM_IP ()", and the description keeps the value out.
            return QString();
        default:
            // Reached by codes 46 and 49 to 51, whose description is the bare name.
            return std::nullopt;
    }
}

QString WithDetail(const QString& name, const std::optional<QString>& detail) {
    return detail ? name + QStringLiteral(" (") + *detail + u')' : name;
}

}  // namespace

// Keys come in groups of ten, the groups counted from 1: 39 gives 39 / 10 + 1 = 4 and 39 % 10 = 9,
// so "F4-9". 40 is caught first, as the same sum would make it "F5-0".
QString FunctionKeyText(int32_t v) {
    if (v == 40) return QStringLiteral("NONE");
    return u'F' + QString::number(v / 10 + 1) + u'-' + QString::number(v % 10);
}

SystemDecoding DecodeSystemRecord(const SystemRecord& r, EventRecord& e, const QTime& now) {
    const SetupConfig& s = Setup();
    const int32_t code = r.code;
    // This test and the next come before the controller check and the first write, so a filtered
    // or unknown code leaves the event as it was and does not throw, whatever its controller.
    if (s.PowerOnEvent == 1 && (code == 40 || code == 46)) return {};
    if (code < 1 || code > kPingErrorCode) return {};
    // The upper bound itself is accepted, so a table indexed by controller needs kMaxControllers +
    // 1 entries.
    if (r.controller < 0 || r.controller > site::kMaxControllers)
        throw std::out_of_range("controller index " + std::to_string(r.controller));

    e.EventUserID = QString::number(r.value);
    e.EventUserName = kNone;
    e.EventUserDept = kNone;
    e.UserIndex = 0;
    // Index 0 means that no user was found, and the "None" texts and index 0 set above stay.
    if (const int i = members::FindUser(e.EventUserID)) {
        const members::UserTable& users = members::Users();
        e.UserIndex = i;
        // Each column's length is checked on its own, so a user whose entry is missing there gets
        // an empty text rather than a read past the end.
        e.EventUserName = users.DisplayName.size() > size_t(i) ? users.DisplayName[i] : QString();
        e.EventUserDept = users.Department.size() > size_t(i) ? users.Department[i] : QString();
    }
    e.EventPlace = site::Controllers().ControllerName[r.controller];
    e.EventDate = RecordDate(r.year, r.month, r.day);
    e.EventTime = RecordTime(r.hour, r.minute, r.second);
    // The result is not used: an impossible date or time is logged, and the event goes on with its
    // texts as read.
    CheckRecordMoment(e.EventDate, e.EventTime, QStringLiteral("F_MainScreen - logAddForSlog_err"));
    // A system event has no door or key of its own; the previous access event's must not show.
    e.EventDoorMode = kNone;
    e.EventDoorState = kNone;
    e.EventFunKeyName = kNone;

    // kNames ends at code 51, so the ping code must not index it.
    const QString name = code < kPingErrorCode ? QLatin1String(kNames[code]) : QString();
    // Level 0 with a redraw is what is left when a ping outage raises no alarm.
    SystemDecoding result{0, true};
    if (code <= 6) {
        e.EventUserID = EightDigits(r.value);
        e.EventName = QStringLiteral("UserEnroll");
        // 100000000 is the first value too long for eight digits; from there on the record means
        // all users, and the event names none.
        if (r.value >= 100000000) {
            e.EventDesc = name + QStringLiteral(" (All)");
            e.EventUserID = kNone;
        } else {
            e.EventDesc = WithDetail(name, e.EventUserID);
        }
        result.level = kUserEnroll;
    } else if (code <= 8) {
        e.EventUserID = code == 8 ? QStringLiteral("All User") : EightDigits(r.value);
        e.EventDesc = WithDetail(name, e.EventUserID);
        e.EventName = QStringLiteral("UserDelete");
        result.level = kUserDelete;
    } else if (code <= 31) {
        e.EventDesc = WithDetail(name, Detail(code, r.value));
        e.EventName = QStringLiteral("SettingChange");
        result.level = kSettingChange;
    } else if (code <= 42) {
        // Code 40 has an empty name, so the computer's time stands in its place: "10:20:30
        // (DAYLIGHT)" for value 2.
        e.EventDesc =
            code == 40 ? WithDetail(now.toString(QStringLiteral("HH:mm:ss")), Detail(code, r.value))
                       : name;
        e.EventName = QStringLiteral("SettingChange");
        result.level = kSettingChange;
    } else if (code == kAlarmCode) {
        // This branch has to come before the next one, whose range also takes in 45.
        e.EventDesc = WithDetail(name, Detail(code, r.value));
        e.EventName = QStringLiteral("Alarm");
        // Set for alarms and ping outages; the other codes leave the index the event already had.
        e.ControllerIndex = r.controller;
        result.level = kAlarm;
    } else if (code < kPingErrorCode) {
        e.EventDesc = WithDetail(name, Detail(code, r.value));
        e.EventName = QStringLiteral("Operating");
        result.level = kOperating;
    } else {
        e.ControllerIndex = r.controller;
        // Without this setting the description and name stay as the event held them, although
        // user, place and time are already new; level 0 keeps the caller from routing that mix.
        if (InterOn(s, 2)) {
            e.EventDesc = QStringLiteral("Ping Error");
            e.EventName = QStringLiteral("Alarm");
            result.level = kAlarm;
        }
    }
    return result;
}

}  // namespace engine
