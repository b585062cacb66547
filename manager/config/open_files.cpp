// The descriptor limit of OpenFiles.
#include "config/open_files.h"

#include <sys/resource.h>

#include <algorithm>

namespace OpenFiles {

uint64_t RaiseLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    // The hard limit caps the request: 4096 there gives 4096, not kWanted. A soft limit already
    // higher is kept, and a refused raise returns the old one.
    const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, kWanted);
    if (limit.rlim_cur < wanted) {
        rlimit raised = limit;
        raised.rlim_cur = wanted;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return limit.rlim_cur;
}

}  // namespace OpenFiles
