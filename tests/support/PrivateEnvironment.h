#pragma once

// A complete private environment for a test that starts the program, GIO or another desktop
// program, so that nothing of the caller's desktop reaches it and nothing it writes reaches the
// caller's: HOME and every XDG base folder in a temporary folder of its own (each at its usual
// place under HOME, the runtime folder open to its owner alone), the system's data and config
// folders, no desktop named, and no session bus (its address points nowhere, so no library
// starts one either). The variables are set while the object lives and restored after it.
// It needs Qt Core alone, so that every test program can link it.

#include <optional>
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <utility>
#include <vector>

namespace testsupport {

class PrivateEnvironment {
public:
    PrivateEnvironment();
    ~PrivateEnvironment();
    PrivateEnvironment(const PrivateEnvironment&) = delete;
    PrivateEnvironment& operator=(const PrivateEnvironment&) = delete;

    // Whether the folders were made; the variables are set only then.
    bool isValid() const { return valid_; }

    QString home() const;
    QString configHome() const; // HOME/.config
    QString dataHome() const;   // HOME/.local/share
    QString stateHome() const;  // HOME/.local/state
    QString cacheHome() const;  // HOME/.cache
    QString runtimeDir() const; // mode 0700

    // Sets (or with a null value, removes) a variable for the object's lifetime, as the
    // private ones: for a test that points the data or config folders elsewhere.
    void set(const char* name, const QByteArray& value);

private:
    QTemporaryDir root_;
    bool valid_ = false;
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_; // name, old value
};

} // namespace testsupport
