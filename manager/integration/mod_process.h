// Mod_Process: the site jobs over the site's external database (mobile-card requests, the
// site enrolment view and its history copy), the look-ups other windows make there, the
// conn.ini reader and the daily restart of every controller.
#pragma once

#include <QString>
#include <cstdint>

#include "config/event_record.h"

class EngineClock;
class EventEngine;

namespace Mod_Process {

// conn.ini [vm_db] in the program folder, when it exists, replaces IntegrationConnectionText;
// a missing file shows its path in a box.
void fnc_ReadConnIni();

// The mobile-card requests: pending enrolments of tb_door_view and removals of tb_door_del
// (with a member named, as MobileMemberRequest, that member's enrolments whatever their
// state), each success an event routed through the engine at the user-enrol level.
void fnc_tb_door_view(EventEngine& engine, const QString& MobileMemberRequest = {});

// The access decoder's look-up: the nm of the first tb_door_view (else tb_door_del) row of
// the member ID as the decoder writes it; empty when none is found or the site cannot be asked.
QString MobileCardName(const QString& user_id);
// The user list's look-up: nm and mobile_id of the tb_door_view row of a member number.
bool DoorViewMember(const QString& member_id, QString& name, QString& mobile_id);

// The user at `index` of UserTable into vQuenbydoor: mode 1 new, 0 edited, 2 about to be
// deleted.
void fnc_quenbysave(int16_t mode, int16_t index, EngineClock& clock);
// The access events the site's History missed, then the pending rows of vQuenbydoor carried
// out on every listed controller, each controller taking a row once; for at most
// kPassBudgetMs a run, the rest left for the next.
void fnc_quenbydoor(EventEngine& engine);
// An access event copied into the site's History table. When the site cannot take it, the
// copying resumes at it from the day files (the next fnc_quenbydoor copies them, each once,
// in order) and the failure is logged and shown once an outage, without waiting.
void fnc_quenbydoor_event(const EventRecord& event);

// Restarts every listed controller that answers and can be acquired.
void fnc_restartall();

}  // namespace Mod_Process
