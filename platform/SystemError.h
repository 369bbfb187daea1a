#pragma once

#include <QString>

namespace platform {

// The system's own words for an error number, in the locale's language.
QString systemReason(int error);

} // namespace platform
