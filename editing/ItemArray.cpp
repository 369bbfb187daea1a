#include "editing/ItemArray.h"

#include <QAction>
#include <QMenu>

void growItemArray(QMenu& menu, QList<QAction*>& items, qsizetype count, QAction* before,
                   const QString& caption, const std::function<void(int)>& onClick) {
    if (items.size() >= count)
        return;
    QList<QAction*> created;
    created.reserve(count - items.size());
    for (qsizetype a = items.size(); a < count; ++a) {
        auto* item = new QAction(caption, &menu);
        const int index = int(a);
        QObject::connect(item, &QAction::triggered, &menu, [onClick, index] { onClick(index); });
        created.append(item);
    }
    menu.insertActions(before, created);
    items.append(created);
}
