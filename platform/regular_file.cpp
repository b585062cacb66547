#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int OpenRegularFile(const char* path, int flags, mode_t mode) {
    // O_NONBLOCK: an open of a FIFO for reading waits for a writer; the flag ends that wait.
    const int fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    struct stat st {};
    int failure = 0;
    if (::fstat(fd, &st) != 0)
        failure = errno;
    else if (S_ISDIR(st.st_mode))
        failure = EISDIR;
    else if (!S_ISREG(st.st_mode))
        failure = EINVAL;
    else if (const int now = ::fcntl(fd, F_GETFL);
             now < 0 || ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0)
        failure = errno;
    if (failure == 0) return fd;
    ::close(fd);
    errno = failure;
    return -1;
}

}  // namespace platform
