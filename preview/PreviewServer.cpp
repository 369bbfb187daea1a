// The preview's web server: requests, the key traded for a cookie, files, the reload channel.
#include "preview/PreviewServer.h"

#include "preview/PreviewPaths.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>

namespace preview {

namespace {

// Counts bytes still held without a blank line: 16384 of them wait for more, 16385 are answered
// with 431.
constexpr qsizetype maxHeaderBytes = 16 * 1024;
// Both the largest single read and the fill level below which sendMore adds another piece, so just
// under 512 KiB of a file can be queued in a socket at once.
constexpr qint64 chunkBytes = 256 * 1024;
// How long a tab told to reload still counts as showing its page while it comes back.
constexpr qint64 returnMilliseconds = 5000;
// The query item that openAddress puts in the first address and answer takes out again.
constexpr char keyName[] = "marlune-key";
constexpr qsizetype maxKeys = 8;

// The result has two characters for each byte, and hex digits need no escaping in a query or a
// cookie.
QByteArray randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    // The array starts uninitialized, so each byte has to be set here before it is read.
    for (char& c : raw)
        c = char(QRandomGenerator::system()->bounded(256));
    return raw.toHex();
}

// Refusals send this text as their body too, followed by a line feed.
QByteArray statusText(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 303:
        return "See Other";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Error";
    }
}

// The status line and the headers every answer has, ending with the blank line.
QByteArray head(int status, const QByteArray& type, qint64 length, bool keepAlive,
                const QByteArray& more = QByteArray()) {
    QByteArray h = "HTTP/1.1 " + QByteArray::number(status) + ' ' + statusText(status) + "\r\n";
    // The redirect passes no type, as it has no body to describe.
    if (!type.isEmpty())
        h += "Content-Type: " + type + "\r\n";
    // For HEAD this is still the length of the body a GET would get.
    h += "Content-Length: " + QByteArray::number(length) + "\r\n";
    // With "no-store" a reload fetches the file again instead of showing a kept copy; "nosniff"
    // holds the browser to the type given here.
    h += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n";
    // Holds complete header lines, each with its own line end, because the text after it closes
    // the header block.
    h += more;
    h += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    return h;
}

} // namespace

// One parsed header block. It lives for a single pass of the loop in readRequests.
struct PreviewServer::Request {
    QByteArray method;
    QByteArray target;
    QByteArray version;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    // Set as the last step of parseRequest; while it is false the other fields may be partly
    // filled.
    bool valid = false;

    // The name must be given in lower case, as the keys are stored. A header that was not sent
    // reads as empty.
    QByteArray header(const char* name) const { return headers.value(QByteArray(name)); }
};

// The state of one browser socket, owned by connections_. It is deleted when the socket
// disconnects, when the socket becomes a reload channel, or with the server.
struct PreviewServer::Connection {
    // Bytes received but not yet parsed; a browser may have sent its next request already.
    QByteArray buffer;
    bool first = true; // no request answered yet: the bytes can still be handed on
    // Set while a file is going out. No further request is taken from the buffer meanwhile, so
    // answers keep the order of the requests.
    std::unique_ptr<QFile> sending;
    // What is still owed of the Content-Length already sent.
    qint64 remaining = 0;
    // Kept here because sendMore can finish the answer long after answer() has returned.
    bool keepAlive = true;
};

PreviewServer::PreviewServer(const QString& home, QObject* parent)
    : QObject(parent)
    , home_(home) {
    settle_.setSingleShot(true);
    // Each new event restarts the timer, so the look comes 100 ms after the last event of a burst.
    settle_.setInterval(100);
    connect(&settle_, &QTimer::timeout, this, &PreviewServer::checkWatchedFiles);
    // Editors write in several steps: one look once they are done.
    connect(&watcher_, &QFileSystemWatcher::fileChanged, &settle_, qOverload<>(&QTimer::start));
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, &settle_,
            qOverload<>(&QTimer::start));
}

