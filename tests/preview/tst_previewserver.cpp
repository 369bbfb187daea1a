// The preview's web server as a browser and as another local user meet it: the secret that
// begins every address and the ways in without it, what a page's references let be sent, the
// types and the script added to pages, the redirect file and the one-time key, the channel to
// the tabs, and the limits that keep the connections from taking the program's resources.
#include "platform/SafeFile.h"
#include "preview/PageScript.h"
#include "preview/PreviewPaths.h"
#include "preview/PreviewServer.h"
#include "support/PreviewClient.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Missing parent folders are made first, so a caller can name a file in a folder that does not
// exist yet. An existing file is emptied and rewritten in place, under the same directory entry. A
// failure ends the whole run through qFatal, since tests on a half-made site would mean nothing.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Another program writes the file: a new file renamed over the old one, as most editors do.
void replaceFile(const QString& path, const QByteArray& bytes) {
    // The new file lies beside the old one, so the rename stays within one file system. The C call
    // is used because it replaces an existing target in one step, whereas QFile::rename refuses
    // when the target exists.
    writeFile(path + ".new", bytes);
    if (::rename(QFile::encodeName(path + ".new").constData(),
                 QFile::encodeName(path).constData()) != 0)
        qFatal("cannot rename over %s", qPrintable(path));
}

mode_t modeOf(const QString& path) {
    struct stat s;
    return ::lstat(QFile::encodeName(path).constData(), &s) == 0 ? s.st_mode & 07777 : 0;
}

// "こんにちは" in Shift_JIS, with bytes that are ASCII letters inside its characters; its
// references reach a folder above it (so the site starts at the home folder), a root-relative
// picture, its own folder and below.
const QByteArray sjisPage =
    QByteArray("<html><head><title>") + QByteArray::fromHex("82b182f182c982bf82cd") +
    QByteArray("</title><link rel=\"stylesheet\" href=\"../css/style.css\"></head>\r\n"
               "<body><p>\x95\x5c</p><img src=\"pic.png\"><img src='/img/root.png'>"
               "<a href=\"sub/other.html\">o</a><a href=\"https://example.com/x\">x</a>"
               "</body></html>\r\n");

// A home folder with a site in it, files the site does not name, hidden files, links in and
// out; a folder outside it.
struct Site {
    // Both folders are deleted with the Site, so whatever serves or watches them has to go first.
    QTemporaryDir home;
    QTemporaryDir outside;
    QString page;

    Site() {
        const QString h = home.path();
        page = h + "/site/index.html";
        writeFile(page, sjisPage);
        writeFile(h + "/site/sub/other.html",
                  "<p>other</p><a href=\"../../notes/diary.txt\">d</a>");
        writeFile(h + "/css/style.css", "p { background: url(\"../art/bg.png\") }\n");
        writeFile(h + "/art/bg.png", QByteArray::fromHex("89504e470d0a1a0a"));
        writeFile(h + "/img/root.png", QByteArray::fromHex("89504e470d0a1a0a"));
        writeFile(h + "/site/pic.png", QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"));
        writeFile(h + "/site/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
        writeFile(h + "/site/.draft.html", "<p>draft</p>");
        writeFile(h + "/.secret/key.txt", "secret");
        writeFile(h + "/notes/private.txt", "private notes");
        writeFile(h + "/notes/diary.txt", "diary");
        writeFile(h + "/private.txt", "private");
        writeFile(h + "/site/新しい ページ.html", "<p>新</p>");
        writeFile(outside.path() + "/x.html", "<p>outside</p>");
        QFile::link(outside.path() + "/x.html", h + "/site/out.html");
        QFile::link(h + "/.secret/key.txt", h + "/site/key.txt");
        QFile::link(h + "/css/style.css", h + "/site/style.css");
        QFile::link(h + "/notes/private.txt", h + "/site/notes.txt");
    }
    QString canonicalHome() const { return QDir(home.path()).canonicalPath(); }
};

// A request as a browser sends it: `target`'s "@" is the site's secret prefix ("/<secret>"),
// "~" the home folder's path; `headers` are whole lines in which "@" and "PORT" stand for the
// same.
QByteArray expand(QByteArray text, const QByteArray& prefix, const QString& home, quint16 port) {
    text.replace("PORT", QByteArray::number(port));
    text.replace('@', prefix);
    text.replace('~', QUrl::toPercentEncoding(home, "/"));
    return text;
}

} // namespace

class TestPreviewServer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void addressBeginsWithTheSiteSecret();
    void waysInWithoutTheSecret_data();
    void waysInWithoutTheSecret();
    void keyLeadsOnceToTheAddress();
    void redirectFileIsPrivateAndGoesAtTheFirstRequest();
    void onlyWhatThePageReachesIsSent_data();
    void onlyWhatThePageReachesIsSent();
    void whatServedFilesNameIsSentToo();
    void siteRootHoldsWhatThePageReaches_data();
    void siteRootHoldsWhatThePageReaches();
    void pageOutsideHomeHasItsFolderOnly();
    void typesComeFromTheFileName_data();
    void typesComeFromTheFileName();
    void pageIsItsBytesWithTheScriptAndCharset();
    void headSendsTheHeadersOnly();
    void largeFileArrivesWhole();
    void scriptGoesBeforeTheLastBodyEnd_data();
    void scriptGoesBeforeTheLastBodyEnd();
    void scriptInAUtf16Page();
    void channelNeedsTheSecretAndOrigin_data();
    void channelNeedsTheSecretAndOrigin();
    void writesReloadTheTabsThatShowOrLoadedTheFile();
    void changedFilesAreSwappedInOrReload_data();
    void changedFilesAreSwappedInOrReload();
    void tabToldToReloadCountsUntilItReturns();
    void tabFollowsThePageToItsNewName();
    void pageThatNowReachesHigherMovesItsTab();
    void tabTellsItsTitle();
    void connectionsEndAtTheirLimits_data();
    void connectionsEndAtTheirLimits();
    void pipelinedRequestsWithUnreadAnswersStayBounded();
    void aConnectionOverTheLimitTakesAnIdleOnesPlace();
    void manyIdleConnectionsWithFewDescriptorsLetSavesWork();

private:
    void startServer(const preview::ServerLimits& limits = {});
    // The page's address path below the port: "/<secret>/site/index.html".
    QByteArray at(const QString& relative) const { return prefix + '/' + relative.toUtf8(); }

