// The user named on the enrolment program's command line.
#pragma once

#include <cstdint>
#include <string_view>

namespace ravix {

constexpr uint32_t kMaxUserId = 99999999;

// Decimal digits, optionally followed by ".dat", of a value from 1 to 99,999,999; anything
// else, which would become another file's name, gives 0.
uint32_t UserIdFromArgument(std::string_view argument);

}  // namespace ravix
