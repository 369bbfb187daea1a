// Windows of other programs and keystrokes, through libxdo and Xlib (X11 only).
#include "platform/LateBinding.h"
#include "platform/Shell.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

// X headers after every Qt header: their macros (None, Bool, Status, KeyPress ...) break Qt's.
extern "C" {
#include <xdo.h>
}
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace platform {

namespace {

// ---- libxdo, loaded at its first use --------------------------------------------------------

// The library and the X libraries it needs would add to every start, while most runs never
// send the browser a key: it is loaded when a call first needs it, and stays.
struct XdoCalls {
    decltype(&::xdo_new_with_opened_display) newWithOpenedDisplay = nullptr;
    decltype(&::xdo_free) free = nullptr;
    decltype(&::xdo_activate_window) activateWindow = nullptr;
    decltype(&::xdo_get_active_modifiers) getActiveModifiers = nullptr;
    decltype(&::xdo_clear_active_modifiers) clearActiveModifiers = nullptr;
    decltype(&::xdo_enter_text_window) enterTextWindow = nullptr;
    decltype(&::xdo_send_keysequence_window) sendKeySequenceWindow = nullptr;
};

// Its calls; none when it cannot be loaded, and then every call fails as without a display.
const XdoCalls* xdoCalls() {
    static const std::optional<XdoCalls> calls = []() -> std::optional<XdoCalls> {
        void* const library = dlopen("libxdo.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return std::nullopt;
        const auto bind = [library](auto& call, const char* name) {
            return bindCall(library, call, name);
        };
        XdoCalls c;
        if (bind(c.newWithOpenedDisplay, "xdo_new_with_opened_display") &&
            bind(c.free, "xdo_free") && bind(c.activateWindow, "xdo_activate_window") &&
            bind(c.getActiveModifiers, "xdo_get_active_modifiers") &&
            bind(c.clearActiveModifiers, "xdo_clear_active_modifiers") &&
            bind(c.enterTextWindow, "xdo_enter_text_window") &&
            bind(c.sendKeySequenceWindow, "xdo_send_keysequence_window"))
            return c;
        dlclose(library);
        return std::nullopt;
    }();
    return calls ? &*calls : nullptr;
}

// ---- one connection per call, with X errors counted instead of ending the program ----------

Display* watchedDisplay = nullptr;
int errorCount = 0;
XErrorHandler previousHandler = nullptr;

int countError(Display* display, XErrorEvent* event) {
    if (display == watchedDisplay) {
        ++errorCount;
        return 0;
    }
    return previousHandler ? previousHandler(display, event) : 0;
}

// A connection that breaks (the X server or XWayland going away) would make Xlib end the whole
// program, unsaved text and all; instead the call in hand fails.
bool connectionLost = false;

void noteLostConnection(Display* /*display*/, void* /*data*/) {
    connectionLost = true;
}

struct XFreeDeleter {
    void operator()(void* p) const {
        if (p)
            XFree(p);
    }
};
template <typename T> using XPtr = std::unique_ptr<T, XFreeDeleter>;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// A connection of our own to the server named by DISPLAY: it works whatever platform Qt runs
// on, and there is none on a Wayland-only or headless system.
class XSession {
public:
    XSession()
        : display_(XOpenDisplay(nullptr))
        , calls_(xdoCalls()) {
        if (!display_)
            return;
        watchedDisplay = display_;
        errorCount = 0;
        connectionLost = false;
        XSetIOErrorExitHandler(display_, &noteLostConnection, nullptr);
        previousHandler = XSetErrorHandler(&countError);
        if (calls_)
            xdo_ = calls_->newWithOpenedDisplay(display_, nullptr, 0);
        if (xdo_)
            xdo_->quiet = 1;
    }
    ~XSession() {
        if (!display_)
            return;
        if (xdo_)
            calls_->free(xdo_);
        if (!connectionLost)
            XSync(display_, False);
        XSetErrorHandler(previousHandler);
        watchedDisplay = nullptr;
        XCloseDisplay(display_);
    }
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool usable() const { return display_ && xdo_ && !connectionLost; }
    Display* display() const { return display_; }
    const xdo_t* xdo() const { return xdo_; }
    // libxdo's calls; only while usable().
    const XdoCalls& calls() const { return *calls_; }
    Window root() const { return DefaultRootWindow(display_); }
    Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

    // Waits until the server has handled every request; true when none failed since the last
    // call.
    bool settle() {
        if (connectionLost)
            return false;
        XSync(display_, False);
        const bool ok = errorCount == 0 && !connectionLost;
        errorCount = 0;
        return ok;
    }

private:
    Display* const display_;
    const XdoCalls* const calls_;
    xdo_t* xdo_ = nullptr;
};

// Polls for up to a second: window managers act on requests later than they are made.
template <typename Condition> bool waitUntil(Condition condition) {
    for (int i = 0; i < 50; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

// ---- properties ----------------------------------------------------------------------------

// The 32-bit items of a property of the given type; empty when it is absent or of another type.
std::vector<long> longProperty(const XSession& x, Window w, Atom property, Atom type) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x.display(), w, property, 0, 1024, False, type, &actualType, &format,
                           &count, &after, &data) != Success)
        return {};
    const XPtr<unsigned char> hold(data);
    if (!data || actualType != type || format != 32)
        return {};
    const long* const items = reinterpret_cast<const long*>(data);
    return std::vector<long>(items, items + count);
}

Window windowProperty(const XSession& x, Window w, const char* name) {
    const std::vector<long> items = longProperty(x, w, x.atom(name), XA_WINDOW);
    return items.empty() ? 0 : static_cast<Window>(items.front());
}

// _NET_WM_NAME in UTF-8 where the window sets it, else WM_NAME in whatever encoding it has.
QString windowTitle(const XSession& x, Window w) {
    const Atom utf8 = x.atom("UTF8_STRING");
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x.display(), w, x.atom("_NET_WM_NAME"), 0, 65536, False, utf8,
                           &actualType, &format, &count, &after, &data) == Success) {
        const XPtr<unsigned char> hold(data);
        if (data && actualType == utf8 && format == 8)
            return QString::fromUtf8(reinterpret_cast<const char*>(data),
                                     static_cast<qsizetype>(count));
    }
    XTextProperty name{};
    if (!XGetWMName(x.display(), w, &name) || !name.value)
        return {};
    const XPtr<unsigned char> hold(name.value);
    const char* const bytes = reinterpret_cast<const char*>(name.value);
    const auto size = static_cast<qsizetype>(name.nitems);
    if (name.encoding == XA_STRING)
        return QString::fromLatin1(bytes, size);
    if (name.encoding == utf8)
        return QString::fromUtf8(bytes, size);
    char** list = nullptr;
    int items = 0;
    if (Xutf8TextPropertyToTextList(x.display(), &name, &list, &items) < Success || !list)
        return {};
    const QString title = items > 0 ? QString::fromUtf8(list[0]) : QString();
    XFreeStringList(list);
    return title;
}

