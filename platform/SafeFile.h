#pragma once

#include "platform/IoResult.h"

#include <QByteArray>
#include <QString>

namespace platform {

// Reads the whole file. A folder, a missing or unreadable file fails with the system's reason.
// With a limit, at most limit + 1 bytes are read: a caller sees that the file is larger than
// the limit without reading an endless device to its end.
IoResult readWholeFile(const QString& path, QByteArray& out, qint64 limit = -1);

// Writes the file so that its old content survives any failure: a temporary file in the same
// folder (unnamed until it is complete where the file system allows, so that a killed save
// leaves nothing behind), every byte checked, flushed to disk, given the old file's owner and
// group where the user may set them, its extended attributes and access list and its mode,
// then renamed over the old one; a symbolic link keeps pointing where it pointed. A file with
// several names, or in a folder that takes no temporary file, is written in place: the space
// is reserved first, and the old bytes, read beforehand, are written back on any failure (a
// failure of that too is reported with both reasons). A read-only file is not written.
IoResult writeFileSafely(const QString& path, const QByteArray& bytes);

// Appends to the file, creating it when absent.
IoResult appendToFile(const QString& path, const QByteArray& bytes);

} // namespace platform
