/*
 * Extends a list of menu items, handing the new ones to the menu in a single insertion.
 */
#include "editing/ItemArray.h"
#include "editing/PopupMenu.h"

#include <QAction>

void growItemArray(PopupMenu& menu, QList<QAction*>& items, qsizetype count, QAction* before,
                   const QString& caption, const std::function<void(int)>& onClick) {
    if (items.size() >= count)
        return;
    QList<QAction*> created;
    created.reserve(count - items.size());
    for (qsizetype a = items.size(); a < count; ++a) {
        QAction* item = menu.createItem(caption);
        // Copied into the handler, so each item reports its own place in `items`, which the append
        // below makes true.
        const int index = int(a);
        QObject::connect(item, &QAction::triggered, &menu, [onClick, index] { onClick(index); });
        created.append(item);
    }
    menu.insertItems(before, created);
    items.append(created);
}
