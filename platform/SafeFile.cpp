#include "platform/SafeFile.h"

#include "platform/CodePage.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// The system's own words for an error number, in the locale's language and code page.
QString reasonFor(int error) {
    char buffer[256];
    const QByteArray text(strerror_r(error, buffer, sizeof buffer));
    Decoded decoded = decode(text, systemCodePage());
    return decoded.ok ? std::move(decoded.text) : QString::fromLocal8Bit(text);
}

IoResult failure(int error) {
    return IoResult::failure(reasonFor(error));
}

// For a clean-up step whose own failure changes nothing for the caller.
void bestEffort(int /*result*/) {}

// Owns an open file descriptor; close() reports the error that a destructor would lose.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1)
        : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    void reset(int fd) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

    // 0 or the error number. Linux releases the descriptor even when close fails, and EINTR
    // loses nothing once the data has been synced.
    int close() {
        if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR)
            return errno;
        return 0;
    }

private:
    int fd_;
};

int openRetrying(const QByteArray& name, int flags, mode_t mode = 0) {
    for (;;) {
        const int fd = ::open(name.constData(), flags | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EINTR)
            return fd;
    }
}

// Writes every byte, from the current position or (offset >= 0) from that offset.
// 0 or the error number; a write that makes no progress counts as a full disk.
int writeAll(int fd, const QByteArray& bytes, off_t offset = -1) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n =
            offset < 0 ? ::write(fd, data, size_t(left)) : ::pwrite(fd, data, size_t(left), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC;
        data += n;
        left -= n;
        if (offset >= 0)
            offset += n;
    }
    return 0;
}

// Flushes the file to disk: 0 or the error number. A descriptor that cannot be synced at all
// (a pipe, a device) has nothing to flush.
int syncToDisk(int fd) {
    if (::fsync(fd) != 0 && errno != EINVAL)
        return errno;
    return 0;
}

// Flushes the file to disk and closes it, each checked: 0 or the error number.
int syncAndClose(FileDescriptor& fd) {
    if (const int error = syncToDisk(fd.get()))
        return error;
    return fd.close();
}

QByteArray folderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    if (slash == 0)
        return "/";
    return path.left(slash);
}

QByteArray nameOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// Follows a chain of symbolic links to the file it ends at (which need not exist yet).
// 0 or the error number.
int resolveLinks(QByteArray& path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status;
        if (::lstat(path.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
            return 0; // later steps report a path that cannot be reached
        QByteArray link(status.st_size > 0 ? qsizetype(status.st_size) + 1 : 256, '\0');
        for (;;) {
            const ssize_t n = ::readlink(path.constData(), link.data(), size_t(link.size()));
            if (n < 0)
                return errno;
            if (n < link.size()) {
                link.resize(n);
                break;
            }
            link.resize(link.size() * 2);
        }
        path = link.startsWith('/') ? link : folderOf(path) + '/' + link;
    }
    return ELOOP;
}

// A new file beside the target, removed again unless it has been renamed into place.
class TemporaryFile {
public:
    TemporaryFile(const QByteArray& target, mode_t mode) {
        static constexpr char letters[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        // Named after the target, cut so that a long name still leaves room for the suffix.
        const QByteArray prefix = folderOf(target) + "/." + nameOf(target).left(200) + '.';
        for (int attempt = 0; attempt < 100; ++attempt) {
            QByteArray name = prefix;
            for (int i = 0; i < 6; ++i)
                name += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
            const int fd = openRetrying(name, O_WRONLY | O_CREAT | O_EXCL, mode);
            if (fd >= 0) {
                fd_.reset(fd);
                name_ = std::move(name);
                error_ = 0;
                return;
            }
            error_ = errno;
            if (error_ != EEXIST)
                return;
        }
    }
    ~TemporaryFile() {
        if (!name_.isEmpty())
            ::unlink(name_.constData());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int error() const { return error_; }
    FileDescriptor& fd() { return fd_; }

    // 0 or the error number; on success the temporary file is the target.
    int renameTo(const QByteArray& target) {
        if (::rename(name_.constData(), target.constData()) != 0)
            return errno;
        name_.clear();
        return 0;
    }

private:
    FileDescriptor fd_;
    QByteArray name_;
    int error_ = EEXIST;
};

// Best effort: makes a rename in the folder survive a crash.
void syncFolder(const QByteArray& folder) {
    const FileDescriptor fd(openRetrying(folder, O_RDONLY | O_DIRECTORY));
    if (fd)
        bestEffort(::fsync(fd.get()));
}

// Overwrites an existing file where it is, for a folder that takes no new file. The space is
// reserved first, so a full disk fails before the old content is touched.
IoResult writeInPlace(const QByteArray& target, const QByteArray& bytes) {
    FileDescriptor fd(openRetrying(target, O_WRONLY));
    if (!fd)
        return failure(errno);
    struct stat status;
    if (::fstat(fd.get(), &status) != 0)
        return failure(errno);
    const off_t newSize = off_t(bytes.size());

    if (newSize > 0) {
        const int reserved = ::posix_fallocate(fd.get(), 0, newSize);
        if (reserved == EOPNOTSUPP || reserved == EINVAL) {
            // The file system cannot reserve: at least make sure the growth fits.
            struct statvfs space;
            if (::fstatvfs(fd.get(), &space) != 0)
                return failure(errno);
            const off_t growth = newSize - status.st_size;
            if (growth > 0 && off_t(space.f_bavail) * off_t(space.f_frsize) < growth)
                return failure(ENOSPC);
        } else if (reserved != 0) {
            if (newSize > status.st_size)
                bestEffort(::ftruncate(fd.get(), status.st_size));
            return failure(reserved);
        }
    }

    if (const int error = writeAll(fd.get(), bytes, 0))
        return failure(error);
    if (::ftruncate(fd.get(), newSize) != 0)
        return failure(errno);
    if (const int error = syncAndClose(fd))
        return failure(error);
    return IoResult::success();
}

// A device is written as it is: renaming over it would replace it.
IoResult writeToSpecialFile(const QByteArray& target, const QByteArray& bytes) {
    FileDescriptor fd(openRetrying(target, O_WRONLY));
    if (!fd)
        return failure(errno);
    if (const int error = writeAll(fd.get(), bytes))
        return failure(error);
    if (const int error = syncAndClose(fd))
        return failure(error);
    return IoResult::success();
}

} // namespace

IoResult readWholeFile(const QString& path, QByteArray& out) {
    out.clear();
    // Opened without waiting: a pipe would otherwise block until a writer comes.
    FileDescriptor fd(openRetrying(QFile::encodeName(path), O_RDONLY | O_NONBLOCK));
    if (!fd)
        return failure(errno);
    struct stat status;
    if (::fstat(fd.get(), &status) != 0)
        return failure(errno);
    if (S_ISDIR(status.st_mode))
        return failure(EISDIR);
    if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode))
        return failure(EINVAL); // no content to read
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);

    // The size is only a hint (files under /proc say 0, a file may grow meanwhile): read to
    // the end, one byte of room beyond it so that the end is seen without growing.
    QByteArray data;
    data.resize(S_ISREG(status.st_mode) && status.st_size > 0 ? qsizetype(status.st_size) + 1
                                                              : qsizetype(64 * 1024));
    qsizetype size = 0;
    for (;;) {
        if (size == data.size())
            data.resize(data.size() * 2);
        const ssize_t n = ::read(fd.get(), data.data() + size, size_t(data.size() - size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failure(errno);
        }
        if (n == 0)
            break;
        size += n;
    }
    data.resize(size);
    out = std::move(data);
    return IoResult::success();
}

