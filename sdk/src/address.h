// The dotted IPv4 text of a connect.
#pragma once

#include <cstdint>
#include <string>

namespace sdk {

// Strict dotted IPv4: four decimal groups 0-255 without leading zeros; the first group lands
// in the high byte. False for anything else.
bool ParseIpv4(const std::string& text, uint32_t* address);

}  // namespace sdk
