#pragma once

#include <functional>
#include <Qt>

class QWidget;

// The kind of window the tag popup is. Under X11 it is a framed tool window owned by the main
// window (transient for it, left out of the task bar), which the program moves where it likes.
// A Wayland compositor places top-level windows itself and tells no client where they are; only
// a popup surface attached to a parent window (xdg_popup) opens where the client asks, relative
// to that parent. Qt makes one of a tool-tip window that has a transient parent, without the
// pointer grab that would close it on a click elsewhere. Such a surface never gets the keyboard:
// the editor keeps it, and the popup's hand-over of the editor's keys passes them on to the
// list. The compositor draws no frame for it, so the popup draws its caption itself.

// True when the popup must be a popup surface of the main window (a Wayland session).
bool popupIsParentSurface();

// The window flags for the popup: `topLevel` where a top-level window can be placed, those of a
// frameless popup surface otherwise.
Qt::WindowFlags popupWindowFlags(Qt::WindowFlags topLevel);

// Whether the window system frames the popup (a popup surface has no frame).
bool popupHasFrame(const QWidget& popup);

// Before every showing: ties the popup to `parent`'s window as its owner, and keeps a hidden
// top-level popup out of the task bar. A popup surface on screen at another place is taken
// down, so that showing it again sends the new place to the compositor (Qt does not move a
// popup surface that is on screen).
void preparePopupShow(QWidget& popup, const QWidget* parent);

// Calls `pressed` at every mouse press inside a popup surface and its children as they are now:
// a click there cannot give it the keyboard, so the owner takes the editor's keys for it again,
// as clicking a top-level popup activates it. Does nothing for a top-level popup.
void onPopupSurfacePressed(QWidget& popup, std::function<void()> pressed);
