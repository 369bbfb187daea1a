#pragma once

#include <functional>
#include <QList>
#include <QString>

class QAction;
class PopupMenu;

// A menu item array that only grows: item a is items[a] (the caller may keep slot 0 empty).
// Grows `items` to `count` entries: the missing items are created with `caption`, each calling
// `onClick` with its own index, and go into `menu` in one batch right before `before` (at the
// end when `before` is null), in index order. Existing items are left as they are.
void growItemArray(PopupMenu& menu, QList<QAction*>& items, qsizetype count, QAction* before,
                   const QString& caption, const std::function<void(int)>& onClick);
