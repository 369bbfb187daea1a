#include "platform/SafeFile.h"

#include "platform/FdWrites.h"

#include "platform/SafeFileCopy.h"
#include "platform/SafeFileFaults.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

IoResult failure(int error) {
    return IoResult::failure(systemReason(error));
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

std::function<int(WriteStep)>& writeFault() {
    static std::function<int(WriteStep)> fault;
    return fault;
}

// 0, or the error number that a test has the step fail with.
int injected(WriteStep step) {
    const std::function<int(WriteStep)>& fault = writeFault();
    return fault ? fault(step) : 0;
}

// Runs a step whose system call answers 0 or sets errno, again while a signal interrupts it:
// 0 or the error number.
template <typename Call> int retrying(WriteStep step, Call call) {
    for (;;) {
        int error = injected(step);
        if (error == 0 && call() != 0)
            error = errno;
        if (error != EINTR)
            return error;
    }
}

// The reasons that mean the folder takes no new file (or the new file cannot be made the old
// one's equal), so that the file is better written where it is. Any other reason fails the save.
bool refusedHere(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

// Not an error number: the new file cannot be given the old one's owner, group, mode or
// attributes, so the old file is written in place, which keeps them all.
constexpr int kCannotKeep = -1;

// Writes every byte, from the current position or (offset >= 0) from that offset.
// 0 or the error number; a write that makes no progress counts as a full disk.
int writeAll(int fd, const QByteArray& bytes, off_t offset = -1,
             WriteStep step = WriteStep::Write) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    // A failing test step still writes half of the bytes, as a disk that fills up does. An
    // interrupted write has written nothing and is made again.
    int fault = injected(step);
    if (fault == EINTR)
        fault = 0;
    if (fault != 0)
        left /= 2;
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
    return fault;
}

// Reads the whole file from its start: 0 or the error number.
int readAll(int fd, QByteArray& out) {
    struct stat status;
    if (::fstat(fd, &status) != 0)
        return errno;
    QByteArray data(qsizetype(status.st_size) + 1, Qt::Uninitialized);
    qsizetype size = 0;
    for (;;) {
        if (size == data.size())
            data.resize(data.size() * 2);
        const ssize_t n = ::pread(fd, data.data() + size, size_t(data.size() - size), off_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            break;
        size += n;
    }
    data.resize(size);
    out = std::move(data);
    return 0;
}

int truncateTo(int fd, off_t size, WriteStep step) {
    return retrying(step, [&] { return ::ftruncate(fd, size); });
}

// Flushes the file to disk: 0 or the error number. A descriptor that cannot be synced at all
// (a pipe, a device) has nothing to flush.
int syncToDisk(int fd) {
    return retrying(WriteStep::Sync, [&] { return ::fsync(fd) != 0 && errno != EINVAL ? -1 : 0; });
}

// Closes a file whose bytes are on disk: a late error from close cannot take them back, so it
// is not a failure of the write.
void closeSynced(FileDescriptor& fd) {
    bestEffort(injected(WriteStep::Close));
    bestEffort(fd.close());
}

// Flushes the file to disk and closes it: 0 or the error number.
int syncAndClose(FileDescriptor& fd) {
    if (const int error = syncToDisk(fd.get()))
        return error;
    closeSynced(fd);
    return 0;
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

} // namespace

bool linkMayBeFollowed(unsigned folderMode, unsigned folderOwner, unsigned linkOwner,
                       unsigned follower) {
    const bool shared = (folderMode & S_ISVTX) != 0 && (folderMode & S_IWOTH) != 0;
    return !shared || linkOwner == follower || linkOwner == folderOwner;
}

namespace {

// Follows a chain of symbolic links to the file it ends at (which need not exist yet), as the
// kernel follows them when it protects links: a link in a sticky folder that anyone may write
// is followed only when it is the follower's or the folder's owner's, so that another user's
// link there cannot send a save to the follower's own files. 0 or the error number.
int resolveLinks(QByteArray& path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status;
        if (::lstat(path.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
            return 0; // later steps report a path that cannot be reached
        struct stat folder;
        if (::stat(folderOf(path).constData(), &folder) != 0)
            return errno;
        if (!linkMayBeFollowed(folder.st_mode, folder.st_uid, status.st_uid, ::geteuid()))
            return EACCES;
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

// The start of a temporary name beside the target for the process: ".index.html.12345.", the
// name cut so that a long one still leaves room for the rest.
QByteArray temporaryStem(const QByteArray& target, qint64 process) {
    return "." + nameOf(target).left(200) + '.' + QByteArray::number(process) + '.';
}

// A hidden name beside the target that is free now, naming this process, so that what a
// process that was killed left can be told from another program's files.
QByteArray temporaryName(const QByteArray& target) {
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = folderOf(target) + '/' + temporaryStem(target, ::getpid());
    for (int i = 0; i < 6; ++i)
        name += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return name;
}

// A new file beside the target, gone again unless it has been renamed into place. Where the
// file system allows, it has no name until it is complete, so that a killed save leaves
// nothing behind; elsewhere it is a hidden file named after the target.
class TemporaryFile {
public:
    TemporaryFile(const QByteArray& target, mode_t mode) {
        // The name is given through /proc, so without it the file could never be linked in.
        if (::access("/proc/self/fd", X_OK) == 0) {
            int fd = -1;
            const int error = retrying(WriteStep::CreateUnnamed, [&] {
                fd = ::open(folderOf(target).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
                return fd >= 0 ? 0 : -1;
            });
            if (error == 0) {
                fd_.reset(fd);
                error_ = 0;
                return;
            }
            // An old kernel or a file system without unnamed files: a named one instead.
            if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL && error != ENOENT) {
                error_ = error;
                return;
            }
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            QByteArray name = temporaryName(target);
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

    // Gives a complete unnamed file its hidden name, while it is still open: 0 or the error
    // number.
    int link(const QByteArray& target) {
        if (!name_.isEmpty())
            return 0;
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_.get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            QByteArray name = temporaryName(target);
            const int error = retrying(WriteStep::Link, [&] {
                return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(),
                                AT_SYMLINK_FOLLOW);
            });
            if (error == 0) {
                name_ = std::move(name);
                return 0;
            }
            if (error != EEXIST)
                return error;
        }
        return EEXIST;
    }

    // 0 or the error number; on success the temporary file is the target.
    int renameTo(const QByteArray& target) {
        if (const int error = retrying(
                WriteStep::Rename, [&] { return ::rename(name_.constData(), target.constData()); }))
            return error;
        name_.clear();
        return 0;
    }

private:
    FileDescriptor fd_;
    QByteArray name_; // empty while the file has no name
    int error_ = EEXIST;
};

// Best effort: makes a rename in the folder survive a crash.
void syncFolder(const QByteArray& folder) {
    const FileDescriptor fd(openRetrying(folder, O_RDONLY | O_DIRECTORY));
    if (fd)
        bestEffort(::fsync(fd.get()));
}

constexpr char accessAcl[] = "system.posix_acl_access";

// The names of the file's extended attributes, or the error number.
int attributeNames(const QByteArray& path, QList<QByteArray>& names) {
    names.clear();
    QByteArray list;
    for (;;) {
        const ssize_t size = ::llistxattr(path.constData(), nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? 0 : errno; // a file system without attributes
        list.resize(qsizetype(size));
        const ssize_t n = ::llistxattr(path.constData(), list.data(), size_t(list.size()));
        if (n >= 0) {
            list.resize(qsizetype(n));
            break;
        }
        if (errno != ERANGE) // ERANGE: the list grew meanwhile
            return errno;
    }
    for (const QByteArray& name : list.split('\0'))
        if (!name.isEmpty())
            names.append(name);
    return 0;
}

// One attribute's value, or the error number.
int attributeValue(const QByteArray& path, const QByteArray& name, QByteArray& value) {
    for (;;) {
        const ssize_t size = ::lgetxattr(path.constData(), name.constData(), nullptr, 0);
        if (size < 0)
            return errno;
        value.resize(qsizetype(size));
        const ssize_t n =
            ::lgetxattr(path.constData(), name.constData(), value.data(), size_t(value.size()));
        if (n >= 0) {
            value.resize(qsizetype(n));
            return 0;
        }
        if (errno != ERANGE)
            return errno;
    }
}

// Gives the new file the old file's extended attributes, its access list among them, and no
// access list that the old one did not have (the folder's default list gives new files one).
// 0, kCannotKeep when the user may not set one of them (a security label, a trusted
// attribute) or the new file cannot hold it, or the error number.
int copyAttributes(const QByteArray& from, int to) {
    QList<QByteArray> names;
    if (const int error = attributeNames(from, names))
        return error;
    if (!names.contains(accessAcl)) {
        const int error =
            retrying(WriteStep::Attributes, [&] { return ::fremovexattr(to, accessAcl); });
        if (error != 0 && error != ENODATA && error != ENOTSUP)
            return refusedHere(error) ? kCannotKeep : error;
    }
    for (const QByteArray& name : names) {
        QByteArray value;
        int error = attributeValue(from, name, value);
        if (error == ENODATA) // removed meanwhile
            continue;
        if (error == 0)
            error = retrying(WriteStep::Attributes, [&] {
                return ::fsetxattr(to, name.constData(), value.constData(), size_t(value.size()),
                                   0);
            });
        // One the new file cannot hold (a name space this file system takes only on some
        // files) is kept by writing in place too.
        if (error != 0)
            return refusedHere(error) || error == ENOTSUP ? kCannotKeep : error;
    }
    return 0;
}

// Gives the new file the old one's owner and group (compared with what the new file was given:
// a folder with the set-group-id bit hands its group to new files), its attributes and its
// mode, each checked. 0, kCannotKeep when the user may not set one of them, or the error number.
int keepOwnerAttributesAndMode(const QByteArray& target, const struct stat& old, int fd) {
    struct stat now;
    if (::fstat(fd, &now) != 0)
        return errno;
    if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
        const uid_t uid = now.st_uid != old.st_uid ? old.st_uid : uid_t(-1);
        const gid_t gid = now.st_gid != old.st_gid ? old.st_gid : gid_t(-1);
        if (const int error = retrying(WriteStep::Owner, [&] { return ::fchown(fd, uid, gid); }))
            return refusedHere(error) ? kCannotKeep : error;
    }
    // After the owner: a change of owner takes the attributes of privilege and the set-id bits.
    if (const int error = copyAttributes(target, fd))
        return error;
    const mode_t mode = old.st_mode & 07777;
    if (const int error = retrying(WriteStep::Mode, [&] { return ::fchmod(fd, mode); }))
        return refusedHere(error) ? kCannotKeep : error;
    // A set-group-id bit is dropped without an error for a group the user is not in.
    if (::fstat(fd, &now) != 0)
        return errno;
    if ((now.st_mode & 07777) != mode || now.st_uid != old.st_uid || now.st_gid != old.st_gid)
        return kCannotKeep;
    return 0;
}

// Puts the old bytes back after a failed in-place write: 0 or the error number.
int restore(int fd, const QByteArray& old) {
    if (const int error = writeAll(fd, old, 0, WriteStep::RestoreWrite))
        return error;
    if (const int error = truncateTo(fd, off_t(old.size()), WriteStep::RestoreTruncate))
        return error;
    return syncToDisk(fd);
}

// Overwrites an existing file where it is: for a folder that takes no new file, for a file
// with more than one name, which every name must see, and for a file whose owner, group, mode
// or attributes a new file could not be given. The old bytes are read first and a complete
// copy of them is kept in the state folder until the new bytes are on disk, so that even a
// killed save loses nothing; the space is reserved before the file is touched, so that a full
// disk fails first; and the old bytes are written back on any later failure.
IoResult writeInPlace(const QByteArray& target, const QByteArray& bytes) {
    FileDescriptor fd(openRetrying(target, O_RDWR));
    if (!fd)
        return failure(errno);
    QByteArray old;
    if (const int error = readAll(fd.get(), old))
        return failure(error);
    const off_t oldSize = off_t(old.size());
    const off_t newSize = off_t(bytes.size());

    KeptCopy copy;
    if (const IoResult kept = keepCopy(QFile::decodeName(target), old, copy); !kept)
        return IoResult::failure(
            QStringLiteral("元の内容の控えを作れないため、ファイルをその場で書き換えません\r\n") +
            kept.reason);
    copy.bytes = QByteArray();

    // The step that failed, then the restore's own error if that failed too, with the copy
    // that still holds the old bytes.
    const auto failed = [&](int error) {
        if (const int restoreError = restore(fd.get(), old))
            return IoResult::failure(
                systemReason(error) + QStringLiteral("\r\nファイルを元の内容に戻せませんでした: ") +
                systemReason(restoreError) +
                QStringLiteral("\r\n元の内容は次のファイルに残してあります: ") + copy.path);
        bestEffort(removeKeptCopy(copy).ok);
        return failure(error);
    };

    if (newSize > oldSize) {
        // Reserved beyond the file's end without growing it, so that until the first new byte
        // is written the file is the old one, whole.
        int reserved;
        do {
            reserved = injected(WriteStep::Reserve);
            if (reserved == 0 && ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, newSize) != 0)
                reserved = errno;
        } while (reserved == EINTR);
        if (reserved == EOPNOTSUPP || reserved == ENOSYS || reserved == EINVAL) {
            // The file system cannot reserve: at least make sure the growth fits.
            struct statvfs space;
            if (::fstatvfs(fd.get(), &space) != 0)
                return failed(errno);
            if (off_t(space.f_bavail) * off_t(space.f_frsize) < newSize - oldSize)
                return failed(ENOSPC);
        } else if (reserved != 0) {
            return failed(reserved);
        }
    }

    if (const int error = writeAll(fd.get(), bytes, 0))
        return failed(error);
    if (const int error = truncateTo(fd.get(), newSize, WriteStep::Truncate))
        return failed(error);
    if (const int error = syncToDisk(fd.get()))
        return failed(error);
    closeSynced(fd);
    bestEffort(removeKeptCopy(copy).ok);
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

IoResult readWholeFile(const QString& path, QByteArray& out, qint64 limit) {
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
    const qsizetype most = limit >= 0 ? qsizetype(limit) + 1 : -1;
    if (most >= 0 && data.size() > most)
        data.resize(most);
    while (most < 0 || size < most) {
        if (size == data.size())
            data.resize(most >= 0 ? std::min(data.size() * 2, most) : data.size() * 2);
        const qsizetype room = data.size() - size;
        qsizetype got = 0;
        if (const int error = readFilling(fd.get(), data.data() + size, room, got); error != 0)
            return failure(error);
        size += got;
        if (got < room)
            break; // the end
    }
    data.resize(size);
    out = std::move(data);
    return IoResult::success();
}

IoResult readRegularFile(const QString& path, QByteArray& out, qint64 limit) {
    out.clear();
    FileDescriptor fd(openRetrying(QFile::encodeName(path), O_RDONLY | O_NONBLOCK));
    if (!fd)
        return failure(errno);
    struct stat status;
    if (::fstat(fd.get(), &status) != 0)
        return failure(errno);
    if (!S_ISREG(status.st_mode))
        return IoResult::failure(
            QStringLiteral("通常のファイルではありません (フォルダ、デバイスなど)"));
    const IoResult tooLarge = IoResult::failure(
        QStringLiteral("ファイルが大きすぎます (読めるのは %1 MB まで)").arg(limit >> 20));
    if (status.st_size > limit)
        return tooLarge;
    fd.reset(-1);
    if (const IoResult r = readWholeFile(path, out, limit); !r)
        return r;
    if (out.size() > limit) { // it grew, or was replaced, meanwhile
        out.clear();
        return tooLarge;
    }
    return IoResult::success();
}

namespace {

// Every piece of the source from its first, together, unless the source refuses them.
IoResult wholeBytes(WriteSource& source, QByteArray& whole) {
    source.restart();
    QByteArray piece;
    while (source.next(piece))
        whole += piece;
    return source.complete();
}

IoResult writeInPlace(const QByteArray& target, WriteSource& source) {
    QByteArray bytes;
    if (const IoResult r = wholeBytes(source, bytes); !r)
        return r;
    return writeInPlace(target, bytes);
}

// Writes the source's pieces from the current position: 0 or the error number.
int writePieces(int fd, WriteSource& source) {
    QByteArray piece;
    while (source.next(piece))
        if (const int error = writeAll(fd, piece))
            return error;
    return 0;
}

// The bytes, as a source of one piece.
class WholeBytes final : public WriteSource {
public:
    explicit WholeBytes(const QByteArray& bytes)
        : bytes_(bytes) {}
    bool next(QByteArray& buffer) override {
        if (given_)
            return false;
        given_ = true;
        buffer = bytes_;
        return true;
    }
    IoResult complete() override { return IoResult::success(); }
    void restart() override { given_ = false; }

private:
    const QByteArray& bytes_;
    bool given_ = false;
};

} // namespace

IoResult writeFileSafely(const QString& path, const QByteArray& bytes) {
    WholeBytes source(bytes);
    return writeFileSafely(path, source);
}

IoResult writeFileSafely(const QString& path, WriteSource& source) {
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
        if (!S_ISREG(status.st_mode)) {
            QByteArray bytes;
            if (const IoResult r = wholeBytes(source, bytes); !r)
                return r;
            return writeToSpecialFile(target, bytes);
        }
    }

    // Every name of a file with several must see the new text.
    if (exists && status.st_nlink > 1)
        return writeInPlace(target, source);

    // An existing file's copy starts private and takes the old mode once written; a new file
    // takes the default permissions (umask, default ACL) from open itself.
    TemporaryFile temporary(target, exists ? 0600 : 0666);
    if (const int error = temporary.error()) {
        if (exists && refusedHere(error))
            return writeInPlace(target, source);
        return failure(error);
    }

    const int fd = temporary.fd().get();
    if (const int error = writePieces(fd, source))
        return failure(error);
    if (const IoResult r = source.complete(); !r)
        return r;
    if (exists) {
        const int error = keepOwnerAttributesAndMode(target, status, fd);
        if (error == kCannotKeep)
            return writeInPlace(target, source);
        if (error != 0)
            return failure(error);
    }
    if (const int error = syncToDisk(fd))
        return failure(error);
    if (const int error = temporary.link(target))
        return failure(error);
    closeSynced(temporary.fd());
    if (const int error = temporary.renameTo(target)) {
        // A sticky folder lets only the file's owner replace it; writing it is allowed.
        if (exists && refusedHere(error))
            return writeInPlace(target, source);
        return failure(error);
    }
    syncFolder(folderOf(target));
    return IoResult::success();
}

int removeTemporaryLeftovers(const QString& path, qint64 process) {
    if (process <= 0 || process == ::getpid())
        return 0;
    const QByteArray target = QFile::encodeName(path);
    const QByteArray folder = folderOf(target);
    const QByteArray stem = temporaryStem(target, process);
    int removed = 0;
    const QStringList names = QDir(QFile::decodeName(folder))
                                  .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& entry : names) {
        const QByteArray name = QFile::encodeName(entry);
        if (!name.startsWith(stem) || name.size() != stem.size() + 6)
            continue;
        const QByteArray full = folder + '/' + name;
        struct stat status;
        if (::lstat(full.constData(), &status) == 0 && S_ISREG(status.st_mode) &&
            status.st_uid == ::geteuid() && ::unlink(full.constData()) == 0)
            ++removed;
    }
    return removed;
}

void setWriteFault(std::function<int(WriteStep)> fault) {
    writeFault() = std::move(fault);
}

IoResult appendToFile(const QString& path, const QByteArray& bytes, unsigned mode) {
    FileDescriptor fd(
        openRetrying(QFile::encodeName(path), O_WRONLY | O_APPEND | O_CREAT, mode_t(mode)));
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
