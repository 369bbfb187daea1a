// The preview's web server: who gets in, what is sent, the tabs' channel, files that change.
#include "preview/PreviewServer.h"

#include "encoding/CodePage.h"
#include "encoding/TextEncoding.h"
#include "preview/PageScript.h"
#include "preview/RedirectFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <chrono>

namespace preview {

namespace {

constexpr char kKeyName[] = "marlune-key";
// Pages and style sheets larger than this are sent without reading their references.
constexpr qint64 kReadReferencesBytes = 64 * 1024 * 1024;

using Answer = HttpConnection::Answer;

Answer plainAnswer(int status, bool keepAlive, bool headOnly, const QByteArray& more = {}) {
    const QByteArray body = statusText(status) + '\n';
    Answer a;
    a.bytes = responseHead(status, "text/plain; charset=utf-8", body.size(), keepAlive, more);
    if (!headOnly)
        a.bytes += body;
    a.keepAlive = keepAlive;
    return a;
}

Answer redirectAnswer(int status, const QByteArray& location, bool keepAlive) {
    Answer a;
    a.bytes = responseHead(status, QByteArray(), 0, keepAlive, "Location: " + location + "\r\n");
    a.keepAlive = keepAlive;
    return a;
}

// A page's text, read the way the editor reads a page.
QString pageText(const QByteArray& bytes) {
    const encodings::DetectedText d = encodings::decodeDetected(bytes, encodings::systemCodePage());
    return d.ok ? d.text : QString::fromLatin1(bytes);
}

QString pageTextOnDisk(const QString& file) {
    QFile f(file);
    if (f.size() > kReadReferencesBytes || !f.open(QIODevice::ReadOnly))
        return QString();
    return pageText(f.readAll());
}

QByteArray channelMessage(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char& c : raw)
        c = char(QRandomGenerator::system()->bounded(256));
    return raw.toHex();
}

qint64 nowMilliseconds() {
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

PreviewServer::PreviewServer(const QString& home, QObject* parent, const ServerLimits& limits)
    : QObject(parent)
    , limits_(limits)
    , sites_(home) {
    settle_.setSingleShot(true);
    settle_.setInterval(100);
    connect(&settle_, &QTimer::timeout, this, &PreviewServer::checkWatchedFiles);
    // Editors write in several steps: one look once they are done.
    connect(&watcher_, &QFileSystemWatcher::fileChanged, &settle_, qOverload<>(&QTimer::start));
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, &settle_,
            qOverload<>(&QTimer::start));
}

PreviewServer::~PreviewServer() {
    // The connections go first, while nothing they report can reach a half-destroyed server.
    for (HttpConnection* c : std::as_const(connections_)) {
        c->disconnect(this);
        delete c;
    }
    for (auto it = tabs_.cbegin(); it != tabs_.cend(); ++it) {
        it.key()->disconnect(this);
        delete it.key();
    }
    delete channels_;
    delete server_;
    for (const QStringList& files : std::as_const(redirects_))
        for (const QString& file : files)
            QFile::remove(file);
}

bool PreviewServer::start() {
    if (isListening())
        return true;
    server_ = new QTcpServer(this);
    if (!server_->listen(QHostAddress::LocalHost, 0)) {
        delete server_;
        server_ = nullptr;
        return false;
    }
    channels_ =
        new QWebSocketServer(QStringLiteral("Marlune"), QWebSocketServer::NonSecureMode, this);
    channels_->setHandshakeTimeout(std::chrono::milliseconds(limits_.handshakeMilliseconds));
    connect(channels_, &QWebSocketServer::newConnection, this, &PreviewServer::takeChannel);
    connect(server_, &QTcpServer::newConnection, this, &PreviewServer::acceptConnections);
    // Out of descriptors for a moment (Qt then stops accepting): accept again a little later.
    connect(server_, &QTcpServer::acceptError, this, [this] {
        QTimer::singleShot(1000, this, [this] {
            if (server_)
                server_->resumeAccepting();
        });
    });
    return true;
}

bool PreviewServer::isListening() const {
    return server_ && server_->isListening();
}

quint16 PreviewServer::port() const {
    return server_ ? server_->serverPort() : 0;
}

QString PreviewServer::canonicalPage(const QString& page) const {
    return QFileInfo(page).canonicalFilePath();
}

QUrl PreviewServer::pageAddress(const QString& page) {
    const QString file = canonicalPage(page);
    if (!isListening() || file.isEmpty())
        return QUrl();
    PreviewSite* const site = sites_.place(file, pageTextOnDisk(file));
    if (!site || !site->serves(file) || !QFileInfo(file).isFile())
        return QUrl();
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port());
    url.setPath(QString::fromLatin1(site->address(file)), QUrl::StrictMode);
    return url;
}

