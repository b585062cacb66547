/*
 * Turns one access record into the texts of the current event and returns granted or denied as its
 * level. DecodeAccessRecord first sets the user, function key, place, time and door texts, then
 * lets the settings at INTER positions 5 and 7 overwrite some of them, so those steps must stay
 * after the general ones. On the way it notes the door values in the shared controller status. The
 * record's controller is checked before it indexes a table, and a bad one throws.
 */
#include "engine/access_decoder.h"

#include <stdexcept>

#include "config/mod_generalfun.h"
#include "config/setup_config.h"
#include "data/controller_status.h"
#include "data/site_tables.h"
#include "data/user_lookup.h"
#include "data/user_table.h"
#include "engine/event_router.h"
#include "engine/record_time.h"

namespace engine {

namespace {

constexpr const char* kMethods[8] = {"by CD2", "by ID",    "by CD",    "by ID&CD",
                                     "by FP",  "by ID&FP", "by CD&FP", "by ID&CD&FP"};
constexpr struct {
    int32_t bit;
    const char* text;
} kFlags[] = {{16, " [LT]"}, {32, " [AP]"}, {64, " [TZ]"}, {128, " [AR]"}};

constexpr int32_t kDoorOpenRequestScore = 9999;

const QString kNone = QStringLiteral("None");

void CheckController(int32_t k) {
    if (k < 0 || k > site::kMaxControllers)
        throw std::out_of_range("controller index " + std::to_string(k));
}

}  // namespace

QString EightDigits(int32_t value) {
    // Widened before the sign is dropped, because the lowest int32_t has no positive counterpart
    // in 32 bits.
    const qint64 magnitude = value < 0 ? -static_cast<qint64>(value) : value;
    return (value < 0 ? QStringLiteral("-") : QString()) +
           QStringLiteral("%1").arg(magnitude, 8, 10, QChar(u'0'));
}

QString AccessDescription(int32_t method, int32_t score) {
    // The low three bits choose the method and higher bits add flags: 148 is 4 + 16 + 128, so with
    // score 57 it gives "by FP(Score = 57 ) [LT] [AR]".
    const int32_t verify = method & 7;
    QString text = QLatin1String(kMethods[verify]);
    if (verify >= 4 && score >= 2 && score <= 100)
        text += QStringLiteral("(Score = ") + QString::number(score) + QStringLiteral(" )");
    for (const auto& flag : kFlags)
        if (method & flag.bit) text += QLatin1String(flag.text);
    return text;
}

int DecodeAccessRecord(const AccessRecord& r, EventRecord& e, SiteLink& site) {
    const SetupConfig& s = Setup();
    CheckController(r.controller);
    e.EventUserID = EightDigits(r.user);
    e.EventUserName = kNone;
    e.EventUserDept = kNone;
    e.UserIndex = 0;
    const members::UserTable& users = members::Users();
    if (const int i = members::FindUser(e.EventUserID)) {
        e.UserIndex = i;
        e.EventUserName = users.DisplayName.size() > size_t(i) ? users.DisplayName[i] : QString();
        e.EventUserDept = users.Department.size() > size_t(i) ? users.Department[i] : QString();
    }
    // Only a user still named "None" is looked up here; one found in the table with an empty name
    // stays as it is.
    if (InterOn(s, 5) && e.EventUserName == kNone) {
        const QString name = site.MobileCardName(e.EventUserID);
        if (!name.isEmpty()) {
            e.EventUserName = name;
            e.EventUserDept = QStringLiteral("Mobile");
        }
    }
    // Shifted by one so that key -1 reads entry 0; a key past the last name gives "None" instead
    // of throwing.
    const int key = r.funKey + 1;
    if (key < 0) throw std::out_of_range("function key " + std::to_string(r.funKey));
    e.EventFunKeyName = key <= kFunctionKeys ? s.FunctionKeyNames[key] : kNone;
    e.EventPlace = site::Controllers().ControllerName[r.controller];
    e.EventDate = RecordDate(r.year, r.month, r.day);
    e.EventTime = RecordTime(r.hour, r.minute, r.second);
    CheckRecordMoment(e.EventDate, e.EventTime, QStringLiteral("F_MainScreen - logAddForGlog_err"));
    e.EventDoorMode = Mod_GeneralFun::fnc_DoorModeName(static_cast<int16_t>(r.doorMode));
    e.EventDoorState = Mod_GeneralFun::fnc_DoorStateName(static_cast<int16_t>(r.sensor));
    site::Status()[r.controller].NoteDoor(r.doorMode, r.sensor);
    e.EventName.clear();
    e.EventDesc.clear();
    QString description = AccessDescription(r.method, r.score);
    if (InterOn(s, 5) && r.score == kDoorOpenRequestScore) {
        // The place shown is that of the controller numbered one lower, so controller 0, accepted
        // above, is refused here.
        CheckController(r.controller - 1);
        e.EventUserName = site.KioskRequestName();
        e.EventUserDept = QStringLiteral("kiosk");
        e.EventPlace = site::Controllers().ControllerName[r.controller - 1];
        description = QStringLiteral("kiosk");
    }
    if (InterOn(s, 7)) {
        const members::UserTable::Column& cards = users.CardID;
        // A user not found has index 0 and so takes entry 0 of the cards, except user -1, who gets
        // "None".
        e.EventFunKeyName = cards.size() > size_t(e.UserIndex) ? cards[e.UserIndex] : QString();
        if (e.EventUserID == QLatin1String("-00000001")) e.EventFunKeyName = kNone;
    }
    e.EventDesc = description;
    const bool granted = r.granted == 1;
    e.EventName = granted ? QStringLiteral("Granted") : QStringLiteral("Denied");
    return granted ? kGranted : kDenied;
}

}  // namespace engine