// ---- the top-level windows -----------------------------------------------------------------

struct TopLevel {
    Window client = 0; // the program's own window, which carries the title
    Window frame = 0;  // the root's child holding it: the window manager's frame, or itself
    QString title;
    bool viewable = false;
    bool iconic = false;
};

std::vector<Window> children(const XSession& x, Window w) {
    Window root = 0;
    Window parent = 0;
    Window* list = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x.display(), w, &root, &parent, &list, &count))
        return {};
    const XPtr<Window> hold(list);
    return list ? std::vector<Window>(list, list + count) : std::vector<Window>();
}

// The window inside a frame that the window manager manages (it carries WM_STATE); 0 if none.
Window managedWindowIn(const XSession& x, Window w, Atom wmState, int depth = 0) {
    if (!longProperty(x, w, wmState, wmState).empty())
        return w;
    if (depth >= 4)
        return 0;
    for (const Window child : children(x, w))
        if (const Window found = managedWindowIn(x, child, wmState, depth + 1))
            return found;
    return 0;
}

// Mapped or iconified top-level windows, the top of the stacking order first.
std::vector<TopLevel> topLevelWindows(const XSession& x) {
    const Atom wmState = x.atom("WM_STATE");
    const std::vector<Window> stack = children(x, x.root()); // bottom first
    std::vector<TopLevel> found;
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        XWindowAttributes frame{};
        if (!XGetWindowAttributes(x.display(), *it, &frame) || frame.override_redirect)
            continue; // gone meanwhile, or a menu or tooltip
        TopLevel t;
        t.frame = *it;
        t.client = managedWindowIn(x, *it, wmState);
        if (!t.client)
            t.client = *it; // no window manager: the root's child is the program's window
        XWindowAttributes client{};
        if (!XGetWindowAttributes(x.display(), t.client, &client))
            continue;
        const std::vector<long> state = longProperty(x, t.client, wmState, wmState);
        t.iconic = !state.empty() && state.front() == IconicState;
        t.viewable = client.map_state == IsViewable;
        const bool mapped = frame.map_state != IsUnmapped && client.map_state != IsUnmapped;
        if (!mapped && !t.iconic)
            continue;
        t.title = windowTitle(x, t.client);
        found.push_back(std::move(t));
    }
    return found;
}

// ---- bringing forward ----------------------------------------------------------------------

// A running window manager that offers EWMH activation (_NET_ACTIVE_WINDOW).
bool managerActivates(const XSession& x) {
    const Window check = windowProperty(x, x.root(), "_NET_SUPPORTING_WM_CHECK");
    if (!check || windowProperty(x, check, "_NET_SUPPORTING_WM_CHECK") != check)
        return false; // none, or one that has gone and left its property behind
    const Atom active = x.atom("_NET_ACTIVE_WINDOW");
    for (const long a : longProperty(x, x.root(), x.atom("_NET_SUPPORTED"), XA_ATOM))
        if (static_cast<Atom>(a) == active)
            return true;
    return false;
}

