// The controllers a member is sent to: the member's own choice in sendyn when TelOffice is
// "1", else the door group of License1 from the site's table doorgroup. Positions are those of
// the controller table (character 1 is controller 1).
#pragma once

#include <QString>
#include <vector>

#include "data/member_rows.h"

namespace Mod_Process {

using Mod_Database::MemberRow;

struct DoorChoice {
    std::vector<bool> chosen;  // index k - 1

    bool Chosen(int k) const {
        return k >= 1 && static_cast<size_t>(k) <= chosen.size() && chosen[k - 1];
    }
    int Count() const;
};

// One read of the group for the member, for controllers 1 to count. The own choice takes in
// only an explicit "1"; inside a group that is found only "0" leaves a controller out (a
// character beyond the group's text takes it in). An empty or unknown License1, or a read that
// fails, chooses no controller, with a line in the error log; the first group row the database
// returns for the code decides.
DoorChoice fnc_autosend_choice(const MemberRow& row, int count);

// Whether controller k is chosen (one read of the group per call).
bool fnc_autosend_chosen(const MemberRow& row, int k);

}  // namespace Mod_Process
