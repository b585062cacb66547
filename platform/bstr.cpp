/*
 * Allocates, frees and measures UTF-16 strings that keep their byte length in the four bytes just
 * before the text, so callers hold a pointer into the block and must free it here.
 */
#include "platform/bstr.h"

#include <cstdlib>
#include <cstring>

extern "C" BSTR PortoraAllocString(const char16_t* text, uint32_t units) {
    // Keeps 4 + bytes + 2 from wrapping in 32 bits.
    if (units > (UINT32_MAX - 6) / 2) return nullptr;
    const uint32_t bytes = units * 2;
    auto* block = static_cast<uint8_t*>(std::malloc(4 + bytes + 2));
    if (!block) return nullptr;
    std::memcpy(block, &bytes, 4);
    auto* s = reinterpret_cast<char16_t*>(block + 4);
    if (text)
        std::memcpy(s, text, bytes);
    else
        std::memset(s, 0, bytes);
    s[units] = 0;
    return s;
}

extern "C" void PortoraFreeString(BSTR text) {
    if (text) std::free(reinterpret_cast<uint8_t*>(text) - 4);
}

extern "C" uint32_t PortoraStringLength(BSTR text) {
    if (!text) return 0;
    uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<const uint8_t*>(text) - 4, 4);
    return bytes / 2;
}
