// fnc_tb_door_view: the mobile-card service's enrolment and removal requests carried out on
// their controllers, and the look-ups of a mobile-card member's name.
#include <QDir>
#include <QFile>
#include <QSet>
#include <optional>

#include "config/mod_pingtest.h"
#include "config/program_folder.h"
#include "config/program_values.h"
#include "config/regular_file.h"
#include "config/setup_config.h"
#include "config/wait.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/enroll_put.h"
#include "data/enroll_record_builder.h"
#include "data/site_tables.h"
#include "engine/event_engine.h"
#include "engine/system_event.h"
#include "integration/mod_process.h"
#include "integration/mod_process_common.h"
#include "integration/vm_database.h"

namespace Mod_Process {

namespace {

// Passed to TryOnController by Enrol and by Remove; a request has failed for good only after this
// many attempts have returned false.
constexpr int kAttempts = 3;
constexpr int kPingTries = 3;
// Waited inside each attempt, right before the record is put, so it adds to the pause between
// attempts.
constexpr int kBeforeSendMs = 100;
// An enrolment waits twice the usual pause between two attempts.
constexpr int kEnrolPauseMs = 2 * Mod_TQ7000::kRetryPauseMs;
// Bounds mobile_id and is also the width of the padded card, so an accepted number always fits the
// card text.
constexpr int kMaxMobileDigits = 8;
// The card every mobile number becomes: type 0 ("Standard 26 Bit") with this facility code.
constexpr int16_t kMobileCardType = 0;
const QString kMobileFacility = QStringLiteral("100");
// The outcomes written to the state column. Pending rows are selected with state '1', so writing
// any of these three takes a row out of the later passes.
const QString kDone = QStringLiteral("0"), kNotMember = QStringLiteral("2"),
              kMember = QStringLiteral("9");
const QString kRoutine = QStringLiteral("fnc_tb_door_view");

// Held by the JobGuard in fnc_tb_door_view, so a call that arrives while a pass is under way
// returns at once.
bool& Running() {
    static bool running = false;
    return running;
}

const program_values::OnReset kRunningReset([] { Running() = false; });

// One request row: member_id and mobile_id as read find the row again; the rest as used.
struct Request {
    // The trimmed or padded texts serve display and sending. member_id and mobile_id stay
    // untrimmed.
    QString member_id, mobile_id, control_text, name;
    // Kept as variants because a Null must reach KeyMatch as a Null; the text form cannot tell it
    // from an empty value.
    QVariant member_key, mobile_key;  // as read, Null included
    QString card;                     // the 8-digit card number
    // Empty when the column holds no usable number, which makes the request invalid instead of
    // sending a made-up 0.
    std::optional<qint64> member, control_num;
    bool mobile_ok = false;
    // Index into the controller table; -1 when control_num is missing or below 1. Control number 1
    // is position 0.
    int position = -1;  // list position control_num - 1

    bool Valid() const { return member && control_num && mobile_ok && position >= 0; }
    // Empty without a position, so the failure line can be built for an invalid request too.
    QString Address() const {
        return position >= 0 ? site::Controllers().Address[position] : QString();
    }
    // Control number 3 on a controller named Gate gives "Gate (2,3)". Without a position the name
    // and index stay empty: control number 0 gives " (,0)".
    QString Place() const {
        const QString name =
            position >= 0 ? site::Controllers().ControllerName[position] : QString();
        const QString at = position >= 0 ? QString::number(position) : QString();
        return name + QStringLiteral(" (") + at + u',' + control_text + u')';
    }
};

// Never rejects a row: a bad column leaves its field empty or false, and Enrol or Remove decides
// through Valid() what to write back.
Request ReadRequest(const QSqlRecord& row) {
    Request r;
    r.member_id = FieldText(row, QStringLiteral("member_id"));
    r.mobile_id = FieldText(row, QStringLiteral("mobile_id"));
    r.member_key = row.value(QStringLiteral("member_id"));
    r.mobile_key = row.value(QStringLiteral("mobile_id"));
    r.control_text = FieldText(row, QStringLiteral("control_num")).trimmed();
    r.name = FieldText(row, QStringLiteral("nm")).trimmed();
    r.card = ZeroPadded(r.mobile_id, kMaxMobileDigits);
    // The INT32_MAX limit keeps the later casts to int32_t lossless.
    r.member = WholeNumber(r.member_id, 10, INT32_MAX);
    if (r.member && *r.member == 0) r.member.reset();  // user 0 is no user
    // The limit is one above kMaxControllers because the position is one less than the number: the
    // highest number gives position kMaxControllers.
    r.control_num = WholeNumber(r.control_text, 3, site::kMaxControllers + 1);
    // The card is padded from the untrimmed text, so blanks at either end would end up inside the
    // card number; such a mobile_id is refused.
    r.mobile_ok = WholeNumber(r.mobile_id, kMaxMobileDigits, 99999999).has_value() &&
                  r.mobile_id.trimmed() == r.mobile_id;
    if (r.control_num && *r.control_num >= 1) r.position = static_cast<int>(*r.control_num - 1);
    return r;
}

// Carries out one pass over the two request tables. Run opens the site connection, which every
// later step uses, then takes the enrolments and after them the removals. Each row becomes a
// Request, is tried on its controller, and has its outcome written back by the same key. A request
// whose controller was not reached gets no outcome and stays as it was, so the next pass finds it
// again.
class MobileJob {
  public:
    MobileJob(EventEngine& engine, const QString& member) : engine_(engine), member_(member) {}

