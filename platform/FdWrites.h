#pragma once

#include <QByteArray>

namespace platform {

// Small steps on an open file of the program's own, each made again when a signal interrupts
// it: 0, or the error number.

// Writes every byte from the current position; a write that makes no progress counts as a
// full disk.
int writeEvery(int fd, const QByteArray& bytes);

// Reads from the current position until `most` bytes are in or the file ends; `got` is how
// many came.
int readFilling(int fd, char* into, qsizetype most, qsizetype& got);

// Flushes the file (or folder) to disk.
int syncRetrying(int fd);

} // namespace platform
