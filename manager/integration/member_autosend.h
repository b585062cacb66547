// The member auto-send: a site's software flags Member rows for enrolment or deletion, and each
// run puts the flagged members on, or takes them off, the controllers chosen for them, then
// writes the outcome back into the rows. The run's device work goes through the device control
// of each chosen controller; each success is routed as a level-3 event of the engine.
#pragma once

#include <QString>
#include <utility>

#include "data/enroll_record.h"
#include "integration/door_groups.h"

class EventEngine;

namespace Mod_Process {

// One run over the main database connection: the enrolment pass, then the deletion pass.
// Polling is paused while it runs and allowed again on every way out. Rows are taken by their
// own request only: rsstate "1" (or NULL, a new row) with dataFlag "0" and, for a pending one,
// dbstate "0" by the enrolment pass; rsstate "1" or NULL with dataFlag "1" by the deletion pass.
// A row is done only when a controller was chosen for it and every chosen one succeeded.
void fnc_hospital_01(EventEngine& engine);

// One chosen controller k for the member: up to three attempts, the controller given back on
// every path. True when it succeeded (enrolment: the record and the user information taken;
// deletion: the controller said True or that it holds no such user). mark becomes "D" when the
// controller could not be acquired and "X" when an attempt failed. row_number and row_count go
// into the event's place.
bool fnc_autosend_enrol(EventEngine& engine, const MemberRow& row, int k, int row_number,
                        int row_count, QChar& mark);
bool fnc_autosend_delete(EventEngine& engine, const MemberRow& row, int k, int row_number,
                         int row_count, QChar& mark);

// The member's enrolment record (card, both template files) and its user information (all 0).
// A card that cannot be encoded goes as no card, a template file that is not a bare template
// or a valid record leaves its finger out; both with a line in the error log.
std::pair<enrolment::EnrollRecord, enrolment::UserInfoBlock> fnc_autosend_record(
    const MemberRow& row);

}  // namespace Mod_Process
