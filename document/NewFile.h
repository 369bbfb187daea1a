#pragma once

#include <QString>

// The name a document has until it is first saved.
inline QString newFileName() {
    return QStringLiteral("New File");
}