    // False when the site could not be asked.
    bool Run() {
        // The budget is looked at between requests, never within one. When it runs out the result
        // is still true, since the site did answer, and the remaining rows keep their state.
        const QDeadlineTimer budget = PassBudget();
        if (!site_.Open()) return false;
        const bool one_member = !member_.isEmpty();
        std::vector<QSqlRecord> rows;
        if (one_member) {
            // The window names the member in 8 digits; the service writes it as it likes.
            const auto wanted = WholeNumber(member_, 10, INT32_MAX);
            // No condition on state here: a member asked for by name is enrolled again even if the
            // row already has an outcome. Numbers are compared, so "00001234" finds "1234".
            for (const QSqlRecord& row : site_.Select(Columns(QStringLiteral("tb_door_view")))) {
                const auto member =
                    WholeNumber(FieldText(row, QStringLiteral("member_id")), 10, INT32_MAX);
                // Two empty optionals compare equal, so without the test of wanted a request that
                // is no number would pick up every row whose member_id is no number either.
                if (wanted && member == wanted) rows.push_back(row);
            }
        } else {
            rows = site_.Select(
                Columns(QStringLiteral("tb_door_view")) + QStringLiteral(" WHERE state = ?"),
                {QStringLiteral("1")});
        }
        // Identical rows are one request: the first one's outcome is written to all of them.
        QSet<QString> taken;
        for (const QSqlRecord& row : rows) {
            if (budget.hasExpired()) return true;
            if (!FirstOf(taken, row)) continue;
            Enrol(ReadRequest(row));
        }
        // Both tables are read with the same four columns, so a removal can read exactly like an
        // enrolment just handled; without the clearing it would be skipped as a repeat.
        taken.clear();
        // Read after the enrolments and for all members, even when the pass was started for one. A
        // member pending in both tables is therefore enrolled first and removed afterwards.
        for (const QSqlRecord& row : site_.Select(
                 Columns(QStringLiteral("tb_door_del")) + QStringLiteral(" WHERE state = ?"),
                 {QStringLiteral("1")})) {
            if (budget.hasExpired()) return true;
            if (!FirstOf(taken, row)) continue;
            Remove(ReadRequest(row));
        }
        return true;
    }

  private:
    // Remembers the row's text and tells whether it was new. The text covers the four selected
    // columns only, so rows that differ elsewhere, such as in state, count as identical.
    static bool FirstOf(QSet<QString>& taken, const QSqlRecord& row) {
        const QString key = RowText(row);
        if (taken.contains(key)) return false;
        taken.insert(key);
        return true;
    }

    // The request's rows by member_id and mobile_id, a Null matching a Null.
    static QString Key(const Request& r, QVariantList& values) {
        // One after the other: the values go in the order of their marks.
        QString where = KeyMatch(QStringLiteral("member_id"), r.member_key, values);
        where += QStringLiteral(" AND ");
        return where + KeyMatch(QStringLiteral("mobile_id"), r.mobile_key, values);
    }

    // Ends after the table name so that callers can append a WHERE clause. ReadRequest depends on
    // these four columns for both tables.
    static QString Columns(const QString& table) {
        return QStringLiteral("SELECT member_id, mobile_id, control_num, nm FROM ") + table;
    }

    // Pinged before each acquisition; not reached leaves the row pending for the next pass.
    static Mod_TQ7000::TryRules Reach(const Request& r, int pause_ms) {
        // The lambda refers to the caller's request, so the rules must not be kept longer than the
        // Enrol or Remove call they were made for.
        return {.pause_ms = pause_ms,
                .reachable = [&r] { return Mod_PingTest::fnc_Ping(r.Address(), kPingTries) == 0; }};
    }

