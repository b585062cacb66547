// An open hash index from a name's 64-bit hash to its entry's number in the caller's table,
// eight places a bucket: per place a 16-bit tag (the hash's low bits, the top one set; 0: free,
// a bucket filled from its first place) and the entry's number. A bucket's tags are compared at
// once, so that a neighbour's costs no branch; only a matching tag costs a look at its entry,
// which the caller makes, so that its entries keep their own layout.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace monitor {

class TaggedIndex {
  public:
    // Empty, with room for `entries` in at most two thirds of the places.
    void Reset(size_t entries) {
        size_t buckets = 2;  // a shift by the hash's whole width would be no shift
        while (buckets * 8 < entries * 3 / 2) buckets <<= 1;
        shift_ = 64 - std::countr_zero(buckets);
        buckets_.assign(buckets, Bucket{});
    }

    // In the first bucket from the hash's with a free place; at most the entries Reset made
    // room for.
    void Insert(uint64_t hash, uint16_t entry) {
        const size_t mask = buckets_.size() - 1;
        for (size_t at = static_cast<size_t>(hash >> shift_);; at = (at + 1) & mask) {
            Bucket& bucket = buckets_[at];
            uint16_t* free = std::find(std::begin(bucket.tag), std::end(bucket.tag), 0);
            if (free == std::end(bucket.tag)) continue;
            *free = TagOf(hash);
            bucket.entry[free - bucket.tag] = entry;
            return;
        }
    }

    // The first entry under the hash's tag that is_it(entry) accepts; -1 when none does.
    template <typename IsIt>
    int Find(uint64_t hash, IsIt&& is_it) const {
        if (buckets_.empty()) return -1;
        const uint16_t tag = TagOf(hash);
        const size_t mask = buckets_.size() - 1;
        for (size_t at = static_cast<size_t>(hash >> shift_);; at = (at + 1) & mask) {
            const Bucket& bucket = buckets_[at];
            for (unsigned hits = TagHits(bucket, tag); hits != 0; hits &= hits - 1) {
                const uint16_t entry = bucket.entry[std::countr_zero(hits) / kTagBits];
                if (is_it(entry)) return entry;
            }
            // A bucket with a free place ends the search: an entry is kept in the first one
            // with room.
            if (bucket.tag[7] == 0) return -1;
        }
    }

  private:
    struct alignas(32) Bucket {
        uint16_t tag[8];
        uint16_t entry[8];
    };
    static_assert(sizeof(Bucket) == 32);
    static constexpr int kTagBits = 2;  // per place in what TagHits gives

    static uint16_t TagOf(uint64_t hash) { return static_cast<uint16_t>(hash | 0x8000); }

    // A bit (the lower of kTagBits) per place of the bucket whose tag is `tag`.
    static unsigned TagHits(const Bucket& bucket, uint16_t tag) {
#if defined(__SSE2__)
        const __m128i tags = _mm_load_si128(reinterpret_cast<const __m128i*>(bucket.tag));
        // Two bits a place; the lower one kept.
        return static_cast<unsigned>(_mm_movemask_epi8(
                   _mm_cmpeq_epi16(tags, _mm_set1_epi16(static_cast<short>(tag))))) &
               0x5555u;
#else
        unsigned hits = 0;
        for (int i = 0; i < 8; ++i)
            hits |= static_cast<unsigned>(bucket.tag[i] == tag) << (kTagBits * i);
        return hits;
#endif
    }

    std::vector<Bucket> buckets_;
    int shift_ = 63;
};

}  // namespace monitor
