// What a polling visit is handed and what it hands back. A visit runs on its controller's worker
// and reads nothing of the program but its plan; the window's thread applies what it returns,
// in the order it was handed over.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "data/controller_handle.h"
#include "data/controller_status.h"
#include "engine/record_journal.h"

namespace engine {

// Copied on the window's thread when the pass hands the visit over.
struct VisitPlan {
    device::ControllerHandle controller;  // element null when never created
    device::TRV9QPC* element = nullptr;   // the one the reads use: its own, else element 0
    QString address;
    int32_t port = 0;
    int32_t password = 0;
    bool tcp = false;                 // [COMMUNICATION] ISCommTypeTcpIp
    bool clock_setting = false;       // [TIMESET] TIME is 0
    bool finish_transaction = false;  // INTER position 2
    int32_t door_display = 0;         // [GENERAL] DOORDISPLAY
    site::ControllerRunState state;
    int64_t now_ms = 0;  // steady clock, at the hand-over
    RecordJournal journal;
    // What the terminal may send again at the start of its next read of each log: records
    // journalled whose acknowledgement was not seen to leave, in this run or an earlier one
    // (null: none).
    std::shared_ptr<const std::vector<AccessRecord>> resent_access;
    std::shared_ptr<const std::vector<SystemRecord>> resent_system;
};

// How a visit ended, in the order of its steps.
enum class VisitEnd {
    Skipped,        // another caller had the terminal: the next pass visits it
    NotKept,        // the journal could not take a read: the terminal keeps its records
    NoPing,         // no ping answer
    ConnectLater,   // a failed connect is not tried again yet
    ConnectFailed,  // connect_error holds the code
    ClockSet,       // the clock was set; nothing else this visit
    Failed,         // a read failed: failure holds the reason
    NothingNew,     // a read ended with code 0: black cell, "OK"
    Done,           // every step ran: "OK", black or green by error
};

struct VisitFailure {
    QString reason;
    int32_t code = 0;
    bool unanswered = false;  // the terminal let the exchange's whole deadline pass
};

struct VisitOutcome {
    int k = 0;
    VisitEnd end = VisitEnd::Skipped;
    bool connected = false;  // connected again on this visit
    int32_t connect_error = 0;
    std::optional<int32_t> time_sync_counter;
    bool read_answered = false;  // a read brought records or reported 0 or 502
    // A read of the log returned, with records or none: nothing is to be sent again before it.
    bool access_returned = false;
    bool system_returned = false;
    // A read of the log whose acknowledgement did not leave (no records: none): what the
    // terminal sends again from now on.
    MaySendAgain<AccessRecord> access_unacknowledged;
    MaySendAgain<SystemRecord> system_unacknowledged;
    bool access_marker = false;  // FinishEventTransaction sent for the access records
    bool system_marker = false;
    std::optional<int32_t> door_mode;
    std::optional<int32_t> door_sensor;
    VisitFailure failure;
    int32_t error = 0;        // the visit's error code: the last one read with GetLastError
    QString fault;            // what a visit that threw said
    int64_t ended_ms = 0;     // steady clock
    QString journal_error;    // why the journal could not take a read
    bool journalled = false;  // a read's records went to the journal
};

// The records of one read, on disk in their journal entry.
struct AccessBatch {
    int k = 0;
    std::vector<ReadAccess> records;
    JournalEntry entry;
};
struct SystemBatch {
    int k = 0;
    std::vector<SystemRecord> records;
    JournalEntry entry;
};
// A photo fetched for an access record.
struct FetchedPhoto {
    int k = 0;
    QString controller_name;
    AccessRecord record;
    int32_t owner = 0;  // the user number it was fetched with
    QByteArray jpeg;
};

using VisitItem = std::variant<AccessBatch, SystemBatch, FetchedPhoto, VisitOutcome>;
int ControllerOf(const VisitItem& item);

// What applying a visit's outcome asks of the window besides the run state.
struct RunStateChange {
    bool record_outage = false;  // the ping outage's system record (code 52) is due
    bool first_failure = false;  // the first of a run of failures
    enum class Failure { None, Counted, ShowPanel, NoResponse } failure = Failure::None;
};

// The one place a visit's outcome changes its controller's run state. now is the engine
// clock's moment; ping_fail_save is [PINGSAVE] SAVE; exam the examination mode.
RunStateChange ApplyToRunState(site::ControllerRunState& state, const VisitOutcome& outcome,
                               const QDateTime& now, bool ping_fail_save, bool exam,
                               int64_t now_ms = platform::SteadyNowMs());

}  // namespace engine
