#pragma once

#include "platform/IoResult.h"

#include <QString>

namespace platform {

// Whether the path can be handed to the system as it stands: a failure when its name cannot be
// turned back into the bytes of a file name (it came from bytes that are not valid in the
// system's encoding, shown as U+FFFD, or holds a lone surrogate), or when it is longer than the
// system allows. So a file is never read or created under a name other than the one meant.
IoResult checkRepresentable(const QString& path);

} // namespace platform
