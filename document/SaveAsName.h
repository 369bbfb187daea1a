#pragma once

#include <QString>

// The name Save As writes to: the path given, with ".html" added when it holds no dot at all
// (the folder names count too).
inline QString saveAsName(const QString& path) {
    if (path.contains(QLatin1Char('.')))
        return path;
    return path + QStringLiteral(".html");
}
