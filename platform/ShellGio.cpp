// The desktop's file associations, through GIO; windows and keys are in ShellXdo.cpp.

// GIO before Qt: Qt's "signals" keyword would otherwise break GIO's headers.
#include <gio/gio.h>

#include "platform/Shell.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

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

namespace {

// The desktop's default program for the file's type, guessed from its name as the
// associations are keyed by it; null when there is none.
GPtr<GAppInfo> defaultAppFor(const QByteArray& name) {
    const std::unique_ptr<char, GFreeDeleter> type(
        g_content_type_guess(name.constData(), nullptr, 0, nullptr));
    if (!type)
        return nullptr;
    return GPtr<GAppInfo>(g_app_info_get_default_for_type(type.get(), FALSE));
}

} // namespace

bool DesktopShell::openFile(const QString& path) {
    if (!QFileInfo::exists(path))
        return false; // nothing to show
    const QByteArray name = QFile::encodeName(path);
    const GPtr<GAppInfo> app = defaultAppFor(name);
    if (!app)
        return false;
    GFile* const file = g_file_new_for_path(name.constData());
    GList files{file, nullptr, nullptr};
    GError* error = nullptr;
    // Started and left to run: the call does not wait for the program.
    const bool ok = g_app_info_launch(app.get(), &files, nullptr, &error);
    g_object_unref(file);
    if (error)
        g_error_free(error);
    return ok;
}

QString DesktopShell::findExecutable(const QString& path) {
    const GPtr<GAppInfo> app = defaultAppFor(QFile::encodeName(path));
    if (!app)
        return {};
    const char* const executable = g_app_info_get_executable(app.get());
    if (!executable || !*executable)
        return {};
    const std::unique_ptr<char, GFreeDeleter> full(g_find_program_in_path(executable));
    return full ? QFile::decodeName(full.get()) : QString();
}

} // namespace platform
