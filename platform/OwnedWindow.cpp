/*
 * Talks to the X server through Xlib to move the keyboard focus to a window and to add two atoms
 * to a window's _NET_WM_STATE property. Both functions return early when x11Display() gives null,
 * and both end with a flush, since Xlib otherwise holds requests in its buffer.
 */
#include "platform/OwnedWindow.h"

#include <algorithm>
#include <QGuiApplication>
#include <QWindow>
#include <vector>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform {

namespace {

Display* x11Display() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

} // namespace

void takeInputFocus(QWindow& window) {
    Display* const display = x11Display();
    // The server answers a focus request for a window that is not viewable with a BadMatch error.
    if (!display || !window.isVisible())
        return;
    XSetInputFocus(display, Window(window.winId()), RevertToParent, CurrentTime);
    XFlush(display);
}

void keepOffTaskbar(QWindow& window) {
    Display* const display = x11Display();
    if (!display)
        return;
    const Window id = Window(window.winId());
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    std::vector<Atom> atoms;
    // Qt adds its own states to the ones already set when it maps the window; keep those.
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, id, state, 0, 1024, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        if (type == XA_ATOM && format == 32) {
            // Xlib hands over format 32 data as an array of C longs, even where a long has 64
            // bits, so it reads as Atom.
            const auto* held = reinterpret_cast<const Atom*>(data);
            atoms.assign(held, held + count);
        }
        XFree(data);
    }
    for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const Atom wanted = XInternAtom(display, name, False);
        if (std::find(atoms.begin(), atoms.end(), wanted) == atoms.end())
            atoms.push_back(wanted);
    }
    // This replaces the whole list, so the old atoms must be in it: with one other state already
    // set, three are written.
    XChangeProperty(display, id, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), int(atoms.size()));
    XFlush(display);
}

} // namespace platform
