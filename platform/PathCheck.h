#pragma once

#include "platform/IoResult.h"

#include <QString>

namespace platform {

// Whether the path can be handed to the system as it stands: a failure when its name cannot be
// turned back into the bytes of a file name (it came from bytes that are not valid in the
// system's encoding, shown as U+FFFD, or holds a lone surrogate), or when it is longer than the
// system allows. So a file is never read or created under a name other than the one meant.
IoResult checkRepresentable(const QString& path);

// `path` made absolute against the current folder, without cleaning its ".." as text: the
// path up to its last ".." is resolved by the system, so that with "link" a symbolic link,
// "link/../x.html" is the x.html beside the link's target, as the system reads it, and not the
// one beside the link that cleaning the text would name. Empty and "." parts are dropped.
QString absolutePath(const QString& path);

// Whether nothing is at the path (a missing file, or a missing folder on the way), so that a
// save would create it. A path that cannot be followed (a loop of links, a folder that may not
// be entered) is not absent.
bool isAbsent(const QString& path);

} // namespace platform