    std::unique_ptr<Site> site;
    std::unique_ptr<preview::PreviewServer> server;
    quint16 port = 0;
    QByteArray origin;
    QByteArray prefix;   // "/<secret>"
    QByteArray pagePath; // the page's address path
};

void TestPreviewServer::init() {
    site = std::make_unique<Site>();
    startServer();
}

void TestPreviewServer::startServer(const preview::ServerLimits& limits) {
    server.reset();
    server = std::make_unique<preview::PreviewServer>(site->home.path(), nullptr, limits);
    const QString page = QFileInfo(site->page).canonicalFilePath();
    server->charsetFor = [page](const QString& file) {
        return file == page ? QByteArray("Shift_JIS") : QByteArray();
    };
    QVERIFY(server->start());
    port = server->port();
    origin = "http://127.0.0.1:" + QByteArray::number(port);
    const QUrl address = server->pageAddress(site->page);
    QVERIFY(address.isValid());
    pagePath = address.path(QUrl::FullyEncoded).toLatin1();
    prefix = '/' + secretOf(pagePath);
}

void TestPreviewServer::cleanup() {
    // The server goes while the folders it serves are still there; deleting the site removes them
    // from disk.
    server.reset();
    site.reset();
}

void TestPreviewServer::addressBeginsWithTheSiteSecret() {
    const QUrl address = server->pageAddress(site->page);
    QCOMPARE(address.scheme(), QStringLiteral("http"));
    QCOMPARE(address.host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(address.port(), int(port));
    QVERIFY(address.query().isEmpty());
    // 128 random bits, then the page's path from the site's root: the home folder, which its
    // "../css/" reaches.
    const QByteArray secret = secretOf(pagePath);
    QCOMPARE(secret.size(), 32);
    QVERIFY(QByteArray::fromHex(secret).toHex() == secret);
    QCOMPARE(pagePath, prefix + "/site/index.html");
    QCOMPARE(fetch(port, pagePath).status, 200);

    // The same site's pages share it; a page whose references reach no higher than its own
    // folder is a site of its own, and another run's server has other secrets.
    const QUrl other = server->pageAddress(site->home.path() + "/site/sub/other.html");
    QCOMPARE(secretOf(other.path(QUrl::FullyEncoded).toLatin1()), secret);
    writeFile(site->home.path() + "/alone/page.html", "<img src=\"a.png\">");
    const QUrl alone = server->pageAddress(site->home.path() + "/alone/page.html");
    QCOMPARE(alone.path(QUrl::FullyEncoded).toLatin1().mid(33), QByteArray("/page.html"));
    QVERIFY(secretOf(alone.path(QUrl::FullyEncoded).toLatin1()) != secret);
    preview::PreviewServer second(site->home.path());
    QVERIFY(second.start());
    QVERIFY(secretOf(second.pageAddress(site->page).path(QUrl::FullyEncoded).toLatin1()) != secret);
    // No address for a page that cannot be served.
    QVERIFY(server->pageAddress(site->home.path() + "/site/none.html").isEmpty());
    QVERIFY(server->pageAddress(site->home.path() + "/site/.draft.html").isEmpty());
}

void TestPreviewServer::waysInWithoutTheSecret_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("headers"); // whole lines; the Host is 127.0.0.1:PORT unless given
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("location");
    const QByteArray get = "GET";
    const QByteArray cookie = "Cookie: marlune-preview-PORT=0123456789abcdef; other=1\r\n";
    const QByteArray sameOrigin = "Sec-Fetch-Site: same-origin\r\nSec-Fetch-Mode: no-cors\r\n";
    QTest::newRow("the address") << get << QByteArray("@/site/index.html") << QByteArray() << 200
                                 << QByteArray();
    QTest::newRow("HEAD of the address") << QByteArray("HEAD") << QByteArray("@/site/index.html")
                                         << QByteArray() << 200 << QByteArray();
    // What a browser sends to any port of 127.0.0.1: its cookies, guessable paths.
    QTest::newRow("/") << get << QByteArray("/") << cookie << 404 << QByteArray();
    QTest::newRow("the page's path from the site's root")
        << get << QByteArray("/site/index.html") << cookie << 404 << QByteArray();
    QTest::newRow("the page's absolute path")
        << get << QByteArray("~/site/index.html") << cookie << 404 << QByteArray();
    QTest::newRow("HEAD of the absolute path")
        << QByteArray("HEAD") << QByteArray("~/site/index.html") << cookie << 404 << QByteArray();
    QTest::newRow("a made-up secret") << get
                                      << QByteArray("/0123456789abcdef0123456789abcdef/site/"
                                                    "index.html")
                                      << cookie << 404 << QByteArray();
    QTest::newRow("the secret without the slash")
        << get << QByteArray("@") << QByteArray() << 404 << QByteArray();
    QTest::newRow("the old key's name")
        << get << QByteArray("/site/index.html?marlune-key=0123456789abcdef0123456789abcdef")
        << cookie << 404 << QByteArray();
    // A root-relative reference of the page comes without the secret, from the page.
    QTest::newRow("root-relative, the page as referrer")
        << get << QByteArray("/css/style.css?v=2")
        << "Referer: http://127.0.0.1:PORT@/site/index.html\r\n" + sameOrigin << 307
        << QByteArray("@/css/style.css?v=2");
    QTest::newRow("root-relative, a referrer without Sec-Fetch")
        << get << QByteArray("/img/root.png")
        << QByteArray("Referer: http://localhost:PORT@/site/index.html\r\n"
                      "Host: localhost:PORT\r\n")
        << 307 << QByteArray("@/img/root.png");
    QTest::newRow("root-relative, a referrer of another port")
        << get << QByteArray("/css/style.css")
        << "Referer: http://127.0.0.1:1@/site/index.html\r\n" + sameOrigin << 404 << QByteArray();
    QTest::newRow("root-relative, a referrer without the secret")
        << get << QByteArray("/css/style.css")
        << "Referer: http://127.0.0.1:PORT/site/index.html\r\n" + sameOrigin << 404 << QByteArray();
    QTest::newRow("root-relative, the secret in a referrer of another site")
        << get << QByteArray("/css/style.css")
        << QByteArray("Referer: http://127.0.0.1:PORT@/site/index.html\r\n"
                      "Sec-Fetch-Site: cross-site\r\n")
        << 404 << QByteArray();
    // Another site's page that knows the address may not embed what it serves.
    QTest::newRow("a picture for a page of another site")
        << get << QByteArray("@/site/pic.png")
        << QByteArray("Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: no-cors\r\n") << 403
        << QByteArray();
    QTest::newRow("a picture for a page of another port")
        << get << QByteArray("@/site/pic.png")
        << QByteArray("Sec-Fetch-Site: same-site\r\nSec-Fetch-Mode: no-cors\r\n") << 403
        << QByteArray();
    QTest::newRow("the tab sent there from the redirect file")
        << get << QByteArray("@/site/index.html")
        << QByteArray("Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: navigate\r\n") << 200
        << QByteArray();
    QTest::newRow("its own picture")
        << get << QByteArray("@/site/pic.png") << sameOrigin << 200 << QByteArray();
    QTest::newRow("another host name (DNS rebinding)")
        << get << QByteArray("@/site/index.html") << QByteArray("Host: evil.example:PORT\r\n")
        << 403 << QByteArray();
    QTest::newRow("POST") << QByteArray("POST") << QByteArray("@/site/index.html")
                          << QByteArray("Content-Length: 0\r\n") << 405 << QByteArray();
    QTest::newRow("PUT") << QByteArray("PUT") << QByteArray("@/site/index.html") << QByteArray()
                         << 405 << QByteArray();
    QTest::newRow("DELETE") << QByteArray("DELETE") << QByteArray("@/site/index.html")
                            << QByteArray() << 405 << QByteArray();
}

