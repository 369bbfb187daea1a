// The desktop's file associations, through GIO; windows and keys are in ShellXdo.cpp.

// GIO before Qt: Qt's "signals" keyword would otherwise break GIO's headers.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "platform/Shell.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <memory>

namespace platform {

namespace {

struct GObjectDeleter {
    void operator()(gpointer p) const { g_object_unref(p); }
};
template <typename T> using GPtr = std::unique_ptr<T, GObjectDeleter>;

struct GFreeDeleter {
    void operator()(gpointer p) const { g_free(p); }
};
using GChars = std::unique_ptr<char, GFreeDeleter>;

struct GErrorDeleter {
    void operator()(GError* p) const { g_error_free(p); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

// The desktop's default program for a content type; null when there is none.
GPtr<GAppInfo> defaultAppForType(const char* type) {
    return GPtr<GAppInfo>(g_app_info_get_default_for_type(type, FALSE));
}

// The desktop's default program for the file's type, guessed from its name as the
// associations are keyed by it; null when there is none.
GPtr<GAppInfo> defaultAppForName(const QByteArray& name) {
    const GChars type(g_content_type_guess(name.constData(), nullptr, 0, nullptr));
    if (!type)
        return nullptr;
    return defaultAppForType(type.get());
}

// Starts the program with the file and leaves it to run: the call does not wait for it.
bool launch(GAppInfo* app, const QByteArray& name) {
    const GPtr<GFile> file(g_file_new_for_path(name.constData()));
    GList files{file.get(), nullptr, nullptr};
    GError* raw = nullptr;
    const bool ok = g_app_info_launch(app, &files, nullptr, &raw);
    const GErrorPtr error(raw);
    return ok;
}

// The full path of the program's executable; "" when it names none in PATH.
QString executablePath(GAppInfo* app) {
    const char* const executable = g_app_info_get_executable(app);
    if (!executable || !*executable)
        return {};
    const GChars full(g_find_program_in_path(executable));
    return full ? QFile::decodeName(full.get()) : QString();
}

// This program, by its desktop entry or by its executable.
bool isThisProgram(GAppInfo* app) {
    if (const char* const id = g_app_info_get_id(app);
        id && qstrcmp(id, "org.marlune.Marlune.desktop") == 0)
        return true;
    const QString program = QFileInfo(executablePath(app)).canonicalFilePath();
    return !program.isEmpty() &&
           program == QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// The web browser: the program for http addresses, else the one for HTML pages, unless it is
// this editor (which claims HTML pages once installed).
GPtr<GAppInfo> browserApp() {
    if (GPtr<GAppInfo> web(g_app_info_get_default_for_uri_scheme("http"));
        web && !isThisProgram(web.get()))
        return web;
    const GChars type(g_content_type_from_mime_type("text/html"));
    if (!type)
        return nullptr;
    if (GPtr<GAppInfo> html = defaultAppForType(type.get()); html && !isThisProgram(html.get()))
        return html;
    return nullptr;
}

} // namespace

bool DesktopShell::openFile(const QString& path) {
    if (!QFileInfo::exists(path))
        return false; // nothing to show
    const QByteArray name = QFile::encodeName(path);
    const GPtr<GAppInfo> app = defaultAppForName(name);
    return app && launch(app.get(), name);
}

bool DesktopShell::openFileAs(const QString& path, const QString& contentType) {
    if (!QFileInfo::exists(path))
        return false; // nothing to show
    const GChars type(g_content_type_from_mime_type(contentType.toUtf8().constData()));
    if (!type)
        return false;
    const GPtr<GAppInfo> app = defaultAppForType(type.get());
    return app && launch(app.get(), QFile::encodeName(path));
}

QString DesktopShell::findExecutableFor(const QString& contentType) {
    const GChars type(g_content_type_from_mime_type(contentType.toUtf8().constData()));
    if (!type)
        return {};
    const GPtr<GAppInfo> app = defaultAppForType(type.get());
    return app ? executablePath(app.get()) : QString();
}

QString DesktopShell::browserExecutable() {
    const GPtr<GAppInfo> app = browserApp();
    return app ? executablePath(app.get()) : QString();
}

bool DesktopShell::openInBrowser(const QString& addressOrPath) {
    const GPtr<GAppInfo> app = browserApp();
    if (!app)
        return false;
    if (!addressOrPath.startsWith(u"http://") && !addressOrPath.startsWith(u"https://")) {
        if (!QFileInfo::exists(addressOrPath))
            return false; // nothing to show
        return launch(app.get(), QFile::encodeName(addressOrPath));
    }
    // A program that takes only files is not given an address.
    if (!g_app_info_supports_uris(app.get()))
        return false;
    const QByteArray address = addressOrPath.toUtf8();
    GList uris{const_cast<char*>(address.constData()), nullptr, nullptr};
    GError* raw = nullptr;
    const bool ok = g_app_info_launch_uris(app.get(), &uris, nullptr, &raw);
    const GErrorPtr error(raw);
    return ok;
}

bool DesktopShell::browserIsConfined() {
    const GPtr<GAppInfo> app = browserApp();
    if (!app || !G_IS_DESKTOP_APP_INFO(app.get()))
        return false;
    GDesktopAppInfo* const entry = G_DESKTOP_APP_INFO(app.get());
    if (g_desktop_app_info_has_key(entry, "X-Flatpak") ||
        g_desktop_app_info_has_key(entry, "X-SnapInstanceName"))
        return true;
    // The folders snapd and Flatpak put their entries in, and the commands those run.
    const char* const file = g_desktop_app_info_get_filename(entry);
    const char* const command = g_app_info_get_commandline(app.get());
    return (file && (std::strstr(file, "/snapd/desktop/applications/") ||
                     std::strstr(file, "/flatpak/exports/share/applications/"))) ||
           (command && (std::strstr(command, "/snap/bin/") || std::strstr(command, "flatpak run")));
}

} // namespace platform
