// Opening a file by name when anything may stand in its place: a FIFO or a device would hold
// the open (or the first read) for good, so only a regular file is opened.
#pragma once

#include <sys/types.h>

namespace platform {

// open(2) without blocking, then a check that the descriptor is a regular file: the
// descriptor (close-on-exec, back in blocking mode), or -1 with errno set. A folder fails
// with EISDIR, any other kind of file with EINVAL.
int OpenRegularFile(const char* path, int flags, mode_t mode = 0);

}  // namespace platform
