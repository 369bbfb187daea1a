#pragma once

#include <thread>

namespace platform {

// The system's font configuration (fontconfig's files and the caches of its fonts), read on a
// thread of its own while Qt connects to the display, so that the window's first text does not
// wait for it. Qt reads the same configuration at its first font: whichever comes first reads
// it, and the other takes it as it is (fontconfig starts safely from several threads).
//
// fontconfig reads the environment as it starts, which is not safe while another thread
// changes it, and Qt takes a launcher's startup-notification token (DESKTOP_STARTUP_ID,
// XDG_ACTIVATION_TOKEN) out of the environment as it connects. With such a token set nothing is
// read here, and Qt reads the configuration itself as before.
class FontConfiguration {
public:
    FontConfiguration();
    ~FontConfiguration(); // waits for the thread
    FontConfiguration(const FontConfiguration&) = delete;
    FontConfiguration& operator=(const FontConfiguration&) = delete;

private:
    std::thread thread_;
};

} // namespace platform
