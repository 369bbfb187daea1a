// The desktop's file associations, through GIO; windows and keys are in ShellXdo.cpp.

// GIO before Qt: Qt's "signals" keyword would otherwise break GIO's headers.
#include <gio/gio.h>

#include "platform/Shell.h"

#include <QByteArray>
#include <QFile>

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
    const GPtr<GFile> file(g_file_new_for_path(QFile::encodeName(path).constData()));
    const std::unique_ptr<char, GFreeDeleter> uri(g_file_get_uri(file.get()));
    GError* error = nullptr;
    const bool ok = g_app_info_launch_default_for_uri(uri.get(), nullptr, &error);
    if (error)
        g_error_free(error);
    return ok;
}

QString DesktopShell::findExecutable(const QString& path) {
    // The type is guessed from the name alone, as the desktop's associations are keyed by it.
    const QByteArray name = QFile::encodeName(path);
    const std::unique_ptr<char, GFreeDeleter> type(
        g_content_type_guess(name.constData(), nullptr, 0, nullptr));
    if (!type)
        return {};
    const GPtr<GAppInfo> app(g_app_info_get_default_for_type(type.get(), FALSE));
    if (!app)
        return {};
    const char* const executable = g_app_info_get_executable(app.get());
    if (!executable || !*executable)
        return {};
    const std::unique_ptr<char, GFreeDeleter> full(g_find_program_in_path(executable));
    return full ? QFile::decodeName(full.get()) : QString();
}

} // namespace platform
