// The desktop's file associations, through GIO.

// GIO before Qt: Qt's "signals" keyword would otherwise break GIO's headers.
#include <gio/gio.h>

#include "platform/Shell.h"

#include <memory>

namespace platform {

namespace {

template <typename T> struct GObjectDeleter {
    void operator()(T* p) const {
        if (p)
            g_object_unref(p);
    }
};
template <typename T> using GPtr = std::unique_ptr<T, GObjectDeleter<T>>;

struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};

} // namespace

bool DesktopShell::openFile(const QString& path) {
    const GPtr<GFile> file(g_file_new_for_path(path.toUtf8().constData()));
    std::unique_ptr<char, GFreeDeleter> uri(g_file_get_uri(file.get()));
    GError* error = nullptr;
    const bool ok = g_app_info_launch_default_for_uri(uri.get(), nullptr, &error);
    if (error)
        g_error_free(error);
    return ok;
}

QString DesktopShell::findExecutable(const QString& /*path*/) {
    return {};
}

bool DesktopShell::activateWindow(const QString& /*title*/) {
    return false;
}

bool DesktopShell::sendKeys(const QString& /*keys*/) {
    return false;
}

} // namespace platform
