/*
 * Turns a page's unsaved state into a journal with a readable header, stores it by replacing the
 * file whole or by appending records, and reads it back for recovery. journalBytes and
 * parseJournal are the two directions of the format, as logBytes and parseLog are for the edit
 * records, so each pair has to change together. A whole write goes to a temporary name, is synced
 * and then renamed; an append extends the file in place. Recovery runs from orphanJournals through
 * readJournal to parseJournal, and applyLog then replays the edits on the starting text.
 */
#include "platform/JournalFile.h"

#include "platform/FdWrites.h"
#include "platform/SafeFileCopy.h"
#include "platform/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// journalBytes writes only the second form as its first line, while parseJournal accepts both.
const QByteArray kMagic1 = QByteArrayLiteral("Marlune journal 1");
const QByteArray kMagic2 = QByteArrayLiteral("Marlune journal 2");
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
    // For "7 (a b) S 1", close + 2 skips the parenthesis and the blank after it, so the split
    // begins at "S".
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // fields[0] is field 3 (the state), so field 22 is fields[19].
    return fields.size() > 19 ? fields[19].toULongLong() : 0;
}

// Repeats a system call for as long as a signal interrupts it. The call has to report failure as a
// negative number with errno set.
int retried(auto call) {
    int r;
    do
        r = call();
    while (r < 0 && errno == EINTR);
    return r;
}

// The default argument reads errno at the moment of the call, so this has to come before any close
// or unlink that may overwrite it. Where such a call stands between, the saved code is passed
// instead.
IoResult failure(const QString& path, int error = errno) {
    return IoResult::failure(path + QStringLiteral(": ") + systemReason(error));
}

// The first match wins. A missing key and an empty value both give an empty array, so callers
// cannot tell them apart. parseLog uses it too, on the blank-separated fields of an edit line.
QByteArray headerValue(const QList<QByteArray>& lines, const QByteArray& key) {
    const QByteArray prefix = key + '=';
    for (const QByteArray& line : lines)
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return {};
}

// The nanoseconds are padded to nine digits: 5 seconds and 42 nanoseconds become "5.000000042".
QByteArray timeText(qint64 seconds, qint64 nanoseconds) {
    return QByteArray::number(seconds) + '.' +
           QByteArray::number(nanoseconds).rightJustified(9, '0');
}

// The part after the point is read as a whole number of nanoseconds, which is why the upper bound
// is one second's worth. The leading zeros that timeText adds do not change the number.
bool parseTime(const QByteArray& text, qint64& seconds, qint64& nanoseconds) {
    const QList<QByteArray> parts = text.split('.');
    bool ok = parts.size() == 2;
    if (ok)
        seconds = parts[0].toLongLong(&ok);
    if (ok)
        nanoseconds = parts[1].toLongLong(&ok);
    return ok && nanoseconds >= 0 && nanoseconds < 1000000000;
}

// The order of the five fields is the one parseStamp reads. The regular flag is not written.
QByteArray stampText(const FileStamp& stamp) {
    return QByteArray::number(stamp.device) + ' ' + QByteArray::number(stamp.inode) + ' ' +
           QByteArray::number(stamp.size) + ' ' +
           timeText(stamp.modifiedSeconds, stamp.modifiedNanoseconds) + ' ' +
           timeText(stamp.changedSeconds, stamp.changedNanoseconds);
}

// Each conversion runs only while the earlier ones succeeded, so one bad field gives no stamp at
// all instead of a partly filled one.
std::optional<FileStamp> parseStamp(const QByteArray& text) {
    const QList<QByteArray> fields = text.split(' ');
    if (fields.size() != 5)
        return std::nullopt;
    FileStamp stamp;
    bool ok = false;
    stamp.device = fields[0].toULongLong(&ok);
    if (ok)
        stamp.inode = fields[1].toULongLong(&ok);
    if (ok)
        stamp.size = fields[2].toLongLong(&ok);
    if (ok)
        ok = parseTime(fields[3], stamp.modifiedSeconds, stamp.modifiedNanoseconds);
    if (ok)
        ok = parseTime(fields[4], stamp.changedSeconds, stamp.changedNanoseconds);
    // The comparison of stamps includes this flag, so without it a parsed stamp would never equal
    // one read from a plain file.
    stamp.regular = true; // only a page's file is stamped
    return ok ? std::optional<FileStamp>(stamp) : std::nullopt;
}

