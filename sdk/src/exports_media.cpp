// Exports of the firmware upgrade, the pictures and company name, user photos and the sensor
// enrolment.
#include "exchange.h"
#include "export_helpers.h"
#include "operations.h"
#include "trv9qpcdll.h"

using namespace sdk;
using namespace sdk::exports;

extern "C" {

SDK_EXPORT int32_t _FirmwareUpgrade(uint32_t machine, BSTR path, SdkBulkProgress progress,
                                    int32_t user) {
    return OnTerminal(machine, [&](CTerminal& t) {
        return FirmwareUpgrade(t, machine, FromBstr(path), progress, user);
    });
}

}  // extern "C"
