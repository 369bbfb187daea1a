/*
 * Supplies Qt's accessibility layer with roles and names for a few widgets. Qt passes
 * windowAccessible a class name and an object, and it either builds an interface or returns null
 * so that the search goes on. Combo boxes inside a Form3 window get NamedComboAccessible, which
 * answers for the value and the menu action and leaves the rest to QAccessibleWidget.
 */
#include "app/Accessibility.h"

#include "dialogs/Form3.h"
#include "tags/Form2.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>

namespace {

// A drop-down list read by its name, as on other desktops; Qt's own names it by its value on
// Linux. Its value is the chosen item, and its action opens the list.
class NamedComboAccessible final : public QAccessibleWidget {
public:
    explicit NamedComboAccessible(QComboBox* combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        const auto* combo = static_cast<const QComboBox*>(object());
        if (t == QAccessible::Value)
            return combo->currentText();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == showMenuAction() || name == pressAction())
            static_cast<QComboBox*>(object())->showPopup();
        else
            QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* windowAccessible(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* const widget = static_cast<QWidget*>(object);
    if (className == u"Form2")
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (className == u"Form3")
        return new QAccessibleWidget(widget, QAccessible::Dialog);
    // Qt retries with each base class name, so a subclass of QComboBox can also arrive under this
    // one; the window test leaves combo boxes elsewhere to Qt.
    if (className == u"QComboBox" && qobject_cast<Form3*>(widget->window()))
        return new NamedComboAccessible(static_cast<QComboBox*>(widget));
    return nullptr;
}

} // namespace

void installAccessibility() {
    // The static initialiser runs once, so a second call does not register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(windowAccessible);
        return true;
    }();
    (void)installed;
}
