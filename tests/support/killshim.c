// Preloaded (LD_PRELOAD) into a test's child process: kills the process just before its Nth
// file call on a path under one folder, so that a test can end a program before every step of
// a save in turn. The child arms it (killshim_arm) right before the steps and asks how many
// calls it counted (killshim_disarm) when none was cut. Calls on other paths (the X connection,
// the program's own files elsewhere) are not counted.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

// Puts its own definitions of libc's file calls in front of the real ones. Each wrapper turns its
// path or descriptor into a path as text, lets `step` count it if it lies in the armed folder, and
// then forwards the unchanged arguments to the next definition of the same name. Arming fills the
// folder, its length and the limit that the wrappers read on every call; disarming stops the count
// and returns it. While disarmed, a wrapper only forwards.
static char folder[4096];
static size_t folderLength;
static atomic_int armed;
static atomic_long counted;
// Number of the call to die before, counting from 1. The count never equals 0 or a negative
// number, so such a value lets the whole run through and only counts it.
static long killAt;

// `under` should be absolute and free of symbolic links: descriptors resolve to the real path, and
// both kinds of path are compared with this text.
void killshim_arm(const char* under, long at) {
    snprintf(folder, sizeof folder, "%s", under);
    folderLength = strlen(folder);
    // `underFolder` expects a separator right after the prefix, so "/tmp/a/" is kept as "/tmp/a".
    // A lone "/" stays.
    while (folderLength > 1 && folder[folderLength - 1] == '/')
        folder[--folderLength] = '\0';
    killAt = at;
    atomic_store(&counted, 0);
    // Set last: a thread that sees the shim armed then also sees the folder, the limit and the
    // zeroed count.
    atomic_store(&armed, 1);
}

long killshim_disarm(void) {
    atomic_store(&armed, 0);
    return atomic_load(&counted);
}

static int underFolder(const char* path) {
    // The character after the prefix decides. With "/tmp/a" (length 6), "/tmp/a/x" and "/tmp/a"
    // itself match, while "/tmp/ab" has a 'b' at index 6 and does not. That index can be read
    // because the first 6 characters have already matched.
    return path && strncmp(path, folder, folderLength) == 0 &&
           (path[folderLength] == '/' || path[folderLength] == '\0');
}

// The path a descriptor stands for, or "" when it has none.
static void pathOfFd(int fd, char* out, size_t size) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink writes no terminator, so one byte is kept back for it. On failure it returns -1 and
    // the result becomes "". Pipes and sockets give text such as "pipe:[123]", which does not
    // begin with a slash and so matches no absolute folder. A deleted or unnamed file still shows
    // its folder's path, so writes to it count.
    const ssize_t n = readlink(link, out, size - 1);
    out[n > 0 ? n : 0] = '\0';
}

// A path as the system reads it from a folder descriptor: absolute, or joined to that folder.
static int pathUnder(int dirfd, const char* path) {
    if (!path)
        return 0;
    // An absolute path ignores the folder descriptor, as the system's own *at calls do.
    if (path[0] == '/')
        return underFolder(path);
    char base[4096];
    if (dirfd == AT_FDCWD) {
        if (!getcwd(base, sizeof base))
            return 0;
    } else {
        pathOfFd(dirfd, base, sizeof base);
    }
    char joined[8192];
    // With the working folder "/tmp/a", "x.txt" becomes "/tmp/a/x.txt". Neither getcwd nor
    // readlink is wrapped here, so the lookup adds nothing to the count.
    snprintf(joined, sizeof joined, "%s/%s", base, path);
    return underFolder(joined);
}

static int fdUnder(int fd) {
    char path[4096];
    pathOfFd(fd, path, sizeof path);
    return underFolder(path);
}

// Counts a call that `ours` says concerns the folder, and kills the process before the Nth.
static void step(int ours) {
    // The armed flag is looked at again because another thread may disarm while the path is being
    // worked out.
    if (!atomic_load(&armed) || !ours)
        return;
    // The add returns the old count, so the third call gets 2 + 1 = 3 and dies when the limit is
    // 3. Being atomic, it gives each thread a different number. SIGKILL cannot be caught, so no
    // exit handler runs and no buffered output is flushed.
    if (atomic_fetch_add(&counted, 1) + 1 == killAt)
        kill(getpid(), SIGKILL);
}

// RTLD_NEXT searches the libraries after this one. Calling the function by its plain name would
// enter the wrapper again without end.
#define REAL(name, type) ((type)dlsym(RTLD_NEXT, name))

// Each call first looks whether it concerns the folder (keeping errno as the caller left it),
// then goes on to the real function.
#define CHECK(test)                                                                                \
    do {                                                                                           \
        if (atomic_load(&armed)) {                                                                 \
            const int saved = errno;                                                               \
            step(test);                                                                            \
            errno = saved;                                                                         \
        }                                                                                          \
    } while (0)

// Whether open was given a mode: only with O_CREAT or O_TMPFILE.
static int takesMode(int flags) {
    // O_TMPFILE contains the O_DIRECTORY bit, so it must be compared whole: opening a plain folder
    // would otherwise seem to carry a mode. Reading an argument that was not passed is undefined.
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE;
}

typedef int (*OpenFn)(const char*, int, ...);
typedef int (*OpenAtFn)(int, const char*, int, ...);

