// The desktop's file associations, through GIO; windows and keys are in ShellXdo.cpp.

// GIO before Qt: Qt's "signals" keyword would otherwise break GIO's headers.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "platform/LateBinding.h"
#include "platform/Shell.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <optional>

namespace platform {

namespace {

// ---- GIO, loaded at its first use ----------------------------------------------------------

// GIO and the libraries it needs would add to every start, and only opening a file with the
// desktop's program or the browser needs them: they are loaded when a call first does, and
// stay. GLib itself is already there for Qt's event loop, and is linked.
struct GioCalls {
    decltype(&::g_object_unref) objectUnref = nullptr;
    decltype(&::g_type_check_instance_is_a) typeCheckInstanceIsA = nullptr;
    decltype(&::g_app_info_get_default_for_type) appInfoGetDefaultForType = nullptr;
    decltype(&::g_app_info_get_default_for_uri_scheme) appInfoGetDefaultForUriScheme = nullptr;
    decltype(&::g_app_info_get_executable) appInfoGetExecutable = nullptr;
    decltype(&::g_app_info_get_id) appInfoGetId = nullptr;
    decltype(&::g_app_info_get_commandline) appInfoGetCommandline = nullptr;
    decltype(&::g_app_info_launch) appInfoLaunch = nullptr;
    decltype(&::g_app_info_launch_uris) appInfoLaunchUris = nullptr;
    decltype(&::g_app_info_supports_uris) appInfoSupportsUris = nullptr;
    decltype(&::g_content_type_guess) contentTypeGuess = nullptr;
    decltype(&::g_content_type_from_mime_type) contentTypeFromMimeType = nullptr;
    decltype(&::g_file_new_for_path) fileNewForPath = nullptr;
    decltype(&::g_desktop_app_info_get_type) desktopAppInfoGetType = nullptr;
    decltype(&::g_desktop_app_info_has_key) desktopAppInfoHasKey = nullptr;
    decltype(&::g_desktop_app_info_get_filename) desktopAppInfoGetFilename = nullptr;
};

// Its calls; none when it cannot be loaded, and then every call fails as without a program
// for the file.
const GioCalls* gioCalls() {
    static const std::optional<GioCalls> calls = []() -> std::optional<GioCalls> {
        void* const library = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return std::nullopt;
        // GObject's calls are found through GIO, which needs it.
        const auto bind = [library](auto& call, const char* name) {
            return bindCall(library, call, name);
        };
        GioCalls c;
        if (bind(c.objectUnref, "g_object_unref") &&
            bind(c.typeCheckInstanceIsA, "g_type_check_instance_is_a") &&
            bind(c.appInfoGetDefaultForType, "g_app_info_get_default_for_type") &&
            bind(c.appInfoGetDefaultForUriScheme, "g_app_info_get_default_for_uri_scheme") &&
            bind(c.appInfoGetExecutable, "g_app_info_get_executable") &&
            bind(c.appInfoGetId, "g_app_info_get_id") &&
            bind(c.appInfoGetCommandline, "g_app_info_get_commandline") &&
            bind(c.appInfoLaunch, "g_app_info_launch") &&
            bind(c.appInfoLaunchUris, "g_app_info_launch_uris") &&
            bind(c.appInfoSupportsUris, "g_app_info_supports_uris") &&
            bind(c.contentTypeGuess, "g_content_type_guess") &&
            bind(c.contentTypeFromMimeType, "g_content_type_from_mime_type") &&
            bind(c.fileNewForPath, "g_file_new_for_path") &&
            bind(c.desktopAppInfoGetType, "g_desktop_app_info_get_type") &&
            bind(c.desktopAppInfoHasKey, "g_desktop_app_info_has_key") &&
            bind(c.desktopAppInfoGetFilename, "g_desktop_app_info_get_filename"))
            return c;
        dlclose(library);
        return std::nullopt;
    }();
    return calls ? &*calls : nullptr;
}

// The calls of a GioCalls that loaded: every function below runs only after gioCalls() gave
// them.
const GioCalls& gio() {
    return *gioCalls();
}

struct GObjectDeleter {
    void operator()(gpointer p) const { gio().objectUnref(p); }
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
    return GPtr<GAppInfo>(gio().appInfoGetDefaultForType(type, FALSE));
}

// The desktop's default program for the file's type, guessed from its name as the
// associations are keyed by it; null when there is none.
GPtr<GAppInfo> defaultAppForName(const QByteArray& name) {
    const GChars type(gio().contentTypeGuess(name.constData(), nullptr, 0, nullptr));
    if (!type)
        return nullptr;
    return defaultAppForType(type.get());
}

// Starts the program with the file and leaves it to run: the call does not wait for it.
bool launch(GAppInfo* app, const QByteArray& name) {
    const GPtr<GFile> file(gio().fileNewForPath(name.constData()));
    GList files{file.get(), nullptr, nullptr};
    GError* raw = nullptr;
    const bool ok = gio().appInfoLaunch(app, &files, nullptr, &raw);
    const GErrorPtr error(raw);
    return ok;
}

// The full path of the program's executable; "" when it names none in PATH.
QString executablePath(GAppInfo* app) {
    const char* const executable = gio().appInfoGetExecutable(app);
    if (!executable || !*executable)
        return {};
    const GChars full(g_find_program_in_path(executable));
    return full ? QFile::decodeName(full.get()) : QString();
}

// This program, by its desktop entry or by its executable.
bool isThisProgram(GAppInfo* app) {
    if (const char* const id = gio().appInfoGetId(app);
        id && qstrcmp(id, "org.marlune.Marlune.desktop") == 0)
        return true;
    const QString program = QFileInfo(executablePath(app)).canonicalFilePath();
    return !program.isEmpty() &&
           program == QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// The web browser: the program for http addresses, else the one for HTML pages, unless it is
// this editor (which claims HTML pages once installed).
GPtr<GAppInfo> browserApp() {
    if (GPtr<GAppInfo> web(gio().appInfoGetDefaultForUriScheme("http"));
        web && !isThisProgram(web.get()))
        return web;
    const GChars type(gio().contentTypeFromMimeType("text/html"));
    if (!type)
        return nullptr;
    if (GPtr<GAppInfo> html = defaultAppForType(type.get()); html && !isThisProgram(html.get()))
        return html;
    return nullptr;
}

} // namespace

bool DesktopShell::openFile(const QString& path) {
    if (!gioCalls())
        return false;
    if (!QFileInfo::exists(path))
        return false; // nothing to show
    const QByteArray name = QFile::encodeName(path);
    const GPtr<GAppInfo> app = defaultAppForName(name);
    return app && launch(app.get(), name);
}

bool DesktopShell::openFileAs(const QString& path, const QString& contentType) {
    if (!gioCalls())
        return false;
    if (!QFileInfo::exists(path))
        return false; // nothing to show
    const GChars type(gio().contentTypeFromMimeType(contentType.toUtf8().constData()));
    if (!type)
        return false;
    const GPtr<GAppInfo> app = defaultAppForType(type.get());
    return app && launch(app.get(), QFile::encodeName(path));
}

QString DesktopShell::findExecutableFor(const QString& contentType) {
    if (!gioCalls())
        return {};
    const GChars type(gio().contentTypeFromMimeType(contentType.toUtf8().constData()));
    if (!type)
        return {};
    const GPtr<GAppInfo> app = defaultAppForType(type.get());
    return app ? executablePath(app.get()) : QString();
}

QString DesktopShell::browserExecutable() {
    if (!gioCalls())
        return {};
    const GPtr<GAppInfo> app = browserApp();
    return app ? executablePath(app.get()) : QString();
}

bool DesktopShell::openInBrowser(const QString& addressOrPath) {
    if (!gioCalls())
        return false;
    const GPtr<GAppInfo> app = browserApp();
    if (!app)
        return false;
    if (!addressOrPath.startsWith(u"http://") && !addressOrPath.startsWith(u"https://")) {
        if (!QFileInfo::exists(addressOrPath))
            return false; // nothing to show
        return launch(app.get(), QFile::encodeName(addressOrPath));
    }
    // A program that takes only files is not given an address.
    if (!gio().appInfoSupportsUris(app.get()))
        return false;
    const QByteArray address = addressOrPath.toUtf8();
    GList uris{const_cast<char*>(address.constData()), nullptr, nullptr};
    GError* raw = nullptr;
    const bool ok = gio().appInfoLaunchUris(app.get(), &uris, nullptr, &raw);
    const GErrorPtr error(raw);
    return ok;
}

bool DesktopShell::browserIsConfined() {
    if (!gioCalls())
        return false;
    const GPtr<GAppInfo> app = browserApp();
    if (!app || !gio().typeCheckInstanceIsA(reinterpret_cast<GTypeInstance*>(app.get()),
                                            gio().desktopAppInfoGetType()))
        return false;
    GDesktopAppInfo* const entry = reinterpret_cast<GDesktopAppInfo*>(app.get());
    if (gio().desktopAppInfoHasKey(entry, "X-Flatpak") ||
        gio().desktopAppInfoHasKey(entry, "X-SnapInstanceName"))
        return true;
    // The folders snapd and Flatpak put their entries in, and the commands those run.
    const char* const file = gio().desktopAppInfoGetFilename(entry);
    const char* const command = gio().appInfoGetCommandline(app.get());
    return (file && (std::strstr(file, "/snapd/desktop/applications/") ||
                     std::strstr(file, "/flatpak/exports/share/applications/"))) ||
           (command && (std::strstr(command, "/snap/bin/") || std::strstr(command, "flatpak run")));
}

} // namespace platform
