#pragma once

#include <QByteArray>

namespace preview {

// The script the preview adds to every page it sends (preview/preview.js, compiled in), in a
// <script> element, in ASCII. For the page being edited, the element says which version of the
// editor's text the page is (`data-marlune`).
QByteArray pageScript(const QByteArray& version = QByteArray());

// The HTML bytes with the script added before the last "</body" (any case), or at the end when
// there is none. A page that starts with a UTF-16 byte-order mark gets the script in UTF-16.
// Nothing else of the page changes.
QByteArray withPageScript(const QByteArray& page, const QByteArray& version = QByteArray());

// The path of a site's channel to its tabs, below the site's secret.
inline constexpr char channelPath[] = "/.marlune/channel";

} // namespace preview
