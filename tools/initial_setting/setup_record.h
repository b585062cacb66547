// DeviceSetupRecord: a terminal's 483-byte settings record (packed, little-endian), built from
// and read into the settings model.
#pragma once

#include <array>
#include <cstdint>

#include "cvmsetprofile.h"

namespace vmset {

constexpr int kDeviceSetupRecordSize = 483;
using DeviceSetupRecord = std::array<uint8_t, kDeviceSetupRecordSize>;

// The record to write: fields the tool does not set stay zero; seconds is the clock to set.
DeviceSetupRecord BuildSetupRecord(const CVMSetProfile& profile, uint32_t seconds);
// Takes a record read from a terminal into the model.
void ApplySetupRecord(const DeviceSetupRecord& record, CVMSetProfile& profile);

}  // namespace vmset
