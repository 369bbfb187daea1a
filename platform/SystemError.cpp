/*
 * Turns an error number into readable text, decoding the C library's message by the system code
 * page.
 */
#include "platform/SystemError.h"

#include "encoding/CodePage.h"

#include <cstring>
#include <utility>

namespace platform {

using namespace encodings;

QString systemReason(int error) {
    char buffer[256];
    // GNU strerror_r may return a string outside buffer.
    const QByteArray text(strerror_r(error, buffer, sizeof buffer));
    Decoded decoded = decode(text, systemCodePage());
    return decoded.ok ? std::move(decoded.text) : QString::fromLocal8Bit(text);
}

} // namespace platform