// "<length> <SHA-1>" of a body or a base file.
bool parseSized(const QByteArray& text, qint64& size, QByteArray& hash) {
    const QList<QByteArray> fields = text.split(' ');
    // A SHA-1 in hex has 40 digits; only the length is tested here, not the digits.
    bool ok = fields.size() == 2 && fields[1].size() == 40;
    if (ok)
        size = fields[0].toLongLong(&ok);
    hash = fields.value(1);
    return ok && size >= 0;
}

// The line of one edit without its check, as the check is made over it.
QByteArray editLine(const JournalEdit& edit) {
    // Both the writer and the parser make the check over this text, so a change in its spacing or
    // field order would make the edits in existing journals fail their checks.
    return "edit at=" + QByteArray::number(edit.at) +
           " removed=" + QByteArray::number(edit.removed) +
           " inserted=" + QByteArray::number(edit.inserted.size()) +
           " length=" + QByteArray::number(edit.length);
}

// The line, its newline and the inserted bytes all go into the hash, so a changed number shows as
// well as a changed text.
QByteArray editCheck(const QByteArray& line, const QByteArray& inserted) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(line);
    hash.addData(QByteArrayView("\n", 1));
    hash.addData(inserted);
    return hash.result().toHex().left(8);
}

// The value of "key=<number>" in a line of fields; -1 when absent or not a number.
qint64 fieldNumber(const QList<QByteArray>& fields, const QByteArray& key) {
    const QByteArray prefix = key + '=';
    for (const QByteArray& field : fields)
        if (field.startsWith(prefix)) {
            bool ok = false;
            const qint64 n = field.mid(prefix.size()).toLongLong(&ok);
            // A negative number counts as unreadable too, so callers need a single test, below
            // zero, for absent, malformed and negative values.
            return ok && n >= 0 ? n : -1;
        }
    return -1;
}

// Reads the log from `pos` to the end of the bytes into the journal; damaged at the first
// record that is cut short or fails its check.
void parseLog(const QByteArray& bytes, qsizetype pos, Journal& j) {
    // pos stands on the newline that opens a record, not on its first letter. For "\nsave\n" the
    // line is the 4 bytes from pos + 1, and pos moves on by 6. When the reading stops at a bad
    // record, those before it stay in the log.
    while (pos < bytes.size()) {
        const qsizetype lineEnd = bytes.indexOf('\n', pos + 1);
        if (bytes.at(pos) != '\n' || lineEnd < 0) {
            j.damaged = true;
            return;
        }
        const QByteArray line = bytes.mid(pos + 1, lineEnd - pos - 1);
        pos = lineEnd + 1;
        if (line == "save") {
            // A later edit clears this again, so it stays true only when the last intact record is
            // a save mark.
            j.saving = true;
            continue;
        }
        const QList<QByteArray> fields = line.split(' ');
        JournalEdit edit;
        edit.at = fieldNumber(fields, "at");
        edit.removed = fieldNumber(fields, "removed");
        const qint64 inserted = fieldNumber(fields, "inserted");
        edit.length = fieldNumber(fields, "length");
        const QByteArray check = headerValue(fields, "check");
        // The inserted length is compared with the bytes that are left, so a huge number in a
        // damaged line cannot overflow a sum or reach past the end.
        if (fields.value(0) != "edit" || edit.at < 0 || edit.removed < 0 || inserted < 0 ||
            edit.length < 0 || inserted > bytes.size() - pos) {
            j.damaged = true;
            return;
        }
        edit.inserted = bytes.mid(pos, qsizetype(inserted));
        pos += qsizetype(inserted);
        // The check is made over a line rebuilt from the parsed numbers, which keeps the check
        // field itself out of it. editLine takes the inserted count from edit.inserted, so that
        // has to be filled first.
        if (check != editCheck(editLine(edit), edit.inserted)) {
            j.damaged = true;
            return;
        }
        j.log.append(std::move(edit));
        j.saving = false;
    }
}

