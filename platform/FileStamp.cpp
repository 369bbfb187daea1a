/*
 * Converts the result of stat or fstat into a FileStamp through one shared helper, so a stamp
 * taken by path and one taken from an open descriptor compare equal field by field while the file
 * is unchanged. On failure both overloads return before assigning, so the caller's stamp keeps its
 * earlier value.
 */
#include "platform/FileStamp.h"

#include "platform/SystemError.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace platform {

namespace {

FileStamp stampOf(const struct stat& status) {
    FileStamp out;
    out.device = quint64(status.st_dev);
    out.inode = quint64(status.st_ino);
    out.regular = S_ISREG(status.st_mode);
    out.size = qint64(status.st_size);
    out.modifiedSeconds = qint64(status.st_mtim.tv_sec);
    out.modifiedNanoseconds = qint64(status.st_mtim.tv_nsec);
    out.changedSeconds = qint64(status.st_ctim.tv_sec);
    out.changedNanoseconds = qint64(status.st_ctim.tv_nsec);
    return out;
}

} // namespace

IoResult readFileStamp(const QString& path, FileStamp& out) {
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return IoResult::failure(systemReason(errno));
    out = stampOf(status);
    return IoResult::success();
}

bool readFileStamp(int fd, FileStamp& out) {
    struct stat status;
    if (::fstat(fd, &status) != 0)
        return false;
    out = stampOf(status);
    return true;
}

} // namespace platform
