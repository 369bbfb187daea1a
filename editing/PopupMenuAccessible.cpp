// The accessibility of PopupMenu: a pop-up menu, its rows as menu items.
#include "editing/PopupMenuAccessible.h"
#include "editing/MenuGeometry.h"
#include "editing/PopupMenu.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QPointer>

namespace {

// Speaks for one item of the menu. It stores no row number: each call that needs one asks the menu
// through rowOf(), so the answer follows the menu when its rows are laid out anew or scrolled.
class MenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MenuItemAccessible(PopupMenu* menu, QAction* item)
        : menu_(menu)
        , item_(item) {}

    bool isValid() const override { return menu_ && item_; }
    // The item itself, not the menu: Qt's cache files the interface under this object, which is
    // how MenuAccessible::child() finds it again, and indexOfChild() turns it back into a row.
    QObject* object() const override { return item_; }
    QWindow* window() const override { return menu_ ? menu_->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(menu_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (!item_ || item_->isSeparator())
            return {};
        if (t == QAccessible::Name)
            return shownCaption(item_->text());
        if (t == QAccessible::Accelerator) {
            const QChar mnemonic = captionMnemonic(item_->text());
            return mnemonic.isNull() ? QString() : QString(mnemonic);
        }
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!menu_ || !item_)
            return {};
        // The menu gives an empty rectangle for a row scrolled out of view, and that stays empty
        // here instead of being moved to a global position.
        const QRect local = menu_->rowRect(menu_->rowOf(item_));
        return local.isEmpty() ? QRect() : QRect(menu_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override {
        return item_ && item_->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!menu_ || !item_) {
            s.invalid = true;
            return s;
        }
        // A negative row means the item is not among the rows shown since the menu last opened, so
        // it is invisible. An item with a row but an empty rectangle is merely scrolled away, so
        // it is offscreen.
        const qsizetype row = menu_->rowOf(item_);
        if (row < 0)
            s.invisible = true;
        else if (menu_->rowRect(row).isEmpty())
            s.offscreen = true;
        // A separator keeps the visibility flags set above but never becomes focusable, selectable
        // or focused.
        if (item_->isSeparator())
            return s;
        if (!item_->isEnabled())
            s.disabled = true;
        s.focusable = !s.disabled;
        s.selectable = !s.disabled;
        // The check for a negative row matters because currentRow() is -1 when nothing is
        // highlighted: without it, an item whose row is also -1 would compare equal and be
        // reported as focused.
        if (row >= 0 && row == menu_->currentRow()) {
            s.focused = true;
            s.selected = true;
            s.hotTracked = true;
        }
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast to the second base class is needed because the caller gets a bare void pointer,
        // and that base lies at a different address from the object's start.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override {
        if (!item_ || item_->isSeparator() || !item_->isEnabled())
            return {};
        return {pressAction(), showMenuAction()};
    }
    void doAction(const QString& name) override {
        if (!menu_ || !item_ || !item_->isEnabled())
            return;
        // Pressing closes the menu and then triggers the item, as a click does; the show-menu
        // action only moves the highlight to it.
        if (name == pressAction())
            menu_->activateRow(menu_->rowOf(item_));
        else if (name == showMenuAction())
            menu_->setCurrentRow(menu_->rowOf(item_));
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Both pointers turn null when their object is destroyed, which isValid() and the checks in
    // the other methods rely on, since a client may hold the interface longer.
    QPointer<PopupMenu> menu_;
    QPointer<QAction> item_;
};

// Presents the menu's rows as its children, so a child index is a row number and hidden items are
// not counted.
class MenuAccessible : public QAccessibleWidget {
public:
    explicit MenuAccessible(QWidget* menu)
        : QAccessibleWidget(menu, QAccessible::PopupMenu) {}

    int childCount() const override { return int(menu()->rowCount()); }
    QAccessibleInterface* child(int index) const override {
        QAction* item = menu()->rowItem(index);
        if (!item)
            return nullptr;
        // One interface per item, kept (and deleted with the item) by Qt's cache.
        if (QAccessibleInterface* known = QAccessible::queryAccessibleInterface(item))
            return known;
        auto* created = new MenuItemAccessible(menu(), item);
        // Registering hands ownership to the cache, so nothing here deletes the interface, and the
        // lookup above finds it the next time.
        QAccessible::registerAccessibleInterface(created);
        return created;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child || child->role() == QAccessible::PopupMenu)
            return -1;
        return int(menu()->rowOf(qobject_cast<QAction*>(child->object())));
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The rows in view are contiguous, so the search starts at the first and stops at the
        // first empty rectangle. With row 40 on top and 20 rows in view, it tries 40 to 59 at most
        // and ends at 60, however long the menu is.
        for (qsizetype r = menu()->firstShownRow(); r < menu()->rowCount(); ++r) {
            const QRect local = menu()->rowRect(r);
            if (local.isEmpty())
                break;
            if (QRect(menu()->mapToGlobal(local.topLeft()), local.size()).contains(x, y))
                return child(int(r));
        }
        return nullptr;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return shownCaption(menu()->title());
        return QAccessibleWidget::text(t);
    }
    QAccessibleInterface* focusChild() const override {
        return menu()->currentRow() >= 0 ? child(int(menu()->currentRow())) : nullptr;
    }

private:
    // The cast holds because popupMenuFactory() creates this interface only for the class name
    // PopupMenu.
    PopupMenu* menu() const { return static_cast<PopupMenu*>(widget()); }
};

// Qt asks with an object's class name and then those of its base classes; null for other names
// leaves them to other factories.
QAccessibleInterface* popupMenuFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("PopupMenu") && object && object->isWidgetType())
        return new MenuAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

void installPopupMenuAccessibility() {
    // The initializer of a static local runs once, on the first call, so later calls do nothing.
    static const bool installed = [] {
        QAccessible::installFactory(popupMenuFactory);
        return true;
    }();
    (void)installed;
}