QUrl PreviewServer::keyAddress(const QString& page) {
    QUrl url = pageAddress(page);
    if (url.isEmpty())
        return url;
    const QByteArray key = randomHex(16);
    // A key that no browser came for is dropped after a few newer ones.
    keys_.append({key, canonicalPage(page)});
    while (keys_.size() > limits_.keys)
        keys_.removeFirst();
    url.setPath(QStringLiteral("/"));
    url.setQuery(QString::fromLatin1(kKeyName) + u'=' + QString::fromLatin1(key));
    return url;
}

QString PreviewServer::redirectFile(const QString& page, const QString& folder) {
    const QUrl url = pageAddress(page);
    if (url.isEmpty() || folder.isEmpty())
        return QString();
    QString path;
    if (!writeRedirectFile(folder, url.toEncoded(), path))
        return QString();
    const PreviewSite* const site = sites_.siteOf(canonicalPage(page));
    redirects_[site] << path;
    QTimer::singleShot(limits_.redirectFileMilliseconds, this, [this, site, path] {
        if (redirects_.contains(site) && redirects_[site].removeOne(path))
            QFile::remove(path);
    });
    return path;
}

void PreviewServer::forgetRedirectFiles(const PreviewSite* site) {
    if (!redirects_.contains(site))
        return;
    for (const QString& file : redirects_.take(site))
        QFile::remove(file);
}

int PreviewServer::tabsShowing(const QString& page) const {
    const QString file = canonicalPage(page);
    int n = 0;
    for (const Tab& tab : tabs_)
        n += tab.page == file ? 1 : 0;
    const qint64 now = nowMilliseconds();
    for (const auto& [shown, told] : returning_)
        n += shown == file && now - told < limits_.returnMilliseconds ? 1 : 0;
    return n;
}

QString PreviewServer::tabTitle(const QString& page) const {
    const QString file = canonicalPage(page);
    for (const Tab& tab : tabs_)
        if (tab.page == file && !tab.title.isEmpty())
            return tab.title;
    return QString();
}

int PreviewServer::reloadPage(const QString& page) {
    return reloadPages({canonicalPage(page)});
}

int PreviewServer::placeAgain(const QString& page, bool* moved) {
    *moved = false;
    PreviewSite* const before = sites_.siteOf(page);
    PreviewSite* const after = sites_.place(page, pageTextOnDisk(page));
    if (!before || !after || after == before)
        return 0;
    *moved = true;
    return tell({page},
                channelMessage({{"do", "go"}, {"to", QString::fromLatin1(after->address(page))}}));
}

int PreviewServer::fileWritten(const QString& path) {
    const QString file = canonicalPage(path);
    if (file.isEmpty())
        return 0;
    // Known as written now: the watcher's news of this write is not a change by another program.
    if (stamps_.contains(file)) {
        platform::FileStamp now;
        if (platform::readFileStamp(file, now))
            stamps_[file] = now;
    }
    int n = 0;
    bool moved = false;
    if (sites_.siteOf(file))
        n += placeAgain(file, &moved);
    QSet<QString> pages;
    if (!moved)
        pages.insert(file);
    for (auto it = loaded_.cbegin(); it != loaded_.cend(); ++it)
        if (it.value().contains(file) && (!moved || it.key() != file))
            pages.insert(it.key());
    return n + reloadPages(pages);
}

int PreviewServer::pageMoved(const QString& from, const QString& to) {
    const QString before = QFileInfo(from).absoluteFilePath();
    const QString after = canonicalPage(to);
    if (after.isEmpty() || !isListening())
        return 0;
    PreviewSite* const site = sites_.place(after, pageTextOnDisk(after));
    if (!site || !site->serves(after))
        return 0;
    // The tabs know the page by the name it had.
    QSet<QString> shown{before};
    if (const QString canonical = canonicalPage(from); !canonical.isEmpty())
        shown.insert(canonical);
    return tell(shown,
                channelMessage({{"do", "go"}, {"to", QString::fromLatin1(site->address(after))}}),
                after);
}

