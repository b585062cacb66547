#include "transfer/enrolled_users.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "config/message_box.h"
#include "config/mod_generalfun.h"
#include "config/program_folder.h"
#include "config/setup_config.h"
#include "config/wait.h"
#include "config/whole_number.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/mod_cardfunction.h"
#include "data/site_tables.h"
#include "data/template_file.h"
#include "data/user_lookup.h"
#include "data/user_password.h"
#include "data/user_table.h"
#include "data/user_table_db.h"
#include "transfer/enroll_record.h"
#include "transfer/transfer_log.h"

namespace Mod_Database {

namespace {

using Mod_TQ7000::HeldController;
using transfer::EnrollRecord;
using transfer::UserInfoBlock;

constexpr int kAttempts = 4;
constexpr int kRetryDelayMs = 10;

std::filesystem::path ProgramPath() {
    return std::filesystem::path(ProgramFolder::Get().toStdString());
}

struct Finger {
    TemplateFile::Finger which;
    size_t flag;
    size_t block;
};
constexpr Finger kFingers[] = {
    {TemplateFile::Finger::First, transfer::kFirstFingerFlag, transfer::kFirstFingerBlock},
    {TemplateFile::Finger::Second, transfer::kSecondFingerFlag, transfer::kSecondFingerBlock},
};

QString StatusText(TemplateFile::ReadStatus status) {
    switch (status) {
        case TemplateFile::ReadStatus::Unreadable:
            return QStringLiteral("cannot be read");
        case TemplateFile::ReadStatus::BadLength:
            return QStringLiteral("is neither 1416 nor 1404 bytes long");
        case TemplateFile::ReadStatus::BadMagic:
            return QStringLiteral("does not begin with the record's magic");
        case TemplateFile::ReadStatus::BadChecksum:
            return QStringLiteral("fails its checksum");
        default:
            return {};
    }
}

// --- read-back ---

void FillNewUser(int n, const QString& userID, int32_t number) {
    users::UserTable& t = users::Users();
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
    for (users::UserTable::Column* c :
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

void FillFromRecord(int n, const EnrollRecord& record, const UserInfoBlock& block) {
    users::UserTable& t = users::Users();
    const int64_t master = record.Word(transfer::kManagerFlag) != 0 ? 128 : 0;
    t.UserClass[n] = QString::number(master + block.ints[3]);
    t.TimeZoneNo1[n] = QString::number(block.ints[0]);
    t.TimeZoneNo2[n] = QString::number(block.ints[1]);
    t.UserMode[n] = QString::number(block.ints[2]);
    t.CardID[n].clear();
    t.FacilityCode[n].clear();
    if (record.Word(transfer::kCardFlag) != 1) return;
    std::string text;
    try {
        text = Mod_CardFunction::fnc_CardDataToText(
            Setup().CARDTYPE, record.Span(transfer::kCardBytes, transfer::kCardByteCount));
    } catch (const Mod_CardFunction::CardDataError& e) {
        transfer::LogError(QStringLiteral("fnc_AutoSaveEnrollUser"),
                           QStringLiteral("user ") + t.UserID[n] +
                               QStringLiteral(": card bytes not decoded: ") + e.what());
        return;
    }
    const QString decoded = QString::fromStdString(text);
    const qsizetype comma = decoded.indexOf(u',');
    t.CardID[n] = comma < 0 ? decoded : decoded.left(comma);
    t.FacilityCode[n] = comma < 0 ? QString() : decoded.mid(comma + 1);
}

void WriteFingerFiles(const QString& userID, const EnrollRecord& record) {
    for (const Finger& f : kFingers) {
        if (record.Word(f.flag) != 1) continue;
        const auto path =
            TemplateFile::TemplateFilePath(ProgramPath(), f.which, userID.toStdString());
        QString problem;
        if (!path) {
            problem = QStringLiteral("no template file can be named after user ") + userID;
        } else {
            TemplateFile::TemplateRecord block;
            const auto bytes = record.Span(f.block, TemplateFile::kRecordSize);
            std::copy(bytes.begin(), bytes.end(), block.begin());
            std::error_code ec;
            std::filesystem::create_directories(path->parent_path(), ec);
            std::string error;
            if (!TemplateFile::WriteTemplateFile(*path, block, &error))
                problem = QString::fromStdString(error);
        }
        if (!problem.isEmpty())
            transfer::LogError(QStringLiteral("fnc_AutoSaveEnrollUser"), problem);
    }
}

// --- send ---

void LoadCard(int i, EnrollRecord& record) {
    const users::UserTable& t = users::Users();
    if (t.CardID[i].isEmpty()) return;
    std::string why;
    const int16_t type = NumberText::ShortNumber(t.CardType[i]);
    const std::string cardId = t.CardID[i].toStdString();
    const std::string facility = t.FacilityCode[i].toStdString();
    // A number beyond the type's fields would reach the terminal as another card.
    std::optional<Mod_CardFunction::CardBytes> bytes;
    if (Mod_CardFunction::IsCardInRange(type, cardId, facility, &why))
        bytes = Mod_CardFunction::TryMakeCardData(type, cardId, facility, &why);
    if (!bytes) {
        transfer::LogError(QStringLiteral("fnc_SendEnrollUser"),
                           QStringLiteral("user %1: card ID \"%2\" with facility code \"%3\" "
                                          "cannot be sent as card type %4 (%5); sent "
                                          "without a card")
                               .arg(t.UserID[i], t.CardID[i], t.FacilityCode[i], t.CardType[i],
                                    QString::fromStdString(why)));
        return;
    }
    std::array<uint8_t, transfer::kCardByteCount> card{};
    std::copy_n(bytes->begin(), std::min(bytes->size(), card.size()), card.begin());
    record.SetWord(transfer::kCardFlag, 1);
    record.Put(transfer::kCardBytes, card);
}

void LoadFingers(const QString& userID, EnrollRecord& record) {
    for (const Finger& f : kFingers) {
        const auto path =
            TemplateFile::TemplateFilePath(ProgramPath(), f.which, userID.toStdString());
        if (!path) continue;  // no file carries a name that is not a user number
        const TemplateFile::ReadResult read = TemplateFile::ReadTemplateFile(*path);
        if (read.ok()) {
            record.SetWord(f.flag, 1);
            record.Put(f.block, read.record);
        } else if (read.status != TemplateFile::ReadStatus::Missing) {
            transfer::LogError(
                QStringLiteral("fnc_SendEnrollUser"),
                QStringLiteral("template file ") + QString::fromStdString(path->string()) + u' ' +
                    StatusText(read.status) + QStringLiteral("; user sent without this finger"));
        }
    }
}

void BuildRecord(int i, const QString& userID, EnrollRecord& record, UserInfoBlock& block) {
    const users::UserTable& t = users::Users();
    const int16_t userClass = NumberText::ShortNumber(t.UserClass[i]);
    record.SetWord(transfer::kTempIdWord, NumberText::WholeNumber(t.TempId[i]));
    record.SetWord(transfer::kTempIdNumberWord, NumberText::WholeNumber(t.TempIdNumber[i]));
    record.SetWord(transfer::kManagerFlag, userClass >= 128 ? 1 : 0);
    record.Put(transfer::kCardBytes, transfer::kNoCardBytes);
    block.ints = {NumberText::WholeNumber(t.TimeZoneNo1[i]),
                  NumberText::WholeNumber(t.TimeZoneNo2[i]), NumberText::WholeNumber(t.UserMode[i]),
                  userClass & 127};
    LoadCard(i, record);
    LoadFingers(userID, record);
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
        for (int attempt = 1; attempt <= kAttempts; ++attempt) {
            if (!held.Acquire()) {
                held.Release();
                ShowMessage(
                    QStringLiteral("Auto save Enrolldata Error : Did not enable controller"));
                return;
            }
            device::TRV9QPC* element = device::TRV9QPC1().Element(k);
            // Cleared each time, so a part that is not read carries nobody's data.
            record = {};
            block = {};
            const bool gotRecord = element->GetEnrollData(machine, number, record.ints.data());
            const bool gotInfo = element->GetUserInfo(machine, number, block.ints.data());
            if (gotRecord || gotInfo) break;
            if (attempt == kAttempts) {
                transfer::LogDeviceError(routine, k,
                                         QStringLiteral("user ") + userID +
                                             QStringLiteral(" not read back after 4 attempts"));
                return;
            }
            Mod_GeneralFun::fnc_Delay(kRetryDelayMs);
        }
    }  // the controller is given back before the files and the database are written

    // Looked up after the reads: window events ran during them and may have moved the user.
    const int found = users::FindUser(userID);
    users::UserTable& t = users::Users();
    const int n = found != 0 ? found : fnc_AddUserEntry();
    if (n == 0) return;  // the table is full; fnc_AddUserEntry said so
    if (found == 0) FillNewUser(n, userID, number);
    FillFromRecord(n, record, block);
    if (found != 0 && record.Word(transfer::kTempIdWord) == 1) {
        t.TempId[n] = QStringLiteral("1");
        t.TempIdNumber[n] = QString::number(record.Word(transfer::kTempIdNumberWord));
    }
    WriteFingerFiles(userID, record);
    if (found != 0) {
        fnc_WriteUser(1, n, userID);
    } else if (!fnc_WriteUser(0, n, QString()) && n == t.UserTableCount) {
        // Not in Member, so not in the table either: the next read-back inserts it again.
        t.UserTableCount = static_cast<int16_t>(n - 1);
    }
}

SendOutcome fnc_SendEnrollUser(int k, const QString& userID) {
    const int i = users::FindUser(userID);
    if (i == 0)
        return {false,
                QStringLiteral("user ") + userID + QStringLiteral(" is not in the user table")};
    EnrollRecord record;
    UserInfoBlock block;
    BuildRecord(i, userID, record, block);

    const QString routine = QStringLiteral("fnc_SendEnrollUser");
    const QString who = QStringLiteral("user ") + userID;
    const int32_t machine = site::MachineNumber(k);
    const int32_t number = NumberText::WholeNumber(userID);
    const bool withInfo = record.Word(transfer::kTempIdWord) == 0;
    HeldController held(k, Mod_TQ7000::Acquisition::Later);
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (!held.Acquire()) {
            transfer::LogDeviceError(routine, k,
                                     who + QStringLiteral(" not sent: did not enable "
                                                          "controller"));
            return {false, transfer::DeviceErrorText(k)};
        }
        device::TRV9QPC* element = device::TRV9QPC1().Element(k);
        EnrollRecord recordBuffer = record;
        UserInfoBlock infoBuffer = block;
        const bool r1 = element->SetEnrollData(machine, number, recordBuffer.ints.data());
        const bool r2 = withInfo ? element->SetUserInfo(machine, number, infoBuffer.ints.data())
                                 : true;  // a temporary-ID record goes without user info
        if (r1 && r2) return {true, {}};
        if (attempt == kAttempts) {
            transfer::LogDeviceError(routine, k,
                                     who + QStringLiteral(" not sent after 4 attempts"));
            return {false, transfer::DeviceErrorText(k)};
        }
        Mod_GeneralFun::fnc_Delay(kRetryDelayMs);
    }
    return {};
}

}  // namespace Mod_Database
