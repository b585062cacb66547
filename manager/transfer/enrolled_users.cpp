#include "transfer/enrolled_users.h"

#include <span>
#include <string>

#include "config/message_box.h"
#include "config/mod_generalfun.h"
#include "config/setup_config.h"
#include "config/wait.h"
#include "config/whole_number.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/enroll_record.h"
#include "data/login_masters.h"
#include "data/mod_cardfunction.h"
#include "data/site_tables.h"
#include "data/transfer_log.h"
#include "data/user_lookup.h"
#include "data/user_password.h"
#include "data/user_table.h"
#include "data/user_table_db.h"
#include "templates/template_file.h"
#include "transfer/received_files.h"

namespace Mod_Database {

namespace {

using enrolment::EnrollRecord;
using enrolment::UserInfoBlock;
using Mod_TQ7000::HeldController;

constexpr int kAttempts = 4;

void FillNewUser(int n, const QString& userID, int32_t number) {
    members::UserTable& t = members::Users();
    const QString none = QStringLiteral("None");
    t.UserID[n] = FormatDigits(userID, 8);
    t.FirstName[n] = QStringLiteral("Name");
    t.MiddleName[n] = QString();
    t.LastName[n] = none;
    t.ID[n] = QString::number(number);
    // A user enrolled at a keypad gets no login: their user number is no secret.
    t.Password[n] = UserPassword::kNoPassword;
    t.CardType[n] = QString::number(Setup().CARDTYPE);
    t.CardAttribute[n] = QStringLiteral("0");
    for (members::UserTable::Column* c :
         {&t.CompanyID, &t.Department, &t.Position, &t.TelOffice, &t.EMail, &t.License1,
          &t.License2, &t.License3, &t.ResidentRegNo, &t.TelHome, &t.MobilePhone, &t.CarName,
          &t.Photo, &t.ZipCode, &t.Address})
        (*c)[n] = none;
    t.EngagedDay[n] = QStringLiteral("2005-01-01");
    t.LatestPromoted[n] = QStringLiteral("2005-01-01");
    t.RetiredDay[n] = QStringLiteral("2100-01-01");
    t.Sex[n] = t.Married[n] = t.TempId[n] = t.TempIdNumber[n] = QStringLiteral("0");
    t.CardID2[n] = QStringLiteral("1");
    // Shown by the event lists before the next load would compose it.
    t.DisplayName[n] = ComposeDisplayName(t.FirstName[n], t.MiddleName[n], t.LastName[n]);
}

// False when the user kept the class: the last master who can log in.
bool FillFromRecord(int n, const EnrollRecord& record, const UserInfoBlock& block) {
    members::UserTable& t = members::Users();
    const int64_t master = record.Word(enrolment::kManagerFlag) != 0 ? 128 : 0;
    // Whoever holds a terminal's menu must not open the master tree here.
    const bool classTaken = members::SetUserClass(t, n, QString::number(master + block.ints[3]));
    t.TimeZoneNo1[n] = QString::number(block.ints[0]);
    t.TimeZoneNo2[n] = QString::number(block.ints[1]);
    t.UserMode[n] = QString::number(block.ints[2]);
    t.CardID[n].clear();
    t.FacilityCode[n].clear();
    if (record.Word(enrolment::kCardFlag) != 1) return classTaken;
    std::string text;
    try {
        text = Mod_CardFunction::fnc_CardDataToText(
            Setup().CARDTYPE, record.Span(enrolment::kCardBytes, enrolment::kCardByteCount));
    } catch (const Mod_CardFunction::CardDataError& e) {
        LogError(QStringLiteral("fnc_AutoSaveEnrollUser"),
                 QStringLiteral("user ") + t.UserID[n] +
                     QStringLiteral(": card bytes not decoded: ") + e.what());
        return classTaken;
    }
    const QString decoded = QString::fromStdString(text);
    const qsizetype comma = decoded.indexOf(u',');
    t.CardID[n] = comma < 0 ? decoded : decoded.left(comma);
    t.FacilityCode[n] = comma < 0 ? QString() : decoded.mid(comma + 1);
    return classTaken;
}

// Both fingers' files put in place together.
void WriteFingerFiles(const QString& userID, const EnrollRecord& record) {
    const QString routine = QStringLiteral("fnc_AutoSaveEnrollUser");
    TemplateFile::TemplateBatch files;
    transfer::AddEnrolledFingers(userID, record, files, [&] {
        LogError(routine, QStringLiteral("no template file can be named after user ") + userID);
    });
    for (const std::string& error : files.Flush())
        if (!error.empty()) LogError(routine, QString::fromStdString(error));
}

}  // namespace

void fnc_AutoSaveEnrollUser(int k, const QString& userID) {
    const int32_t machine = site::MachineNumber(k);
    const int32_t number = NumberText::WholeNumber(userID);
    const QString routine = QStringLiteral("fnc_AutoSaveEnrollUser");
    EnrollRecord record;
    UserInfoBlock block;
    {
        HeldController held(k, Mod_TQ7000::Acquisition::Later);
        const Mod_TQ7000::Tried tried =
            Mod_TQ7000::TryOnController(held, kAttempts, [&](device::TRV9QPC& element) {
                // Cleared each time, so a part that is not read carries nobody's data.
                record = {};
                block = {};
                const bool gotRecord = element.GetEnrollData(machine, number, record.ints.data());
                const bool gotInfo = element.GetUserInfo(machine, number, block.ints.data());
                return gotRecord || gotInfo;
            });
        if (tried == Mod_TQ7000::Tried::NotAcquired) {
            held.Release();
            ShowMessage(QStringLiteral("Auto save Enrolldata Error : Did not enable controller"));
            return;
        }
        if (tried == Mod_TQ7000::Tried::Failed) {
            LogDeviceError(routine, k,
                           QStringLiteral("user ") + userID +
                               QStringLiteral(" not read back after %1 attempts").arg(kAttempts));
            return;
        }
    }  // the controller is given back before the files and the database are written

    // Looked up after the reads: window events ran during them and may have moved the user.
    const int found = members::FindUser(userID);
    members::UserTable& t = members::Users();
    const int n = found != 0 ? found : fnc_AddUserEntry();
    if (n == 0) return;  // the table is full; fnc_AddUserEntry said so
    if (found == 0) FillNewUser(n, userID, number);
    bool masterKept = !FillFromRecord(n, record, block);
    if (found != 0 && record.Word(enrolment::kTempIdWord) == 1) {
        t.TempId[n] = QStringLiteral("1");
        t.TempIdNumber[n] = QString::number(record.Word(enrolment::kTempIdNumberWord));
    }
    WriteFingerFiles(userID, record);
    if (found != 0) {
        bool kept = false;
        fnc_WriteUser(1, n, userID, &kept);
        masterKept = masterKept || kept;
        if (masterKept) LogError(routine, members::LastMasterKeptText(t.UserID[n]));
    } else if (!fnc_WriteUser(0, n, QString()) && n == t.UserTableCount) {
        // Not in Member, so not in the table either: the next read-back inserts it again.
        t.UserTableCount = static_cast<int16_t>(n - 1);
    }
}

}  // namespace Mod_Database
