#pragma once

namespace platform {

// Raises the soft limit of open files to the hard limit, as most desktop programs do: the
// usual 1,024 is soon reached by a program that also serves a browser. False when it cannot.
bool raiseOpenFileLimit();

} // namespace platform
