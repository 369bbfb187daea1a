#pragma once

#include <QString>

class QAction;

// Makes `item` show `entry` (a favourite's path, a page's name) and hold it as its data.
void setEntryItem(QAction& item, const QString& entry);