int PreviewServer::reloadPages(const QSet<QString>& pages) {
    return tell(pages, channelMessage({{"do", "reload"}}));
}

int PreviewServer::tell(const QSet<QString>& pages, const QByteArray& message,
                        const QString& returnsAs) {
    QHash<QString, int> told;
    for (auto it = tabs_.cbegin(); it != tabs_.cend(); ++it) {
        if (!pages.contains(it.value().page) || told_.contains(it.key()))
            continue;
        it.key()->sendTextMessage(QString::fromUtf8(message));
        told_.insert(it.key(), returnsAs.isEmpty() ? it.value().page : returnsAs);
        ++told[it.value().page];
    }
    int n = 0;
    for (auto it = told.cbegin(); it != told.cend(); ++it) {
        n += it.value();
        emit reloadSent(it.key(), it.value());
    }
    return n;
}

bool PreviewServer::hostAllowed(const QByteArray& host) const {
    const QByteArray p = QByteArray::number(port());
    return host == "127.0.0.1:" + p || host == "localhost:" + p;
}

bool PreviewServer::originAllowed(const QByteArray& origin) const {
    const QByteArray p = QByteArray::number(port());
    return origin == "http://127.0.0.1:" + p || origin == "http://localhost:" + p;
}

void PreviewServer::acceptConnections() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        if (int(connections_.size()) >= limits_.connections && !dropOldestIdle()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* const c = new HttpConnection(
            socket, limits_,
            [this](HttpConnection& on, const HttpRequest& request) { return answer(on, request); },
            this);
        connect(c, &HttpConnection::finished, this, [this](HttpConnection* gone) {
            connections_.remove(gone);
            gone->deleteLater();
        });
        connections_.insert(c);
    }
}

qint64 PreviewServer::bufferedBytes() const {
    qint64 n = 0;
    for (const HttpConnection* c : connections_)
        n += c->bufferedBytes();
    return n;
}

bool PreviewServer::dropOldestIdle() {
    HttpConnection* oldest = nullptr;
    for (HttpConnection* c : std::as_const(connections_))
        if (c->isIdle() && (!oldest || c->idleSince() < oldest->idleSince()))
            oldest = c;
    if (!oldest)
        return false;
    oldest->close();
    return true;
}

Answer PreviewServer::answer(HttpConnection& connection, const HttpRequest& request) {
    if (!request.valid)
        return plainAnswer(400, false, false);
    if (request.header("upgrade").compare("websocket", Qt::CaseInsensitive) == 0)
        return upgradeToChannel(connection, request);
    // A body (which GET and HEAD do not have) cannot be skipped safely: the connection ends.
    const bool keepAlive = request.wantsKeepAlive() && !request.hasBody();
    const bool headOnly = request.method == "HEAD";
    // A name other than our own is another site pointed at this address (DNS rebinding).
    if (!hostAllowed(request.header("host")))
        return plainAnswer(403, keepAlive, headOnly);
    if (request.method != "GET" && !headOnly)
        return plainAnswer(405, keepAlive, headOnly, "Allow: GET, HEAD\r\n");

    const QByteArray path = request.path();
    if (path == "/") {
        // A one-time key leads, once, to its page's address.
        const QUrlQuery items(QString::fromLatin1(request.query()));
        if (!items.hasQueryItem(QString::fromLatin1(kKeyName)))
            return plainAnswer(404, keepAlive, headOnly);
        const QByteArray key = items.queryItemValue(QString::fromLatin1(kKeyName)).toLatin1();
        for (qsizetype i = 0; i < keys_.size(); ++i) {
            if (keys_[i].first != key)
                continue;
            const QString page = keys_.takeAt(i).second;
            const PreviewSite* const site = sites_.siteOf(page);
            if (!site)
                break;
            return redirectAnswer(303, site->address(page), keepAlive);
        }
        return plainAnswer(403, keepAlive, headOnly);
    }

    const qsizetype slash = path.indexOf('/', 1);
    PreviewSite* const site =
        slash > 0 ? sites_.bySecret(QByteArrayView(path).sliced(1, slash - 1)) : nullptr;
    const QByteArray fetchSite = request.header("sec-fetch-site");
    if (!site) {
        // A root-relative reference ("/css/s.css") of a page arrives without the secret, from
        // the page that has it: it is sent on to the address with it.
        const PreviewSite* const from =
            sites_.siteOfUrl(request.header("referer"), request.header("host"));
        if (from && (fetchSite.isEmpty() || fetchSite == "same-origin"))
            return redirectAnswer(307, '/' + from->secret + request.target, keepAlive);
        return plainAnswer(404, keepAlive, headOnly);
    }
    // Another site's page may not embed what a site serves, even when it knows the address;
    // a tab may be sent there (the redirect file's navigation is one).
    if ((fetchSite == "cross-site" || fetchSite == "same-site") &&
        request.header("sec-fetch-mode") != "navigate")
        return plainAnswer(403, keepAlive, headOnly);
    // The browser has come: the redirect file has done its work.
    forgetRedirectFiles(site);

    bool missing = false;
    const QString file = site->fileAt(path.mid(slash), &missing);
    if (file.isEmpty())
        return plainAnswer(missing ? 404 : 403, keepAlive, headOnly);
    return sendFile(*site, request, file, keepAlive);
}

