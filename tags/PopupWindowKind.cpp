#include "tags/PopupWindowKind.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

bool popupIsParentSurface() {
    return QGuiApplication::platformName() == QLatin1String("wayland");
}

Qt::WindowFlags popupWindowFlags(Qt::WindowFlags topLevel) {
    // A tool tip, not Qt::Popup: Qt gives a popup window a grab, and both Qt and the compositor
    // close a grabbing popup at the first click outside it.
    return popupIsParentSurface() ? Qt::WindowFlags(Qt::ToolTip) : topLevel;
}

bool popupHasFrame(const QWidget& popup) {
    return popup.windowType() != Qt::ToolTip;
}

void preparePopupShow(QWidget& popup, const QWidget* parent) {
    if (popup.windowType() != Qt::ToolTip || !parent)
        return;
    if (popup.isVisible())
        popup.hide(); // the next show makes a new surface at the new place
    popup.winId();    // the popup's window exists from here on
    QWindow* const own = popup.windowHandle();
    QWindow* const main = parent->window()->windowHandle();
    if (own && main && own->transientParent() != main)
        own->setTransientParent(main);
}
