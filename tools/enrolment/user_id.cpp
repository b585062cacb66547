/*
 * Turns a command-line word such as "42.dat" into 42, with 0 for a refusal.
 */
#include "user_id.h"

namespace ravix {

uint32_t UserIdFromArgument(std::string_view argument) {
    if (argument.ends_with(".dat")) argument.remove_suffix(4);
    // Sixteen digits cannot overflow the 64-bit sum.
    if (argument.empty() || argument.size() > 16) return 0;
    uint64_t value = 0;
    for (char c : argument) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value >= 1 && value <= kMaxUserId ? static_cast<uint32_t>(value) : 0;
}

}  // namespace ravix
