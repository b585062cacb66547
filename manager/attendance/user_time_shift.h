// UserTimeShift: each user's time-shift number, indexed like the user table, and the loading
// of the whole time-shift model with it.
#pragma once

#include <QString>
#include <vector>

namespace attendance {

// Index 0 holds nothing; entries 1..count follow the user table.
std::vector<QString>& UserTimeShift();

// Defaults, then "ATTSetup.INI", into the program-wide model and UserTimeShift.
void LoadTimeShiftModel();

}  // namespace attendance
