// One flagged Member row as the member auto-send reads it: every value as text, with whether
// CardID was NULL (the row's outcome is written back to the rows with the same UserID and
// CardID, NULL matching NULL).
#pragma once

#include <QString>

namespace Mod_Process {

struct MemberRow {
    QString FirstName, UserID, CardID, Cardtype, Department, TelOffice, License1, dataFlag, dbstate,
        rsstate, sendyn;
    bool CardIDIsNull = false;
};

}  // namespace Mod_Process
