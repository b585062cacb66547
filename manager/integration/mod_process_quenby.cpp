// The site enrolment view vQuenbydoor: the user editor's saves written into it
// (fnc_quenbysave) and its pending rows carried out on the controllers (fnc_quenbydoor).
#include <QSet>
#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "config/message_box.h"
#include "config/mod_pingtest.h"
#include "config/program_values.h"
#include "config/setup_config.h"
#include "config/wait.h"
#include "data/controller_handle.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/enroll_put.h"
#include "data/enroll_record_builder.h"
#include "data/site_tables.h"
#include "data/user_table.h"
#include "engine/engine_clock.h"
#include "engine/event_engine.h"
#include "engine/system_event.h"
#include "integration/mod_process.h"
#include "integration/mod_process_common.h"
#include "integration/mod_process_history.h"
#include "integration/vm_database.h"

namespace Mod_Process {

namespace {

constexpr int kAttempts = 3;
constexpr int kPingTries = 3;
// Eight digits, which also fits int32_t, so the casts in Enrol and Remove lose nothing.
constexpr qint64 kMaxUserNumber = 99999999;
const QString kSiteFacility = QStringLiteral("00000");
const QString kVanishedRow = QStringLiteral("서버접속이나 자료를 확인하시기 바랍니다.");
// The pending rows; a Null state is pending and a Null flag an enrolment.
const QString kPendingEnrolment =
    QStringLiteral("COALESCE(d_state, '1') = '1' AND COALESCE(d_flag, '0') = '0'");
// d_flag needs no COALESCE here: a Null never equals '1', so such a row falls to the enrolments
// alone. Both conditions serve three times: to list the rows, to look again before sending, and to
// guard the final write.
const QString kPendingRemoval = QStringLiteral("COALESCE(d_state, '1') = '1' AND d_flag = '1'");

const QString kRoutine = QStringLiteral("fnc_quenbydoor");

bool& Running() {
    static bool running = false;
    return running;
}

// The rows whose refusal is in the error log, as read: logged again only once they change.
QSet<QString>& RefusalsLogged() {
    // Kept across runs, because a refused row stays pending and is read again each time.
    static QSet<QString> logged;
    return logged;
}

// The controllers that already took a pending row (by the row as read and the operation), so
// that a row waiting for one controller is not sent again to the others.
std::map<QString, std::set<int>>& TakenBy() {
    // Kept across runs and only in memory; after a reset, a half-finished row goes to every
    // controller again.
    static std::map<QString, std::set<int>> taken;
    return taken;
}

const program_values::OnReset kQuenbyReset([] {
    Running() = false;
    RefusalsLogged().clear();
    TakenBy().clear();
});

// A variant with a type but no value, so that the column is bound as an SQL NULL and not as an
// empty text.
QVariant Null() {
    return QVariant(QMetaType::fromType<QString>());
}

// Only a Null is replaced; a column holding an empty text comes back empty.
QString Or(const QSqlRecord& row, const char* field, const char* when_null) {
    const QVariant v = row.value(QLatin1String(field));
    return v.isNull() ? QString::fromLatin1(when_null) : v.toString();
}

// One row with its Null columns at their values; userid_as_read finds the row again.
struct SiteRow {
    // as_read is the text of the whole row, so any edit of the row gives it a new identity in
    // RefusalsLogged and TakenBy.
    QString as_read, userid_as_read, userid, cardno, name, dbflag, type;
    std::optional<qint64> user;

    explicit SiteRow(const QSqlRecord& row)
        : as_read(RowText(row)),
          userid_as_read(FieldText(row, QStringLiteral("d_userid"))),
          userid(Or(row, "d_userid", "0")),
          cardno(Or(row, "d_cardno", "0")),
          name(Or(row, "d_name", "0")),
          dbflag(Or(row, "d_dbflag", "0")),
          type(Or(row, "d_type", "0")) {
        // A Null d_userid was turned into "0" above, so it ends here without a user and is refused
        // later.
        user = WholeNumber(userid, 8, kMaxUserNumber);
        if (user && *user == 0) user.reset();  // user 0 is no user
    }
    QString Description() const {
        return QStringLiteral("by Send (") + userid + u'/' + cardno + u':' + name + u')';
    }
};

// The row vanished (or changed) under the job since it was read.
struct VanishedRow {};

// Carries out one run over vQuenbydoor. Run opens the connection, first copies the access events
// the site missed, then handles the pending enrolments and after them the removals. Each row is
// checked again, sent to all listed controllers through OnEveryController, and marked or deleted
// only when every one of them has taken it. Progress on unfinished rows outlives the object in
// TakenBy, so the next run goes on where this one stopped.
class SiteJob {
  public:
    explicit SiteJob(EventEngine& engine) : engine_(engine) {}

