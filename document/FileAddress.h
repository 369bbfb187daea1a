#pragma once

#include "platform/IoResult.h"

#include <QString>

// Whether the text is an address ("file:" anything, or a scheme followed by "://") rather than
// a path.
bool isAddress(const QString& text);

// The local path of a file:// address, as file managers and browsers pass it: the percent
// escapes decoded into the bytes of the file name. Only an address on this computer (no host,
// or "localhost") of the file scheme has one; anything else fails with the reason.
platform::IoResult localPathOfAddress(const QString& address, QString& path);
