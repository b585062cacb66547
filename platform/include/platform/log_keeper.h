// The step between a log read's receive and its acknowledgement: a terminal drops what it was
// told was read, so the program that reads keeps the records first. One per thread, shared by
// the SDK and the program: its own shared library.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// values: count records unpacked as the log walk hands them out, access records 12 values
// each, management records 9. Returns nonzero once they are kept.
typedef int (*PlatformLogKeeper)(void* context, int access, const int32_t* values, uint32_t count);

// Installs the keeper for reads on the calling thread (null removes it).
void PlatformSetLogKeeper(PlatformLogKeeper keeper, void* context);
// Nonzero when the calling thread has a keeper: a read unpacks its records for it only then.
int PlatformHasLogKeeper(void);
// Run by a log read before it acknowledges: nonzero when the records are kept or the calling
// thread has no keeper, 0 when the read must leave them on the terminal.
int PlatformKeepLog(int access, const int32_t* values, uint32_t count);

#ifdef __cplusplus
}
#endif
