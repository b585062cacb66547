#include "shell/program_panels.h"

#include "integration/mod_process.h"
#include "monitor/f_panelserver.h"
#include "shell/program_state.h"
#include "shell/program_steps.h"

namespace shell {

void ProgramPanels::SendActiveEvent() {
    if (F_PanelServer* server = steps_.PanelServer()) server->SendActiveEvent(CurrentEvent());
}

QString ProgramPanels::MobileCardName(const QString& user_id) {
    return Mod_Process::MobileCardName(user_id);
}

bool ProgramPanels::DoorViewMember(const QString& member_id, QString& name, QString& mobile_id) {
    return Mod_Process::DoorViewMember(member_id, name, mobile_id);
}

void ProgramPanels::fnc_quenbydoor_event(const EventRecord& event) {
    Mod_Process::fnc_quenbydoor_event(event);
}

}  // namespace shell
