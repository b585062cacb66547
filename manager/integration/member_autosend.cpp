#include "integration/member_autosend.h"

#include <QCoreApplication>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "config/error_log.h"
#include "config/mod_generalfun.h"
#include "config/mod_pingtest.h"
#include "config/program_folder.h"
#include "config/setup_config.h"
#include "config/wait.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/mod_cardfunction.h"
#include "data/mod_database.h"
#include "data/polling.h"
#include "data/site_tables.h"
#include "data/template_file.h"
#include "engine/event_engine.h"
#include "integration/door_groups.h"
#include "integration/mod_process_common.h"
#include "transfer/user_index.h"

namespace Mod_Process {

namespace {

using Mod_TQ7000::HeldController;

constexpr int kAttempts = 3;
constexpr int kRetryDelayMs = 10;
constexpr int kRowPauseMs = 10;
constexpr int kPingTries = 3;
constexpr int kEnrollLevel = 3;
const QString kFacilityCode = QStringLiteral("00000");
const QString kColumns = QStringLiteral(
    "SELECT DISTINCT FirstName, UserID, CardID, CardType, Department, TelOffice, License1, "
    "dataFlag, dbstate, rsstate, sendyn FROM Member WHERE ");
// A new row (rsstate NULL) goes only through the pass its own request names.
const QString kEnrolRows = QStringLiteral(
    "(rsstate = '1' AND dataFlag = '0' AND dbstate = '0') OR (rsstate IS NULL AND dataFlag = "
    "'0')");
const QString kDeleteRows = QStringLiteral("(rsstate = '1' OR rsstate IS NULL) AND dataFlag = '1'");

void Log(const QString& routine, const QString& description) {
    mdl_function::fnc_ErrorLog({0, description, QStringLiteral("Portora_DUZE")},
                               QStringLiteral("mod_process - ") + routine + QStringLiteral("_err"));
}

// Polling stays paused for the run and is allowed again on every way out of it.
struct PollingPause {
    PollingPause() { shell::PollingEnabled() = 0; }
    ~PollingPause() { shell::PollingEnabled() = 1; }
};

// Auto-send events are listed but kept out of the history while INTER position 11 asks; the
// level's own setting is back before anything else is routed.
struct UnsavedLevel {
    explicit UnsavedLevel(bool on) : on_(on), saved_(Setup().EventLevelSave[kEnrollLevel]) {
        if (on_) Setup().EventLevelSave[kEnrollLevel] = 0;
    }
    ~UnsavedLevel() {
        if (on_) Setup().EventLevelSave[kEnrollLevel] = saved_;
    }
    bool on_;
    int16_t saved_;
};

void RouteEvent(EventEngine& engine, const MemberRow& row, int k, int row_number, int row_count,
                bool enrol) {
    EventRecord& e = engine.Event();
    const QDateTime now = engine.Clock().Now();
    const QString none = QStringLiteral("None");
    e.UserIndex = 0;
    e.EventType = QStringLiteral("SYS");
    e.EventDate = now.date().toString(QStringLiteral("yyyy-MM-dd"));
    e.EventTime = now.time().toString(QStringLiteral("HH:mm:ss"));
    e.EventPlace = site::Controllers().ControllerName[k] + QStringLiteral(" (") +
                   QString::number(row_number) + u'/' + QString::number(row_count) + u')';
    e.EventName = enrol ? QStringLiteral("UserEnroll") : QStringLiteral("UserDelete");
    e.EventUserID = row.CardID;
    e.EventUserName = none;
    e.EventUserDept = row.Department;
    e.EventDoorMode = e.EventDoorState = e.EventFunKeyName = none;
    e.EventDesc = (enrol ? QStringLiteral("by Auto Send (") : QStringLiteral("by Auto Delete (")) +
                  site::Controllers().ID[k] + u' ' + row.UserID + u' ' + row.CardID + u' ' +
                  row.FirstName + u')';
    UnsavedLevel unsaved(InterOn(Setup(), 11));
    engine.Router().SystemEvent_UserEnrollLevel();
}

// --- the enrolment record ---

void LoadCard(const MemberRow& row, transfer::EnrollRecord& record) {
    std::string why;
    const auto type = static_cast<int16_t>(
        std::clamp<int32_t>(transfer::WholeNumber(row.Cardtype), INT16_MIN, INT16_MAX));
    const std::string id = row.CardID.toStdString(), facility = kFacilityCode.toStdString();
    // A number the card type cannot carry would reach the terminals as another card.
    const auto bytes = Mod_CardFunction::IsCardInRange(type, id, facility, &why)
                           ? Mod_CardFunction::TryMakeCardData(type, id, facility, &why)
                           : std::nullopt;
    if (!bytes) {
        record.SetWord(transfer::kCardFlag, 0);
        record.Put(transfer::kCardBytes, transfer::kNoCardBytes);
        Log(QStringLiteral("fnc_autosend_record"),
            QStringLiteral("member %1: card \"%2\" of type %3 cannot be encoded (%4); sent without "
                           "a card")
                .arg(row.UserID, row.CardID, row.Cardtype, QString::fromStdString(why)));
        return;
    }
    std::array<uint8_t, transfer::kCardByteCount> card{};
    std::copy_n(bytes->begin(), std::min(bytes->size(), card.size()), card.begin());
    record.SetWord(transfer::kCardFlag, 1);
    record.Put(transfer::kCardBytes, card);
}

void LoadFinger(const MemberRow& row, TemplateFile::Finger finger, size_t flag, size_t block,
                transfer::EnrollRecord& record) {
    record.SetWord(flag, 0);
    const auto path =
        TemplateFile::TemplateFilePath(std::filesystem::path(ProgramFolder::Get().toStdString()),
                                       finger, row.UserID.toStdString());
    if (!path) return;  // no template file carries a name that is not a user number
    const TemplateFile::ReadResult read = TemplateFile::ReadTemplateFile(*path);
    if (read.ok()) {
        record.SetWord(flag, 1);
        record.Put(block, read.record);
    } else if (read.status != TemplateFile::ReadStatus::Missing) {
        Log(QStringLiteral("fnc_autosend_record"),
            QStringLiteral("template file ") + QString::fromStdString(path->string()) +
                QStringLiteral(" is neither a 1404-byte template nor a valid 1416-byte record; "
                               "member sent without this finger"));
    }
}

// --- the run ---

MemberRow ReadRow(const QSqlQuery& q) {
    MemberRow r;
    QString* fields[] = {&r.FirstName,  &r.UserID,    &r.CardID,   &r.Cardtype,
                         &r.Department, &r.TelOffice, &r.License1, &r.dataFlag,
                         &r.dbstate,    &r.rsstate,   &r.sendyn};
    for (int c = 0; c < 11; ++c) {
        const QVariant v = q.value(c);
        *fields[c] = v.isNull() ? QString() : v.toString();
    }
    r.CardIDIsNull = q.value(2).isNull();
    return r;
}

// A UserID that is not a whole number names no user: read by its leading digits it would act
// on another member. Such a row is left as it is and logged once (until the program restarts).
bool NamesAUser(const MemberRow& row) {
    if (WholeNumber(row.UserID, 10, INT32_MAX)) return true;
    static QSet<QString> logged;
    const QString key = row.UserID + u'\x1f' + row.dataFlag;
    if (!logged.contains(key)) {
        logged.insert(key);
        Log(QStringLiteral("fnc_hospital_01"),
            QStringLiteral("member \"%1\" not sent: its UserID is not a whole number")
                .arg(row.UserID));
    }
    return false;
}

// Rows are read whole before the first is served: the pass writes into the same table.
bool SelectRows(const QString& where, std::vector<MemberRow>& rows) {
    QSqlQuery q(Mod_Database::MainConnection());
    q.setForwardOnly(true);
    if (!q.exec(kColumns + where)) {
        Log(QStringLiteral("fnc_hospital_01"),
            QStringLiteral("flagged members not read: ") + q.lastError().text());
        return false;
    }
    while (q.next()) rows.push_back(ReadRow(q));
    return true;
}

// The rows sharing the member's UserID and CardID, NULL matching NULL.
QString SameMember(const MemberRow& row, QVariantList& values) {
    QString where = QStringLiteral(" WHERE UserID = ?");
    values << row.UserID;
    if (row.CardIDIsNull) {
        where += QStringLiteral(" AND CardID IS NULL");
    } else {
        where += QStringLiteral(" AND CardID = ?");
        values << row.CardID;
    }
    return where;
}

bool Execute(const QString& sql, const QVariantList& values, const MemberRow& row) {
    QSqlQuery q(Mod_Database::MainConnection());
    if (q.prepare(sql)) {
        for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
        if (q.exec()) return true;
    }
    Log(QStringLiteral("fnc_hospital_01"), QStringLiteral("outcome of member ") + row.UserID +
                                               QStringLiteral(" not written: ") +
                                               q.lastError().text());
    return false;
}

void WriteState(EventEngine& engine, const MemberRow& row, const QString& state) {
    const QDateTime now = engine.Clock().Now();
    QVariantList values{state, now.date().toString(QStringLiteral("yyyy-MM-dd")),
                        now.time().toString(QStringLiteral("HH:mm:ss"))};
    const QString where = SameMember(row, values);
    Execute(QStringLiteral("UPDATE Member SET rsstate = ?, srdate = ?, srtime = ?") + where, values,
            row);
}

void DeleteMember(const MemberRow& row) {
    QVariantList values;
    const QString where = SameMember(row, values);
    Execute(QStringLiteral("DELETE FROM Member") + where, values, row);
}

using Transfer = bool (*)(EventEngine&, const MemberRow&, int, int, int, QChar&);

class Run {
  public:
    explicit Run(EventEngine& engine)
        : engine_(engine),
          count_(std::clamp<int>(site::Controllers().ControllerCount, 0, site::kMaxControllers)) {}

