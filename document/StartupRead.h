#pragma once

#include "document/TextFile.h"
#include "platform/IoResult.h"

#include <optional>
#include <QString>
#include <thread>

// The page named on the command line, read and decoded on a thread of its own while the
// window is being made. The thread only turns the file's bytes into the editor's text (as
// readDocument does); whatever the open says or asks is said and asked when the window opens
// the page, in its usual order.
class StartupRead {
public:
    // Starts reading `path`; nothing is read for an empty path.
    explicit StartupRead(const QString& path);
    ~StartupRead(); // waits for the thread
    StartupRead(const StartupRead&) = delete;
    StartupRead& operator=(const StartupRead&) = delete;

    // The page as the thread read it, once it has: only when `path` is the page it read, the
    // read succeeded, and the file is still the one it read (the same stamp). Otherwise
    // nothing, and the caller reads the page itself, meeting any failure there as it would
    // have without this read. Given once.
    std::optional<ReadDocument> take(const QString& path);
    // Waits until the read is over.
    void wait();

private:
    QString path_;
    platform::IoResult result_ = platform::IoResult::failure({});
    ReadDocument read_;
    bool taken_ = false;
    std::thread thread_;
};
