// How the program's heap hands memory back to the system, set once at start-up.
#pragma once

namespace ProcessMemory {

// Keeps memory the program frees for its next use instead of returning it to the system at
// once. A report or search builds result lists of tens of megabytes (a year's attendance of a
// large site holds 200,000 rows), frees them at the next run and builds them again; returned
// memory comes back as fresh pages, and faulting those in cost more than the report's own
// work (a year's detail run took four times as long). The heap keeps at most kKeptBytes beyond
// what is in use.
void KeepFreedMemory();

inline constexpr int kKeptBytes = 256 << 20;

}  // namespace ProcessMemory