void TestPreviewServer::waysInWithoutTheSecret() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, headers);
    QFETCH(int, status);
    QFETCH(QByteArray, location);
    const QString home = site->canonicalHome();
    headers = expand(headers, prefix, home, port);
    QByteArray request = method + ' ' + expand(target, prefix, home, port) + " HTTP/1.1\r\n";
    if (!headers.contains("Host:"))
        request += "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    request += headers + "Connection: close\r\n\r\n";
    const HttpAnswer a = rawRequest(port, request);
    QVERIFY(a.complete);
    QCOMPARE(a.status, status);
    QCOMPARE(a.header("location"), expand(location, prefix, home, port));
    if (status != 200)
        QVERIFY(!a.body.contains("<html>"));
    if (status == 405)
        QCOMPARE(a.header("allow"), QByteArray("GET, HEAD"));
    // The secret never leaves for another site, whatever the answer.
    QCOMPARE(a.header("referrer-policy"), QByteArray("same-origin"));
    QVERIFY(a.header("set-cookie").isEmpty());
}

void TestPreviewServer::keyLeadsOnceToTheAddress() {
    const QUrl address = server->keyAddress(site->page);
    QCOMPARE(address.host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(address.path(), QStringLiteral("/"));
    QVERIFY(address.query().startsWith(u"marlune-key="));
    // The key is not the site's secret.
    QVERIFY(!address.toEncoded().contains(secretOf(pagePath)));
    HttpAnswer first;
    QCOMPARE(followKey(address, &first), pagePath);
    QCOMPARE(first.status, 303);
    QVERIFY(first.header("set-cookie").isEmpty());

    // Used once: the same key leads nowhere more.
    HttpAnswer again;
    QVERIFY(followKey(address, &again).isEmpty());
    QCOMPARE(again.status, 403);
    QUrl madeUp = address;
    madeUp.setQuery(QStringLiteral("marlune-key=00112233445566778899aabbccddeeff"));
    QVERIFY(followKey(madeUp, &again).isEmpty());
    QCOMPARE(again.status, 403);

    // A key no browser came for lasts only while few newer ones are made.
    const QUrl old = server->keyAddress(site->page);
    for (int i = 0; i < preview::ServerLimits().keys; ++i)
        server->keyAddress(site->page);
    QVERIFY(followKey(old, &again).isEmpty());
    QCOMPARE(again.status, 403);
}

void TestPreviewServer::redirectFileIsPrivateAndGoesAtTheFirstRequest() {
    preview::ServerLimits limits;
    limits.redirectFileMilliseconds = 300;
    startServer(limits);
    QTemporaryDir runtime;
    const QString folder = runtime.path() + "/marlune";
    const QString file = server->redirectFile(site->page, folder);
    QVERIFY(!file.isEmpty());
    QCOMPARE(QFileInfo(file).absolutePath(), folder);
    // Only the user can read it: its folder and it were made so before anything was written.
    QCOMPARE(modeOf(folder), mode_t(0700));
    QCOMPARE(modeOf(file), mode_t(0600));
    const QByteArray target = redirectTarget(file);
    QCOMPARE(target, origin + pagePath);

    // The browser follows it: the file has done its work.
    QCOMPARE(fetch(port, QUrl::fromEncoded(target).path(QUrl::FullyEncoded).toLatin1()).status,
             200);
    QVERIFY(!QFile::exists(file));

    // One no browser follows goes after a while; a request without the secret does not count.
    const QString unread = server->redirectFile(site->page, folder);
    QVERIFY(QFile::exists(unread));
    QCOMPARE(fetch(port, "/site/index.html").status, 404);
    QVERIFY(QFile::exists(unread));
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(unread), 30000);

    // A folder of another kind is not used.
    QFile::remove(runtime.path() + "/plain");
    writeFile(runtime.path() + "/plain", "x");
    QVERIFY(server->redirectFile(site->page, runtime.path() + "/plain").isEmpty());
    // The server's end takes its files with it.
    const QString left = server->redirectFile(site->page, folder);
    QVERIFY(QFile::exists(left));
    server.reset();
    QVERIFY(!QFile::exists(left));
}

