#include "testing/program_state_reset.h"

#include "config/message_box.h"
#include "config/mod_languagetable.h"
#include "config/setup_config.h"
#include "data/controller_status.h"
#include "data/polling.h"
#include "data/site_tables.h"
#include "data/user_table.h"
#include "data/vm_database.h"
#include "platform/pump.h"
#include "shell/program_end.h"
#include "shell/program_seams.h"
#include "shell/program_state.h"
#include "transfer/retired_users.h"

namespace managertest {

void ResetProgramState() {
    ::Setup() = SetupConfig{};
    site::Controllers() = {};
    site::Holidays() = {};
    site::Timezones() = {};
    site::Status() = {};
    users::Users() = {};
    shell::PollingEnabled() = 0;
    shell::CloseRequested() = false;
    shell::RunsInProgress() = 0;
    PlatformSetCancel(0);
    shell::FireAlarmLatched() = 0;
    shell::KioskDatabasePath().clear();
    shell::CurrentEvent() = EventRecord{};
    shell::LoginName() = QStringLiteral("-----");
    shell::LoginPrivilege().clear();
    shell::LoginUserID() = QStringLiteral("None");
    shell::LoginUserName() = QStringLiteral("None");
    shell::ResetSeams();
    shell::SetProgramEnd(nullptr);
    Mod_Database::RetiredSchedule() = {};
    AnswerDialogsAsCancel(false);
    Mod_LanguageTable::LanguageTable() = {};
    Mod_LanguageTable::LanguageFileName().clear();
    Mod_LanguageTable::SetDefaultLanguage();
    Mod_Process::ResetSiteOutage();
}

}  // namespace managertest
