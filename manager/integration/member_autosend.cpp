/*
 * Carries out the enrolments and deletions flagged in the Member rows on the door controllers.
 * fnc_hospital_01 makes an enrolment pass and then a deletion pass; in both, Run::Serve takes a
 * row through its chosen controllers and calls the pass's transfer function on those that answer a
 * ping. The transfer works through the device control and routes an event, and Serve's result
 * decides what is written back to the row. One Run serves both passes, so they share its ping
 * results. Window events are pumped between controllers and rows, so other handlers can run in the
 * middle of a run.
 */
#include "integration/member_autosend.h"

#include <QCoreApplication>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <thread>
#include <vector>

#include "config/error_log.h"
#include "config/mod_generalfun.h"
#include "config/mod_pingtest.h"
#include "config/program_values.h"
#include "config/setup_config.h"
#include "config/wait.h"
#include "config/whole_number.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/enroll_put.h"
#include "data/enroll_record_builder.h"
#include "data/member_rows.h"
#include "data/polling.h"
#include "data/site_tables.h"
#include "engine/event_engine.h"
#include "engine/system_event.h"
#include "integration/door_groups.h"
#include "integration/mod_process_common.h"

namespace Mod_Process {

namespace {

constexpr int kAttempts = 3;
constexpr int kRowPauseMs = 10;
constexpr int kPingTries = 3;
constexpr int kEnrollLevel = 3;
const QString kFacilityCode = QStringLiteral("00000");
void Log(const QString& routine, const QString& description) {
    mdl_function::fnc_ErrorLog({0, description, QStringLiteral("Portora_DUZE")},
                               QStringLiteral("mod_process - ") + routine + QStringLiteral("_err"));
}

// Polling stays paused for the run and is allowed again on every way out of it.
struct PollingPause {
    PollingPause() { switches::PollingEnabled() = 0; }
    ~PollingPause() { switches::PollingEnabled() = 1; }
};

// Auto-send events are listed but kept out of the history while INTER position 11 asks; the
// level's own setting is back before anything else is routed.
struct UnsavedLevel {
    // The level's setting is copied before the body sets it to 0, and the destructor puts that
    // copy back. With on false the setting is not touched at all.
    explicit UnsavedLevel(bool on) : on_(on), saved_(Setup().EventLevelSave[kEnrollLevel]) {
        if (on_) Setup().EventLevelSave[kEnrollLevel] = 0;
    }
    ~UnsavedLevel() {
        if (on_) Setup().EventLevelSave[kEnrollLevel] = saved_;
    }
    bool on_;
    int16_t saved_;
};

// Builds and routes the event of one member on one controller. The place carries the progress: row
// 2 of 5 on a controller named Gate reads "Gate (2/5)".
void RouteEvent(EventEngine& engine, const MemberRow& row, int k, int row_number, int row_count,
                bool enrol) {
    const EventRecord e = engine::SystemEvent(
        engine.Clock(),
        {.place = site::Controllers().ControllerName[k] + QStringLiteral(" (") +
                  QString::number(row_number) + u'/' + QString::number(row_count) + u')',
         .name = enrol ? QStringLiteral("UserEnroll") : QStringLiteral("UserDelete"),
         .user_id = row.CardID,
         .user_dept = row.Department,
         .desc = (enrol ? QStringLiteral("by Auto Send (") : QStringLiteral("by Auto Delete (")) +
                 site::Controllers().ID[k] + u' ' + row.UserID + u' ' + row.CardID + u' ' +
                 row.FirstName + u')'});
    // Must stay alive until Route returns, as the router is meant to see the changed setting; the
    // destructor restores it at the end of this function.
    UnsavedLevel unsaved(InterOn(Setup(), 11));
    engine.Router().Route(engine::kUserEnroll, e);
}

// --- the run ---

// The rows (UserID and dataFlag) already logged as naming no user.
QSet<QString>& LoggedNonNumbers() {
    static QSet<QString> logged;
    return logged;
}

// Empties the set when the program values are reset, so the same row can be logged again after
// that.
const program_values::OnReset kLoggedReset([] { LoggedNonNumbers().clear(); });

// A UserID that is not a whole number names no user: read by its leading digits it would act
// on another member. Such a row is left as it is and logged once (until the program restarts).
bool NamesAUser(const MemberRow& row) {
    // Ten digits can still exceed 32 bits: "2147483647" passes and "2147483648" does not. The
    // transfers can therefore use the UserID as a 32-bit user number. A sign is refused too, as
    // only digits are accepted.
    if (WholeNumber(row.UserID, 10, INT32_MAX)) return true;
    QSet<QString>& logged = LoggedNonNumbers();
    // The separator keeps the two values apart in the key. With dataFlag in it, a bad UserID is
    // logged once as an enrolment and once as a deletion.
    const QString key = row.UserID + u'\x1f' + row.dataFlag;
    if (!logged.contains(key)) {
        logged.insert(key);
        Log(QStringLiteral("fnc_hospital_01"),
            QStringLiteral("member \"%1\" not sent: its UserID is not a whole number")
                .arg(row.UserID));
    }
    return false;
}

bool SelectRows(Mod_Database::FlaggedPass pass, std::vector<MemberRow>& rows) {
    QString error;
    // On false the caller ends the whole run, so a failed read in the enrolment pass also leaves
    // the deletion pass undone.
    if (Mod_Database::SelectFlaggedMembers(pass, rows, error)) return true;
    Log(QStringLiteral("fnc_hospital_01"), QStringLiteral("flagged members not read: ") + error);
    return false;
}

void LogUnwritten(const MemberRow& row, const QString& error) {
    Log(QStringLiteral("fnc_hospital_01"), QStringLiteral("outcome of member ") + row.UserID +
                                               QStringLiteral(" not written: ") + error);
}

void WriteState(EventEngine& engine, const MemberRow& row, const QString& state) {
    QString error;
    // A failed write is only logged, and the run goes on with the next row; what was done on the
    // controllers is not undone.
    if (!Mod_Database::WriteMemberState(row, state, engine.Clock().Now(), error))
        LogUnwritten(row, error);
}

void DeleteMember(const MemberRow& row) {
    QString error;
    if (!Mod_Database::DeleteMemberRows(row, error)) LogUnwritten(row, error);
}

using Transfer = bool (*)(EventEngine&, const MemberRow&, int, int, int, QChar&);

// Serves rows on their chosen controllers and remembers for one run which controllers answered.
// The controller count is limited to the size of the site tables, and controllers are numbered
// from 1.
class Run {
  public:
    explicit Run(EventEngine& engine)
        : engine_(engine),
          count_(std::clamp<int>(site::Controllers().ControllerCount, 0, site::kMaxControllers)) {}

