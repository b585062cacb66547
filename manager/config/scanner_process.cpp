#include "config/scanner_process.h"

#include "platform/process.h"

namespace Mod_ScannerProcess {

namespace {
// Time an enrolment program gets to close its scanner before it is forced to end.
constexpr int kGraceMs = 1000;
}  // namespace

void fnc_KillScannerProcesses() {
    for (const char* program : kScannerPrograms) platform::EndStartedProcesses(program, kGraceMs);
}

}  // namespace Mod_ScannerProcess
