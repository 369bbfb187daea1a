#pragma once

#include <QStringList>

// Puts the names of a folder's pages in the order the right-click menu lists them: by name,
// letter case ignored the way the Windows file system ignores it (upper-case forms compared).
void sortSameFolderNames(QStringList& names);
