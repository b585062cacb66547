// Ending running copies of the fingerprint enrolment program before a new one starts.
#pragma once

namespace Mod_ScannerProcess {

// The enrolment program of each scanner model.
inline constexpr const char* kScannerPrograms[] = {"Ravix", "Ravix1"};

// Ends the copies of both enrolment programs that this program started (with
// platform::StartProcess); copies that other programs or users started are left alone.
void fnc_KillScannerProcesses();

}  // namespace Mod_ScannerProcess
