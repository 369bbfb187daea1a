/*
 * Works out which Qt platforms are candidates, from QT_QPA_PLATFORM or a built-in pair, and tries
 * to reach the window system of each in turn until one answers. An X connection that opens is
 * stored in x11_ and closed by the destructor, while the Wayland socket is closed right after the
 * attempt. If no candidate answers, an error sentence is built from the display variables.
 */
#include "platform/DisplayCheck.h"

#include <cstring>
#include <QByteArray>
#include <QStringList>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <X11/Xlib.h>

namespace platform {

namespace {

bool waylandAnswers() {
    QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty())
        name = "wayland-0";
    QByteArray path = name;
    if (!name.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        path = runtime + '/' + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The limit keeps room for the terminating zero that address{} supplies: with Linux's 108-byte
    // sun_path, 107 bytes pass and 108 are refused.
    if (path.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

} // namespace

DisplayProbe::~DisplayProbe() {
    if (x11_)
        XCloseDisplay(static_cast<Display*>(x11_));
}

// A connection opened by an earlier call is reused, so asking twice opens only one.
bool DisplayProbe::x11Answers() {
    if (x11_)
        return true;
    const QByteArray name = qgetenv("DISPLAY");
    if (name.isEmpty())
        return false;
    x11_ = XOpenDisplay(name.constData());
    return x11_ != nullptr;
}

QString DisplayProbe::problem() {
    const auto answers = [this](const QString& platform) {
        if (platform == u"xcb")
            return x11Answers();
        if (platform.startsWith(u"wayland"))
            return waylandAnswers();
        return true; // offscreen, vnc, eglfs...: Qt knows best
    };
    const QString chosen = qEnvironmentVariable("QT_QPA_PLATFORM");
    // Without a choice, Qt takes the first of its platforms that starts.
    const QStringList platforms =
        chosen.isEmpty() ? QStringList{QStringLiteral("xcb"), QStringLiteral("wayland")}
                         : chosen.split(u';', Qt::SkipEmptyParts);
    // An entry may carry options after a colon: "vnc:size=800x600" is tested as "vnc".
    for (const QString& entry : platforms)
        if (answers(entry.section(u':', 0, 0)))
            return {};
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty() && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return QStringLiteral("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
    return QStringLiteral("cannot open display %1")
        .arg(display.isEmpty() ? qEnvironmentVariable("WAYLAND_DISPLAY") : display);
}

} // namespace platform
