#pragma once

#include <QByteArray>
#include <QHash>

namespace preview {

// One request's line and headers, as read from the connection.
struct HttpRequest {
    QByteArray method;
    QByteArray target;
    QByteArray version;
    QHash<QByteArray, QByteArray> headers; // names in lower case; repeated ones joined
    bool valid = false;

    QByteArray header(const char* name) const { return headers.value(QByteArray(name)); }
    // The target's path, before any "?".
    QByteArray path() const;
    // The target's query, after the "?"; "" without one.
    QByteArray query() const;
    // The client asks to keep the connection open after the answer (HTTP/1.1 unless it says
    // "close", HTTP/1.0 only when it says "keep-alive").
    bool wantsKeepAlive() const;
    // A body follows the headers (which GET and HEAD do not have).
    bool hasBody() const;
};

// Reads the request line and headers, up to and without the blank line that ends them. Only
// an origin-form target ("/…") and HTTP/1.x are valid; a header line without a name is not.
HttpRequest parseRequest(const QByteArray& block);

// "OK", "Not Found" … for the statuses the server answers with.
QByteArray statusText(int status);

// The status line and the headers every answer has, ending with the blank line: the type
// (none when ""), the length, no caching, no sniffing, the referrer kept to this origin, then
// `more` (whole header lines), then whether the connection stays open.
QByteArray responseHead(int status, const QByteArray& type, qint64 length, bool keepAlive,
                        const QByteArray& more = QByteArray());

} // namespace preview
