// fnc_quenbydoor_event and the catching up of the events the site missed. The day files hold
// every access event in order, so after a failure only a place in them is kept: nothing is
// lost if the site stays down for days, and no event is copied twice.
#include "integration/mod_process_history.h"

#include <QStringList>
#include <mutex>

#include "config/message_box.h"
#include "config/program_values.h"
#include "config/setup_config.h"
#include "engine/history_columns.h"
#include "engine/history_reader.h"
#include "integration/mod_process.h"

namespace Mod_Process {

namespace {

const QString kRoutine = QStringLiteral("fnc_quenbydoor_event");
// The site's History spells its date column with a lower-case d.
const QString kInsert = engine::HistoryInsert("Eventdate");
const QByteArray kAccess = QByteArrayLiteral("ACC");

// Where the copying stands while the site is behind: the first day file with access events
// not yet copied, and how many of its access events are copied (or came before the outage).
struct Backlog {
    bool behind = false;
    QDate day;
    int copied = 0;
};

std::mutex& BacklogLock() {
    static std::mutex lock;
    return lock;
}

Backlog& TheBacklog() {
    static Backlog backlog;
    return backlog;
}

const program_values::OnReset kBacklogReset([] { ResetHistoryBacklog(); });

// The access events of a day file, each as the values of the insert.
std::vector<QVariantList> AccessEvents(const QDate& day) {
    std::vector<QVariantList> events;
    engine::ReadHistoryFile(day, [&](const engine::HistoryFields& line) {
        if (line.count < engine::kHistFields || line.field[engine::kHistType] != kAccess) return;
        const engine::HistoryDecoder text(line);
        QVariantList values;
        for (int f = 0; f < engine::kHistDesc; ++f) values << text(line.field[f]);
        values << text(line.rest);
        events.push_back(values);
    });
    return events;
}

QVariantList Values(const EventRecord& e) {
    QVariantList values;
    for (const QString& text : engine::HistoryTexts(e)) values << text;
    return values;
}

// The event could not be copied: the copying resumes at it. Logged and shown once an outage,
// without waiting for anyone.
void FallBehind(const EventRecord& e, const QString& description) {
    const QDate day = QDate::fromString(e.EventDate, QStringLiteral("yyyy-MM-dd"));
    {
        std::lock_guard<std::mutex> hold(BacklogLock());
        Backlog& b = TheBacklog();
        if (!b.behind && day.isValid()) {
            // The event is the day file's last access event so far.
            b = {true, day, std::max(0, static_cast<int>(AccessEvents(day).size()) - 1)};
        }
    }
    LogJobFailure(kRoutine, QStringLiteral("not copied from ") + e.EventDate + u' ' + e.EventTime +
                                QStringLiteral(" on, copied from the day files once the site "
                                               "answers (") +
                                description + u')');
    if (FirstOfOutage(SiteBox::History))
        ShowNotice(QStringLiteral("[ERROR] Write quenbydoor_event DataBase error message:") +
                       WithoutPassword(description),
                   QStringLiteral("ERROR"));
}

}  // namespace

bool CopyHistoryBacklog(SiteConnection& site, const QDate& today, const QDeadlineTimer& budget) {
    std::lock_guard<std::mutex> hold(BacklogLock());
    Backlog& b = TheBacklog();
    while (b.behind) {
        const std::vector<QVariantList> events = AccessEvents(b.day);
        for (size_t n = static_cast<size_t>(b.copied); n < events.size(); ++n) {
            if (budget.hasExpired()) return false;
            site.Execute(kInsert, events[n]);
            ++b.copied;
        }
        if (b.day >= today) {
            b = {};
            EndOutage(SiteBox::History);
            JobSucceeded(kRoutine);
            return true;
        }
        b.day = b.day.addDays(1);
        b.copied = 0;
    }
    return true;
}

void ResetHistoryBacklog() {
    std::lock_guard<std::mutex> hold(BacklogLock());
    TheBacklog() = {};
}

void fnc_quenbydoor_event(const EventRecord& e) {
    if (Setup().IntegrationConnectionText.isEmpty()) return;
    {
        std::lock_guard<std::mutex> hold(BacklogLock());
        // It is in the day file behind the ones still to copy, and is copied after them.
        if (TheBacklog().behind) return;
    }
    QString description;
    {
        SiteConnection site;
        if (!site.Open()) {
            description = QStringLiteral("the site database cannot be reached");
        } else {
            try {
                site.Execute(kInsert, Values(e));
                EndOutage(SiteBox::History);
                JobSucceeded(kRoutine);
                return;
            } catch (const std::exception& ex) {
                description = QString::fromStdString(ex.what());
            }
        }
    }
    FallBehind(e, description);
}

}  // namespace Mod_Process