    // False when the site could not be asked.
    bool Run() {
        const QDeadlineTimer budget = PassBudget();
        if (!site_.Open()) return false;
        // False means the backlog used up the budget. The site did answer, so the result is true
        // and the pending rows wait for the next run.
        if (!CopyHistoryBacklog(site_, engine_.Clock().Now().date(), budget)) return true;
        for (const QSqlRecord& row :
             site_.Select(QStringLiteral("SELECT * FROM vQuenbydoor WHERE ") + kPendingEnrolment)) {
            if (budget.hasExpired()) return true;
            const SiteRow r(row);
            // The list was read before any row was carried out, and the final UPDATE covers all
            // pending rows of that user, so a later row of the list may be done already.
            if (StillPending(r, kPendingEnrolment)) Enrol(r);
        }
        // Queried only after the enrolments.
        for (const QSqlRecord& row :
             site_.Select(QStringLiteral("SELECT * FROM vQuenbydoor WHERE ") + kPendingRemoval)) {
            if (budget.hasExpired()) return true;
            const SiteRow r(row);
            if (StillPending(r, kPendingRemoval)) Remove(r);
        }
        return true;
    }

  private:
    // A row the run already carried out under another row with the same user (identical
    // rows, or one written twice) is skipped.
    bool StillPending(const SiteRow& row, const QString& pending) {
        // Skipping the look-up lets the row reach Refuse, where it is logged.
        if (row.userid_as_read.isEmpty()) return true;  // never sent: refused below
        return !site_
                    .Select(QStringLiteral("SELECT d_userid FROM vQuenbydoor WHERE d_userid = ? "
                                           "AND ") +
                                pending,
                            {row.userid_as_read})
                    .empty();
    }

    // Writes nothing to the site: the row stays pending and is refused again in each run, but
    // logged only the first time.
    void Refuse(const SiteRow& row, const QString& why) {
        if (RefusalsLogged().contains(row.as_read)) return;
        RefusalsLogged().insert(row.as_read);
        LogSiteError(kRoutine, QStringLiteral("user ") + row.userid + why);
    }

    // Every listed controller in turn that has not yet taken the row; a row is done when each
    // of them did it.
    template <typename Attempt>
    bool OnEveryController(const QString& key, Attempt attempt) {
        // The count is capped at the table's limit; controllers are numbered from 1 here.
        const int count = std::min<int>(site::Controllers().ControllerCount, site::kMaxControllers);
        // Example with three controllers: if 2 does not answer the ping, the set becomes {1, 3}
        // and the row stays pending. The next run skips 1 and 3 and tries only 2; once that
        // succeeds, the row is done.
        std::set<int>& taken = TakenBy()[key];
        // With no controller listed nothing was carried out, so the row must not count as done.
        bool all = count > 0;
        for (int k = 1; k <= count; ++k) {
            // Leaves all unchanged: a controller that took the row in an earlier run counts as
            // done.
            if (taken.count(k)) continue;
            // The ping applies only to TCP/IP; with another connection type the attempts start
            // directly.
            if (Setup().ISCommTypeTcpIp == 1 &&
                Mod_PingTest::fnc_Ping(site::Controllers().Address[k], kPingTries) != 0) {
                // The loop goes on, so one unreachable controller does not hold up the others.
                all = false;
                continue;
            }
            // Named once for all its attempts.
            const device::ControllerHandle c = device::Resolve(k);
            const bool done =
                Mod_TQ7000::TryOnController(k, kAttempts, [&](device::TRV9QPC& element) {
                    return attempt(c, element);
                }) == Mod_TQ7000::Tried::Done;
            if (done) taken.insert(k);
            all = all && done;
        }
        // Forgotten once complete; otherwise a later row with the same text would be taken as
        // already carried out and never sent.
        if (all) TakenBy().erase(key);
        return all;
    }

