#include "platform/SafeFileCopy.h"

#include "platform/SafeFile.h"
#include "platform/SystemError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The first line of every kept copy, then its process, its size and its original's name.
constexpr char kCopyMark[] = "MARLUNE-KEPT-COPY 1";
const QString kCopyStem = QStringLiteral("kept-");
const QString kCopySuffix = QStringLiteral(".copy");

IoResult failure(const QString& what, int error) {
    return IoResult::failure(what + QStringLiteral(": ") + systemReason(error));
}

int retried(int (*call)(int), int fd) {
    for (;;) {
        if (call(fd) == 0)
            return 0;
        if (errno != EINTR)
            return errno;
    }
}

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
        data += n;
        left -= n;
    }
    return 0;
}

QString withSlash(QString folder) {
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

} // namespace

QString stateFolderPathFor(const QString& stateHome, const QString& home) {
    // A relative XDG_STATE_HOME is ignored, as the XDG base directory rules say.
    const QString base =
        QDir::isAbsolutePath(stateHome) ? stateHome : home + QStringLiteral("/.local/state");
    return withSlash(base) + QStringLiteral("marlune/");
}

QString stateFolderPath() {
    return stateFolderPathFor(qEnvironmentVariable("XDG_STATE_HOME"), QDir::homePath());
}

IoResult preparePrivateFolder(const QString& folder) {
    QByteArray bytes = QFile::encodeName(folder);
    while (bytes.size() > 1 && bytes.endsWith('/'))
        bytes.chop(1);
    // Every missing folder on the way is made private, as the XDG rules ask of base folders.
    for (qsizetype slash = bytes.indexOf('/', 1);; slash = bytes.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? bytes : bytes.left(slash);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return failure(QFile::decodeName(part), errno);
        if (slash < 0)
            break;
    }
    struct stat status;
    if (::lstat(bytes.constData(), &status) != 0)
        return failure(folder, errno);
    if (!S_ISDIR(status.st_mode))
        return failure(folder, ENOTDIR);
    if (status.st_uid != ::geteuid())
        return IoResult::failure(folder + QStringLiteral(": ほかのユーザーのフォルダです"));
    if ((status.st_mode & 07777) != 0700 && ::chmod(bytes.constData(), 0700) != 0)
        return failure(folder, errno);
    if (::access(bytes.constData(), W_OK | X_OK) != 0)
        return failure(folder, errno);
    return IoResult::success();
}

namespace {

// writePrivateFile with the content in two parts, so that a large one is not copied to join
// them.
IoResult writePrivateParts(const QString& folder, const QString& stem, const QString& suffix,
                           const QByteArray& head, const QByteArray& bytes, QString& path) {
    const QString start = withSlash(folder) + stem;
    for (int n = 1; n < 10000; ++n) {
        path = start + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + suffix;
        const QByteArray name = QFile::encodeName(path);
        int fd;
        do
            fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        0600);
        while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return failure(path, errno);
        }
        int error = writeEvery(fd, head);
        if (error == 0)
            error = writeEvery(fd, bytes);
        if (error == 0)
            error = retried(::fsync, fd);
        ::close(fd);
        if (error != 0) {
            ::unlink(name.constData());
            return failure(path, error);
        }
        // The name must survive a crash as well as the bytes.
        const int folderFd =
            ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd >= 0) {
            retried(::fsync, folderFd);
            ::close(folderFd);
        }
        return IoResult::success();
    }
    return failure(start, EEXIST);
}

} // namespace

IoResult writePrivateFile(const QString& folder, const QString& stem, const QString& suffix,
                          const QByteArray& bytes, QString& path) {
    return writePrivateParts(folder, stem, suffix, {}, bytes, path);
}

IoResult keepCopy(const QString& original, const QByteArray& bytes, KeptCopy& out) {
    out = KeptCopy{};
    out.original = QDir::isAbsolutePath(original)
                       ? original
                       : QDir::currentPath() + QLatin1Char('/') + original;
    out.pid = qint64(::getpid());
    const QByteArray head = QByteArray(kCopyMark) + '\n' + QByteArray::number(out.pid) + '\n' +
                            QByteArray::number(bytes.size()) + '\n' +
                            QFile::encodeName(out.original).toPercentEncoding("/") + '\n';
    const QString stem = kCopyStem + QString::number(out.pid) + u'-' +
                         QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString folder = stateFolderPath();
    if (const IoResult r = preparePrivateFolder(folder); !r)
        return r;
    if (const IoResult r = writePrivateParts(folder, stem, kCopySuffix, head, bytes, out.path); !r)
        return r;
    out.bytes = bytes;
    return IoResult::success();
}

namespace {

// The header of a copy: false when the bytes are not one.
bool parseCopy(const QByteArray& content, KeptCopy& out, qsizetype& bodyStart,
               qsizetype& bodySize) {
    qsizetype pos = 0;
    QByteArrayList fields;
    for (int i = 0; i < 4; ++i) {
        const qsizetype end = content.indexOf('\n', pos);
        if (end < 0)
            return false;
        fields << content.mid(pos, end - pos);
        pos = end + 1;
    }
    bool pidOk = false;
    bool sizeOk = false;
    out.pid = fields[1].toLongLong(&pidOk);
    bodySize = qsizetype(fields[2].toLongLong(&sizeOk));
    if (fields[0] != kCopyMark || !pidOk || !sizeOk || bodySize < 0)
        return false;
    out.original = QFile::decodeName(QByteArray::fromPercentEncoding(fields[3]));
    bodyStart = pos;
    return true;
}

} // namespace

IoResult readKeptCopy(const QString& path, KeptCopy& out) {
    out = KeptCopy{};
    QByteArray content;
    if (const IoResult r = readWholeFile(path, content); !r)
        return r;
    qsizetype start = 0;
    qsizetype size = 0;
    if (!parseCopy(content, out, start, size) || content.size() - start != size)
        return IoResult::failure(path + QStringLiteral(": 控えが途中で切れています"));
    out.path = path;
    out.bytes = content.sliced(start);
    return IoResult::success();
}

QList<KeptCopy> keptCopies(const QString& folder) {
    QList<std::pair<qint64, KeptCopy>> found;
    const QDir dir(folder);
    for (const QFileInfo& info :
         dir.entryInfoList({kCopyStem + u'*' + kCopySuffix}, QDir::Files | QDir::Hidden)) {
        KeptCopy copy;
        if (!readKeptCopy(info.filePath(), copy))
            continue;
        copy.bytes.clear();
        found.append({info.lastModified().toMSecsSinceEpoch(), std::move(copy)});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<KeptCopy> copies;
    for (auto& entry : found)
        copies.append(std::move(entry.second));
    return copies;
}

IoResult removeKeptCopy(const KeptCopy& copy) {
    if (::unlink(QFile::encodeName(copy.path).constData()) != 0 && errno != ENOENT)
        return failure(copy.path, errno);
    return IoResult::success();
}

IoResult restoreKeptCopy(const KeptCopy& copy) {
    KeptCopy whole;
    if (const IoResult r = readKeptCopy(copy.path, whole); !r)
        return r;
    if (const IoResult r = writeFileSafely(whole.original, whole.bytes); !r)
        return r;
    return removeKeptCopy(whole);
}

} // namespace platform