Answer PreviewServer::sendFile(PreviewSite& site, const HttpRequest& request, const QString& file,
                               bool keepAlive) {
    const bool headOnly = request.method == "HEAD";
    const QByteArray charset = charsetFor ? charsetFor(file) : QByteArray();
    static const QMimeDatabase types;
    const QMimeType type = types.mimeTypeForFile(file);
    // The page being edited is HTML whatever its name says, in the charset the editor read.
    const bool page = !charset.isEmpty() || type.inherits(QStringLiteral("text/html"));
    const bool style = type.inherits(QStringLiteral("text/css"));
    QByteArray contentType = page ? QByteArrayLiteral("text/html") : type.name().toLatin1();
    if (!charset.isEmpty())
        contentType += "; charset=" + charset;

    auto f = std::make_unique<QFile>(file);
    if (!f->open(QIODevice::ReadOnly))
        return plainAnswer(403, keepAlive, headOnly);
    noteLoaded(file, request, page);
    watch(file);
    Answer a;
    a.keepAlive = keepAlive;
    // Small files go out at once; the others a piece at a time (HttpConnection).
    if (!page && !style && f->size() <= limits_.chunkBytes) {
        a.bytes = responseHead(200, contentType, f->size(), keepAlive);
        if (!headOnly)
            a.bytes += f->readAll();
        return a;
    }
    if ((page || style) && f->size() <= kReadReferencesBytes) {
        QByteArray body = f->readAll();
        // What it names may be sent too.
        sites_.noteReferences(site, file,
                              page ? pageReferences(pageText(body))
                                   : styleReferences(QString::fromUtf8(body)));
        if (page)
            body = withPageScript(body);
        a.bytes = responseHead(200, contentType, body.size(), keepAlive);
        if (!headOnly)
            a.bytes += body;
        return a;
    }
    a.bytes = responseHead(200, contentType, f->size(), keepAlive);
    if (!headOnly && f->size() > 0) {
        a.fileBytes = f->size();
        a.file = std::move(f);
    }
    return a;
}

Answer PreviewServer::upgradeToChannel(HttpConnection& connection, const HttpRequest& request) {
    if (request.method != "GET" || !hostAllowed(request.header("host")) ||
        !originAllowed(request.header("origin")))
        return plainAnswer(403, false, false);
    const QUrl url(QString::fromLatin1(request.target));
    const QString page = [&] {
        const QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
        const qsizetype slash = path.indexOf('/', 1);
        if (slash < 0 || path.mid(slash) != channelPath)
            return QString();
        const PreviewSite* const site = sites_.bySecret(QByteArrayView(path).sliced(1, slash - 1));
        const QByteArray shown =
            QUrlQuery(url).queryItemValue(QStringLiteral("page"), QUrl::FullyDecoded).toLatin1();
        // The page's address is on the same site.
        if (!site || !shown.startsWith(path.left(slash + 1)))
            return QString();
        return site->fileAt(shown.mid(slash));
    }();
    if (page.isEmpty())
        return plainAnswer(403, false, false);
    if (int(tabs_.size()) >= limits_.tabs)
        return plainAnswer(503, false, false);
    QTcpSocket* const socket = connection.handOver();
    if (!socket)
        return plainAnswer(403, false, false);
    // The handshake is read, whole, by the WebSocket server, which owns the socket now.
    channels_->handleConnection(socket);
    emit socket->readyRead();
    Answer handed;
    handed.handedOver = true;
    return handed;
}