    void Enrol(const SiteRow& row) {
        // At most two digits and no more than 10. A d_type of "11" leaves type empty, no record is
        // built, and the refusal reads "card type 11".
        const auto type = WholeNumber(row.type, 2, 10);
        std::optional<enrolment::Built> built;
        if (type) {
            enrolment::Options options;
            options.card = enrolment::Card{static_cast<int16_t>(*type), row.cardno, kSiteFacility};
            built = enrolment::Build(options);
        }
        // The order matters: built may be dereferenced only after it is known to be set. The
        // choice of the reason below follows the same order.
        if (!row.user || !built || built->card_left_out) {
            Refuse(row, QStringLiteral(" not sent: ") +
                            (!row.user ? QStringLiteral("not a user number")
                             : !built  ? QStringLiteral("card type ") + row.type
                                       : *built->card_left_out));
            return;
        }
        const int32_t user = static_cast<int32_t>(*row.user);
        // The leading E or R keeps the progress of an enrolment apart from that of a removal.
        const bool all = OnEveryController(
            u'E' + row.as_read, [&](const device::ControllerHandle& c, device::TRV9QPC& element) {
                if (!enrolment::PutOnTerminal(element, c.machine, user, built->record, built->info)
                         .Done())
                    return false;
                // One event for each controller, in the run in which that controller took the row.
                Route(c.index, row, QStringLiteral("UserEnroll"));
                return true;
            });
        // Some controller is still missing, so the site's row is left pending.
        if (!all) return;
        const QDateTime now = engine_.Clock().Now();
        // The pending condition is repeated so that a row changed during the sending, for instance
        // to d_flag '1', is not marked as enrolled. No row then matches, and Changed ends the run.
        Changed(site_.Execute(QStringLiteral("UPDATE vQuenbydoor SET d_state = '0', d_date = ?, "
                                             "d_time = ? WHERE d_userid = ? AND ") +
                                  kPendingEnrolment,
                              {now.toString(QStringLiteral("yyyy-MM-dd")),
                               now.toString(QStringLiteral("HH:mm:ss")), row.userid_as_read}));
    }

    // Needs only the user number, so a bad card or card type does not stop a removal.
    void Remove(const SiteRow& row) {
        if (!row.user) {
            Refuse(row, QStringLiteral(" not removed: not a user number"));
            return;
        }
        const int32_t user = static_cast<int32_t>(*row.user);
        const bool all = OnEveryController(
            u'R' + row.as_read, [&](const device::ControllerHandle& c, device::TRV9QPC& element) {
                const bool removed = element.DeleteEnrollData(c.machine, user);
                // Must follow the delete directly, since it reads the controller's last error.
                const QString error = Mod_TQ7000::fnc_GetLastErrorText(c.index);
                // A user the controller does not hold is as good as removed.
                if (!removed && error != device::DeviceErrorText(device::kDeviceOk) &&
                    error != device::DeviceErrorText(device::kNotDone))
                    return false;
                Route(c.index, row, QStringLiteral("UserDelete"));
                return true;
            });
        if (!all) return;
        const QDateTime now = engine_.Clock().Now();
        // The flag decides what becomes of the row: a removal saved by fnc_quenbysave has d_dbflag
        // '1' and is deleted, while '0' or Null keeps the row and marks it done.
        if (row.dbflag != QLatin1String("0")) {
            Changed(site_.Execute(
                QStringLiteral("DELETE FROM vQuenbydoor WHERE d_userid = ? AND ") + kPendingRemoval,
                {row.userid_as_read}));
        } else {
            Changed(site_.Execute(QStringLiteral("UPDATE vQuenbydoor SET d_state = '0', d_date = "
                                                 "?, d_time = ? WHERE d_userid = ? AND ") +
                                      kPendingRemoval,
                                  {now.toString(QStringLiteral("yyyy-MM-dd")),
                                   now.toString(QStringLiteral("HH:mm:ss")), row.userid_as_read}));
        }
    }

    static void Changed(int rows) {
        // Ends the whole run; the remaining rows wait for the next one. VanishedRow is not a
        // std::exception, so fnc_quenbydoor needs its separate handler for it.
        if (rows == 0) throw VanishedRow{};
    }

