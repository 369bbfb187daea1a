#include "support/PrivateEnvironment.h"

#include <QDir>
#include <QFile>

namespace testsupport {

PrivateEnvironment::PrivateEnvironment() {
    if (!root_.isValid())
        return;
    const QDir root(root_.path());
    for (const char* dir :
         {"home/.config", "home/.local/share", "home/.local/state", "home/.cache", "runtime"})
        if (!root.mkpath(QString::fromLatin1(dir)))
            return;
    if (!QFile::setPermissions(runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner))
        return;
    valid_ = true;
    set("HOME", QFile::encodeName(home()));
    set("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
    set("XDG_DATA_HOME", QFile::encodeName(dataHome()));
    set("XDG_STATE_HOME", QFile::encodeName(stateHome()));
    set("XDG_CACHE_HOME", QFile::encodeName(cacheHome()));
    set("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir()));
    // The system's folders as a fresh session has them, whatever the caller's session added.
    set("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    set("XDG_CONFIG_DIRS", "/etc/xdg");
    // A desktop's name picks desktop-specific associations (GIO's <desktop>-mimeapps.list).
    set("XDG_CURRENT_DESKTOP", {});
    set("XDG_SESSION_DESKTOP", {});
    set("DESKTOP_SESSION", {});
    // An address that no library can use: without one, GLib and libdbus would look in the
    // runtime folder or start a bus of their own (autolaunch).
    set("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

PrivateEnvironment::~PrivateEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second)
            qputenv(it->first.constData(), *it->second);
        else
            qunsetenv(it->first.constData());
    }
}

QString PrivateEnvironment::home() const {
    return root_.filePath(QStringLiteral("home"));
}
QString PrivateEnvironment::configHome() const {
    return home() + QStringLiteral("/.config");
}
QString PrivateEnvironment::dataHome() const {
    return home() + QStringLiteral("/.local/share");
}
QString PrivateEnvironment::stateHome() const {
    return home() + QStringLiteral("/.local/state");
}
QString PrivateEnvironment::cacheHome() const {
    return home() + QStringLiteral("/.cache");
}
QString PrivateEnvironment::runtimeDir() const {
    return root_.filePath(QStringLiteral("runtime"));
}

void PrivateEnvironment::set(const char* name, const QByteArray& value) {
    saved_.emplace_back(name, qEnvironmentVariableIsSet(name)
                                  ? std::optional<QByteArray>(qgetenv(name))
                                  : std::nullopt);
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

} // namespace testsupport