void PreviewServer::takeChannel() {
    while (QWebSocket* tab = channels_->nextPendingConnection()) {
        // The page was checked with the handshake; the socket's URL says it again.
        const QUrl url = tab->requestUrl();
        const QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
        const qsizetype slash = path.indexOf('/', 1);
        const PreviewSite* const site =
            slash > 0 ? sites_.bySecret(QByteArrayView(path).sliced(1, slash - 1)) : nullptr;
        const QByteArray shown =
            QUrlQuery(url).queryItemValue(QStringLiteral("page"), QUrl::FullyDecoded).toLatin1();
        const QString page = site && shown.startsWith(path.left(slash + 1))
                                 ? site->fileAt(shown.mid(slash))
                                 : QString();
        if (page.isEmpty() || int(tabs_.size()) >= limits_.tabs) {
            tab->close(QWebSocketProtocol::CloseCodePolicyViolated);
            tab->deleteLater();
            continue;
        }
        tab->setMaxAllowedIncomingFrameSize(quint64(limits_.tabMessageBytes));
        tab->setMaxAllowedIncomingMessageSize(quint64(limits_.tabMessageBytes));
        tabs_.insert(tab, Tab{page, QString()});
        const qint64 now = nowMilliseconds();
        for (qsizetype i = 0; i < returning_.size(); ++i) {
            if (returning_[i].first == page ||
                now - returning_[i].second >= limits_.returnMilliseconds) {
                const bool back = returning_[i].first == page;
                returning_.removeAt(i--);
                if (back)
                    break;
            }
        }
        connect(tab, &QWebSocket::textMessageReceived, this,
                [this, tab](const QString& message) { tabSaid(tab, message); });
        connect(tab, &QWebSocket::disconnected, this, [this, tab] {
            tabs_.remove(tab);
            if (told_.contains(tab)) {
                const QString back = told_.take(tab);
                const qint64 goneAt = nowMilliseconds();
                returning_.removeIf([this, goneAt](const QPair<QString, qint64>& r) {
                    return goneAt - r.second >= limits_.returnMilliseconds;
                });
                returning_.append({back, goneAt});
            }
            tab->deleteLater();
        });
        emit tabConnected(page);
    }
}

void PreviewServer::tabSaid(QWebSocket* tab, const QString& message) {
    const auto it = tabs_.find(tab);
    if (it == tabs_.end())
        return;
    const QJsonObject said = QJsonDocument::fromJson(message.toUtf8()).object();
    if (const QJsonValue title = said.value(QStringLiteral("title")); title.isString())
        it->title = title.toString().left(1000);
}

void PreviewServer::noteLoaded(const QString& file, const HttpRequest& request, bool isPage) {
    if (isPage) {
        // A page is a tab's own: it is not counted as loaded by the page that linked to it.
        loaded_[file].insert(file);
        return;
    }
    QByteArray rest;
    const PreviewSite* const from =
        sites_.siteOfUrl(request.header("referer"), request.header("host"), &rest);
    const QString source = from ? from->fileAt(rest) : QString();
    for (auto it = loaded_.begin(); it != loaded_.end(); ++it) {
        // Without a referrer it may belong to any page: each of them reloads when it changes.
        if (source.isEmpty() || it.key() == source || it.value().contains(source))
            it.value().insert(file);
    }
}

void PreviewServer::watch(const QString& file) {
    platform::FileStamp now;
    if (!platform::readFileStamp(file, now))
        return;
    const bool known = stamps_.contains(file);
    stamps_[file] = now;
    if (known)
        return; // watched already (checkWatchedFiles watches a replaced file again)
    watcher_.addPath(file);
    watcher_.addPath(QFileInfo(file).absolutePath());
}

void PreviewServer::checkWatchedFiles() {
    QSet<QString> changed;
    const QStringList watched = watcher_.files();
    for (auto it = stamps_.begin(); it != stamps_.end(); ++it) {
        platform::FileStamp now;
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
    if (changed.isEmpty())
        return;
    QSet<QString> pages;
    for (auto it = loaded_.cbegin(); it != loaded_.cend(); ++it)
        if (it.value().intersects(changed))
            pages.insert(it.key());
    reloadPages(pages);
}

} // namespace preview