    // user_id carries the card number; the user number appears only in the description.
    void Route(int k, const SiteRow& row, const QString& name) {
        const site::ControllerTable& t = site::Controllers();
        engine_.Router().Route(
            engine::kUserEnroll,
            engine::SystemEvent(engine_.Clock(),
                                {.place = t.ControllerName[k] + QStringLiteral(" (") +
                                          QString::number(k) + u',' + t.ID[k] + u')',
                                 .name = name,
                                 .user_id = row.cardno,
                                 .desc = row.Description()}));
    }

    EventEngine& engine_;
    SiteConnection site_;
};

}  // namespace

// Writes the user at this table index into the view as a pending row, which fnc_quenbydoor later
// carries out. Modes 0 and 1 ask for an enrolment, mode 2 for a removal. An index outside 1 to
// UserTableCount, or a site that cannot be opened, ends the call without a message.
void fnc_quenbysave(int16_t mode, int16_t index, EngineClock& clock) {
    if (Setup().IntegrationConnectionText.isEmpty()) return;
    const members::UserTable& t = members::Users();
    if (index < 1 || index > t.UserTableCount) return;
    SiteConnection site;
    if (!site.Open()) return;
    const QDateTime now = clock.Now();
    const QString date = now.toString(QStringLiteral("MM-dd-yyyy"));
    const QString time = now.toString(QStringLiteral("HH:mm:ss"));
    // Used by the INSERT alone. Another mode leaves both Null, and a Null d_flag is later read as
    // an enrolment.
    QVariant flag = Null(), dbflag = Null();
    if (mode == 0 || mode == 1) flag = QStringLiteral("0");
    if (mode == 2) flag = dbflag = QStringLiteral("1");
    const QString user = t.UserID[index];
    try {
        // Looks for the user whatever the row's state, so a row already done is reused by the
        // UPDATE below.
        const bool known = !site.Select(QStringLiteral("SELECT d_userid FROM vQuenbydoor WHERE "
                                                       "d_userid = ?"),
                                        {user})
                                .empty();
        if (!known) {
            // The values follow the order of the marks. d_udtdate joins date and time without a
            // blank, d_regdate with one.
            site.Execute(QStringLiteral("INSERT INTO vQuenbydoor (d_gisu, d_userid, d_cardno, "
                                        "d_name, d_state, d_flag, d_dbflag, d_type, d_date, "
                                        "d_time, d_udtdate, d_regdate) VALUES ('013', ?, ?, ?, "
                                        "'1', ?, ?, ?, '0', '0', ?, ?)"),
                         {user, t.CardID[index], t.FirstName[index], flag, dbflag,
                          t.CardType[index], date + time, date + u' ' + time});
            return;
        }
        // Another mode leaves the flags as they are.
        const QString flags = mode == 0 || mode == 1 ? QStringLiteral("d_flag = '0', ")
                              : mode == 2 ? QStringLiteral("d_flag = '1', d_dbflag = '1', ")
                                          : QString();
        // Setting d_state back to '1' makes a finished row pending again, so each save is sent to
        // the controllers anew. d_regdate keeps the value from the INSERT.
        site.Execute(QStringLiteral("UPDATE vQuenbydoor SET d_gisu = '013', d_cardno = ?, d_name = "
                                    "?, d_state = '1', ") +
                         flags +
                         QStringLiteral("d_type = ?, d_date = '0', d_time = '0', d_udtdate = ? "
                                        "WHERE d_userid = ?"),
                     {t.CardID[index], t.FirstName[index], t.CardType[index], date + time, user});
    } catch (const std::exception& e) {
        LogSiteError(QStringLiteral("fnc_quenbysave"), QString::fromStdString(e.what()));
    }
}

// A site that could not be opened returns early, without ending the outage or reporting success.
void fnc_quenbydoor(EventEngine& engine) {
    if (Setup().IntegrationConnectionText.isEmpty()) return;
    JobGuard guard(Running());
    if (!guard) return;
    try {
        if (!SiteJob(engine).Run()) return;
        EndOutage(SiteBox::VanishedRow);
        JobSucceeded(kRoutine);
    } catch (const VanishedRow&) {
        // The notice appears for the first vanished row only; a later run that completes ends the
        // outage, after which it can appear again.
        if (FirstOfOutage(SiteBox::VanishedRow)) ShowNotice(kVanishedRow, {}, MsgIcon::Information);
    } catch (const std::exception& e) {
        LogJobFailure(kRoutine, QString::fromStdString(e.what()));
    }
}

}  // namespace Mod_Process
