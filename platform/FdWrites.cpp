/*
 * Loops over write, read and fsync that carry on after short transfers and return the error number
 * itself, so callers need not consult errno.
 */
#include "platform/FdWrites.h"

#include <cerrno>
#include <unistd.h>

namespace platform {

int writeEvery(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC;
        // A short write is no error: if 3 of 10 bytes went out, the next call offers the remaining
        // 7.
        data += n;
        left -= n;
    }
    return 0;
}

int readFilling(int fd, char* into, qsizetype most, qsizetype& got) {
    got = 0;
    while (got < most) {
        const ssize_t n = ::read(fd, into + got, size_t(most - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // End of file: the result is still 0, and got below most tells the caller.
        if (n == 0)
            break;
        got += n;
    }
    return 0;
}

int syncRetrying(int fd) {
    for (;;) {
        if (::fsync(fd) == 0)
            return 0;
        if (errno != EINTR)
            return errno;
    }
}

} // namespace platform
