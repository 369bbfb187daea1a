#pragma once

#include <functional>

namespace platform {

// The steps of a file write that can fail, for tests that make each one fail in turn.
enum class WriteStep {
    CreateUnnamed,   // making the temporary file without a name (EOPNOTSUPP: a named one)
    Reserve,         // reserving the space for an in-place write
    Write,           // writing the new bytes (fails half-way)
    Truncate,        // cutting an in-place file to its new length
    Owner,           // giving the temporary file the old file's owner and group
    Attributes,      // giving the temporary file the old file's extended attributes
    Mode,            // giving the temporary file the old file's mode
    Sync,            // flushing to disk
    Link,            // giving the unnamed temporary file a name
    Close,           // closing (after the flush: its error fails nothing)
    Rename,          // renaming the temporary file over the old one
    RestoreWrite,    // writing the old bytes back after a failed in-place write (fails half-way)
    RestoreTruncate, // cutting the file back to its old length
};

// Called before each step while set; a nonzero answer makes the step fail with that error
// number. Tests only: nothing else sets it.
void setWriteFault(std::function<int(WriteStep)> fault);

} // namespace platform
