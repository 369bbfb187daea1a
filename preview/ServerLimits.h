#pragma once

#include <QtGlobal>

namespace preview {

// Every limit of the preview's server, in one place. A server takes them when it is made; tests
// give it shorter deadlines.
struct ServerLimits {
    // HTTP connections at once. A new one past the limit takes the place of the connection that
    // has been idle longest; when none is idle, it is closed at once.
    int connections = 32;
    // Tabs on the reload channel at once; one past the limit is refused.
    int tabs = 64;
    // A request line and its headers, the blank line included; more is answered 431.
    qsizetype requestBytes = 64 * 1024;
    // From a request's first byte to its blank line.
    int headerMilliseconds = 5'000;
    // A kept-alive connection without a request, from its last answer (or from its start).
    int idleMilliseconds = 15'000;
    // An answer the browser does not take any of for so long closes the connection.
    int stallMilliseconds = 30'000;
    // Answers not yet taken by the browser: past this, no further request of the connection is
    // read until they are.
    qint64 unsentBytes = 256 * 1024;
    // A file goes out in pieces of this size, as the socket takes them.
    qint64 chunkBytes = 256 * 1024;
    // A reload channel's handshake, from the request to the open channel.
    int handshakeMilliseconds = 5'000;
    // A message a tab sends on its channel.
    qint64 tabMessageBytes = 16 * 1024;
    // One-time keys not yet used (for a browser that cannot read the redirect file): an older
    // one goes when a newer one is made.
    int keys = 8;
    // The redirect file is removed at the first request for its site, else after this long.
    int redirectFileMilliseconds = 30'000;
    // A tab told to reload still counts as showing its page for so long while it comes back.
    int returnMilliseconds = 5'000;
    // Texts of the page being edited kept for the tabs that come back saying which they were
    // served; a tab served an older one reloads.
    int keptTexts = 4;
};

} // namespace preview
