/*
 * Keeps a file's old bytes as a journal in a private folder and can put them back over the file.
 * Keeping a copy prepares the folder first and then writes the journal; reading, listing and
 * restoring turn such journals back into KeptCopy values. No state is held in memory between
 * calls: the path of the copy links them, and the journal itself carries the original's path.
 */
#include "platform/SafeFileCopy.h"

#include "platform/FdWrites.h"

#include "platform/JournalFile.h"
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

IoResult failure(const QString& what, int error) {
    return IoResult::failure(what + QStringLiteral(": ") + systemReason(error));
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
    // Both "/x" and "/x/" as the base give "/x/marlune/".
    return withSlash(base) + QStringLiteral("marlune/");
}

QString stateFolderPath() {
    return stateFolderPathFor(qEnvironmentVariable("XDG_STATE_HOME"), QDir::homePath());
}

IoResult preparePrivateFolder(const QString& folder) {
    QByteArray bytes = QFile::encodeName(folder);
    // With a slash at the end, lstat below would follow a link instead of seeing it. The size test
    // leaves "/" itself whole.
    while (bytes.size() > 1 && bytes.endsWith('/'))
        bytes.chop(1);
    // Every missing folder on the way is made private, as the XDG rules ask of base folders.
    for (qsizetype slash = bytes.indexOf('/', 1);; slash = bytes.indexOf('/', slash + 1)) {
        // For "/a/b" the first pass makes "/a", and the second finds no further slash and makes
        // "/a/b". The search starts at 1, so the root is never a part.
        const QByteArray part = slash < 0 ? bytes : bytes.left(slash);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return failure(QFile::decodeName(part), errno);
        if (slash < 0)
            break;
    }
    struct stat status;
    // lstat does not follow a link in the last place, so a link to a folder fails as ENOTDIR.
    if (::lstat(bytes.constData(), &status) != 0)
        return failure(folder, errno);
    if (!S_ISDIR(status.st_mode))
        return failure(folder, ENOTDIR);
    if (status.st_uid != ::geteuid())
        return IoResult::failure(folder + QStringLiteral(": ほかのユーザーのフォルダです"));
    // The mask takes in the setuid, setgid and sticky bits, so 02700 is also reset to 0700.
    if ((status.st_mode & 07777) != 0700 && ::chmod(bytes.constData(), 0700) != 0)
        return failure(folder, errno);
    // The mode alone does not show everything: a folder on a read-only file system passes the
    // checks above and fails here.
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
    // The first try has no number, the next ends in "-2", and the last in "-9999". O_EXCL makes a
    // taken name fail with EEXIST, so an existing file is never overwritten.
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
        // The first error is kept and the later steps are skipped, so the reason reported is that
        // of the step that failed.
        if (error == 0)
            error = writeEvery(fd, bytes);
        if (error == 0)
            error = syncRetrying(fd);
        ::close(fd);
        // An incomplete file is removed, so that its name cannot be taken for a whole one.
        if (error != 0) {
            ::unlink(name.constData());
            return failure(path, error);
        }
        // The name must survive a crash as well as the bytes.
        const int folderFd =
            ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A folder that cannot be opened or flushed does not fail the write, as the file's own
        // bytes are already flushed.
        if (folderFd >= 0) {
            syncRetrying(folderFd);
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

namespace {

// A kept copy is a journal of its own beside the page's journal, with the page's old bytes:
// "index.html-1a2b3c4d-12345-old.journal".
const QString kCopyEnd = QStringLiteral("-old.journal");

// Relies on journalPath ending in ".journal": that ending is cut and replaced, so a page's journal
// and its kept copy differ in name for the same process.
QString copyPath(const QString& folder, const QString& original, qint64 process) {
    QString path = journalPath(folder, original, process);
    path.chop(QStringLiteral(".journal").size());
    return path + kCopyEnd;
}

KeptCopy keptCopyOf(const Journal& journal) {
    KeptCopy copy;
    copy.path = journal.file;
    copy.original = journal.pagePath;
    copy.pid = journal.processId;
    copy.bytes = journal.body;
    return copy;
}

} // namespace

IoResult keepCopy(const QString& original, const QByteArray& bytes, KeptCopy& out) {
    out = KeptCopy{};
    Journal journal;
    // The path is stored absolute, since a later process that restores the copy may run in another
    // current folder.
    journal.pagePath = QDir::isAbsolutePath(original)
                           ? original
                           : QDir::currentPath() + QLatin1Char('/') + original;
    const ProcessIdentity process = currentProcess();
    journal.processId = process.id;
    journal.processStart = process.start;
    journal.content = Journal::Content::Bytes;
    // True for "a\nb", false for "a\r\nb" and for bytes without any line break.
    journal.lfLineEnds = bytes.contains('\n') && !bytes.contains('\r');
    journal.body = bytes;
    const QString folder = stateFolderPath();
    if (const IoResult r = preparePrivateFolder(folder); !r)
        return r;
    journal.file = copyPath(folder, journal.pagePath, journal.processId);
    // On failure `out` stays empty, as it was reset at the start and is filled only once the
    // journal is written.
    if (const IoResult r = writeJournal(journal.file, journal); !r)
        return r;
    out = keptCopyOf(journal);
    return IoResult::success();
}

IoResult readKeptCopy(const QString& path, KeptCopy& out) {
    out = KeptCopy{};
    const std::optional<Journal> journal = readJournal(path);
    // Refuses a journal of another content kind, and one that names no page, as there would be
    // nowhere to restore it to.
    if (!journal || journal->content != Journal::Content::Bytes || journal->pagePath.isEmpty())
        return IoResult::failure(path + QStringLiteral(": 元の内容の控えではありません"));
    out = keptCopyOf(*journal);
    return IoResult::success();
}

QList<KeptCopy> keptCopies(const QString& folder) {
    QList<std::pair<QDateTime, KeptCopy>> found;
    const QString start = folder.endsWith(u'/') ? folder : folder + u'/';
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        // The name is tested before the file is read, so other journals in the folder are not
        // opened.
        if (!name.endsWith(kCopyEnd))
            continue;
        const std::optional<Journal> journal = readJournal(start + name);
        if (!journal || journal->content != Journal::Content::Bytes)
            continue;
        KeptCopy copy = keptCopyOf(*journal);
        // Drops the content, so that a long list does not hold every old file in memory.
        copy.bytes.clear();
        found.append({journal->written, std::move(copy)});
    }
    // Copies with equal times keep the order in which the folder listed them.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<KeptCopy> copies;
    for (auto& entry : found)
        copies.append(std::move(entry.second));
    return copies;
}

IoResult removeKeptCopy(const KeptCopy& copy) {
    if (!removeJournal(copy.path))
        return failure(copy.path, errno);
    return IoResult::success();
}

IoResult restoreKeptCopy(const KeptCopy& copy) {
    // The copy is read again from disk because one from keptCopies has no bytes, and writing those
    // would empty the original.
    KeptCopy whole;
    if (const IoResult r = readKeptCopy(copy.path, whole); !r)
        return r;
    // The copy is removed only after this write succeeds; on failure it stays for another try.
    if (const IoResult r = writeFileSafely(whole.original, whole.bytes); !r)
        return r;
    return removeKeptCopy(whole);
}

} // namespace platform