void TestPreviewServer::onlyWhatThePageReachesIsSent_data() {
    QTest::addColumn<QByteArray>("target"); // "@" stands for the site's secret prefix
    QTest::addColumn<int>("status");
    QTest::newRow("the page") << QByteArray("@/site/index.html") << 200;
    QTest::newRow("its folder's files") << QByteArray("@/site/pic.png") << 200;
    QTest::newRow("below its folder") << QByteArray("@/site/sub/other.html") << 200;
    QTest::newRow("Japanese name, encoded")
        << QByteArray("@/site/") + QUrl::toPercentEncoding("新しい ページ.html") << 200;
    QTest::newRow("style sheet it reaches above it") << QByteArray("@/css/style.css") << 200;
    QTest::newRow("the folder a root-relative reference reaches")
        << QByteArray("@/img/root.png") << 200;
    QTest::newRow("a link that stays inside") << QByteArray("@/site/style.css") << 200;
    QTest::newRow("with a query") << QByteArray("@/site/index.html?v=2") << 200;
    QTest::newRow("missing") << QByteArray("@/site/none.html") << 404;
    QTest::newRow("missing in a folder it reaches") << QByteArray("@/css/none.css") << 404;
    QTest::newRow("a folder is not listed") << QByteArray("@/site/") << 403;
    QTest::newRow("the site's root") << QByteArray("@/") << 403;
    // The home folder beyond what the page names.
    QTest::newRow("a file of the home folder") << QByteArray("@/private.txt") << 403;
    QTest::newRow("a folder the page does not name") << QByteArray("@/notes/private.txt") << 403;
    QTest::newRow("what a linked page names, before it is sent")
        << QByteArray("@/notes/diary.txt") << 403;
    QTest::newRow("what a style sheet names, before it is sent")
        << QByteArray("@/art/bg.png") << 403;
    QTest::newRow("a link to a file the page does not name")
        << QByteArray("@/site/notes.txt") << 403;
    QTest::newRow("dot-dot") << QByteArray("@/site/../css/style.css") << 403;
    QTest::newRow("dot-dot out of the root") << QByteArray("@/../../etc/passwd") << 403;
    QTest::newRow("encoded dot-dot") << QByteArray("@/site/%2e%2e/css/style.css") << 403;
    QTest::newRow("encoded in capitals") << QByteArray("@/site/%2E%2E/css/style.css") << 403;
    QTest::newRow("encoded slash and dots") << QByteArray("@/site%2f%2e%2e%2fcss/style.css") << 403;
    QTest::newRow("dot segment") << QByteArray("@/site/./index.html") << 403;
    QTest::newRow("hidden file") << QByteArray("@/site/.draft.html") << 403;
    QTest::newRow("hidden folder") << QByteArray("@/.secret/key.txt") << 403;
    QTest::newRow("encoded hidden folder") << QByteArray("@/%2esecret/key.txt") << 403;
    QTest::newRow("a link out of home") << QByteArray("@/site/out.html") << 403;
    QTest::newRow("a link into a hidden folder") << QByteArray("@/site/key.txt") << 403;
    QTest::newRow("the channel without upgrade") << QByteArray("@/.marlune/channel") << 403;
    QTest::newRow("encoded zero byte") << QByteArray("@/site/index.html%00.png") << 403;
}

void TestPreviewServer::onlyWhatThePageReachesIsSent() {
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    const HttpAnswer a = fetch(port, expand(target, prefix, site->canonicalHome(), port));
    QVERIFY(a.complete);
    QCOMPARE(a.status, status);
    if (status != 200)
        QVERIFY(!a.body.contains("secret") && !a.body.contains("private") &&
                !a.body.contains("outside") && !a.body.contains("root:"));
}

// A page sent, or a style sheet, lets what it names be sent in turn; a reference to a folder
// above the one that names it lets only the file named be sent.
void TestPreviewServer::whatServedFilesNameIsSentToo() {
    QCOMPARE(fetch(port, at("art/bg.png")).status, 403);
    QCOMPARE(fetch(port, at("css/style.css")).status, 200);
    QCOMPARE(fetch(port, at("art/bg.png")).status, 200);

    QCOMPARE(fetch(port, at("notes/diary.txt")).status, 403);
    QCOMPARE(fetch(port, at("site/sub/other.html")).status, 200);
    QCOMPARE(fetch(port, at("notes/diary.txt")).status, 200);
    QCOMPARE(fetch(port, at("notes/private.txt")).status, 200); // the folder it reaches
    QCOMPARE(fetch(port, at(".secret/key.txt")).status, 403);

    writeFile(site->home.path() + "/site/sub/up.html", "<a href=\"../../private.txt\">p</a>"
                                                       "<a href=\"../index.html\">i</a>");
    QCOMPARE(fetch(port, at("site/sub/up.html")).status, 200);
    // The home folder is never served whole: only the file named.
    QCOMPARE(fetch(port, at("private.txt")).status, 200);
    writeFile(site->home.path() + "/other.txt", "other");
    QCOMPARE(fetch(port, at("other.txt")).status, 403);
}

void TestPreviewServer::siteRootHoldsWhatThePageReaches_data() {
    QTest::addColumn<QString>("references"); // separated by " "
    QTest::addColumn<QString>("root");       // below the home folder
    QTest::newRow("none") << ""
                          << "/a/b";
    QTest::newRow("its own folder and below") << "x.png c/y.css ./z.js"
                                              << "/a/b";
    QTest::newRow("the folder above") << "../css/s.css"
                                      << "/a";
    QTest::newRow("two above") << "x.png ../../pics/p.png"
                               << "";
    QTest::newRow("a folder above, named") << "../"
                                           << "/a";
    QTest::newRow("beyond the home folder") << "../../../../../../etc/passwd"
                                            << "/a/b";
    QTest::newRow("into a hidden folder") << "../.hidden/s.css"
                                          << "/a/b";
    QTest::newRow("other sites and none") << "https://cdn.example/x.css //cdn.example/y.js "
                                             "data:image/png,00 #top mailto:a@b.example ?q=1"
                                          << "/a/b";
    QTest::newRow("root-relative, found above") << "/css/site.css"
                                                << "/a";
    QTest::newRow("root-relative, found in its folder") << "/b.css"
                                                        << "/a/b";
    QTest::newRow("root-relative, found nowhere") << "/none/x.css"
                                                  << "/a/b";
    QTest::newRow("root-relative with a query") << "/css/site.css?v=3#x"
                                                << "/a";
    QTest::newRow("encoded") << "..%2Fcss/s.css"
                             << "/a";
    QTest::newRow("with backslashes") << "..\\css\\s.css"
                                      << "/a";
}

