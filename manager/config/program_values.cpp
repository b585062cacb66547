#include "config/program_values.h"

#include <vector>

namespace program_values {

namespace {

// Filled while the statics are initialised, before main, so it is itself a function's static.
std::vector<void (*)()>& Resets() {
    static std::vector<void (*)()> resets;
    return resets;
}

}  // namespace

OnReset::OnReset(void (*reset)()) {
    Resets().push_back(reset);
}

void ResetAll() {
    for (void (*reset)() : Resets()) reset();
}

}  // namespace program_values
