#pragma once

#include <QString>

namespace platform {

// The outcome of a file operation: success, or failure with the system's reason in plain words.
struct IoResult {
    bool ok = true;
    QString reason;

    static IoResult success() { return {}; }
    static IoResult failure(const QString& why) { return {false, why}; }
    explicit operator bool() const { return ok; }
};

} // namespace platform
