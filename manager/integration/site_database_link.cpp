/*
 * Forwards each SiteLink call to the free Mod_Process function that does the work, so a caller
 * holding just the interface reaches the site's database. The look-ups, copies and row queries use
 * nothing the object holds. The mobile-card request alone needs an engine, and asks the stored
 * function for it at each call.
 */
#include "integration/site_database_link.h"

#include "engine/engine_clock.h"
#include "integration/form_kiosk.h"
#include "integration/mod_process.h"
#include "integration/vm_database.h"

namespace Mod_Process {

QString SiteDatabaseLink::KioskRequestName() {
    // The qualifier is needed: the bare name would find this member first and call itself without
    // end.
    return Mod_Process::KioskRequestName();
}

QString SiteDatabaseLink::MobileCardName(const QString& user_id) {
    return Mod_Process::MobileCardName(user_id);
}

bool SiteDatabaseLink::DoorViewMember(const QString& member_id, QString& name, QString& mobile_id) {
    return Mod_Process::DoorViewMember(member_id, name, mobile_id);
}

void SiteDatabaseLink::MobileMemberRequest(const QString& member_id) {
    // With no provider, or while the provider yields null, the request is dropped without a word.
    if (EventEngine* engine = engine_ ? engine_() : nullptr) fnc_tb_door_view(*engine, member_id);
}

void SiteDatabaseLink::fnc_quenbydoor_event(const EventRecord& event) {
    Mod_Process::fnc_quenbydoor_event(event);
}

void SiteDatabaseLink::fnc_quenbysave(int16_t mode, int16_t index) {
    Mod_Process::fnc_quenbysave(mode, index, SystemClock());
}

std::optional<std::vector<QSqlRecord>> SiteDatabaseLink::MobileRequestRows() {
    return fnc_vm_rows(QStringLiteral(
        "SELECT control_num, door_name, ip, member_id, mobile_id, nm, state FROM tb_door_view"));
}

std::optional<std::vector<QSqlRecord>> SiteDatabaseLink::SiteEnrolmentRows() {
    return fnc_vm_rows(
        QStringLiteral("SELECT d_gisu, d_userid, d_cardno, d_name, d_type FROM vQuenbydoor"));
}

}  // namespace Mod_Process