void TestPreviewServer::siteRootHoldsWhatThePageReaches() {
    QFETCH(QString, references);
    QFETCH(QString, root);
    const QString home = site->canonicalHome();
    writeFile(home + "/a/css/site.css", "p {}");
    writeFile(home + "/a/b/b.css", "p {}");
    QCOMPARE(preview::siteRootFor(home + "/a/b", references.split(u' ', Qt::SkipEmptyParts), home),
             home + root);
}

// A page outside the home folder gets its own folder and nothing above it.
void TestPreviewServer::pageOutsideHomeHasItsFolderOnly() {
    const QString page = site->outside.path() + "/x.html";
    writeFile(page, "<link href=\"sub/y.css\"><link href=\"../z.css\">");
    writeFile(site->outside.path() + "/sub/y.css", "p {}");
    const QUrl address = server->pageAddress(page);
    const QByteArray path = address.path(QUrl::FullyEncoded).toLatin1();
    QCOMPARE(path.mid(33), QByteArray("/x.html"));
    QCOMPARE(fetch(port, path).status, 200);
    QCOMPARE(fetch(port, path.left(33) + "/sub/y.css").status, 200);
    // What is above it cannot even be named below its secret; the first page's site is its own.
    QCOMPARE(fetch(port, path.left(33) + "/../z.css").status, 403);
    QCOMPARE(fetch(port, path.left(33) + "/css/style.css").status, 404);
    QCOMPARE(fetch(port, at("css/style.css")).status, 200);
}

void TestPreviewServer::typesComeFromTheFileName_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("type");
    QTest::newRow("style sheet") << QByteArray("css/style.css") << QByteArray("text/css");
    QTest::newRow("picture") << QByteArray("site/pic.png") << QByteArray("image/png");
    QTest::newRow("drawing") << QByteArray("site/logo.svg") << QByteArray("image/svg+xml");
    QTest::newRow("another page, no charset")
        << QByteArray("site/sub/other.html") << QByteArray("text/html");
    QTest::newRow("the page, with its charset")
        << QByteArray("site/index.html") << QByteArray("text/html; charset=Shift_JIS");
}

void TestPreviewServer::typesComeFromTheFileName() {
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, type);
    const HttpAnswer a = fetch(port, at(QString::fromLatin1(target)));
    QCOMPARE(a.status, 200);
    QCOMPARE(a.header("content-type"), type);
    QCOMPARE(a.header("x-content-type-options"), QByteArray("nosniff"));
    QCOMPARE(a.header("referrer-policy"), QByteArray("same-origin"));
    QCOMPARE(a.header("content-length").toLongLong(), a.body.size());
    QCOMPARE(a.body.contains("/.marlune/channel"), type.startsWith("text/html"));
}

void TestPreviewServer::pageIsItsBytesWithTheScriptAndCharset() {
    const HttpAnswer a = fetch(port, pagePath);
    QCOMPARE(a.status, 200);
    const QByteArray script = preview::pageScript();
    const qsizetype found = a.body.indexOf(script);
    QVERIFY(found > 0);
    QCOMPARE(a.body.indexOf(script, found + 1), -1); // once
    QVERIFY(a.body.mid(found + script.size()).startsWith("</body></html>"));
    QByteArray without = a.body;
    without.remove(found, script.size());
    QCOMPARE(without, sjisPage);
    // A page named otherwise is still the page, sent as HTML.
    const QString plain = site->home.path() + "/site/page.htm.txt";
    writeFile(plain, "<p>x</p>");
    server->charsetFor = [plain](const QString& file) {
        return file == QFileInfo(plain).canonicalFilePath() ? QByteArray("EUC-JP") : QByteArray();
    };
    const HttpAnswer b = fetch(port, at("site/page.htm.txt"));
    QCOMPARE(b.header("content-type"), QByteArray("text/html; charset=EUC-JP"));
    QCOMPARE(b.body, "<p>x</p>" + script);
}

void TestPreviewServer::headSendsTheHeadersOnly() {
    for (const char* file : {"site/index.html", "site/pic.png", "css/style.css"}) {
        const HttpAnswer get = fetch(port, at(QString::fromLatin1(file)));
        const HttpAnswer head = fetch(port, at(QString::fromLatin1(file)), {}, "HEAD");
        QVERIFY(head.complete);
        QCOMPARE(head.status, 200);
        QCOMPARE(head.header("content-length"), get.header("content-length"));
        QCOMPARE(head.header("content-type"), get.header("content-type"));
        QVERIFY(head.body.isEmpty());
    }
}

void TestPreviewServer::largeFileArrivesWhole() {
    QByteArray big(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + i / 4096);
    writeFile(site->home.path() + "/site/big.png", big);
    const HttpAnswer a = fetch(port, at("site/big.png"));
    QCOMPARE(a.status, 200);
    QCOMPARE(a.body.size(), big.size());
    QVERIFY(a.body == big);
}

void TestPreviewServer::scriptGoesBeforeTheLastBodyEnd_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("before"); // the page's bytes before the script
    const QByteArray s = "<html><body><p>a</p></BODY>\r\n</html>";
    QTest::newRow("any case") << s << QByteArray("<html><body><p>a</p>");
    // The escaped tag is text and does not count. Of the two real tags the second is taken:
    // "before" is 24 bytes long, and the 7 bytes left of the page are the last "</body>".
    QTest::newRow("the last of two")
        << QByteArray("<p>&lt;/body&gt; </body></body>") << QByteArray("<p>&lt;/body&gt; </body>");
    QTest::newRow("none: at the end") << QByteArray("<p>a") << QByteArray("<p>a");
    QTest::newRow("empty page") << QByteArray() << QByteArray();
}

void TestPreviewServer::scriptGoesBeforeTheLastBodyEnd() {
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, before);
    const QByteArray out = preview::withPageScript(page);
    QCOMPARE(out, before + preview::pageScript() + page.mid(before.size()));
}

