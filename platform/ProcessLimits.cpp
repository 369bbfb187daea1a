/*
 * Reads the process's open-file limits and writes them back only if they differ.
 */
#include "platform/ProcessLimits.h"

#include <sys/resource.h>

namespace platform {

bool raiseOpenFileLimit() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
        return false;
    if (files.rlim_cur == files.rlim_max)
        return true;
    // An unprivileged process may go this far, no further.
    files.rlim_cur = files.rlim_max;
    return ::setrlimit(RLIMIT_NOFILE, &files) == 0;
}

} // namespace platform