PreviewServer::~PreviewServer() {
    // The sockets go first, while nothing they report can reach a half-destroyed server.
    for (auto it = connections_.cbegin(); it != connections_.cend(); ++it) {
        // Deleting a socket can make it report its disconnection. The handler would then take the
        // entry out of the hash being walked and delete the Connection that is deleted below.
        it.key()->disconnect(this);
        delete it.key();
        delete it.value();
    }
    for (auto it = tabs_.cbegin(); it != tabs_.cend(); ++it) {
        it.key()->disconnect(this);
        delete it.key();
    }
    delete channels_;
    delete server_;
}

// May be called again: a listening server is left as it is, and after a failure another attempt
// starts afresh.
bool PreviewServer::start() {
    if (isListening())
        return true;
    server_ = new QTcpServer(this);
    // Port 0 lets the system pick a free port, so port() and what is built from it (cookie name,
    // allowed hosts, addresses) are meaningful only from here on.
    if (!server_->listen(QHostAddress::LocalHost, 0)) {
        delete server_;
        server_ = nullptr;
        return false;
    }
    // One cookie value serves all tabs until the server goes away; the keys in addresses are
    // separate and used once.
    cookie_ = randomHex(32);
    // This server is not told to listen: its sockets come from upgradeToChannel, so pages and
    // reload channels share one port.
    channels_ =
        new QWebSocketServer(QStringLiteral("Marlune"), QWebSocketServer::NonSecureMode, this);
    connect(channels_, &QWebSocketServer::newConnection, this, &PreviewServer::takeChannel);
    connect(server_, &QTcpServer::newConnection, this, &PreviewServer::acceptConnections);
    return true;
}

bool PreviewServer::isListening() const {
    return server_ && server_->isListening();
}

quint16 PreviewServer::port() const {
    return server_ ? server_->serverPort() : 0;
}

// Browsers do not keep cookies apart by port, so the port is part of the name. Two previews
// running at once, say on 50123 and 50124, then do not overwrite each other's cookie.
QByteArray PreviewServer::cookieName() const {
    return "marlune-preview-" + QByteArray::number(port());
}

// Asks servedFile the same question a request for this address will ask, so an address that would
// be refused comes back empty. It adds no root: openAddress must have done that for a page in a
// new folder.
QUrl PreviewServer::pageAddress(const QString& page) const {
    const QString file = QFileInfo(page).canonicalFilePath();
    if (!isListening() || file.isEmpty() || servedFile(addressPath(file), roots_).isEmpty())
        return QUrl();
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port());
    // The path is percent-encoded already and is taken as such: "%20" remains the code of a space.
    url.setPath(QString::fromLatin1(addressPath(file)), QUrl::StrictMode);
    return url;
}

// The root has to be added before pageAddress runs, which checks the page against roots_. The key
// comes last, so a page that cannot be served uses none up.
QUrl PreviewServer::openAddress(const QString& page) {
    if (!isListening())
        return QUrl();
    const QString root = servedRoot(page, home_);
    if (root.isEmpty())
        return QUrl();
    if (!roots_.contains(root))
        roots_ << root;
    QUrl url = pageAddress(page);
    if (url.isEmpty())
        return url;
    const QByteArray key = randomHex(16);
    // A key that no browser came for is dropped after a few newer ones.
    keys_.append(key);
    if (keys_.size() > maxKeys)
        keys_.removeFirst();
    url.setQuery(QString::fromLatin1(keyName) + u'=' + QString::fromLatin1(key));
    return url;
}

// Counts connected tabs and those in the middle of a reload. A reloading tab has no channel for a
// moment; without the second part, a preview right after a write would find no tab and open
// another.
int PreviewServer::tabsShowing(const QString& page) const {
    // tabs_ holds canonical paths, so the page is compared in that form. A page that does not
    // exist gives "" and matches no tab.
    const QString file = QFileInfo(page).canonicalFilePath();
    int n = 0;
    for (const QString& shown : tabs_)
        n += shown == file ? 1 : 0;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The time is when the tab's channel closed, not when it was told to reload: 4999 ms later it
    // still counts, at 5000 ms it does not.
    for (const auto& [shown, told] : returning_)
        n += shown == file && now - told < returnMilliseconds ? 1 : 0;
    return n;
}

