#pragma once

#include <QString>

namespace platform {

// Why no window could be shown: "" when the window system that Qt is going to use is there
// (an X display that answers, a Wayland compositor's socket, or a platform that needs none),
// otherwise a sentence for the error output. Asked before Qt starts, which ends the program
// with an abort when it finds no display.
QString displayProblem();

} // namespace platform
