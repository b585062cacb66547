// The heap settings of ProcessMemory.
#include "config/process_memory.h"

#include <malloc.h>

namespace ProcessMemory {

void KeepFreedMemory() {
    // Blocks up to the largest fixed threshold come from the heap, where freed ones are reused;
    // above it each block is mapped and unmapped on its own.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, kKeptBytes);
}

}  // namespace ProcessMemory