// Opens a file of this user's own for reading, never through a link and without waiting on a
// pipe: -1 unless it is a regular file owned by this user of at most `limit` bytes.
int openOwnRegular(const QByteArray& name, qint64 limit, struct stat& status) {
    const int fd = retried(
        [&] { return ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0)
        return -1;
    // These tests look at the open descriptor, so they hold for the very file that is read, even
    // if the name comes to mean another one meanwhile. The caller takes the size and modification
    // time from the same status.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
        status.st_size > limit) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads at most `limit` + 1 bytes from the descriptor: false on a read error.
bool readAllBounded(int fd, qint64 size, qint64 limit, QByteArray& out) {
    // The extra byte lets a file of just the expected size end in a short read without another
    // round. With size 10 and limit 100 the buffer grows from 11 to 22, 44, 88 and 101 bytes; once
    // 101 are full the loop ends, and the caller sees the excess from the size of the result.
    QByteArray data(qsizetype(std::min(size, limit) + 1), Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        if (got == data.size()) {
            if (data.size() > limit)
                break; // grew past the limit meanwhile
            data.resize(qsizetype(std::min<qint64>(qint64(data.size()) * 2, limit + 1)));
        }
        const qsizetype room = data.size() - got;
        qsizetype n = 0;
        if (readFilling(fd, data.data() + got, room, n) != 0)
            return false;
        got += n;
        if (n < room)
            break; // the end
    }
    data.resize(got);
    out = std::move(data);
    return true;
}

// A folder that cannot be opened or synced is not reported: by then the journal already stands
// under its final name.
void syncFolderOf(const QString& path) {
    const int dir = ::open(QFile::encodeName(QFileInfo(path).path()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        syncRetrying(dir);
        ::close(dir);
    }
}

} // namespace

ProcessIdentity currentProcess() {
    const qint64 id = ::getpid();
    return {id, startTimeOf(id)};
}

bool processRunning(const ProcessIdentity& process) {
    // A journal whose process line is missing or unreadable parses to id 0 and so counts as no
    // longer running.
    if (process.id <= 0)
        return false;
    const quint64 start = startTimeOf(process.id);
    // startTimeOf gives 0 for a process that is gone, so without the first test a stored start of
    // 0 would match it and count as running.
    return start != 0 && start == process.start;
}

QByteArray contentHash(QByteArrayView bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

QByteArray journalBytes(const Journal& journal) {
    QByteArray out = kMagic2 + '\n';
    // Percent-encoding keeps a newline in a file name from breaking the header, and slashes are
    // left as they are for the reader. The encoded bytes are those of the file system, which
    // parseJournal hands back to decodeName.
    out += "page=" + QFile::encodeName(journal.pagePath).toPercentEncoding("/") + '\n';
    out += "process=" + QByteArray::number(journal.processId) + ' ' +
           QByteArray::number(journal.processStart) + '\n';
    out += "codepage=" + journal.codePage.toPercentEncoding() + '\n';
    out += QByteArray("bom=") + (journal.bom ? '1' : '0') + '\n';
    out += QByteArray("lineends=") + (journal.lfLineEnds ? "lf" : "crlf") + '\n';
    out += QByteArray("content=") + (journal.content == Journal::Content::Text ? "text" : "bytes") +
           '\n';
    if (journal.pageStamp)
        out += "stamp=" + stampText(*journal.pageStamp) + '\n';
    // Either a base line or a body line is written, not both. parseJournal looks for base first
    // and requires body when there is none.
    if (journal.base == Journal::Base::File)
        out += "base=file " + QByteArray::number(journal.baseSize) + ' ' + journal.baseHash + '\n';
    else
        out += "body=" + QByteArray::number(journal.body.size()) + ' ' + contentHash(journal.body) +
               '\n';
    // Together with the newline before it this makes the first "\n\n" of the file, where
    // parseJournal ends the header. No header line may therefore be empty.
    out += '\n';
    if (journal.base == Journal::Base::Body)
        out += journal.body;
    out += logBytes(journal.log, journal.saving);
    return out;
}

QByteArray logBytes(const QList<JournalEdit>& edits, bool saving) {
    QByteArray out;
    for (const JournalEdit& edit : edits) {
        const QByteArray line = editLine(edit);
        // The leading newline separates the record from a body or an inserted text that has no
        // line end of its own, and parseLog insists on it. Inserting "ab" at 5 into 10 characters
        // gives a line with at=5 removed=0 inserted=2 length=12 and its check, then the two bytes.
        out += '\n' + line + " check=" + editCheck(line, edit.inserted) + '\n';
        out += edit.inserted;
    }
    if (saving)
        out += "\nsave\n";
    return out;
}

std::optional<Journal> parseJournal(const QByteArray& bytes) {
    const bool version1 = bytes.startsWith(kMagic1 + '\n');
    const qsizetype end = bytes.indexOf("\n\n");
    if ((!version1 && !bytes.startsWith(kMagic2 + '\n')) || end < 0)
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
    // An unknown content word refuses the journal, whereas a missing bom or lineends line just
    // reads as false and an empty code page falls back to UTF-8.
    if (content != "text" && content != "bytes")
        return std::nullopt;
    j.content = content == "text" ? Journal::Content::Text : Journal::Content::Bytes;
    if (j.codePage.isEmpty())
        j.codePage = QByteArrayLiteral("UTF-8");
    const qsizetype start = end + 2;
    if (version1) {
        j.body = bytes.mid(start);
        return j;
    }
    // A stamp that does not parse leaves pageStamp empty; the journal is neither refused nor
    // marked as damaged for it.
    if (const QByteArray stamp = headerValue(lines, "stamp"); !stamp.isEmpty())
        j.pageStamp = parseStamp(stamp);

    if (const QByteArray base = headerValue(lines, "base"); !base.isEmpty()) {
        // mid(5) drops the five bytes of "file ". Such a journal holds no text of its own, so its
        // log begins right after the header.
        if (!base.startsWith("file ") || j.content != Journal::Content::Text ||
            !parseSized(base.mid(5), j.baseSize, j.baseHash))
            return std::nullopt;
        j.base = Journal::Base::File;
        parseLog(bytes, start, j);
        return j;
    }
    qint64 size = 0;
    QByteArray hash;
    if (!parseSized(headerValue(lines, "body"), size, hash))
        return std::nullopt;
    // The comparison is with the bytes that remain, so start + size cannot overflow below. With
    // the body incomplete there is no place where a log could begin, and the log stays empty.
    if (size > bytes.size() - start) { // cut short: what is there is all there is
        j.body = bytes.mid(start);
        j.damaged = true;
        return j;
    }
    j.body = bytes.mid(start, qsizetype(size));
    // A body that fails its hash is kept and its log is still read, since the length alone tells
    // where the log begins.
    if (contentHash(j.body) != hash)
        j.damaged = true;
    parseLog(bytes, start + qsizetype(size), j);
    return j;
}

bool applyLog(QString& text, const QList<JournalEdit>& log) {
    for (const JournalEdit& edit : log) {
        // Comparing by subtraction avoids an overflowing sum: on a text of 10 characters, at=8
        // allows removed to be at most 2. Negative values do not come from parseLog, which refuses
        // them.
        if (edit.at > text.size() || edit.removed > text.size() - edit.at)
            return false;
        const QString inserted = QString::fromUtf8(edit.inserted);
        // The recorded length ties an edit to the text it was made on: 10 characters with 2
        // removed and 5 inserted have to give 13. The inserted part is counted after decoding, in
        // UTF-16 units and not in UTF-8 bytes.
        if (text.size() - edit.removed + inserted.size() != edit.length)
            return false;
        text.replace(edit.at, edit.removed, inserted);
    }
    return true;
}

QString journalPath(const QString& folder, const QString& pagePath, qint64 processId, int window) {
    if (pagePath.isEmpty())
        return folder + QStringLiteral("New File-%1-%2").arg(window).arg(processId) + kSuffix;
    // Hashing the whole path tells pages with the same file name in different folders apart.
    // removeLeftovers expects just these eight hex digits, and orphanJournals expects the process
    // number to come last before the suffix.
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
    return writeJournalBytes(path, journalBytes(journal));
}

IoResult writeJournalBytes(const QString& path, const QByteArray& bytes) {
    const QString folder = QFileInfo(path).path();
    // The home folder, the last resort of a rescue, holds the user's own files and is left as
    // it is; any other folder is made the user's alone.
    if (QDir::cleanPath(folder) != QDir::cleanPath(QDir::homePath()))
        if (const IoResult r = preparePrivateFolder(folder); !r)
            return r;
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".new";
    ::unlink(temporary.constData()); // left by a write that did not finish
    // O_EXCL makes the open fail if the name has appeared again since the unlink, so the bytes go
    // only into a file created here, with access for its owner alone.
    const int fd = retried([&] {
        return ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                      0600);
    });
    if (fd < 0)
        return failure(path);
    int error = writeEvery(fd, bytes);
    if (error == 0)
        error = syncRetrying(fd);
    ::close(fd);
    if (error != 0) {
        ::unlink(temporary.constData());
        return failure(path, error);
    }
    // The rename replaces the old journal in one step and comes after the sync of the data, so
    // that a crash leaves the old journal or the complete new one under the target name.
    if (retried([&] { return ::rename(temporary.constData(), target.constData()); }) != 0) {
        // The result is built before the unlink, which may change the errno that failure reads.
        const IoResult r = failure(path);
        ::unlink(temporary.constData());
        return r;
    }
    // The new name is on disk only once its folder is synced.
    syncFolderOf(path);
    return IoResult::success();
}

IoResult appendJournal(const QString& path, const QByteArray& bytes) {
    const QByteArray name = QFile::encodeName(path);
    // Without O_CREAT a missing journal is a failure: a log started in a new file would have no
    // header or body to apply to.
    const int fd = retried(
        [&] { return ::open(name.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC); });
    if (fd < 0)
        return failure(path);
    struct stat status;
    // The size found here, before anything is written, is the point to which a partial write is
    // cut back.
    int error = ::fstat(fd, &status) != 0 ? errno : 0;
    // fstat succeeded in this case, so errno holds no reason and a code has to be chosen.
    if (error == 0 && (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid()))
        error = EINVAL;
    if (error == 0) {
        error = writeEvery(fd, bytes);
        // A partial record would stand between the log and what follows it: it goes again. The
        // caller writes the journal whole after any failure, so a failed cut changes nothing.
        if (error != 0) {
            [[maybe_unused]] const int cut = ::ftruncate(fd, status.st_size);
        }
    }
    if (error == 0)
        error = syncRetrying(fd);
    ::close(fd);
    if (error != 0)
        return failure(path, error);
    return IoResult::success();
}

std::optional<Journal> readJournal(const QString& path, qint64 limit) {
    struct stat status;
    const int fd = openOwnRegular(QFile::encodeName(path), limit, status);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes;
    const bool read = readAllBounded(fd, qint64(status.st_size), limit, bytes);
    ::close(fd);
    // The size passed its test at opening, but the file may have grown since. readAllBounded lets
    // one byte past the limit through so that this shows here.
    if (!read || bytes.size() > limit)
        return std::nullopt;
    std::optional<Journal> j = parseJournal(bytes);
    if (j) {
        j->file = path;
        // Seconds and nanoseconds are joined into milliseconds: 12 s and 345678901 ns give 12345.
        j->written = QDateTime::fromMSecsSinceEpoch(qint64(status.st_mtim.tv_sec) * 1000 +
                                                    status.st_mtim.tv_nsec / 1000000);
    }
    return j;
}

IoResult readStampedFile(const QString& path, const FileStamp& expected, QByteArray& out) {
    // Cleared first and filled only at the very end, so out is empty after any failure.
    out.clear();
    // Unlike a journal, a page may be reached through a symbolic link, as in readFileStamp by
    // path, so O_NOFOLLOW is left out. O_NONBLOCK keeps the open from waiting if a pipe now stands
    // at the path.
    const int fd = retried([&] {
        return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    });
    if (fd < 0)
        return failure(path);
    FileStamp now;
    QByteArray bytes;
    // The order matters: the first stamp shows that this is the expected file, the second that it
    // did not change during the read. With the expected size as the limit, a file that has grown
    // yields one byte too many and fails the size test.
    const bool same = readFileStamp(fd, now) && now == expected && expected.regular &&
                      readAllBounded(fd, expected.size, expected.size, bytes) &&
                      bytes.size() == expected.size && readFileStamp(fd, now) && now == expected;
    ::close(fd);
    if (!same)
        return IoResult::failure(path + QStringLiteral(": ファイルはその後変更されています"));
    out = std::move(bytes);
    return IoResult::success();
}

bool removeJournal(const QString& path) {
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
}

QList<Journal> orphanJournals(const QString& folder, const QString& pagePath) {
    // For a page with a path, a name is built with process 0 and its last 9 characters,
    // "0.journal", are cut off. What remains, such as "index.html-1a2b3c4d-", begins the page's
    // journals whatever process wrote them.
    const QString prefix = pagePath.isEmpty()
                               ? QStringLiteral("New File-")
                               : QFileInfo(journalPath(folder, pagePath, 0))
                                     .fileName()
                                     .chopped(QStringLiteral("0").size() + kSuffix.size());
    QList<Journal> found;
    // Not a name filter: a page's name may hold the filter's wildcards.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!name.startsWith(prefix) || !name.endsWith(kSuffix))
            continue;
        // The folder has to end in "/" here, whereas removeLeftovers adds the slash when it is
        // missing.
        std::optional<Journal> j = readJournal(folder + name);
        // The name is only a first sieve: a shortened hash can coincide, and a page itself called
        // "New File-1" begins like an unsaved one. The path in the header decides.
        if (!j || j->pagePath != pagePath)
            continue;
        if (processRunning({j->processId, j->processStart}))
            continue; // another copy of the program is still working on it
        found << *j;
    }
    // Journals with equal times keep the order of the folder listing.
    std::stable_sort(found.begin(), found.end(),
                     [](const Journal& a, const Journal& b) { return a.written > b.written; });
    return found;
}

int removeLeftovers(const QString& folder) {
    // What writeJournal writes before its rename: "<page>-<hash>-<process>[-old].journal.new",
    // or for a page without a file "New File-<window>-<process>.journal.new".
    static const QRegularExpression leftover(
        QStringLiteral("^(?:.*-[0-9a-f]{8}|New File-[0-9]+)-([0-9]+)(?:-old)?\\.journal\\.new$"));
    int removed = 0;
    const QString start = folder.endsWith(u'/') ? folder : folder + u'/';
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = leftover.match(name);
        if (!match.hasMatch())
            continue;
        bool ok = false;
        // The captured group is the process number: "index.html-1a2b3c4d-12345.journal.new" gives
        // 12345. A number too large for the type fails the conversion, and the file is left alone.
        const qint64 process = match.captured(1).toLongLong(&ok);
        // The name holds no start time, so any running process with this id keeps the file, even
        // one that did not write it. Such a leftover stays until a later call finds the id unused.
        if (!ok || process <= 0 || startTimeOf(process) != 0)
            continue; // its writer may still be at work
        if (removeJournal(start + name))
            ++removed;
    }
    return removed;
}

} // namespace platform
