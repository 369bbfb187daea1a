#include "tags/PopupWindowKind.h"

#include "platform/OwnedWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <utility>

namespace {

// Where the popup surface on screen was made, as the popup's own property.
constexpr const char* kShownAt = "popupSurfaceShownAt";

class PressWatcher : public QObject {
public:
    PressWatcher(QObject& owner, std::function<void()> pressed)
        : QObject(&owner)
        , pressed_(std::move(pressed)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress)
            pressed_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> pressed_;
};

} // namespace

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
    if (!parent)
        return;
    const bool surface = popup.windowType() == Qt::ToolTip;
    if (surface) {
        if (popup.isVisible() && popup.property(kShownAt).toPoint() != popup.pos())
            popup.hide(); // the next show makes a new surface at the new place
        popup.setProperty(kShownAt, popup.pos());
    }
    popup.winId(); // the popup's window exists from here on
    QWindow* const own = popup.windowHandle();
    QWindow* const main = parent->window()->windowHandle();
    if (own && main && own->transientParent() != main)
        own->setTransientParent(main);
    if (own && !surface && !popup.isVisible())
        platform::keepOffTaskbar(*own);
}

void onPopupSurfacePressed(QWidget& popup, std::function<void()> pressed) {
    if (popup.windowType() != Qt::ToolTip)
        return;
    auto* const watcher = new PressWatcher(popup, std::move(pressed));
    popup.installEventFilter(watcher);
    for (QWidget* child : popup.findChildren<QWidget*>())
        child->installEventFilter(watcher);
}
