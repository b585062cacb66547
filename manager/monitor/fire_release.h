// The door release of a fire alarm: door command 6 with True to the other controllers of the
// alarm controller's fire group (equal Fire texts; "0" is a group too), so that their doors
// open for people to leave.
#pragma once

namespace monitor {

inline constexpr int kFireDoorCommand = 6;

// `controller` is the alarm's own controller index; outside 1 to the controller count nothing
// is sent. Its own door is left alone. A member that cannot be acquired or refuses the command
// goes to the error log; the others still get theirs.
void ReleaseFireGroup(int controller);

}  // namespace monitor
