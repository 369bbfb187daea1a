#pragma once

#include "platform/IoResult.h"

#include <QByteArray>
#include <QString>

namespace platform {

// Reads the whole file. A folder, a missing or unreadable file fails with the system's reason.
IoResult readWholeFile(const QString& path, QByteArray& out);

// Writes the file so that its old content survives any failure: a temporary file in the same
// folder, every byte checked, flushed to disk, renamed over the old one (a symbolic link keeps
// pointing where it pointed; the file keeps its mode). Where the folder cannot take a temporary
// file, the file is written in place after the space for it has been reserved. A read-only file
// is not written.
IoResult writeFileSafely(const QString& path, const QByteArray& bytes);

// Appends to the file, creating it when absent.
IoResult appendToFile(const QString& path, const QByteArray& bytes);

} // namespace platform