// A page with a UTF-16 byte-order mark gets the script in UTF-16, where its tag is.
void TestPreviewServer::scriptInAUtf16Page() {
    for (const bool little : {true, false}) {
        const auto utf16 = [little](const QString& text) {
            QByteArray out;
            for (const QChar c : text) {
                const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
                out += little ? QByteArray{&low, 1} + QByteArray{&high, 1}
                              : QByteArray{&high, 1} + QByteArray{&low, 1};
            }
            return out;
        };
        const QByteArray bom = little ? "\xFF\xFE" : "\xFE\xFF";
        // Text before the tag, a character with a "<" byte in it included.
        const QByteArray before = bom + utf16(QStringLiteral("<p>\u3c00/body"));
        const QByteArray page = before + utf16(QStringLiteral("</BODY></html>"));
        QCOMPARE(preview::withPageScript(page),
                 before + utf16(QString::fromLatin1(preview::pageScript())) +
                     page.mid(before.size()));
    }
}

void TestPreviewServer::channelNeedsTheSecretAndOrigin_data() {
    QTest::addColumn<QByteArray>("page");       // the page path it names; "@" the prefix
    QTest::addColumn<QByteArray>("secret");     // its channel's site; "" the page's own
    QTest::addColumn<QByteArray>("originSent"); // "ours" for the server's own
    QTest::addColumn<bool>("opens");
    const QByteArray page = "@/site/index.html";
    QTest::newRow("secret and origin") << page << QByteArray() << QByteArray("ours") << true;
    QTest::newRow("no origin") << page << QByteArray() << QByteArray() << false;
    QTest::newRow("another site") << page << QByteArray() << QByteArray("http://evil.example")
                                  << false;
    QTest::newRow("another port") << page << QByteArray() << QByteArray("http://127.0.0.1:1")
                                  << false;
    QTest::newRow("a made-up secret")
        << page << QByteArray("0123456789abcdef0123456789abcdef") << QByteArray("ours") << false;
    QTest::newRow("a page without the secret")
        << QByteArray("/site/index.html") << QByteArray() << QByteArray("ours") << false;
    QTest::newRow("a page it does not serve")
        << QByteArray("@/private.txt") << QByteArray() << QByteArray("ours") << false;
}

void TestPreviewServer::channelNeedsTheSecretAndOrigin() {
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, secret);
    QFETCH(QByteArray, originSent);
    QFETCH(bool, opens);
    page.replace('@', prefix);
    ChannelTab tab;
    QCOMPARE(tab.open(port, page, originSent == "ours" ? origin : originSent,
                      secret.isEmpty() ? secretOf(prefix + '/') : secret),
             opens);
    QCOMPARE(server->tabsShowing(site->page), opens ? 1 : 0);
    QCOMPARE(server->fileWritten(site->page), opens ? 1 : 0);
    if (opens)
        QVERIFY(tab.waitForReloads(1));
}

void TestPreviewServer::writesReloadTheTabsThatShowOrLoadedTheFile() {
    const QByteArray referer = origin + pagePath;
    writeFile(site->home.path() + "/site/app.js", "var a = 1;");
    QCOMPARE(fetch(port, pagePath).status, 200);
    QCOMPARE(fetch(port, at("site/app.js"), {}, "GET", {{"Referer", referer}}).status, 200);
    QCOMPARE(fetch(port, at("site/sub/other.html"), {}, "GET", {{"Referer", referer}}).status, 200);
    ChannelTab page, other;
    QVERIFY(page.open(port, pagePath, origin));
    QVERIFY(other.open(port, at("site/sub/other.html"), origin));

    // Its script: the page reloads, not the page it linked to.
    QCOMPARE(server->fileWritten(site->home.path() + "/site/app.js"), 1);
    QVERIFY(page.waitForReloads(1));
    // A page that is shown but did not load the page written.
    QCOMPARE(server->fileWritten(site->home.path() + "/site/sub/other.html"), 1);
    QVERIFY(other.waitForReloads(1));
    QCOMPARE(page.reloads, 1);
    // A file no tab loaded.
    QCOMPARE(server->fileWritten(site->home.path() + "/site/pic.png"), 0);
}

void TestPreviewServer::changedFilesAreSwappedInOrReload_data() {
    QTest::addColumn<QStringList>("loads"); // "FILE<REFERRER", below the home folder
    QTest::addColumn<QString>("changed");
    QTest::addColumn<QString>("told"); // "reload", or the swap
    const QString page = "site/index.html";
    QTest::newRow("a style sheet the page links")
        << QStringList{"css/style.css<" + page} << "css/style.css"
        << "css /css/style.css";
    QTest::newRow("a sheet that sheet imports")
        << QStringList{"css/style.css<" + page, "css/base.css<css/style.css"} << "css/base.css"
        << "css /css/style.css";
    QTest::newRow("a picture of the page") << QStringList{"site/pic.png<" + page} << "site/pic.png"
                                           << "picture /site/pic.png";
    QTest::newRow("a picture of its style sheet")
        << QStringList{"css/style.css<" + page, "art/bg.png<css/style.css"} << "art/bg.png"
        << "css /css/style.css";
    QTest::newRow("a script") << QStringList{"site/app.js<" + page} << "site/app.js"
                              << "reload";
    QTest::newRow("the page itself") << QStringList() << page << "reload";
}

// Another program changes a file a tab loaded (written anew, or replaced, as editors do): a
// style sheet or a picture is swapped in, anything else reloads the tab; a replaced file is
// watched again.
void TestPreviewServer::changedFilesAreSwappedInOrReload() {
    QFETCH(QStringList, loads);
    QFETCH(QString, changed);
    QFETCH(QString, told);
    writeFile(site->home.path() + "/site/app.js", "var a = 1;");
    writeFile(site->home.path() + "/css/base.css", "p {}");
    const auto load = [&] {
        QCOMPARE(fetch(port, pagePath).status, 200);
        for (const QString& l : loads)
            QCOMPARE(fetch(port, at(l.section(u'<', 0, 0)), {}, "GET",
                           {{"Referer", origin + at(l.section(u'<', 1))}})
                         .status,
                     200);
    };
    load();
    auto tab = std::make_unique<ChannelTab>();
    QVERIFY(tab->open(port, pagePath, origin));
    for (int round = 1; round <= 2; ++round) {
        const QString path = site->home.path() + '/' + changed;
        if (round == 1)
            replaceFile(path, "changed");
        else
            writeFile(path, "changed again");
        if (told == u"reload") {
            QVERIFY(tab->waitForReloads(1));
            QCOMPARE(tab->swaps, QStringList());
            // It comes back.
            tab = std::make_unique<ChannelTab>();
            load();
            QVERIFY(tab->open(port, pagePath, origin));
        } else {
            QVERIFY(tab->waitForSwaps(round));
            QCOMPARE(tab->swaps.last(), told);
            QCOMPARE(tab->reloads, 0);
        }
    }
}

