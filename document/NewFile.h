#pragma once

#include <QString>

// The name a document has until it is first saved.
inline QString NewFileName() {
    return QStringLiteral("New File");
}
