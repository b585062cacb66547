// The copy of access events into the site's History table: each event as it is stored, and,
// after the site could not take one, every access event of the day files from that one on,
// once the site answers again.
#pragma once

#include <QDate>
#include <QDeadlineTimer>

#include "integration/vm_database.h"

namespace Mod_Process {

// Copies the access events the site missed, in the order of the day files, until they are all
// copied (true) or the budget is spent (false: the rest wait for the next call). Throws
// SiteError when the site refuses one; that one is tried again next time.
bool CopyHistoryBacklog(SiteConnection& site, const QDate& today, const QDeadlineTimer& budget);

// Forgets the events still to copy (a new run, or a test).
void ResetHistoryBacklog();

}  // namespace Mod_Process