    // True when the row was served on every controller chosen for it, and one was chosen.
    bool Serve(const MemberRow& row, int row_number, int row_count, Transfer transfer) {
        const DoorChoice choice = fnc_autosend_choice(row, count_);
        // A row for which no controller is chosen starts as not done, so it is never reported as
        // served.
        bool done = choice.Count() > 0;
        for (int k = 1; k <= count_; ++k) {
            if (!choice.Chosen(k)) continue;
            // The mark starts as O. A controller that does not answer gets P and its transfer is
            // not called; a transfer that returns false without setting a mark of its own counts
            // as X.
            QChar mark = u'O';
            if (!Answers(k))
                mark = u'P';
            else if (!transfer(engine_, row, k, row_number, row_count, mark) && mark == u'O')
                mark = u'X';
            // One failure makes the row not done, but the loop goes on, so the remaining
            // controllers still get the member in this run.
            if (mark != u'O') done = false;
            QCoreApplication::processEvents();
        }
        return done;
    }

  private:
    // Each chosen controller is pinged once a run.
    bool Answers(int k) {
        // The first answer holds for the whole run, so a dead controller costs one ping call and
        // not one for each row. A controller that comes back during the run is passed over until
        // the next one.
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

std::pair<enrolment::EnrollRecord, enrolment::UserInfoBlock> fnc_autosend_record(
    const MemberRow& row) {
    enrolment::Options options;
    // The card type is limited to the 16-bit range before the cast: 70000 becomes 32767, where a
    // bare cast would wrap it to 4464.
    options.card =
        enrolment::Card{static_cast<int16_t>(std::clamp<int32_t>(
                            NumberText::WholeNumber(row.Cardtype), INT16_MIN, INT16_MAX)),
                        row.CardID, kFacilityCode};
    options.fingers = enrolment::FingerRead::Checked;
    options.user_id = row.UserID;
    const enrolment::Built built = enrolment::Build(options);
    const QString routine = QStringLiteral("fnc_autosend_record");
    // Leaving out the card or a finger does not stop the enrolment; the log line is the only sign
    // of it, as the caller gets just the record and the user information.
    if (built.card_left_out)
        Log(routine, QStringLiteral("member %1: card \"%2\" of type %3 cannot be encoded (%4); "
                                    "sent without a card")
                         .arg(row.UserID, row.CardID, row.Cardtype, *built.card_left_out));
    for (const enrolment::LeftOutFinger& f : built.fingers_left_out)
        Log(routine, QStringLiteral("template file ") + QString::fromStdString(f.path) +
                         QStringLiteral(" is neither a 1404-byte template nor a valid 1416-byte "
                                        "record; member sent without this finger"));
    return {built.record, built.info};
}

bool fnc_autosend_enrol(EventEngine& engine, const MemberRow& row, int k, int row_number,
                        int row_count, QChar& mark) {
    const int32_t machine = site::MachineNumber(k);
    const int32_t user = NumberText::WholeNumber(row.UserID);
    const bool with_card_text = InterOn(Setup(), 9);
    const Mod_TQ7000::Tried tried =
        Mod_TQ7000::TryOnController(k, kAttempts, [&](device::TRV9QPC& element) {
            // The record is built anew in each attempt, so a card or finger that is left out is
            // logged again at each retry.
            const auto [record, info] = fnc_autosend_record(row);
            enrolment::PutRules rules;
            // The card text is passed on only when INTER position 9 asks for it; otherwise the
            // rules keep their defaults.
            if (with_card_text) rules.card_text = row.CardID;
            if (enrolment::PutOnTerminal(element, machine, user, record, info, rules).Done()) {
                // Routed only once the terminal has taken everything, so a failed attempt leaves
                // no enrolment event.
                RouteEvent(engine, row, k, row_number, row_count, true);
                return true;
            }
            mark = u'X';
            return false;
        });
    // The mark D tells a controller that could not be acquired from one that refused the member,
    // marked X.
    if (tried == Mod_TQ7000::Tried::NotAcquired) mark = u'D';
    return tried == Mod_TQ7000::Tried::Done;
}

bool fnc_autosend_delete(EventEngine& engine, const MemberRow& row, int k, int row_number,
                         int row_count, QChar& mark) {
    const int32_t machine = site::MachineNumber(k);
    const int32_t user = NumberText::WholeNumber(row.UserID);
    // A controller that reports this text does not hold the user, which is what a deletion wants,
    // so it counts as done.
    const QString no_such_user = device::DeviceErrorText(device::kNotDone);
    // Kept outside the attempts so that it outlasts them: if the first is refused with "OK" and
    // the second succeeds, only the first routes an event.
    bool event_routed = false;
    const Mod_TQ7000::Tried tried =
        Mod_TQ7000::TryOnController(k, kAttempts, [&](device::TRV9QPC& element) {
            const bool ok = element.DeleteEnrollData(machine, user) != device::False;
            // Read straight after the deletion, before any other call on the controller can
            // replace its last error.
            const QString error = Mod_TQ7000::fnc_GetLastErrorText(k);
            const bool done = ok || error == no_such_user;
            // A refusal that still reads "OK" is recorded once, and tried again.
            if ((done || error == QLatin1String("OK")) && !event_routed) {
                RouteEvent(engine, row, k, row_number, row_count, false);
                event_routed = true;
            }
            if (!done) mark = u'X';
            return done;
        });
    if (tried == Mod_TQ7000::Tried::NotAcquired) mark = u'D';
    return tried == Mod_TQ7000::Tried::Done;
}

void fnc_hospital_01(EventEngine& engine) {
    // Declared outside the try block, so polling stays paused until an exception has been caught
    // and logged.
    PollingPause pause;
    try {
        const bool keep_failures = InterOn(Setup(), 13);
        Run run(engine);
        // A run routes an event per member and controller; the day file is opened once for all.
        const engine::EventHistory::DayFileHold day_file(engine.History());

        std::vector<MemberRow> rows;
        if (!SelectRows(Mod_Database::FlaggedPass::Enrolment, rows)) return;
        const int enrol_count = static_cast<int>(rows.size());
        for (int n = 1; n <= enrol_count; ++n) {
            const MemberRow& row = rows[static_cast<size_t>(n - 1)];
            // A skipped row still counts in n, so the progress shown in the events keeps to the
            // list as it was read.
            if (!NamesAUser(row)) continue;
            // Success writes "0". A failure is written as "2" only when INTER position 13 asks for
            // it; otherwise the row is left unchanged, with its request still standing.
            if (run.Serve(row, n, enrol_count, &fnc_autosend_enrol))
                WriteState(engine, row, QStringLiteral("0"));
            else if (keep_failures)
                WriteState(engine, row, QStringLiteral("2"));
            std::this_thread::sleep_for(std::chrono::milliseconds(kRowPauseMs));
            QCoreApplication::processEvents();
        }

        rows.clear();
        // Read only after the enrolment outcomes are written, so the deletion pass sees the rows
        // as the first pass left them.
        if (!SelectRows(Mod_Database::FlaggedPass::Deletion, rows)) return;
        const int delete_count = static_cast<int>(rows.size());
        for (int n = 1; n <= delete_count; ++n) {
            const MemberRow& row = rows[static_cast<size_t>(n - 1)];
            if (!NamesAUser(row)) continue;
            if (run.Serve(row, n, delete_count, &fnc_autosend_delete)) {
                // After a deletion on the controllers, a row with dbstate "0" stays in the
                // database with state "0"; with any other dbstate the member's rows are deleted.
                if (row.dbstate == QLatin1String("0"))
                    WriteState(engine, row, QStringLiteral("0"));
                else
                    DeleteMember(row);
            } else if (keep_failures) {
                // A failed deletion gets "3", which tells it from a failed enrolment, "2".
                WriteState(engine, row, QStringLiteral("3"));
            }
            QCoreApplication::processEvents();
        }
    } catch (const std::exception& ex) {
        // An exception ends the run here, with no further rows served; outcomes already written
        // stay.
        Log(QStringLiteral("fnc_hospital_01"), QString::fromStdString(ex.what()));
    }
}

}  // namespace Mod_Process
