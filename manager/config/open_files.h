// How many files and sockets the process may hold, set once at start-up.
#pragma once

#include <cstdint>

namespace OpenFiles {

// Raises the soft limit on open descriptors to the hard limit, up to kWanted. Every controller
// holds its link and its worker's ping socket (two each: 800 at 400 controllers), and the
// usual soft limit of 1024 leaves too little for the database, the history and the windows.
// Returns the soft limit in force afterwards.
uint64_t RaiseLimit();

inline constexpr uint64_t kWanted = 65536;

}  // namespace OpenFiles
