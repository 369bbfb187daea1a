/*
 * Fills a FileStamp from a single stat call, so its fields come from one query instead of several
 * that could straddle a change. On failure the caller's stamp is left untouched.
 */
#include "platform/FileStamp.h"

#include "platform/SystemError.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace platform {

IoResult readFileStamp(const QString& path, FileStamp& out) {
    struct stat status;
    // errno is read straight away, before another call can overwrite it.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return IoResult::failure(systemReason(errno));
    out.device = quint64(status.st_dev);
    out.inode = quint64(status.st_ino);
    out.regular = S_ISREG(status.st_mode);
    out.size = qint64(status.st_size);
    out.modifiedSeconds = qint64(status.st_mtim.tv_sec);
    out.modifiedNanoseconds = qint64(status.st_mtim.tv_nsec);
    out.changedSeconds = qint64(status.st_ctim.tv_sec);
    out.changedNanoseconds = qint64(status.st_ctim.tv_nsec);
    return IoResult::success();
}

} // namespace platform
