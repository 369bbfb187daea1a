#pragma once

#include "platform/IoResult.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace platform {

// Private files of the program's own: the state folder, and the copies of a file's old bytes
// that an in-place write keeps until the new bytes are on disk.

// $XDG_STATE_HOME/marlune/ (~/.local/state/marlune/ when it is unset or relative), ending in
// "/". Not created.
QString stateFolderPath();
QString stateFolderPathFor(const QString& stateHome, const QString& home);

// Makes `folder` a folder only this user can enter: created 0700 where absent (and so are its
// missing parents), an existing one must be a real folder (not a link) of this user, and is
// made 0700. A failure says why.
IoResult preparePrivateFolder(const QString& folder);

// Writes `bytes` to a new file in `folder` (prepared by the caller): 0600, named `stem` + (a
// number, when needed) + `suffix`, never through a link, flushed to disk with its folder.
// `path` receives its name.
IoResult writePrivateFile(const QString& folder, const QString& stem, const QString& suffix,
                          const QByteArray& bytes, QString& path);

// A complete copy of a file's content taken before the file is overwritten in place. It stays
// in the state folder until the new content is on disk; one still there after a crash or a
// kill holds the content the file had before that write began. It is a journal of the page
// (JournalFile.h) whose content is the file's bytes, named as the page's journal with "-old"
// ("index.html-1a2b3c4d-12345-old.journal"), so that the next start on the page offers it back
// as it offers any journal left behind.
struct KeptCopy {
    QString path;     // the copy itself
    QString original; // the file it was taken from, absolute
    qint64 pid = 0;   // the process that took it
    QByteArray bytes; // the old content (filled by keepCopy and readKeptCopy only)
};

// Takes the copy of `bytes`, the content of `original`, in the state folder.
IoResult keepCopy(const QString& original, const QByteArray& bytes, KeptCopy& out);

// The copies in `folder` (the state folder by default), oldest first, their bytes not read;
// those of programs still running among them.
QList<KeptCopy> keptCopies(const QString& folder = stateFolderPath());

// Reads a copy whole (a copy is written whole or not at all); a file that is not one fails.
IoResult readKeptCopy(const QString& path, KeptCopy& out);

// Removes the copy.
IoResult removeKeptCopy(const KeptCopy& copy);

// Writes the copy's bytes over its original (safely, as any save), then removes the copy.
IoResult restoreKeptCopy(const KeptCopy& copy);

} // namespace platform
