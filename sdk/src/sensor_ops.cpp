// Enrolment on a terminal with its own finger sensor, from images taken on the PC.
#include <vector>

#include "exchange.h"
#include "operations.h"
#include "sensor_image.h"

namespace sdk {

namespace {
constexpr uint32_t kTemplateSize = 1416;
}  // namespace

int LumidigmEnroll(CTerminal& t, uint32_t machine, bool start) {
    if (!Verdict(t, MachineValid(machine))) return 0;
    return SimpleCommand(
        t, machine, start ? DeviceCommand::LumidigmEnrollStart : DeviceCommand::LumidigmEnrollEnd);
}

int LumidigmSetImage(CTerminal& t, uint32_t machine, int32_t value, int32_t width, int32_t height,
                     const uint8_t* image) {
    if (!Verdict(t, MachineValid(machine) && image && SensorImageFits(width, height))) return 0;
    std::vector<uint8_t> gImage(kSensorWindowSize);
    ResampleSensorImage(image, width, height, gImage.data());
    Begin(t, machine);
    uint16_t ignored = 0;
    uint32_t unused = 0;
    // The first answer's Result says nothing the terminal will not say again after the image.
    if (!SendCommand(t, DeviceCommand::LumidigmSetImage, 0, static_cast<uint32_t>(value)) ||
        !ReceiveResult(t, &ignored, &unused) ||
        !BulkSend(t, gImage.data(), static_cast<uint32_t>(gImage.size())) || !Accepted(t))
        return 0;
    return Done(t);
}

int LumidigmGetTemplate(CTerminal& t, uint32_t machine, uint8_t* block) {
    if (!Verdict(t, MachineValid(machine) && block)) return 0;
    Begin(t, machine);
    if (!SendCommand(t, DeviceCommand::LumidigmGetTemplate, 0, 0) || !Accepted(t) ||
        !BulkReceive(t, block, kTemplateSize))
        return 0;
    return Done(t);
}

}  // namespace sdk
