// The text of HTTP/1.1 requests and answers, without sockets.
#include "preview/HttpMessage.h"

#include <QList>

namespace preview {

// Turns the bytes of a request's head into an HttpRequest and builds the head of an answer,
// keeping no state between calls. parseRequest fills the fields that the members here read, so
// their results count only once `valid` is true. path and query both cut the target at its first
// "?": "/a?b=1" gives "/a" and "b=1".
QByteArray HttpRequest::path() const {
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? target : target.left(mark);
}

QByteArray HttpRequest::query() const {
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? QByteArray() : target.mid(mark + 1);
}

bool HttpRequest::wantsKeepAlive() const {
    const QByteArray connection = header("connection");
    // A missing header reads as empty and matches neither word, so the version alone decides:
    // HTTP/1.1 stays open, any other closes.
    return version == "HTTP/1.1" ? connection.compare("close", Qt::CaseInsensitive) != 0
                                 : connection.compare("keep-alive", Qt::CaseInsensitive) == 0;
}

bool HttpRequest::hasBody() const {
    return headers.contains("transfer-encoding") || header("content-length").toLongLong() > 0;
}

HttpRequest parseRequest(const QByteArray& block) {
    HttpRequest r;
    const QList<QByteArray> lines = block.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() != 3 || !first[1].startsWith('/') || !first[2].startsWith("HTTP/1."))
        return r;
    r.method = first[0];
    r.target = first[1];
    r.version = first[2];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // A line with no name before a colon ends the reading with `valid` still false, though the
        // fields read so far stay filled. An empty line does the same, so the block has to come
        // without its closing blank line.
        if (colon <= 0)
            return r;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        QByteArray& held = r.headers[name];
        // A repeated header is added to the value held: "a: 1" and "a: 2" give "1, 2". Cookies
        // take "; ", the separator used inside that header.
        held = held.isEmpty() ? value : held + (name == "cookie" ? "; " : ", ") + value;
    }
    r.valid = true;
    return r;
}

QByteArray statusText(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

QByteArray responseHead(int status, const QByteArray& type, qint64 length, bool keepAlive,
                        const QByteArray& more) {
    QByteArray h = "HTTP/1.1 " + QByteArray::number(status) + ' ' + statusText(status) + "\r\n";
    if (!type.isEmpty())
        h += "Content-Type: " + type + "\r\n";
    h += "Content-Length: " + QByteArray::number(length) + "\r\n";
    // The address holds the secret that lets a tab in: it never goes to another site.
    h += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
         "Referrer-Policy: same-origin\r\n";
    // Goes in unchanged: without "\r\n" at its end, the Connection line would run on from it.
    h += more;
    h += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    return h;
}

} // namespace preview