    // True when the row was served on every controller chosen for it, and one was chosen.
    bool Serve(const MemberRow& row, int row_number, int row_count, Transfer transfer) {
        const DoorChoice choice = fnc_autosend_choice(row, count_);
        bool done = choice.Count() > 0;
        for (int k = 1; k <= count_; ++k) {
            if (!choice.Chosen(k)) continue;
            QChar mark = u'O';
            if (!Answers(k))
                mark = u'P';
            else if (!transfer(engine_, row, k, row_number, row_count, mark) && mark == u'O')
                mark = u'X';
            if (mark != u'O') done = false;
            QCoreApplication::processEvents();
        }
        return done;
    }

  private:
    // Each chosen controller is pinged once a run.
    bool Answers(int k) {
        auto it = answered_.find(k);
        if (it == answered_.end())
            it = answered_
                     .emplace(
                         k, Mod_PingTest::fnc_Ping(site::Controllers().Address[k], kPingTries) == 0)
                     .first;
        return it->second;
    }

    EventEngine& engine_;
    int count_;
    std::map<int, bool> answered_;
};

}  // namespace

std::pair<transfer::EnrollRecord, transfer::UserInfoBlock> fnc_autosend_record(
    const MemberRow& row) {
    transfer::EnrollRecord record;
    transfer::UserInfoBlock info;
    record.SetWord(transfer::kTempIdWord, 0);
    record.SetWord(transfer::kTempIdNumberWord, 0);
    record.SetWord(transfer::kManagerFlag, 0);
    LoadCard(row, record);
    LoadFinger(row, TemplateFile::Finger::First, transfer::kFirstFingerFlag,
               transfer::kFirstFingerBlock, record);
    LoadFinger(row, TemplateFile::Finger::Second, transfer::kSecondFingerFlag,
               transfer::kSecondFingerBlock, record);
    return {record, info};
}

bool fnc_autosend_enrol(EventEngine& engine, const MemberRow& row, int k, int row_number,
                        int row_count, QChar& mark) {
    const int32_t machine = site::MachineNumber(k);
    const int32_t user = transfer::WholeNumber(row.UserID);
    const bool with_card_text = InterOn(Setup(), 9);
    HeldController held(k, Mod_TQ7000::Acquisition::Later);
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (!held.Acquire()) {
            mark = u'D';
            return false;
        }
        device::TRV9QPC* element = device::TRV9QPC1().Element(k);
        auto [record, info] = fnc_autosend_record(row);
        QString card_text = row.CardID;
        const bool record_ok =
            element &&
            (with_card_text
                 ? element->SetEnrollDataString(machine, user, record.ints.data(), card_text)
                 : element->SetEnrollData(machine, user, record.ints.data())) != device::False;
        if (record_ok && element->SetUserInfo(machine, user, info.ints.data()) != device::False) {
            RouteEvent(engine, row, k, row_number, row_count, true);
            return true;
        }
        mark = u'X';
        if (attempt < kAttempts) Mod_GeneralFun::fnc_Delay(kRetryDelayMs);
    }
    return false;
}

