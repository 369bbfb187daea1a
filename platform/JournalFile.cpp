#include "platform/JournalFile.h"

#include "platform/FdWrites.h"
#include "platform/SafeFileCopy.h"
#include "platform/SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const QByteArray kMagic = QByteArrayLiteral("Marlune journal 1");
const QString kSuffix = QStringLiteral(".journal");

// The start time of a process in clock ticks since boot, field 22 of /proc/PID/stat; 0 when it
// does not run.
quint64 startTimeOf(qint64 id) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(id));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The command name in field 2 may hold blanks and parentheses: count from its last ")".
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // fields[0] is field 3 (the state), so field 22 is fields[19].
    return fields.size() > 19 ? fields[19].toULongLong() : 0;
}

int retried(auto call) {
    int r;
    do
        r = call();
    while (r < 0 && errno == EINTR);
    return r;
}

IoResult failure(const QString& path) {
    return IoResult::failure(path + QStringLiteral(": ") + systemReason(errno));
}

QByteArray headerValue(const QList<QByteArray>& lines, const QByteArray& key) {
    const QByteArray prefix = key + '=';
    for (const QByteArray& line : lines)
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return {};
}

} // namespace

ProcessIdentity currentProcess() {
    const qint64 id = ::getpid();
    return {id, startTimeOf(id)};
}

bool processRunning(const ProcessIdentity& process) {
    if (process.id <= 0)
        return false;
    const quint64 start = startTimeOf(process.id);
    return start != 0 && start == process.start;
}

QByteArray journalBytes(const Journal& journal) {
    QByteArray out = kMagic + '\n';
    out += "page=" + QFile::encodeName(journal.pagePath).toPercentEncoding("/") + '\n';
    out += "process=" + QByteArray::number(journal.processId) + ' ' +
           QByteArray::number(journal.processStart) + '\n';
    out += "codepage=" + journal.codePage.toPercentEncoding() + '\n';
    out += QByteArray("bom=") + (journal.bom ? '1' : '0') + '\n';
    out += QByteArray("lineends=") + (journal.lfLineEnds ? "lf" : "crlf") + '\n';
    out += QByteArray("content=") + (journal.content == Journal::Content::Text ? "text" : "bytes") +
           '\n';
    out += '\n';
    out += journal.body;
    return out;
}

std::optional<Journal> parseJournal(const QByteArray& bytes) {
    const qsizetype end = bytes.indexOf("\n\n");
    if (!bytes.startsWith(kMagic + '\n') || end < 0)
        return std::nullopt;
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    Journal j;
    j.pagePath = QFile::decodeName(QByteArray::fromPercentEncoding(headerValue(lines, "page")));
    const QList<QByteArray> process = headerValue(lines, "process").split(' ');
    j.processId = process.value(0).toLongLong();
    j.processStart = process.value(1).toULongLong();
    j.codePage = QByteArray::fromPercentEncoding(headerValue(lines, "codepage"));
    j.bom = headerValue(lines, "bom") == "1";
    j.lfLineEnds = headerValue(lines, "lineends") == "lf";
    const QByteArray content = headerValue(lines, "content");
    if (content != "text" && content != "bytes")
        return std::nullopt;
    j.content = content == "text" ? Journal::Content::Text : Journal::Content::Bytes;
    if (j.codePage.isEmpty())
        j.codePage = QByteArrayLiteral("UTF-8");
    j.body = bytes.mid(end + 2);
    return j;
}

QString journalPath(const QString& folder, const QString& pagePath, qint64 processId, int window) {
    if (pagePath.isEmpty())
        return folder + QStringLiteral("New File-%1-%2").arg(window).arg(processId) + kSuffix;
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(pagePath), QCryptographicHash::Sha1)
            .toHex()
            .left(8);
    // The page's name keeps the journal easy to find by hand; a long one is shortened so
    // that the whole name stays within the system's limit.
    const QString name = QFileInfo(pagePath).fileName().left(100);
    return folder + name + u'-' + QString::fromLatin1(hash) + u'-' + QString::number(processId) +
           kSuffix;
}

IoResult writeJournal(const QString& path, const Journal& journal) {
    const QString folder = QFileInfo(path).path();
    // The home folder, the last resort of a rescue, holds the user's own files and is left as
    // it is; any other folder is made the user's alone.
    if (QDir::cleanPath(folder) != QDir::cleanPath(QDir::homePath()))
        if (const IoResult r = preparePrivateFolder(folder); !r)
            return r;
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".new";
    ::unlink(temporary.constData()); // left by a write that did not finish
    const int fd = retried([&] {
        return ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                      0600);
    });
    if (fd < 0)
        return failure(path);
    int error = writeEvery(fd, journalBytes(journal));
    if (error == 0)
        error = syncRetrying(fd);
    ::close(fd);
    if (error != 0) {
        ::unlink(temporary.constData());
        errno = error;
        return failure(path);
    }
    if (retried([&] { return ::rename(temporary.constData(), target.constData()); }) != 0) {
        const IoResult r = failure(path);
        ::unlink(temporary.constData());
        return r;
    }
    // The new name is on disk only once its folder is synced.
    const int dir =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        syncRetrying(dir);
        ::close(dir);
    }
    return IoResult::success();
}

std::optional<Journal> readJournal(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<Journal> j = parseJournal(f.readAll());
    if (j) {
        j->file = path;
        j->written = QFileInfo(path).lastModified();
    }
    return j;
}

bool removeJournal(const QString& path) {
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
}

QList<Journal> orphanJournals(const QString& folder, const QString& pagePath) {
    const QString prefix = pagePath.isEmpty()
                               ? QStringLiteral("New File-")
                               : QFileInfo(journalPath(folder, pagePath, 0))
                                     .fileName()
                                     .chopped(QStringLiteral("0").size() + kSuffix.size());
    QList<Journal> found;
    // Not a name filter: a page's name may hold the filter's wildcards.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        if (!name.startsWith(prefix) || !name.endsWith(kSuffix))
            continue;
        std::optional<Journal> j = readJournal(folder + name);
        if (!j || j->pagePath != pagePath)
            continue;
        if (processRunning({j->processId, j->processStart}))
            continue; // another copy of the program is still working on it
        found << *j;
    }
    std::sort(found.begin(), found.end(),
              [](const Journal& a, const Journal& b) { return a.written > b.written; });
    return found;
}

} // namespace platform
