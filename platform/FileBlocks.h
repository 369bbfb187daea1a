#pragma once

#include "platform/IoResult.h"

#include <QString>

namespace platform {

// A file read from its start a block at a time, for a reader that need not hold it whole. The
// same files are refused as by readWholeFile: a folder, a pipe, a socket.
class FileBlocks {
public:
    FileBlocks() = default;
    ~FileBlocks();
    FileBlocks(const FileBlocks&) = delete;
    FileBlocks& operator=(const FileBlocks&) = delete;

    IoResult open(const QString& path);
    // The size the file's status gives; a hint only (it may grow while it is read).
    qint64 size() const { return size_; }
    // Fills [into, into + most) from where the last read ended; `got` is smaller than `most`
    // only at the file's end.
    IoResult read(char* into, qsizetype most, qsizetype& got);
    // The next read starts at the file's start again.
    IoResult rewind();

private:
    int fd_ = -1;
    qint64 size_ = 0;
};

} // namespace platform
