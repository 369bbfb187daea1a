#pragma once

#include "platform/IoResult.h"

#include <QByteArray>
#include <QString>

namespace platform {

// Reads the whole file. A folder, a missing or unreadable file fails with the system's reason.
// With a limit, at most limit + 1 bytes are read: a caller sees that the file is larger than
// the limit without reading an endless device to its end.
IoResult readWholeFile(const QString& path, QByteArray& out, qint64 limit = -1);

// Reads a file of the program's own (settings, tag list) as a document is read: only a regular
// file, of at most `limit` bytes; a device, a folder or a larger file fails with the reason.
IoResult readRegularFile(const QString& path, QByteArray& out, qint64 limit);

// Whether a symbolic link is followed, by the rule with which the kernel protects links: a
// link in a sticky folder that anyone may write is followed only by its owner, or when it is
// the folder owner's.
bool linkMayBeFollowed(unsigned folderMode, unsigned folderOwner, unsigned linkOwner,
                       unsigned follower);

// Writes the file so that its old content survives any failure: a temporary file in the same
// folder (unnamed until it is complete where the file system allows, so that a killed save
// leaves nothing behind), every byte checked, flushed to disk, given the old file's owner,
// group, extended attributes, access list and mode, then renamed over the old one. A symbolic
// link keeps pointing where it pointed; links are followed by the kernel's rule for shared
// folders (linkMayBeFollowed), and a link that may not be followed fails the write.
//
// A file with several names, one whose owner, group, mode or attributes a new file could not be
// given, and one in a folder that takes no new file (EACCES, EPERM, EROFS; a sticky folder
// that refuses the rename) is written in place: a complete copy of the old bytes is kept in
// the state folder (SafeFileCopy.h) until the new ones are on disk, the space is reserved
// first, and the old bytes are written back on any failure (when that fails too, the reason
// names both errors and the copy). Any other failure fails the write with its reason; a signal
// that interrupts a step makes it again. A read-only file is not written.
IoResult writeFileSafely(const QString& path, const QByteArray& bytes);

// Removes the temporary files that a write of `path` by `process`, which no longer runs, left
// beside it (a write killed before its rename); how many went.
int removeTemporaryLeftovers(const QString& path, qint64 process);

// Bytes to write made a piece at a time, into one buffer that the write reuses for every piece,
// so that a large file needs no copy of itself in memory.
class WriteSource {
public:
    virtual ~WriteSource() = default;
    // The next piece, put in `buffer` in place of the one before; false when every piece has
    // been given.
    virtual bool next(QByteArray& buffer) = 0;
    // Asked once every piece has been given, before the file is changed: whether the pieces
    // may become its content. A failure fails the write, and the file stays as it was.
    virtual IoResult complete() = 0;
    // The pieces again from the first (a write in place needs them whole).
    virtual void restart() = 0;
};

// writeFileSafely with the bytes a source makes: the new file takes them a piece at a time.
IoResult writeFileSafely(const QString& path, WriteSource& source);

// Appends to the file, creating it when absent (with `mode`, less the umask).
IoResult appendToFile(const QString& path, const QByteArray& bytes, unsigned mode = 0666);

} // namespace platform
