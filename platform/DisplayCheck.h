#pragma once

#include <QString>

namespace platform {

// Looks, before Qt starts, for the window system that Qt is going to use: an X display that
// answers, a Wayland compositor's socket, or a platform that needs none. Qt ends the program
// with an abort when it finds no display. The X connection made to ask stays open while the
// probe lives: an X server left without clients resets, and would refuse Qt's own connection
// while it does, so the probe is kept until Qt has connected.
class DisplayProbe {
public:
    DisplayProbe() = default;
    ~DisplayProbe();
    DisplayProbe(const DisplayProbe&) = delete;
    DisplayProbe& operator=(const DisplayProbe&) = delete;

    // "" when a window can be shown, otherwise a sentence for the error output.
    QString problem();

private:
    bool x11Answers();

    void* x11_ = nullptr; // the X connection (Display*), until the probe goes
};

} // namespace platform