bool fnc_autosend_delete(EventEngine& engine, const MemberRow& row, int k, int row_number,
                         int row_count, QChar& mark) {
    const int32_t machine = site::MachineNumber(k);
    const int32_t user = transfer::WholeNumber(row.UserID);
    const QString no_such_user = device::DeviceErrorText(501);
    bool event_routed = false;
    HeldController held(k, Mod_TQ7000::Acquisition::Later);
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (!held.Acquire()) {
            mark = u'D';
            return false;
        }
        device::TRV9QPC* element = device::TRV9QPC1().Element(k);
        const bool ok = element && element->DeleteEnrollData(machine, user) != device::False;
        const QString error = Mod_TQ7000::fnc_GetLastErrorText(k);
        const bool done = ok || error == no_such_user;
        // A refusal that still reads "OK" is recorded once, and tried again.
        if ((done || error == QLatin1String("OK")) && !event_routed) {
            RouteEvent(engine, row, k, row_number, row_count, false);
            event_routed = true;
        }
        if (done) return true;
        mark = u'X';
        if (attempt < kAttempts) Mod_GeneralFun::fnc_Delay(kRetryDelayMs);
    }
    return false;
}

void fnc_hospital_01(EventEngine& engine) {
    PollingPause pause;
    try {
        const bool keep_failures = InterOn(Setup(), 13);
        Run run(engine);
        // A run routes an event per member and controller; the day file is opened once for all.
        const engine::EventHistory::DayFileHold day_file(engine.History());

        std::vector<MemberRow> rows;
        if (!SelectRows(kEnrolRows, rows)) return;
        const int enrol_count = static_cast<int>(rows.size());
        for (int n = 1; n <= enrol_count; ++n) {
            const MemberRow& row = rows[static_cast<size_t>(n - 1)];
            if (!NamesAUser(row)) continue;
            if (run.Serve(row, n, enrol_count, &fnc_autosend_enrol))
                WriteState(engine, row, QStringLiteral("0"));
            else if (keep_failures)
                WriteState(engine, row, QStringLiteral("2"));
            std::this_thread::sleep_for(std::chrono::milliseconds(kRowPauseMs));
            QCoreApplication::processEvents();
        }

        rows.clear();
        if (!SelectRows(kDeleteRows, rows)) return;
        const int delete_count = static_cast<int>(rows.size());
        for (int n = 1; n <= delete_count; ++n) {
            const MemberRow& row = rows[static_cast<size_t>(n - 1)];
            if (!NamesAUser(row)) continue;
            if (run.Serve(row, n, delete_count, &fnc_autosend_delete)) {
                if (row.dbstate == QLatin1String("0"))
                    WriteState(engine, row, QStringLiteral("0"));
                else
                    DeleteMember(row);
            } else if (keep_failures) {
                WriteState(engine, row, QStringLiteral("3"));
            }
            QCoreApplication::processEvents();
        }
    } catch (const std::exception& ex) {
        Log(QStringLiteral("fnc_hospital_01"), QString::fromStdString(ex.what()));
    }
}

}  // namespace Mod_Process