    // The record is built once and reused by all attempts. Only a successful put routes the event
    // and writes "0"; an invalid request, a card that cannot be built and a used-up set of
    // attempts all end in GiveUpEnrolment.
    void Enrol(const Request& r) {
        if (!r.Valid()) {
            GiveUpEnrolment(r);
            return;
        }
        enrolment::Options options;
        options.card = enrolment::Card{kMobileCardType, r.card, kMobileFacility};
        const enrolment::Built built = enrolment::Build(options);
        if (built.card_left_out) {
            LogSiteError(kRoutine, QStringLiteral("member ") + r.member_id +
                                       QStringLiteral(": card ") + r.card +
                                       QStringLiteral(" not sent: ") + *built.card_left_out);
            GiveUpEnrolment(r);
            return;
        }
        // The terminal is addressed by its control number, while the controller table is indexed
        // by position: number 3 means machine 3 at position 2.
        const int32_t machine = static_cast<int32_t>(*r.control_num);
        const int32_t user = static_cast<int32_t>(*r.member);
        const Mod_TQ7000::Tried tried = Mod_TQ7000::TryOnController(
            r.position, kAttempts,
            [&](device::TRV9QPC& element) {
                Mod_GeneralFun::fnc_Delay(kBeforeSendMs);
                if (!enrolment::PutOnTerminal(element, machine, user, built.record, built.info)
                         .Done())
                    return false;
                Route(r, QStringLiteral("UserEnroll"),
                      QStringLiteral("by Mobile (") + r.member_id + u'/' + r.card + u':' + r.name +
                          u')');
                SetState(QStringLiteral("tb_door_view"), r, kDone);
                return true;
            },
            Reach(r, kEnrolPauseMs));
        // Not reached: the row waits for the next pass.
        if (tried == Mod_TQ7000::Tried::Failed) GiveUpEnrolment(r);
    }

    // A successful removal deletes the request row instead of marking it; a failed one stays in
    // the table with a state from the member list.
    void Remove(const Request& r) {
        if (!r.Valid()) {
            SetState(QStringLiteral("tb_door_del"), r, LookupState(r));
            return;
        }
        const int32_t machine = static_cast<int32_t>(*r.control_num);
        const int32_t user = static_cast<int32_t>(*r.member);
        const Mod_TQ7000::Tried tried = Mod_TQ7000::TryOnController(
            r.position, kAttempts,
            [&](device::TRV9QPC& element) {
                const bool removed = element.DeleteEnrollData(machine, user);
                // Read straight after the delete, before another call on this controller can
                // replace the last error.
                const QString error = Mod_TQ7000::fnc_GetLastErrorText(r.position);
                // A member the controller does not hold is as good as removed.
                if (removed || error == device::DeviceErrorText(device::kDeviceOk) ||
                    error == device::DeviceErrorText(device::kNotDone)) {
                    Route(r, QStringLiteral("UserDelete"),
                          QStringLiteral("by Mobile (") + r.card + u':' + r.name + u')');
                    QVariantList values;
                    const QString where = Key(r, values);
                    site_.Execute(QStringLiteral("DELETE FROM tb_door_del WHERE ") + where, values);
                    return true;
                }
                // Provisional: the next attempt may still succeed, and its DELETE finds the row
                // because the key ignores state. After the last failed attempt the looked-up state
                // replaces this one.
                SetState(QStringLiteral("tb_door_del"), r, kNotMember);
                return false;
            },
            Reach(r, Mod_TQ7000::kRetryPauseMs));
        if (tried == Mod_TQ7000::Tried::Failed)
            SetState(QStringLiteral("tb_door_del"), r, LookupState(r));
    }

    // Enrolments and removals go out under the same kUserEnroll kind; only the name tells them
    // apart.
    void Route(const Request& r, const QString& name, const QString& description) {
        engine_.Router().Route(
            engine::kUserEnroll,
            engine::SystemEvent(engine_.Clock(), {.place = r.Place(),
                                                  .name = name,
                                                  .user_id = r.member_id,
                                                  .user_name = r.name,
                                                  .user_dept = QStringLiteral("Mobile"),
                                                  .desc = description}));
    }

    // The failure line (not routed), then the outcome by the member list.
    void GiveUpEnrolment(const Request& r) {
        const EventRecord e = engine::SystemEvent(
            engine_.Clock(), {.place = r.Place(),
                              .name = QStringLiteral("UserEnroll"),
                              .desc = QStringLiteral("by Mobile ERROR (") + r.member_id + u'/' +
                                      r.card + u':' + r.name + u')'});
        // The fields are joined without separators, with the controller's address last.
        AppendFailure(e.EventType + e.EventDate + e.EventTime + e.EventPlace + e.EventDesc +
                      r.Address());
        SetState(QStringLiteral("tb_door_view"), r, LookupState(r));
    }

