#include "shell/program_panels.h"

#include "integration/form_kiosk.h"
#include "monitor/f_panelserver.h"
#include "shell/program_state.h"
#include "shell/program_steps.h"

namespace shell {

void ProgramPanels::SendActiveEvent() {
    if (F_PanelServer* server = steps_.PanelServer()) server->SendActiveEvent(CurrentEvent());
}

QString ProgramPanels::KioskRequestName() {
    return Mod_Process::KioskRequestName();
}

}  // namespace shell
