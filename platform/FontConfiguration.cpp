/*
 * Loads fontconfig on a background thread that the destructor joins; with a startup token set no
 * thread exists, hence the joinable test.
 */
#include "platform/FontConfiguration.h"

#include <fontconfig/fontconfig.h>
#include <QtGlobal>

namespace platform {

FontConfiguration::FontConfiguration() {
    if (!qEnvironmentVariableIsSet("DESKTOP_STARTUP_ID") &&
        !qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"))
        thread_ = std::thread([] { FcInit(); });
}

FontConfiguration::~FontConfiguration() {
    if (thread_.joinable())
        thread_.join();
}

} // namespace platform
