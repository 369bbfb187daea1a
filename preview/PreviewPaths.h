#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace preview {

// The folder whose tree the preview of a page may read: the user's home folder for a page inside
// it (pages link to "../css/"), else the page's own folder. Canonical paths; "" when the page's
// folder does not exist.
QString servedRoot(const QString& page, const QString& home);

// The file a request's path (its raw, still percent-encoded bytes, the query cut off) names, when
// the preview may send it: inside one of the roots as written and once every link is resolved,
// a plain file, no name on the way that begins with "." (which also refuses ".." and an encoded
// "%2e%2e"). The canonical path, or "" when refused or missing; `missing` tells which.
QString servedFile(const QByteArray& rawPath, const QStringList& roots, bool* missing = nullptr);

// The address path of a file: its absolute path, percent-encoded.
QByteArray addressPath(const QString& canonicalFile);

// The HTML bytes with the reload script added before the last "</body" (any case), or at the end
// when there is none. A page that starts with a UTF-16 byte-order mark gets the script in UTF-16.
// Nothing else of the page changes.
QByteArray withReloadScript(const QByteArray& page);

// The script that withReloadScript adds, in ASCII.
QByteArray reloadScript();

// The path of the reload channel, on the preview's own host and port.
inline constexpr char reloadChannelPath[] = "/.marlune/reload";

} // namespace preview
