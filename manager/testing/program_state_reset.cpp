/*
 * Passes the tests' reset on to the program's own registry.
 */
#include "testing/program_state_reset.h"

#include "config/program_values.h"

namespace managertest {

void ResetProgramState() {
    program_values::ResetAll();
}

}  // namespace managertest
