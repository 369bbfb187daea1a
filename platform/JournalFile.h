#pragma once

#include "platform/IoResult.h"

#include <optional>
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace platform {

// A journal keeps the text of a page that is not saved, so that it survives any end of the
// program. It is a private file (0600 in a 0700 folder) of a few header lines, an empty line and
// the content. A person can read it: the header names the page, the program that wrote it and
// how the content is coded; the content of a text journal is the editor's text in UTF-8.
//
//     Marlune journal 1
//     page=/home/u/site/index.html        (percent-encoded; empty for a page without a file)
//     process=12345 987654                 (process id and its start time, in clock ticks)
//     codepage=Shift_JIS                   (the page's encoding, written back on save)
//     bom=0
//     lineends=crlf                        (crlf or lf)
//     content=text                         (text: UTF-8 editor text; bytes: a file's bytes)
//
struct Journal {
    enum class Content { Text, Bytes };

    QString pagePath; // empty for a page without a file
    qint64 processId = 0;
    quint64 processStart = 0;
    QByteArray codePage = QByteArrayLiteral("UTF-8");
    bool bom = false;
    bool lfLineEnds = false;
    Content content = Content::Text;
    QByteArray body;   // the content: UTF-8 text, or the bytes of a file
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

QByteArray journalBytes(const Journal& journal);
std::optional<Journal> parseJournal(const QByteArray& bytes);

// A journal's file name in `folder` (ending in "/"): the page's file name, a short hash of its
// whole path, and the process: "index.html-1a2b3c4d-12345.journal". A page without a file is
// named after the window: "New File-<window>-<process>.journal".
QString journalPath(const QString& folder, const QString& pagePath, qint64 processId,
                    int window = 0);

// Writes the journal as a new private file that replaces `path` whole, and syncs it and its
// folder; the folder is made private (0700) when it is created.
IoResult writeJournal(const QString& path, const Journal& journal);
std::optional<Journal> readJournal(const QString& path);
// Removes the journal; true when none is left.
bool removeJournal(const QString& path);

// The journals in `folder` left by programs that no longer run: those of `pagePath`, or, with
// an empty path, those of pages without a file; newest first.
QList<Journal> orphanJournals(const QString& folder, const QString& pagePath);

} // namespace platform