int PreviewServer::reloadPage(const QString& page) {
    return reloadPages({QFileInfo(page).canonicalFilePath()});
}

// Reloads the tabs of the file itself and of the pages that loaded it. If a.html and b.html both
// use main.css, writing main.css tells the tabs of both; with two tabs on the first and one on the
// second the result is 3.
int PreviewServer::fileWritten(const QString& path) {
    const QString file = QFileInfo(path).canonicalFilePath();
    if (file.isEmpty())
        return 0;
    // Known as written now: the watcher's news of this write is not a change by another program.
    if (stamps_.contains(file)) {
        // If the stamp cannot be read the old one stays, and the next look compares against that.
        platform::FileStamp now;
        if (platform::readFileStamp(file, now))
            stamps_[file] = now;
    }
    QSet<QString> pages{file};
    for (auto it = loaded_.cbegin(); it != loaded_.cend(); ++it)
        if (it.value().contains(file))
            pages.insert(it.key());
    return reloadPages(pages);
}

// Both fileWritten and checkWatchedFiles end here. Returns the number of tabs told now, leaving
// out those told before.
int PreviewServer::reloadPages(const QSet<QString>& pages) {
    QHash<QString, int> told;
    for (auto it = tabs_.begin(); it != tabs_.end(); ++it) {
        // A tab stays in told_ until its channel closes, so two writes in quick succession send it
        // one message.
        if (!pages.contains(it.value()) || told_.contains(it.key()))
            continue;
        it.key()->sendTextMessage(QStringLiteral("reload"));
        told_.insert(it.key());
        ++told[it.value()];
    }
    int n = 0;
    // The signals wait until the walk over tabs_ is over, so a slot that changes the tabs does not
    // disturb it.
    for (auto it = told.cbegin(); it != told.cend(); ++it) {
        n += it.value();
        emit reloadSent(it.key(), it.value());
    }
    return n;
}

// An exact comparison, port included. noteLoaded uses it as well, to recognize referrers from this
// server.
bool PreviewServer::hostAllowed(const QByteArray& host) const {
    const QByteArray p = QByteArray::number(port());
    return host == "127.0.0.1:" + p || host == "localhost:" + p;
}

// An absent origin is not allowed here. answer() lets it pass before asking, while
// upgradeToChannel insists on one.
bool PreviewServer::originAllowed(const QByteArray& origin) const {
    const QByteArray p = QByteArray::number(port());
    return origin == "http://127.0.0.1:" + p || origin == "http://localhost:" + p;
}

bool PreviewServer::cookieAllowed(const QByteArray& cookies) const {
    const QByteArray name = cookieName();
    for (const QByteArray& part : cookies.split(';')) {
        const QByteArray pair = part.trimmed();
        const qsizetype eq = pair.indexOf('=');
        // A position of -1 means no "=" and 0 an empty name; neither can match. The value is all
        // that follows the first "=".
        if (eq > 0 && pair.left(eq) == name && pair.mid(eq + 1) == cookie_)
            return true;
    }
    return false;
}

void PreviewServer::acceptConnections() {
    // One signal can stand for several waiting connections, so they are taken until none is left.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        // Stored before the signals are connected, since their handlers look the Connection up by
        // its socket.
        connections_.insert(socket, new Connection);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Kept until the first request is read: a reload channel's handshake is handed on whole.
        socket->startTransaction();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequests(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { sendMore(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            delete connections_.take(socket);
            socket->deleteLater();
        });
    }
}

