#pragma once

class QWindow;

namespace platform {

// Marks a window that belongs to another one (a tool window of the main window) as one that
// the task bar and the pager leave out (_NET_WM_STATE_SKIP_TASKBAR and _SKIP_PAGER). Call it
// while the window is hidden: the window manager reads the state when the window is mapped.
// Does nothing outside X11.
void keepOffTaskbar(QWindow& window);

// Gives `window` the keyboard focus of the X server at once, without waiting for the window
// manager: keys typed from this request on go to it. For a window of this program that takes
// the focus back from another of its windows. Does nothing outside X11.
void takeInputFocus(QWindow& window);

} // namespace platform
