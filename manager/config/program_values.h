// The program-wide values (settings, tables, run switches, the seams the program plugs in)
// live in statics for the whole run. Each registers, beside its definition, how it goes back
// to its start-of-run value, so that a process that runs the program's parts many times over
// (the tests) can put every one back, and a value added later cannot be left out.
// The test doubles a test installs and puts back itself through a setter that hands back the
// one it replaces (the message boxes, the ping, the file chooser, the clocks) are not values
// here; nor are locks, the running windows, and caches that check themselves on every use.
#pragma once

namespace program_values {

// Declared at namespace scope in the file that defines the value:
//     const program_values::OnReset kUsersReset([] { Users() = {}; });
class OnReset {
  public:
    explicit OnReset(void (*reset)());
};

// Every registered reset, in the order they were registered.
void ResetAll();

}  // namespace program_values