// Answers the complete requests in the buffer one after another. It stops while a file is going
// out, and sendMore calls it again if bytes are left by then.
void PreviewServer::readRequests(QTcpSocket* socket) {
    Connection* const c = connections_.value(socket);
    if (!c)
        return;
    // During the first request the socket also keeps a copy of what is read here, because of the
    // open transaction.
    c->buffer += socket->readAll();
    while (!c->sending && socket->state() == QAbstractSocket::ConnectedState) {
        const qsizetype end = c->buffer.indexOf("\r\n\r\n");
        // The rest of the header block comes with a later readyRead, which continues from this
        // buffer.
        if (end < 0) {
            if (c->buffer.size() > maxHeaderBytes) {
                socket->write(head(431, "text/plain", 0, false));
                socket->disconnectFromHost();
            }
            return;
        }
        const Request request = parseRequest(c->buffer.left(end));
        // The four bytes are the blank line's "\r\n\r\n"; what follows belongs to the next
        // request.
        c->buffer.remove(0, end + 4);
        // Only a connection's first request can become a channel: after it the transaction is
        // closed, and the handshake could not be given back to the socket.
        if (c->first && request.valid &&
            request.header("upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
            // On success the Connection is deleted and the socket belongs to the WebSocket server,
            // so neither may be touched after this.
            if (upgradeToChannel(socket, request))
                return;
            socket->write(head(403, "text/plain", 0, false));
            socket->disconnectFromHost();
            return;
        }
        if (c->first) {
            // From here on the socket no longer keeps the bytes it has handed out.
            socket->commitTransaction();
            c->first = false;
        }
        // False means the connection ends after this answer. With a file still going out, sendMore
        // closes it once the last piece is queued.
        if (!answer(socket, *c, request)) {
            if (!c->sending)
                socket->disconnectFromHost();
            return;
        }
    }
}

// Writes one answer, or starts one for a larger file, and returns whether the connection may stay
// open. Host and method are checked before the key, so a refused request does not use the key up.
bool PreviewServer::answer(QTcpSocket* socket, Connection& connection, const Request& request) {
    if (!request.valid) {
        socket->write(head(400, "text/plain", 0, false));
        return false;
    }
    // A body (which GET and HEAD do not have) cannot be skipped safely: the connection ends.
    const bool hasBody = request.headers.contains("transfer-encoding") ||
                         request.header("content-length").toLongLong() > 0;
    // HTTP/1.1 stays open unless "close" is asked for; HTTP/1.0 closes unless "keep-alive" is.
    bool keepAlive =
        request.version == "HTTP/1.1"
            ? request.header("connection").compare("close", Qt::CaseInsensitive) != 0
            : request.header("connection").compare("keep-alive", Qt::CaseInsensitive) == 0;
    keepAlive = keepAlive && !hasBody;
    const bool headOnly = request.method == "HEAD";
    // A refusal does not end the connection by itself: it returns the keepAlive worked out above.
    const auto refuse = [&](int status, const QByteArray& more = QByteArray()) {
        const QByteArray body = statusText(status) + '\n';
        socket->write(head(status, "text/plain; charset=utf-8", body.size(), keepAlive, more));
        if (!headOnly)
            socket->write(body);
        return keepAlive;
    };
    // A name other than our own is another site pointed at this address (DNS rebinding).
    if (!hostAllowed(request.header("host")))
        return refuse(403);
    if (request.method != "GET" && !headOnly)
        return refuse(405, "Allow: GET, HEAD\r\n");

    const qsizetype mark = request.target.indexOf('?');
    const QByteArray path = mark < 0 ? request.target : request.target.left(mark);
    const QByteArray query = mark < 0 ? QByteArray() : request.target.mid(mark + 1);
    const bool cookieOk = cookieAllowed(request.header("cookie"));

    // The first address: its key, once, for the cookie; then the address without it.
    const QUrlQuery items(QString::fromLatin1(query));
    if (items.hasQueryItem(QString::fromLatin1(keyName))) {
        const QByteArray key = items.queryItemValue(QString::fromLatin1(keyName)).toLatin1();
        // Removing the key makes it good for one request. Asking for the same address again still
        // works for a browser that has the cookie, and gets the redirect without a new one.
        const bool fresh = keys_.removeOne(key);
        if (!fresh && !cookieOk)
            return refuse(403);
        // Other query items survive: with "x=1" beside the key, the redirect goes to the same path
        // with "?x=1".
        QUrlQuery rest = items;
        rest.removeAllQueryItems(QString::fromLatin1(keyName));
        QByteArray location = path;
        if (!rest.isEmpty())
            location += '?' + rest.toString(QUrl::FullyEncoded).toLatin1();
        QByteArray more = "Location: " + location + "\r\n";
        // Scripts cannot read an HttpOnly cookie, and with SameSite=Strict the browser leaves it
        // out of requests that other sites start.
        if (fresh)
            more += "Set-Cookie: " + cookieName() + '=' + cookie_ +
                    "; Path=/; HttpOnly; SameSite=Strict\r\n";
        socket->write(head(303, QByteArray(), 0, keepAlive, more));
        return keepAlive;
    }
    if (!cookieOk)
        return refuse(403);
    // Browsers send no origin when simply opening a page, so an empty one passes; the cookie was
    // required before this.
    const QByteArray origin = request.header("origin");
    if (!origin.isEmpty() && !originAllowed(origin))
        return refuse(403);

    bool missing = false;
    const QString file = servedFile(path, roots_, &missing);
    // 404 is given only for a path inside the roots; outside them 403 does not tell whether the
    // file exists.
    if (file.isEmpty())
        return refuse(missing ? 404 : 403);
    // Set before sendFile, because a file that fits in one piece is finished inside that call and
    // sendMore reads this then.
    connection.keepAlive = keepAlive;
    sendFile(socket, request, file, keepAlive);
    return keepAlive;
}

// Pages are read whole, since the reload script changes their length. Other files go out
// unchanged, through sendMore.
void PreviewServer::sendFile(QTcpSocket* socket, const Request& request, const QString& file,
                             bool keepAlive) {
    Connection& c = *connections_.value(socket);
    const bool headOnly = request.method == "HEAD";
    // Empty for files other than the page being edited, whose type then comes from the MIME
    // database without a charset.
    const QByteArray charset = charsetFor ? charsetFor(file) : QByteArray();
    static const QMimeDatabase types;
    const QMimeType type = types.mimeTypeForFile(file);
    // The page being edited is HTML whatever its name says, in the charset the editor read.
    const bool page = !charset.isEmpty() || type.inherits(QStringLiteral("text/html"));
    QByteArray contentType = page ? QByteArrayLiteral("text/html") : type.name().toLatin1();
    if (!charset.isEmpty())
        contentType += "; charset=" + charset;

    auto f = std::make_unique<QFile>(file);
    if (!f->open(QIODevice::ReadOnly)) {
        const QByteArray body = statusText(403) + '\n';
        socket->write(head(403, "text/plain; charset=utf-8", body.size(), keepAlive));
        if (!headOnly)
            socket->write(body);
        return;
    }
    // Noted before the contents are read, so a change made while the file is going out differs
    // from the stamp and causes a reload.
    noteLoaded(file, request.header("referer"), page);
    watch(file);
    if (page) {
        const QByteArray body = withReloadScript(f->readAll());
        socket->write(head(200, contentType, body.size(), keepAlive));
        if (!headOnly)
            socket->write(body);
        return;
    }
    socket->write(head(200, contentType, f->size(), keepAlive));
    // An empty file is complete with its headers; starting a transfer for it would have nothing to
    // send.
    if (headOnly || f->size() == 0)
        return;
    // Larger files go out a piece at a time, as the socket takes them.
    c.remaining = f->size();
    c.sending = std::move(f);
    sendMore(socket);
}

// Runs for each bytesWritten, also when no file is going out. A file of 600 KiB goes as pieces of
// 256, 256 and 88 KiB, the next one when less than 256 KiB is waiting in the socket.
void PreviewServer::sendMore(QTcpSocket* socket) {
    Connection* const c = connections_.value(socket);
    if (!c || !c->sending)
        return;
    while (c->remaining > 0 && socket->bytesToWrite() < chunkBytes) {
        const QByteArray piece = c->sending->read(qMin(chunkBytes, c->remaining));
        if (piece.isEmpty()) {
            // Shorter than it was: the answer cannot be completed.
            c->sending.reset();
            socket->abort();
            return;
        }
        socket->write(piece);
        c->remaining -= piece.size();
    }
    // The rest follows when the socket reports more bytes written.
    if (c->remaining > 0)
        return;
    c->sending.reset();
    if (!c->keepAlive) {
        // The socket still sends what is queued before it closes.
        socket->disconnectFromHost();
        return;
    }
    // Queued, because this can run inside readRequests by way of sendFile, and a direct call would
    // nest. If the socket is gone by then, the lookup there finds no Connection.
    if (!c->buffer.isEmpty())
        QMetaObject::invokeMethod(
            this, [this, socket] { readRequests(socket); }, Qt::QueuedConnection);
}

// Browsers let any site's page open a WebSocket, so here the origin must be present and our own,
// besides host and cookie. On false the socket is left untouched for the caller's 403.
bool PreviewServer::upgradeToChannel(QTcpSocket* socket, const Request& request) {
    if (request.method != "GET" || !hostAllowed(request.header("host")) ||
        !originAllowed(request.header("origin")) || !cookieAllowed(request.header("cookie")))
        return false;
    QUrl url(QString::fromLatin1(request.target));
    if (url.path(QUrl::FullyEncoded) != QLatin1String(reloadChannelPath) || pageOf(url).isEmpty())
        return false;
    // The handshake is read again, whole, by the WebSocket server, which owns the socket now.
    socket->disconnect(this);
    delete connections_.take(socket);
    // Puts the handshake bytes back into the socket, as if they had never been read.
    socket->rollbackTransaction();
    channels_->handleConnection(socket);
    // The bytes have arrived already, so the socket may have no further news of them; the
    // WebSocket server starts reading at this signal.
    emit socket->readyRead();
    return true;
}

// The script encodes a pathname that is percent-encoded already. For "my page.html" the item holds
// "my%2520page.html"; decoding here gives "my%20page.html", and servedFile decodes the rest.
QString PreviewServer::pageOf(const QUrl& channelUrl) const {
    const QString shown =
        QUrlQuery(channelUrl).queryItemValue(QStringLiteral("page"), QUrl::FullyDecoded);
    return servedFile(shown.toUtf8(), roots_);
}

void PreviewServer::takeChannel() {
    while (QWebSocket* tab = channels_->nextPendingConnection()) {
        // Worked out again from the handshake, as upgradeToChannel passes on only the socket. The
        // file may have gone in between.
        const QString page = pageOf(tab->requestUrl());
        if (page.isEmpty()) {
            tab->close(QWebSocketProtocol::CloseCodePolicyViolated);
            tab->deleteLater();
            continue;
        }
        tabs_.insert(tab, page);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // One returning tab uses up one entry for its page, and expired entries met on the way go
        // too. If two tabs of a page reload and one is back, the other's entry stays and
        // tabsShowing still gives 2.
        for (qsizetype i = 0; i < returning_.size(); ++i) {
            if (returning_[i].first == page || now - returning_[i].second >= returnMilliseconds) {
                const bool back = returning_[i].first == page;
                // Read the entry before this: removal moves the next one into its place, and
                // stepping back keeps the loop from skipping it.
                returning_.removeAt(i--);
                if (back)
                    break;
            }
        }
        connect(tab, &QWebSocket::disconnected, this, [this, tab] {
            const QString shown = tabs_.take(tab);
            // Only a tab told to reload is expected back; one the user closed stops counting at
            // once.
            if (told_.remove(tab)) {
                const qint64 goneAt = QDateTime::currentMSecsSinceEpoch();
                returning_.removeIf([goneAt](const QPair<QString, qint64>& r) {
                    return goneAt - r.second >= returnMilliseconds;
                });
                returning_.append({shown, goneAt});
            }
            tab->deleteLater();
        });
        // Sent once the tab is registered, so a slot that asks tabsShowing already finds it.
        emit tabConnected(page);
    }
}

// Keeps, for each page, the set of files whose change must reload it. A page is in its own set, so
// checkWatchedFiles needs no special case for it.
void PreviewServer::noteLoaded(const QString& file, const QByteArray& referer, bool isPage) {
    if (isPage) {
        // A page is a tab's own: it is not counted as loaded by the page that linked to it.
        loaded_[file].insert(file);
        return;
    }
    // A referrer from another host is treated like none.
    const QUrl from(QString::fromLatin1(referer));
    const QString source = from.isValid() && hostAllowed(from.authority().toLatin1())
                               ? servedFile(from.path(QUrl::FullyEncoded).toLatin1(), roots_)
                               : QString();
    // Files loaded by other files count as well: if a.html loaded main.css and that asks for
    // bg.png, the referrer is main.css, which is in a.html's set, so bg.png joins it.
    for (auto it = loaded_.begin(); it != loaded_.end(); ++it) {
        // Without a referrer it may belong to any page: each of them reloads when it changes.
        if (source.isEmpty() || it.key() == source || it.value().contains(source))
            it.value().insert(file);
    }
}

void PreviewServer::watch(const QString& file) {
    platform::FileStamp now;
    if (platform::readFileStamp(file, now))
        stamps_[file] = now;
    watcher_.addPath(file);
    // The folder is watched too, so that a file deleted and made again, or replaced, is noticed
    // when the watch on the file itself is lost.
    watcher_.addPath(QFileInfo(file).absolutePath());
}

// Finds what changed by comparing stamps, since the watcher's signals only start the timer. Stamps
// that fileWritten has already refreshed show no difference here.
void PreviewServer::checkWatchedFiles() {
    QSet<QString> changed;
    const QStringList watched = watcher_.files();
    for (auto it = stamps_.begin(); it != stamps_.end(); ++it) {
        platform::FileStamp now;
        // A file that cannot be read gets the empty stamp: its disappearance counts as one change,
        // and its return as another.
        if (!platform::readFileStamp(it.key(), now))
            now = platform::FileStamp();
        if (now != it.value()) {
            it.value() = now;
            changed.insert(it.key());
        }
        // A file replaced by renaming another over it is no longer watched.
        if (now.regular && !watched.contains(it.key()))
            watcher_.addPath(it.key());
    }
    // Changes to other files in a watched folder end here.
    if (changed.isEmpty())
        return;
    QSet<QString> pages;
    for (auto it = loaded_.cbegin(); it != loaded_.cend(); ++it)
        if (it.value().intersects(changed))
            pages.insert(it.key());
    reloadPages(pages);
}

// Gives a request with `valid` false for anything malformed, which answer() turns into a 400.
PreviewServer::Request PreviewServer::parseRequest(const QByteArray& block) {
    Request r;
    const QList<QByteArray> lines = block.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() != 3 || !first[1].startsWith('/') || !first[2].startsWith("HTTP/1."))
        return r;
    r.method = first[0];
    r.target = first[1];
    r.version = first[2];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        // A line without a colon or with nothing before it makes the whole request invalid, a
        // folded header line without a colon included.
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return r;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // Repeated headers are joined: cookies with ";", where cookieAllowed splits them, the
        // others with a comma. Two Host headers thus become one text that hostAllowed does not
        // match.
        QByteArray& held = r.headers[name];
        held = held.isEmpty() ? value : held + (name == "cookie" ? "; " : ", ") + value;
    }
    r.valid = true;
    return r;
}

} // namespace preview