bool holdsFocus(const XSession& x, Window w) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x.display(), &focus, &revert);
    // The focus may sit in a child of the window.
    while (focus && focus != PointerRoot && focus != x.root()) {
        if (focus == w)
            return true;
        Window root = 0;
        Window parent = 0;
        Window* list = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(x.display(), focus, &root, &parent, &list, &count))
            return false;
        XFree(list);
        focus = parent;
    }
    return false;
}

bool bringForward(XSession& x, const TopLevel& t) {
    if (managerActivates(x)) {
        x.settle(); // a failed look at the manager's windows is no failure of ours
        if (x.calls().activateWindow(x.xdo(), t.client) != XDO_SUCCESS || !x.settle())
            return false;
        return waitUntil(
            [&] { return windowProperty(x, x.root(), "_NET_ACTIVE_WINDOW") == t.client; });
    }
    x.settle();
    // Without EWMH: map an iconified window again, raise its frame, give it the focus.
    if (!t.viewable)
        XMapWindow(x.display(), t.client);
    XRaiseWindow(x.display(), t.frame);
    if (!x.settle())
        return false;
    if (!waitUntil([&] {
            XWindowAttributes a{};
            return XGetWindowAttributes(x.display(), t.client, &a) && a.map_state == IsViewable;
        }))
        return false;
    XSetInputFocus(x.display(), t.client, RevertToParent, CurrentTime);
    return x.settle() && holdsFocus(x, t.client);
}

// ---- key strings ---------------------------------------------------------------------------

// One call to libxdo: a key with its modifiers by keysym names ("alt+v"), or text to type.
struct KeyStep {
    bool typed = false;
    QByteArray text;
};

// "%", "^" and "+" hold Alt, Ctrl and Shift for the next key; a letter or digit stands for its
// key (so "R" is the R key, without Shift); any other character is typed as itself.
std::optional<std::vector<KeyStep>> translateKeys(const QString& keys) {
    std::vector<KeyStep> steps;
    QByteArray modifiers;
    for (const char32_t c : keys.toUcs4()) {
        if (c == U'%' || c == U'^' || c == U'+') {
            modifiers += c == U'%' ? "alt+" : c == U'^' ? "ctrl+" : "shift+";
            continue;
        }
        const bool letter = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
        const bool digit = c >= U'0' && c <= U'9';
        if (!letter && !digit && modifiers.isEmpty()) {
            const QByteArray utf8 = QString::fromUcs4(&c, 1).toUtf8();
            if (steps.empty() || !steps.back().typed)
                steps.push_back({true, utf8});
            else
                steps.back().text += utf8;
            continue;
        }
        QByteArray name;
        if (letter || digit) {
            name = QByteArray(1, static_cast<char>(letter ? (c | 0x20) : c));
        } else {
            // Latin-1 keysyms equal their code; the others are Unicode keysyms.
            const KeySym sym = c < 0x100 ? KeySym(c) : KeySym(0x01000000 | c);
            const char* const symName = XKeysymToString(sym);
            if (!symName)
                return std::nullopt;
            name = symName;
        }
        steps.push_back({false, modifiers + name});
        modifiers.clear();
    }
    if (!modifiers.isEmpty())
        return std::nullopt; // a modifier with no key after it
    return steps;
}

constexpr useconds_t keyDelay = 12000; // between keystrokes, in microseconds

} // namespace

bool DesktopShell::activateWindow(const QString& title) {
    if (title.isEmpty())
        return false;
    XSession x;
    if (!x.usable())
        return false;
    const std::vector<TopLevel> windows = topLevelWindows(x);
    x.settle(); // windows that vanished while we looked are simply not candidates
    const TopLevel* chosen = nullptr;
    for (const TopLevel& t : windows)
        if (t.title == title) {
            chosen = &t;
            break;
        }
    if (!chosen)
        for (const TopLevel& t : windows)
            if (t.title.startsWith(title)) {
                chosen = &t;
                break;
            }
    return chosen && bringForward(x, *chosen);
}

bool DesktopShell::sendKeys(const QString& keys) {
    const std::optional<std::vector<KeyStep>> steps = translateKeys(keys);
    if (!steps)
        return false;
    XSession x;
    if (!x.usable())
        return false;
    // Modifiers still held (the Ctrl of the command's own shortcut) would change the keys: they
    // are let go first, and not pressed again afterwards, so none is left stuck.
    charcodemap_t* held = nullptr;
    int heldCount = 0;
    x.calls().getActiveModifiers(x.xdo(), &held, &heldCount);
    const std::unique_ptr<charcodemap_t, FreeDeleter> holdHeld(held);
    if (heldCount > 0)
        x.calls().clearActiveModifiers(x.xdo(), CURRENTWINDOW, held, heldCount);
    bool ok = true;
    for (const KeyStep& step : *steps) {
        const int result =
            step.typed
                ? x.calls().enterTextWindow(x.xdo(), CURRENTWINDOW, step.text.constData(), keyDelay)
                : x.calls().sendKeySequenceWindow(x.xdo(), CURRENTWINDOW, step.text.constData(),
                                                  keyDelay);
        if (result != XDO_SUCCESS) {
            ok = false;
            break;
        }
    }
    return x.settle() && ok;
}

} // namespace platform
