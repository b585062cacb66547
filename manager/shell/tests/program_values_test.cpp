// Every program-wide value is back at its start-of-run value after ResetProgramState, whichever
// folder defines it: each registers its own reset beside its definition.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QSqlRecord>
#include <functional>

#include "attendance/user_time_shift.h"
#include "config/mod_alarmsound.h"
#include "config/mod_generalfun.h"
#include "config/mod_languagetable.h"
#include "config/mod_tsainifile.h"
#include "config/mod_userinoutinifile.h"
#include "config/program_folder.h"
#include "config/setup_config.h"
#include "data/controller_status.h"
#include "data/device_controls.h"
#include "data/mod_transferdata_rules.h"
#include "data/polling.h"
#include "data/site_tables.h"
#include "data/user_table.h"
#include "integration/form_kiosk.h"
#include "integration/vm_database.h"
#include "platform/pump.h"
#include "shell/program_seams.h"
#include "shell/program_state.h"
#include "testing/program_state_reset.h"
#include "transfer/retired_users.h"

namespace {

// Checks program-wide values from a table, one row for each value or small group: a name for the
// failure message, a function that changes the value and a function that tells whether it is at
// its start. The loop resets, changes, makes sure the change is noticed, resets again and expects
// the start value. Nothing here finds values by itself, so a new program-wide value needs its own
// row.
struct Case {
    const char* value;
    std::function<void()> change;
    std::function<bool()> at_start;
};

TEST(ProgramValues, ResetPutsEveryValueBack) {
    // Static, so that the address stored in Seams stays valid after the test returns, and so that
    // the lambdas can use it without a capture.
    static AfterPassJobs other_jobs;
    // A check need not know the exact start value: the program folder's row asks just that
    // "/nowhere" is gone.
    const Case cases[] = {
        {"settings", [] { ::Setup().INTER = "1"; },
         [] { return ::Setup().INTER == SetupConfig{}.INTER; }},
        {"time-shift settings", [] { Mod_TSAIniFile::TimeShift().TotalTS = 3; },
         [] { return Mod_TSAIniFile::TimeShift().TotalTS == 0; }},
        {"in/out settings", [] { Mod_UserInOutiniFile::InOut().Building[1].Name = "Hall"; },
         [] { return Mod_UserInOutiniFile::InOut().Building[1].Name.isEmpty(); }},
        {"language table",
         [] {
             Mod_LanguageTable::LanguageTable()[1] = "other";
             Mod_LanguageTable::LanguageFileName() = "LANGUAGE_KOR.TXT";
         },
         [] {
             // The language table does not start empty but with the built-in texts, so a fresh
             // table is filled with them for the comparison.
             Mod_LanguageTable::Table built_in{};
             Mod_LanguageTable::SetDefaultLanguage(built_in);
             return Mod_LanguageTable::LanguageTable() == built_in &&
                    Mod_LanguageTable::LanguageFileName().isEmpty();
         }},
        {"alarm sound", [] { Mod_AlarmSound::AlarmSoundPlaying() = "Y"; },
         [] { return Mod_AlarmSound::AlarmSoundPlaying().isEmpty(); }},
        {"column sort", [] { Mod_GeneralFun::ColumnSortState()[3] = 1; },
         [] { return Mod_GeneralFun::ColumnSortState()[3] == 0; }},
        {"program folder", [] { ProgramFolder::Set("/nowhere"); },
         [] { return ProgramFolder::Get() != "/nowhere"; }},
        {"controllers", [] { site::Controllers().ControllerCount = 4; },
         [] { return site::Controllers().ControllerCount == 0; }},
        {"controller status", [] { site::Status()[2].ConnectionState = 1; },
         [] { return site::Status()[2].ConnectionState == 0; }},
        {"device controls", [] { device::TRV9QPC1().Create(3); },
         [] { return !device::TRV9QPC1().Exists(3) && device::TRV9QPC1().Exists(0); }},
        {"device rule tables", [] { Mod_TransferData::HolidayDeviceTable()[0] = 1; },
         [] { return Mod_TransferData::HolidayDeviceTable()[0] == 0; }},
        {"user table", [] { members::Users().UserTableCount = 2; },
         [] { return members::Users().UserTableCount == 0; }},
        {"run switches",
         [] {
             switches::PollingEnabled() = 1;
             switches::CloseRequested() = true;
             // The cancel flag is set through a platform call, unlike the two switches above,
             // which are changed by reference.
             PlatformSetCancel(1);
         },
         [] {
             // After the reset all three must be back. Before it, one visible change is enough to
             // make this false.
             return switches::PollingEnabled() == 0 && !switches::CloseRequested() &&
                    PlatformCancelled() == 0;
         }},
        {"site recordset",
         [] {
             Mod_Process::IntegrationSql() = "SELECT 1";
             // A list holding one empty record is enough to make the recordset count as open; no
             // database is needed.
             Mod_Process::IntegrationRecordset().Open({QSqlRecord()});
         },
         [] {
             return Mod_Process::IntegrationSql().isEmpty() &&
                    !Mod_Process::IntegrationRecordset().IsOpen();
         }},
        {"user time shifts",
         [] {
             attendance::UserTimeShift() = {"", "1"};
         },
         [] { return attendance::UserTimeShift().empty(); }},
        {"retired-user schedule",
         [] { Mod_Database::RetiredSchedule().Due(QDateTime(QDate(2024, 5, 6), QTime(1, 0))); },
         [] {
             // Asking is itself a change, because Due answers for a day once. The 01:00 call uses
             // up 6 May, so this 02:00 call gives false before the reset and true after it.
             return Mod_Database::RetiredSchedule().Due(QDateTime(QDate(2024, 5, 6), QTime(2, 0)));
         }},
        {"door-open requester", [] { Mod_Process::KioskRequestName() = "Visitor"; },
         [] { return Mod_Process::KioskRequestName().isEmpty(); }},
        {"login", [] { shell::LoginName() = "ann"; }, [] { return shell::LoginName() == "-----"; }},
        {"current event", [] { shell::CurrentEvent().EventName = "Granted"; },
         [] { return shell::CurrentEvent().EventName == EventRecord{}.EventName; }},
        {"seams", [] { shell::Seams().jobs = &other_jobs; },
         [] { return shell::Seams().jobs != &other_jobs && shell::Seams().site != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Starting from a reset keeps rows independent of each other and of tests that ran earlier
        // in the same process.
        managertest::ResetProgramState();
        c.change();
        // Without this, a change that does nothing or a check that is always true would pass
        // unnoticed. A failure here ends the test, so later rows are not run.
        ASSERT_FALSE(c.at_start()) << "the change must show";
        managertest::ResetProgramState();
        EXPECT_TRUE(c.at_start());
    }
}

}  // namespace