// Right after a save the told tab is on its way back: it still counts as showing the page.
void TestPreviewServer::tabToldToReloadCountsUntilItReturns() {
    ChannelTab tab;
    QVERIFY(tab.open(port, pagePath, origin));
    QCOMPARE(server->fileWritten(site->page), 1);
    QVERIFY(tab.waitForReloads(1));
    tab.close();
    QTRY_COMPARE_WITH_TIMEOUT(server->tabsShowing(site->page), 1, 30000);
    // Told once only, however often the page is written before it is back.
    QCOMPARE(server->fileWritten(site->page), 0);
    ChannelTab back;
    QVERIFY(back.open(port, pagePath, origin));
    QCOMPARE(server->tabsShowing(site->page), 1);
}

void TestPreviewServer::tabFollowsThePageToItsNewName() {
    ChannelTab tab;
    QVERIFY(tab.open(port, pagePath, origin));
    // Saved under a new name in another folder: a site of its own.
    const QString renamed = site->home.path() + "/new place/ページ.html";
    writeFile(renamed, sjisPage);
    QCOMPARE(server->pageMoved(site->page, renamed), 1);
    QVERIFY(tab.waitForGoes(1));
    const QByteArray to = tab.goes.first().toLatin1();
    QCOMPARE(to, server->pageAddress(renamed).path(QUrl::FullyEncoded).toLatin1());
    QCOMPARE(fetch(port, to).status, 200);
    // It counts as showing the new page until it is back there.
    tab.close();
    QTRY_COMPARE_WITH_TIMEOUT(server->tabsShowing(renamed), 1, 30000);
    QCOMPARE(server->tabsShowing(site->page), 0);
    ChannelTab back;
    QVERIFY(back.open(port, to, origin));
    QCOMPARE(server->tabsShowing(renamed), 1);
    // No tab of a page never shown.
    QCOMPARE(server->pageMoved(site->home.path() + "/site/sub/other.html", site->page), 0);
}

// A save that adds a reference above the site's root moves the page to a site that holds it:
// its tab goes there instead of reloading.
void TestPreviewServer::pageThatNowReachesHigherMovesItsTab() {
    const QString page = site->home.path() + "/alone/deep/page.html";
    writeFile(page, "<p>a</p>");
    const QByteArray before = server->pageAddress(page).path(QUrl::FullyEncoded).toLatin1();
    QCOMPARE(before.mid(33), QByteArray("/page.html"));
    ChannelTab tab;
    QVERIFY(tab.open(port, before, origin));
    writeFile(page, "<link rel=stylesheet href=../s.css><p>a</p>");
    writeFile(site->home.path() + "/alone/s.css", "p {}");
    QCOMPARE(server->fileWritten(page), 1);
    QVERIFY(tab.waitForGoes(1));
    QCOMPARE(tab.reloads, 0);
    const QByteArray after = tab.goes.first().toLatin1();
    QCOMPARE(after.mid(33), QByteArray("/deep/page.html"));
    QCOMPARE(fetch(port, after.left(33) + "/s.css").status, 200);
}

void TestPreviewServer::tabTellsItsTitle() {
    QCOMPARE(server->tabTitle(site->page), QString());
    ChannelTab tab;
    QVERIFY(tab.open(port, pagePath, origin));
    tab.sendTitle(QStringLiteral("こんにちは"));
    QTRY_COMPARE_WITH_TIMEOUT(server->tabTitle(site->page), QStringLiteral("こんにちは"), 30000);
    tab.close();
    QTRY_COMPARE_WITH_TIMEOUT(server->tabTitle(site->page), QString(), 30000);
}

void TestPreviewServer::connectionsEndAtTheirLimits_data() {
    QTest::addColumn<QByteArray>("sent"); // "@" the prefix; "BIG" 70 KB of header
    QTest::addColumn<int>("status");      // 0: closed without an answer
    QTest::newRow("nothing sent (idle)") << QByteArray() << 0;
    QTest::newRow("headers never finished")
        << QByteArray("GET @/site/pic.png HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n") << 0;
    QTest::newRow("a request line alone, without its end") << QByteArray("GET /") << 0;
    QTest::newRow("headers over the limit")
        << QByteArray("GET @/site/pic.png HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nX: BIG\r\n\r\n")
        << 431;
    QTest::newRow("one request, then idle")
        << QByteArray("GET @/site/pic.png HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n\r\n") << 200;
    QTest::newRow("not a request") << QByteArray("hello\r\n\r\n") << 400;
}

// Each ends with the connection closed by the server, whatever the browser does next.
void TestPreviewServer::connectionsEndAtTheirLimits() {
    QFETCH(QByteArray, sent);
    QFETCH(int, status);
    preview::ServerLimits limits;
    limits.headerMilliseconds = 300;
    limits.idleMilliseconds = 600;
    startServer(limits);
    sent.replace("BIG", QByteArray(70 * 1024, 'x'));
    sent = expand(sent, prefix, site->canonicalHome(), port);
    QTcpSocket socket;
    QByteArray received;
    bool closed = false;
    connect(&socket, &QTcpSocket::readyRead, this, [&] { received += socket.readAll(); });
    connect(&socket, &QTcpSocket::disconnected, this, [&] { closed = true; });
    socket.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(socket.waitForConnected(30000));
    socket.write(sent);
    QTRY_VERIFY_WITH_TIMEOUT(closed, 30000);
    QCOMPARE(received.isEmpty() ? 0 : received.mid(9, 3).toInt(), status);
    QTRY_COMPARE_WITH_TIMEOUT(server->connectionCount(), 0, 30000);
}

