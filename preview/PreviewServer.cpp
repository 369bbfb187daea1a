// The preview's web server: who gets in, what is sent, the tabs' channel, files that change.
#include "preview/PreviewServer.h"

#include "encoding/CodePage.h"
#include "encoding/TextEncoding.h"
#include "preview/LiveEditor.h"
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

// The result has two characters for each byte, and hex digits need no escaping in a query or a
// cookie.
QByteArray randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    // The array starts uninitialized, so each byte has to be set here before it is read.
    for (char& c : raw)
        c = char(QRandomGenerator::system()->bounded(256));
    return raw.toHex();
}

} // namespace

PreviewServer::PreviewServer(const QString& home, QObject* parent, const ServerLimits& limits)
    : QObject(parent)
    , limits_(limits)
    , sites_(home) {
    channel_ = new PreviewChannel(limits_, this);
    live_ = new LiveUpdates(*channel_, limits_, this);
    channel_->pageOfChannel = [this](const QUrl& url) { return pageOfChannel(url); };
    channel_->textServed = [this](const QString& page, quint64 version) {
        return live_->numberedText(page, version);
    };
    connect(channel_, &PreviewChannel::tabConnected, this, &PreviewServer::tabConnected);
    connect(channel_, &PreviewChannel::reloadSent, this, &PreviewServer::reloadSent);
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
    delete channel_;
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
    return channel_->tabsShowing(canonicalPage(page));
}

QString PreviewServer::tabTitle(const QString& page) const {
    return channel_->tabTitle(canonicalPage(page));
}

int PreviewServer::reloadPage(const QString& page) {
    return channel_->reload({canonicalPage(page)});
}

int PreviewServer::placeAgain(const QString& page, bool* moved) {
    *moved = false;
    PreviewSite* const before = sites_.siteOf(page);
    PreviewSite* const after = sites_.place(page, pageTextOnDisk(page));
    if (!before || !after || after == before)
        return 0;
    *moved = true;
    return channel_->go({page}, after->address(page), page);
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
    return n + filesChanged({file}, moved ? file : QString());
}

int PreviewServer::filesChanged(const QSet<QString>& files, const QString& movedPage) {
    static const QMimeDatabase types;
    const QString edited = live_->editor() ? live_->editor()->page() : QString();
    const auto isSheet = [](const QString& file) {
        return !file.isEmpty() && types.mimeTypeForFile(file).inherits(QStringLiteral("text/css"));
    };
    // The style sheet that the page links: the one an @import'ed sheet came from, and so on.
    const auto topSheet = [this, &isSheet](QString file) {
        for (int hops = 0; hops < 16 && isSheet(loadedBy_.value(file)); ++hops)
            file = loadedBy_.value(file);
        return file;
    };
    QSet<QString> pages = files;
    for (auto it = loaded_.cbegin(); it != loaded_.cend(); ++it)
        pages.insert(it.key());
    QSet<QString> reloads, stale;
    int n = 0;
    for (const QString& page : std::as_const(pages)) {
        const PreviewSite* const site = sites_.siteOf(page);
        const QSet<QString> loaded = loaded_.value(page);
        bool reload = false;
        QList<QPair<const char*, QString>> swaps;
        for (const QString& file : files) {
            if (file == page) {
                // The tabs that follow the editor's text show it already; one that moved goes
                // elsewhere.
                if (page == edited)
                    stale.insert(page);
                else if (page != movedPage)
                    reload = true;
                continue;
            }
            if (!loaded.contains(file))
                continue;
            const bool picture = types.mimeTypeForFile(file).name().startsWith(u"image/");
            if (isSheet(file))
                swaps.append({"css", topSheet(file)});
            else if (picture && isSheet(loadedBy_.value(file)))
                swaps.append({"css", topSheet(loadedBy_.value(file))});
            else if (picture)
                swaps.append({"picture", file});
            else
                reload = true;
        }
        if (reload || (!swaps.isEmpty() && !site)) {
            reloads.insert(page);
            continue;
        }
        for (const auto& [what, file] : std::as_const(swaps))
            n += channel_->swap(page, what, addressBelow(site->root, file));
    }
    stale -= reloads;
    return n + channel_->reload(reloads) + channel_->reload(stale, true);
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
    return channel_->go(shown, site->address(after), after);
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
    // The page being edited is the editor's text, as a save would write it; a text that
    // could not be saved so (a character its encoding lacks) goes in UTF-8, which the header
    // names, so the tab goes on following it.
    if (LiveEditor* const editor = live_->editor(); editor && editor->page() == file) {
        const LiveUpdates::Served served = live_->serve();
        const std::optional<QByteArray> bytes = editor->bytesOf(served.text);
        sites_.noteReferences(site, file, pageReferences(served.text));
        const QByteArray body = withPageScript(bytes ? *bytes : served.text.toUtf8(),
                                               QByteArray::number(served.version));
        a.bytes = responseHead(200, bytes ? contentType : "text/html; charset=UTF-8", body.size(),
                               keepAlive);
        if (!headOnly)
            a.bytes += body;
        return a;
    }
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
    if (pageOfChannel(QUrl(QString::fromLatin1(request.target))).isEmpty())
        return plainAnswer(403, false, false);
    if (channel_->tabCount() >= limits_.tabs)
        return plainAnswer(503, false, false);
    QTcpSocket* const socket = connection.handOver();
    if (!socket)
        return plainAnswer(403, false, false);
    channel_->take(socket);
    Answer handed;
    handed.handedOver = true;
    return handed;
}

QString PreviewServer::pageOfChannel(const QUrl& url) const {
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
    if (!source.isEmpty())
        loadedBy_.insert(file, source);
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
    if (!changed.isEmpty())
        filesChanged(changed, QString());
}

} // namespace preview
