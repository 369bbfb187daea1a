#pragma once

#include "platform/IoResult.h"

#include <QByteArray>
#include <QString>

namespace preview {

// The small page that the browser is given in place of the address: it sends the tab on to the
// address at once (a meta refresh, and a link for a browser that does not follow it). It is
// the user's alone: a new file, 0600 from its creation, in `folder`, which is made a folder only
// the user can enter (0700). `path` receives its name.
platform::IoResult writeRedirectFile(const QString& folder, const QByteArray& address,
                                     QString& path);

// The folder for redirect files: $XDG_RUNTIME_DIR/marlune/; "" when that is unset or relative.
QString redirectFolder();

} // namespace preview