IoResult writeFileSafely(const QString& path, const QByteArray& bytes) {
    QByteArray target = QFile::encodeName(path);
    if (const int error = resolveLinks(target))
        return failure(error);
    if (nameOf(target).isEmpty())
        return failure(EISDIR);

    struct stat status;
    const bool exists = ::stat(target.constData(), &status) == 0;
    if (!exists && errno != ENOENT)
        return failure(errno);
    if (exists) {
        if (S_ISDIR(status.st_mode))
            return failure(EISDIR);
        if (::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
            return failure(errno);
        // A file without any write permission is read-only even for the superuser, who
        // passes the check above.
        if ((status.st_mode & 0222) == 0)
            return failure(EACCES);
        // A pipe or socket is not a document: opening one could wait for a reader forever.
        if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode))
            return failure(EINVAL);
        if (!S_ISREG(status.st_mode))
            return writeToSpecialFile(target, bytes);
    }

    // An existing file's copy starts private and takes the old mode once written; a new file
    // takes the default permissions (umask, default ACL) from open itself.
    TemporaryFile temporary(target, exists ? 0600 : 0666);
    if (temporary.error() != 0) {
        if (exists)
            return writeInPlace(target, bytes);
        return failure(temporary.error());
    }

    const int fd = temporary.fd().get();
    if (const int error = writeAll(fd, bytes))
        return failure(error);
    if (exists) {
        // Keep the owner when the superuser saves someone else's file (best effort), then the
        // mode, which a change of owner may have stripped of set-id bits.
        if (status.st_uid != ::geteuid() || status.st_gid != ::getegid())
            bestEffort(::fchown(fd, status.st_uid, status.st_gid));
        if (::fchmod(fd, status.st_mode & 07777) != 0)
            return failure(errno);
    }
    if (const int error = syncAndClose(temporary.fd()))
        return failure(error);
    if (const int error = temporary.renameTo(target))
        return failure(error);
    syncFolder(folderOf(target));
    return IoResult::success();
}

IoResult appendToFile(const QString& path, const QByteArray& bytes) {
    FileDescriptor fd(openRetrying(QFile::encodeName(path), O_WRONLY | O_APPEND | O_CREAT, 0666));
    if (!fd)
        return failure(errno);
    struct stat status;
    if (::fstat(fd.get(), &status) != 0)
        return failure(errno);
    if (const int error = writeAll(fd.get(), bytes)) {
        // Take back a partial append so that the file ends where it ended.
        if (S_ISREG(status.st_mode))
            bestEffort(::ftruncate(fd.get(), status.st_size));
        return failure(error);
    }
    if (const int error = syncAndClose(fd))
        return failure(error);
    return IoResult::success();
}

} // namespace platform
