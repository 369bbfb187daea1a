#pragma once

#include "platform/FileStamp.h"
#include "platform/IoResult.h"

#include <optional>
#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

namespace platform {

// A journal keeps the text of a page that is not saved, so that it survives any end of the
// program. It is a private file (0600 in a 0700 folder) that a person can read: a few header
// lines, an empty line, the body, then a log of edits made since.
//
//     Marlune journal 2
//     page=/home/u/site/index.html        (percent-encoded; empty for a page without a file)
//     process=12345 987654                 (process id and its start time, in clock ticks)
//     codepage=Shift_JIS                   (the page's encoding, written back on save)
//     bom=0
//     lineends=crlf                        (crlf or lf)
//     content=text                         (text: UTF-8 editor text; bytes: a file's bytes)
//     stamp=2049 1311 986 1700000000.5 1700000000.5
//                                          (the page as last read or written: device, inode,
//                                           size, modification and change times; absent when
//                                           there was none)
//     body=986 <SHA-1>                     (the body's length in bytes and its SHA-1) or
//     base=file 986 <SHA-1>                (no body: the text is the page's file as read,
//                                           while its bytes have this length and SHA-1)
//
// The body is the text, or the bytes, and nothing else. Each edit of the log starts on a line
// of its own, its inserted text (UTF-8) right after that line:
//
//     edit at=120 removed=0 inserted=3 length=989 check=<first 8 of its SHA-1>
//     abc
//
// at and removed count characters (UTF-16 units) of the text before the edit, length is the
// text's after it. A line "save" says that a save of the text up to there began. A journal of
// an earlier version ("Marlune journal 1") has no lengths, checks or log: its body is the text.

// The largest journal that is read: twice the largest page that is opened, so that a page's
// text in UTF-8 with its log fits; anything larger is no journal.
constexpr qint64 kLargestJournal = qint64(512) << 20;

// One edit of the log.
struct JournalEdit {
    qsizetype at = 0;
    qsizetype removed = 0;
    QByteArray inserted; // UTF-8
    qsizetype length = 0;

    bool operator==(const JournalEdit&) const = default;
};

struct Journal {
    enum class Content { Text, Bytes };
    enum class Base { Body, File };

    QString pagePath; // empty for a page without a file
    qint64 processId = 0;
    quint64 processStart = 0;
    QByteArray codePage = QByteArrayLiteral("UTF-8");
    bool bom = false;
    bool lfLineEnds = false;
    Content content = Content::Text;
    std::optional<FileStamp> pageStamp;
    Base base = Base::Body;
    qint64 baseSize = 0; // Base::File: the file's length in bytes
    QByteArray baseHash; // Base::File: its SHA-1, in hex
    QByteArray body;     // Base::Body: the UTF-8 text, or the bytes of a file
    QList<JournalEdit> log;
    bool saving = false; // the log ends with a save that began
    // Set by parseJournal: a length or check did not hold. What could be read is kept: the body
    // as far as it goes, the log up to the edit that failed.
    bool damaged = false;
    QString file;      // where it was read from; set by readJournal
    QDateTime written; // the file's modification time; set by readJournal
};

// The identity of a running process: its id and the time it started, so that an id the
// system has given again to another program is not taken for it.
struct ProcessIdentity {
    qint64 id = 0;
    quint64 start = 0;
};
ProcessIdentity currentProcess();
// True when that process is still running.
bool processRunning(const ProcessIdentity& process);

// The SHA-1 of the bytes, in hex, as the journal records it.
QByteArray contentHash(QByteArrayView bytes);

// The whole file: header, body and log.
QByteArray journalBytes(const Journal& journal);
// The lines that append edits (and a save mark after them) to a journal's log.
QByteArray logBytes(const QList<JournalEdit>& edits, bool saving = false);
std::optional<Journal> parseJournal(const QByteArray& bytes);

// Makes the edits of a log on the text it starts from. False, with the text as the edits that
// fit left it, at the first edit that does not fit the text (a damaged log).
bool applyLog(QString& text, const QList<JournalEdit>& log);

// A journal's file name in `folder` (ending in "/"): the page's file name, a short hash of its
// whole path, and the process: "index.html-1a2b3c4d-12345.journal". A page without a file is
// named after the window: "New File-<window>-<process>.journal".
QString journalPath(const QString& folder, const QString& pagePath, qint64 processId,
                    int window = 0);

// Writes the journal as a new private file that replaces `path` whole, and syncs it and its
// folder; the folder is made private (0700) when it is created.
IoResult writeJournal(const QString& path, const Journal& journal);
// The same with the file's bytes given (journalBytes).
IoResult writeJournalBytes(const QString& path, const QByteArray& bytes);
// Appends to the journal at `path` (its own private file, never through a link) and syncs it.
// A failure takes back what it wrote, so that the log still ends where it ended; when even that
// fails, the journal must be written whole again.
IoResult appendJournal(const QString& path, const QByteArray& bytes);
// Reads a journal: only a regular file of this user of at most `limit` bytes, opened without
// following a link. Anything else is no journal.
std::optional<Journal> readJournal(const QString& path, qint64 limit = kLargestJournal);
// Reads the whole file at the path (a page that a journal's log starts from) only while it is
// the file `expected` stamps, checked on the open file before and after it is read.
IoResult readStampedFile(const QString& path, const FileStamp& expected, QByteArray& out);
// Removes the journal; true when none is left.
bool removeJournal(const QString& path);

// The journals in `folder` left by programs that no longer run: those of `pagePath`, or, with
// an empty path, those of pages without a file; newest first. Copies of a page's old bytes
// (content bytes, SafeFileCopy.h) are among them.
QList<Journal> orphanJournals(const QString& folder, const QString& pagePath);

// Removes the files that writes of journals left half done in `folder` (a ".new" file) when the
// program writing them no longer runs; how many went.
int removeLeftovers(const QString& folder);

} // namespace platform