    // One file per day by the engine's clock. If it cannot be opened or written, the line goes to
    // the site error log instead, so the failure is still recorded.
    void AppendFailure(const QString& line) {
        const QString folder =
            ProgramFolder::Join(ProgramFolder::Get(), QStringLiteral("PhotoLog"));
        QDir().mkpath(folder);
        const QString path = ProgramFolder::Join(
            folder, QStringLiteral("m_senderr_") +
                        engine_.Clock().Now().toString(QStringLiteral("yyyyMMdd")) +
                        QStringLiteral(".txt"));
        QFile file(path);
        if (!OpenRegularFile(file, QIODevice::Append | QIODevice::Text) ||
            file.write((line + u'\n').toUtf8()) < 0)
            LogSiteError(kRoutine,
                         QStringLiteral("cannot write ") + path + QStringLiteral(": ") + line);
    }

    // The member table is searched with padded keys: member 1234 as "00001234", card "00001234" as
    // "0000001234". A match on either one is enough for "9".
    QString LookupState(const Request& r) {
        const auto rows =
            site_.Select(QStringLiteral("SELECT UserID FROM member WHERE UserID = ? OR CardID = ?"),
                         {ZeroPadded(r.member_id, 8), ZeroPadded(r.card, 10)});
        return rows.empty() ? kNotMember : kMember;
    }

    void SetState(const QString& table, const Request& r, const QString& state) {
        // The two SET values must come first, because Key appends the WHERE values behind them in
        // the order of the marks.
        QVariantList values{state,
                            engine_.Clock().Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))};
        const QString where = Key(r, values);
        site_.Execute(QStringLiteral("UPDATE ") + table +
                          QStringLiteral(" SET state = ?, udtdate = ? WHERE ") + where,
                      values);
    }

    EventEngine& engine_;
    const QString member_;  // empty: the pending requests
    SiteConnection site_;
};

// The nm of the first row of the member in table; nullopt when there is none.
std::optional<QString> MemberName(SiteConnection& site, const QString& table,
                                  const QString& member_id, QString* mobile_id = nullptr) {
    // Matches member_id as text, unlike Run: "00001234" does not find a row that holds "1234".
    const auto rows = site.Select(QStringLiteral("SELECT nm, mobile_id FROM ") + table +
                                      QStringLiteral(" WHERE member_id = ?"),
                                  {member_id});
    if (rows.empty()) return std::nullopt;
    // Written only when a row was found; otherwise the caller's text is left alone.
    if (mobile_id) *mobile_id = FieldText(rows.front(), QStringLiteral("mobile_id"));
    return FieldText(rows.front(), QStringLiteral("nm"));
}

}  // namespace

// Does nothing without a connection text or while another pass runs. Success is reported only when
// Run could open the site. An exception ends the whole pass, and requests not yet handled keep
// their state.
void fnc_tb_door_view(EventEngine& engine, const QString& MobileMemberRequest) {
    if (Setup().IntegrationConnectionText.isEmpty()) return;
    JobGuard guard(Running());
    if (!guard) return;
    try {
        if (MobileJob(engine, MobileMemberRequest).Run()) JobSucceeded(kRoutine);
    } catch (const std::exception& e) {
        LogJobFailure(kRoutine, QString::fromStdString(e.what()));
    }
}

// Gives an empty name when the site cannot be opened, the query fails or neither table knows the
// user.
QString MobileCardName(const QString& user_id) {
    SiteConnection site;
    if (!site.Open()) return {};
    try {
        // The enrolment table goes first, and the first table with a row decides, even if the name
        // in it is empty.
        for (const char* table : {"tb_door_view", "tb_door_del"})
            if (auto name = MemberName(site, QLatin1String(table), user_id)) return *name;
    } catch (const std::exception& e) {
        LogSiteError(QStringLiteral("MobileCardName"), QString::fromStdString(e.what()));
    }
    return {};
}

// False covers both an unknown member and a site that could not be asked; name is set only on
// true.
bool DoorViewMember(const QString& member_id, QString& name, QString& mobile_id) {
    SiteConnection site;
    if (!site.Open()) return false;
    try {
        if (auto found = MemberName(site, QStringLiteral("tb_door_view"), member_id, &mobile_id)) {
            name = *found;
            return true;
        }
    } catch (const std::exception& e) {
        LogSiteError(QStringLiteral("DoorViewMember"), QString::fromStdString(e.what()));
    }
    return false;
}

}  // namespace Mod_Process