// `#name` makes each copy forward to the function of its own name. Opening counts even when it is
// only for reading.
#define OPEN(name)                                                                                 \
    int name(const char* path, int flags, ...) {                                                   \
        va_list args;                                                                              \
        va_start(args, flags);                                                                     \
        const mode_t mode = takesMode(flags) ? va_arg(args, mode_t) : 0;                           \
        va_end(args);                                                                              \
        CHECK(pathUnder(AT_FDCWD, path));                                                          \
        return REAL(#name, OpenFn)(path, flags, mode);                                             \
    }
OPEN(open)
OPEN(open64)

#define OPENAT(name)                                                                               \
    int name(int dirfd, const char* path, int flags, ...) {                                        \
        va_list args;                                                                              \
        va_start(args, flags);                                                                     \
        const mode_t mode = takesMode(flags) ? va_arg(args, mode_t) : 0;                           \
        va_end(args);                                                                              \
        CHECK(pathUnder(dirfd, path));                                                             \
        return REAL(#name, OpenAtFn)(dirfd, path, flags, mode);                                    \
    }
OPENAT(openat)
OPENAT(openat64)

ssize_t write(int fd, const void* data, size_t size) {
    CHECK(fdUnder(fd));
    return REAL("write", ssize_t(*)(int, const void*, size_t))(fd, data, size);
}

// One call is one step, however many parts it gathers.
ssize_t writev(int fd, const struct iovec* parts, int count) {
    CHECK(fdUnder(fd));
    return REAL("writev", ssize_t(*)(int, const struct iovec*, int))(fd, parts, count);
}

#define PWRITE(name)                                                                               \
    ssize_t name(int fd, const void* data, size_t size, off_t offset) {                            \
        CHECK(fdUnder(fd));                                                                        \
        return REAL(#name, ssize_t(*)(int, const void*, size_t, off_t))(fd, data, size, offset);   \
    }
PWRITE(pwrite)
PWRITE(pwrite64)

#define ON_FD(name)                                                                                \
    int name(int fd) {                                                                             \
        CHECK(fdUnder(fd));                                                                        \
        return REAL(#name, int (*)(int))(fd);                                                      \
    }
ON_FD(fsync)
ON_FD(fdatasync)
ON_FD(close)

#define TRUNCATE(name)                                                                             \
    int name(int fd, off_t size) {                                                                 \
        CHECK(fdUnder(fd));                                                                        \
        return REAL(#name, int (*)(int, off_t))(fd, size);                                         \
    }
TRUNCATE(ftruncate)
TRUNCATE(ftruncate64)

#define FALLOCATE(name)                                                                            \
    int name(int fd, int mode, off_t offset, off_t length) {                                       \
        CHECK(fdUnder(fd));                                                                        \
        return REAL(#name, int (*)(int, int, off_t, off_t))(fd, mode, offset, length);             \
    }
FALLOCATE(fallocate)
FALLOCATE(fallocate64)

#define POSIX_FALLOCATE(name)                                                                      \
    int name(int fd, off_t offset, off_t length) {                                                 \
        CHECK(fdUnder(fd));                                                                        \
        return REAL(#name, int (*)(int, off_t, off_t))(fd, offset, length);                        \
    }
POSIX_FALLOCATE(posix_fallocate)
POSIX_FALLOCATE(posix_fallocate64)

int fchmod(int fd, mode_t mode) {
    CHECK(fdUnder(fd));
    return REAL("fchmod", int (*)(int, mode_t))(fd, mode);
}

int chmod(const char* path, mode_t mode) {
    CHECK(pathUnder(AT_FDCWD, path));
    return REAL("chmod", int (*)(const char*, mode_t))(path, mode);
}

int fchown(int fd, uid_t user, gid_t group) {
    CHECK(fdUnder(fd));
    return REAL("fchown", int (*)(int, uid_t, gid_t))(fd, user, group);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
    CHECK(fdUnder(fd));
    return REAL("fsetxattr", int (*)(int, const char*, const void*, size_t, int))(fd, name, value,
                                                                                  size, flags);
}

int fremovexattr(int fd, const char* name) {
    CHECK(fdUnder(fd));
    return REAL("fremovexattr", int (*)(int, const char*))(fd, name);
}

// Creating the armed folder itself counts too, since an exact match is under it.
int mkdir(const char* path, mode_t mode) {
    CHECK(pathUnder(AT_FDCWD, path));
    return REAL("mkdir", int (*)(const char*, mode_t))(path, mode);
}

int unlink(const char* path) {
    CHECK(pathUnder(AT_FDCWD, path));
    return REAL("unlink", int (*)(const char*))(path);
}

int unlinkat(int dirfd, const char* path, int flags) {
    CHECK(pathUnder(dirfd, path));
    return REAL("unlinkat", int (*)(int, const char*, int))(dirfd, path, flags);
}

int rename(const char* from, const char* to) {
    // A move into, out of or within the folder counts, and only once even when both ends lie
    // inside.
    CHECK(pathUnder(AT_FDCWD, from) || pathUnder(AT_FDCWD, to));
    return REAL("rename", int (*)(const char*, const char*))(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    // Each name is resolved against its own folder descriptor.
    CHECK(pathUnder(fromDir, from) || pathUnder(toDir, to));
    return REAL("renameat", int (*)(int, const char*, int, const char*))(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    CHECK(pathUnder(fromDir, from) || pathUnder(toDir, to));
    return REAL("renameat2", int (*)(int, const char*, int, const char*, unsigned))(
        fromDir, from, toDir, to, flags);
}

int link(const char* from, const char* to) {
    // Only the new name decides: linking a file from the folder to a place outside adds nothing
    // there.
    CHECK(pathUnder(AT_FDCWD, to));
    return REAL("link", int (*)(const char*, const char*))(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    // The source may be a /proc/self/fd path that gives an unnamed file its name, so the target
    // alone tells whether the folder changes.
    CHECK(pathUnder(toDir, to));
    return REAL("linkat", int (*)(int, const char*, int, const char*, int))(fromDir, from, toDir,
                                                                            to, flags);
}
