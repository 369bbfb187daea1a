#pragma once

#include <QString>

namespace platform {

// The outcome of a file operation: success, or failure with the system's reason in plain words,
// or with none when the user answered No to a question on the way (nothing to tell).
struct IoResult {
    bool ok = true;
    QString reason;
    bool declined = false;

    static IoResult success() { return {}; }
    static IoResult failure(const QString& why) { return {false, why}; }
    static IoResult declinedByUser() { return {false, QString(), true}; }
    explicit operator bool() const { return ok; }
};

} // namespace platform
