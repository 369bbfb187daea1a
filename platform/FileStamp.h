#pragma once

#include "platform/IoResult.h"

#include <QString>
#include <QtGlobal>

namespace platform {

// What a file is on disk at one moment: which file (device and inode), its kind, size, and its
// modification and change times to the nanosecond. Two stamps of one path differ once another
// program has written, replaced or removed the file, even when it put the modification time
// back (cp -p, touch -r): the change time cannot be set.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    bool regular = false; // a plain file, not a folder, device, pipe or socket
    qint64 size = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;
    qint64 changedSeconds = 0;
    qint64 changedNanoseconds = 0;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at the path, symbolic links followed; a failure with the system's
// reason when nothing can be found there.
IoResult readFileStamp(const QString& path, FileStamp& out);

// The stamp of an open file; false when it cannot be had.
bool readFileStamp(int fd, FileStamp& out);

} // namespace platform
