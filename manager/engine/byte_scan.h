// Finding commas and line ends in the history files' bytes many at a time: the history pass
// reads half a million lines, and a byte at a time costs it more than reading the files.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

// The commas and line ends (LF) among 64 bytes, a bit each, the first byte in the lowest bit.
struct ByteBits {
    uint64_t comma, end;
};

// Reads all 64 bytes from p.
inline ByteBits BitsOf(const char* p) {
#if defined(__SSE2__)
    const __m128i comma = _mm_set1_epi8(','), newline = _mm_set1_epi8('\n');
    uint64_t c = 0, e = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        c |= static_cast<uint64_t>(
                 static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, comma))))
             << (16 * i);
        e |= static_cast<uint64_t>(
                 static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline))))
             << (16 * i);
    }
    return {c, e};
#else
    uint64_t c = 0, e = 0;
    for (int i = 0; i < 64; ++i) {
        c |= static_cast<uint64_t>(p[i] == ',') << i;
        e |= static_cast<uint64_t>(p[i] == '\n') << i;
    }
    return {c, e};
#endif
}

// The bytes equal to `c` among 64, a bit each, the first byte in the lowest bit. Reads all 64
// bytes from p.
inline uint64_t CharBits(const char* p, char c) {
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(c);
    uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        bits |= static_cast<uint64_t>(
                    static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted))))
                << (16 * i);
    }
    return bits;
#else
    uint64_t bits = 0;
    for (int i = 0; i < 64; ++i) bits |= static_cast<uint64_t>(p[i] == c) << i;
    return bits;
#endif
}

// Calls at(i) for the place i of each comma of [d, d + size), in order; reads no byte past it.
template <typename At>
void ForEachComma(const char* d, std::ptrdiff_t size, At&& at) {
    std::ptrdiff_t i = 0;
#if defined(__SSE2__)
    const __m128i commas = _mm_set1_epi8(',');
    for (; i + 16 <= size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, commas)));
        for (; hits != 0; hits &= hits - 1) at(i + std::countr_zero(hits));
    }
#endif
    for (; i < size; ++i)
        if (d[i] == ',') at(i);
}

}  // namespace engine