// A browser that sends requests and never reads the answers: the server stops reading it, and
// holds no more than a request's worth and an answer's worth, however much is sent.
void TestPreviewServer::pipelinedRequestsWithUnreadAnswersStayBounded() {
    // 2 MB of requests, 25 MB of answers: more than the system's buffers hold.
    writeFile(site->home.path() + "/site/kilo.png", QByteArray(1024, 'k'));
    const QByteArray request = "GET " + at("site/kilo.png") +
                               " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                               "\r\n\r\n";
    const int count = int(2 * 1024 * 1024 / request.size());
    QTcpSocket socket;
    socket.setReadBufferSize(4096); // reads nothing more than this
    socket.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(socket.waitForConnected(30000));
    QByteArray all;
    all.reserve(request.size() * count);
    for (int i = 0; i < count; ++i)
        all += request;
    socket.write(all);
    all.clear();
    const preview::ServerLimits limits;
    const qint64 bound = limits.requestBytes + limits.unsentBytes + limits.chunkBytes + 4096;
    qint64 most = 0;
    // The server answers until the system's buffers are full, then holds its answers and stops
    // reading.
    QVERIFY(spinUntil(
        [&] {
            most = qMax(most, server->bufferedBytes());
            return most > limits.unsentBytes;
        },
        60000));
    QVERIFY2(most <= bound, qPrintable(QString::number(most)));

    // Once the browser reads, every request is answered.
    int answers = 0;
    QByteArray received;
    socket.setReadBufferSize(0);
    QVERIFY(spinUntil(
        [&] {
            most = qMax(most, server->bufferedBytes());
            received += socket.readAll();
            for (qsizetype at = received.indexOf("HTTP/1.1 200 OK"); at >= 0;
                 at = received.indexOf("HTTP/1.1 200 OK", at + 1))
                ++answers;
            received = received.right(16);
            return answers >= count;
        },
        120000));
    QCOMPARE(answers, count);
    QVERIFY2(most <= bound, qPrintable(QString::number(most)));
}

void TestPreviewServer::aConnectionOverTheLimitTakesAnIdleOnesPlace() {
    preview::ServerLimits limits;
    limits.connections = 4;
    startServer(limits);
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 6; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(idle.back()->waitForConnected(30000));
        QTRY_VERIFY_WITH_TIMEOUT(server->connectionCount() == qMin(i + 1, 4), 30000);
    }
    // The two oldest went; a browser's request still gets through, in place of another.
    QTRY_VERIFY_WITH_TIMEOUT(idle[0]->state() == QAbstractSocket::UnconnectedState &&
                                 idle[1]->state() == QAbstractSocket::UnconnectedState,
                             30000);
    QCOMPARE(idle[5]->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(fetch(port, pagePath).status, 200);

    // When none is idle, the new one is refused.
    for (auto& s : idle)
        s->abort();
    QTRY_COMPARE_WITH_TIMEOUT(server->connectionCount(), 0, 30000);
    std::vector<std::unique_ptr<QTcpSocket>> busy;
    for (int i = 0; i < 4; ++i) {
        busy.push_back(std::make_unique<QTcpSocket>());
        busy.back()->connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(busy.back()->waitForConnected(30000));
        busy.back()->write("GET / HTTP/1.1\r\n"); // a request under way
        QTRY_VERIFY_WITH_TIMEOUT(server->connectionCount() == i + 1, 30000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(server->bufferedBytes() >= 4 * 16, 30000); // the requests are in
    const HttpAnswer refused = fetch(port, pagePath);
    QVERIFY(refused.status == 0);
    QCOMPARE(server->connectionCount(), 4);
}

// Another user holds 1,100 connections open while the soft limit of descriptors is 1,024: the
// server keeps a few dozen, saves still open their files, and the page is still served.
void TestPreviewServer::manyIdleConnectionsWithFewDescriptorsLetSavesWork() {
    constexpr int kHeld = 1100;
    rlimit before{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &before) == 0);
    if (before.rlim_max != RLIM_INFINITY && before.rlim_max < rlim_t(kHeld + 64))
        QSKIP("the hard limit of descriptors is too low for the other user's connections");
    int ready[2];
    QVERIFY(::pipe(ready) == 0);
    int done[2];
    QVERIFY(::pipe(done) == 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The other user: plain system calls only, and none of the test's descriptors.
        for (int fd = 3; fd < 4096; ++fd)
            if (fd != ready[1] && fd != done[0])
                ::close(fd);
        rlimit more = before;
        more.rlim_cur = rlim_t(kHeld + 64);
        ::setrlimit(RLIMIT_NOFILE, &more);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < kHeld; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (fd >= 0)
                ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
        char c = 'r';
        (void)::write(ready[1], &c, 1);
        (void)::read(done[0], &c, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    rlimit few = before;
    few.rlim_cur = 1024;
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &few) == 0);
    const auto restore = qScopeGuard([&] {
        ::setrlimit(RLIMIT_NOFILE, &before);
        char c = 'd';
        (void)::write(done[1], &c, 1);
        ::close(done[1]);
        ::waitpid(child, nullptr, 0);
    });

    // Saves run while the connections come.
    int saves = 0;
    bool held = false;
    int most = 0;
    const QString page = site->home.path() + "/site/saved.html";
    QVERIFY(QTest::qWaitFor(
        [&] {
            most = qMax(most, server->connectionCount());
            pollfd p{ready[0], POLLIN, 0};
            held = held || ::poll(&p, 1, 0) == 1;
            const platform::IoResult r =
                platform::writeFileSafely(page, "<p>" + QByteArray::number(saves) + "</p>");
            if (!r)
                qFatal("a save failed: %s", qPrintable(r.reason));
            ++saves;
            return held && saves >= 50;
        },
        120000));
    ::close(ready[0]);
    QVERIFY2(most <= preview::ServerLimits().connections, qPrintable(QString::number(most)));
    QVERIFY(QDir(QStringLiteral("/proc/self/fd")).count() < 1024 - 64);
    QCOMPARE(fetch(port, pagePath).status, 200);
    QVERIFY(platform::writeFileSafely(page, "<p>last</p>"));
}

// The guiless main creates a QCoreApplication, which gives the sockets an event loop without
// needing a display.
QTEST_GUILESS_MAIN(TestPreviewServer)
#include "tst_previewserver.moc"
