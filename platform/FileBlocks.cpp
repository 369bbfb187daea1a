/*
 * Holds one descriptor from open until destruction and reads through it with readFilling, turning
 * error numbers into IoResult; read and rewind need a successful open first and share the
 * descriptor's file position.
 */
#include "platform/FileBlocks.h"

#include "platform/FdWrites.h"
#include "platform/SystemError.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

IoResult failure(int error) {
    return IoResult::failure(systemReason(error));
}

} // namespace

FileBlocks::~FileBlocks() {
    if (fd_ >= 0)
        ::close(fd_);
}

IoResult FileBlocks::open(const QString& path) {
    // Opened without waiting: a pipe would otherwise block until a writer comes.
    int fd;
    do
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return failure(errno);
    // Stored before the checks below, so that the destructor closes the descriptor even when one
    // of them refuses the file.
    fd_ = fd;
    struct stat status;
    if (::fstat(fd_, &status) != 0)
        return failure(errno);
    if (S_ISDIR(status.st_mode))
        return failure(EISDIR);
    if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode))
        return failure(EINVAL); // no content to read
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    // For a device st_size does not measure content, so the hint is 0 although reads may still
    // yield bytes.
    size_ = S_ISREG(status.st_mode) ? qint64(status.st_size) : 0;
    return IoResult::success();
}

IoResult FileBlocks::read(char* into, qsizetype most, qsizetype& got) {
    const int error = readFilling(fd_, into, most, got);
    return error != 0 ? failure(error) : IoResult::success();
}

IoResult FileBlocks::rewind() {
    // lseek returns the resulting offset, so success here is exactly 0.
    if (::lseek(fd_, 0, SEEK_SET) != 0)
        return failure(errno);
    return IoResult::success();
}

} // namespace platform
