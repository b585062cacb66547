// The exchanges with one terminal over the connection that an operation opened: the settings
// record read and write, the device type and the enable and disable commands.
#pragma once

#include <cstdint>
#include <functional>

#include "cvmsetprofile.h"
#include "qzpccomm_import.h"

namespace vmset {

constexpr int kExchangeTimeoutMs = 5000;
constexpr int kAdoptIdentityDelayMs = 1000;

// EndX, then a connection by the model's connection settings. 1/0.
int ConnectTerminal(const QzpccommApi& api, const CVMSetProfile& profile);
// Reads the record into the model; on any failure the model is left as it was. 1/0.
int ReadSetupRecord(const QzpccommApi& api, CVMSetProfile& profile);
// Writes the record built from the model; after success and a wait the new identity becomes
// the connection settings. wait(ms) lets window events run meanwhile. 1/0.
int WriteSetupRecord(const QzpccommApi& api, CVMSetProfile& profile, bool initialize_all,
                     const std::function<void(int)>& wait);
int QueryDeviceType(const QzpccommApi& api, uint32_t& type);
int EnableDevice(const QzpccommApi& api, int enable);

}  // namespace vmset
