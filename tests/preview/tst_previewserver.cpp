// The preview's web server as a browser meets it: the key and the cookie, what it refuses, the
// files and types it sends, the script it adds to pages, and the reload channel.
#include "preview/PreviewPaths.h"
#include "preview/PreviewServer.h"
#include "support/PreviewClient.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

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

// "こんにちは" in Shift_JIS, with bytes that are ASCII letters inside its characters.
const QByteArray sjisPage = QByteArray("<html><head><title>") +
                            QByteArray::fromHex("82b182f182c982bf82cd") +
                            QByteArray("</title></head><body><p>\x95\x5c</p></body></html>\r\n");

// A home folder with a site in it, hidden files, and links in and out; a folder outside it.
struct Site {
    // Both folders are deleted with the Site, so whatever serves or watches them has to go first.
    QTemporaryDir home;
    QTemporaryDir outside;
    QString page;

    // Builds the tree that the address tables below rely on. The plain files come first and the
    // links last, so each link has its target when it is made.
    Site() {
        const QString h = home.path();
        page = h + "/site/index.html";
        writeFile(page, sjisPage);
        writeFile(h + "/site/sub/other.html", "<p>other</p>");
        writeFile(h + "/css/style.css", "p { color: red }\n");
        writeFile(h + "/site/pic.png", QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"));
        writeFile(h + "/site/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
        writeFile(h + "/site/.draft.html", "<p>draft</p>");
        writeFile(h + "/.secret/key.txt", "secret");
        writeFile(h + "/site/新しい ページ.html", "<p>新</p>");
        writeFile(outside.path() + "/x.html", "<p>outside</p>");
        // The three links differ in where they end: outside the home folder, in a hidden folder,
        // and in an ordinary folder of the site. The names of the links themselves are harmless,
        // so a test that asks for one shows whether the target is judged too.
        QFile::link(outside.path() + "/x.html", h + "/site/out.html");
        QFile::link(h + "/.secret/key.txt", h + "/site/key.txt");
        QFile::link(h + "/css/style.css", h + "/site/style.css");
    }
    // The home folder is made canonical because the temporary folder may itself be reached through
    // a link. The relative part is left as given, so at("site/out.html") still names the link and
    // not the file it points to.
    QByteArray at(const QString& relative) const {
        return preview::addressPath(QDir(home.path()).canonicalPath() + '/' + relative);
    }
};

} // namespace

// Qt Test calls init() and cleanup() around each test function, and around each row of a data
// table. Every row therefore starts with a new site, a new server and a cookie of its own, and no
// tab or used key carries over.
class TestPreviewServer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void keyIsTradedOnceForTheCookie();
    void requestsWithoutTheCookieAreRefused_data();
    void requestsWithoutTheCookieAreRefused();
    void onlyFilesInsideTheRootAreSent_data();
    void onlyFilesInsideTheRootAreSent();
    void pageOutsideHomeHasItsFolderOnly();
    void typesComeFromTheFileName_data();
    void typesComeFromTheFileName();
    void pageIsItsBytesWithTheScriptAndCharset();
    void headSendsTheHeadersOnly();
    void largeFileArrivesWhole();
    void scriptGoesBeforeTheLastBodyEnd_data();
    void scriptGoesBeforeTheLastBodyEnd();
    void scriptInAUtf16Page();
    void channelNeedsCookieAndOrigin_data();
    void channelNeedsCookieAndOrigin();
    void writesReloadTheTabsThatShowOrLoadedTheFile();
    void changeByAnotherProgramReloads();
    void tabToldToReloadCountsUntilItReturns();

private:
    std::unique_ptr<Site> site;
    std::unique_ptr<preview::PreviewServer> server;
    // The whole "name=value" pair as it goes into a Cookie header, not the value alone.
    QByteArray cookie;
    quint16 port = 0;
    QByteArray origin;
};

// The site has to exist before the server is given its folder, and the port is read only once
// start() has succeeded. If a check fails here, Qt Test skips the test function.
void TestPreviewServer::init() {
    site = std::make_unique<Site>();
    server = std::make_unique<preview::PreviewServer>(site->home.path());
    const QString page = QFileInfo(site->page).canonicalFilePath();
    // The lambda outlives init(), so it holds the path by value. The path is canonical because it
    // is compared as text with the one the server passes in; another spelling of the same file
    // would get no charset.
    server->charsetFor = [page](const QString& file) {
        return file == page ? QByteArray("Shift_JIS") : QByteArray();
    };
    QVERIFY(server->start());
    port = server->port();
    origin = "http://127.0.0.1:" + QByteArray::number(port);
    cookie = tradeKey(server->openAddress(site->page));
    QVERIFY(!cookie.isEmpty());
}

void TestPreviewServer::cleanup() {
    // The server goes while the folders it serves are still there; deleting the site removes them
    // from disk.
    server.reset();
    site.reset();
}

// Follows one key through its life: the first visit gets a 303 with the cookie and the page's
// plain address, a second visit gets 403, and so does a key the server never made.
void TestPreviewServer::keyIsTradedOnceForTheCookie() {
    const QUrl address = server->openAddress(site->page);
    QCOMPARE(address.host(), QStringLiteral("127.0.0.1"));
    QVERIFY(address.query().startsWith(u"marlune-key="));
    HttpAnswer first;
    const QByteArray traded = tradeKey(address, &first);
    QCOMPARE(first.status, 303);
    QCOMPARE(first.header("location"), site->at("site/index.html"));
    QVERIFY(traded.startsWith(server->cookieName() + '='));
    const QByteArray set = first.header("set-cookie");
    QVERIFY2(set.contains("; HttpOnly") && set.contains("; SameSite=Strict") &&
                 set.contains("; Path=/"),
             set.constData());

    // Used once: the same key brings nothing more.
    HttpAnswer again;
    QVERIFY(tradeKey(address, &again).isEmpty());
    QCOMPARE(again.status, 403);
    // Made up: nothing either.
    QUrl madeUp = address;
    madeUp.setQuery(QStringLiteral("marlune-key=00112233445566778899aabbccddeeff"));
    QVERIFY(tradeKey(madeUp, &again).isEmpty());
    QCOMPARE(again.status, 403);

    // The key is spent by now and two bad tries have followed, yet the cookie it was traded for
    // still opens the page.
    QCOMPARE(fetch(port, site->at("site/index.html"), traded).status, 200);

    // A key no browser came for lasts only while few newer ones are made.
    const QUrl old = server->openAddress(site->page);
    // Nobody visits the old address, and eight newer keys are enough to push its key out. This
    // keeps unused keys from piling up; the test does not fix the exact number kept.
    for (int i = 0; i < 8; ++i)
        server->openAddress(site->page);
    QVERIFY(tradeKey(old, &again).isEmpty());
    QCOMPARE(again.status, 403);
}

// The refused rows have one thing wrong each. The POST, PUT and DELETE rows carry the real cookie
// and host, so their 405 can come only from the method. The last row shows that the same request
// is otherwise accepted.
void TestPreviewServer::requestsWithoutTheCookieAreRefused_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("cookieSent"); // "ours" for the real one
    QTest::addColumn<QByteArray>("host");       // "ours" for 127.0.0.1:port
    QTest::addColumn<int>("status");
    QTest::newRow("no cookie") << QByteArray("GET") << QByteArray() << QByteArray("ours") << 403;
    QTest::newRow("another value")
        << QByteArray("GET") << QByteArray("wrong") << QByteArray("ours") << 403;
    QTest::newRow("HEAD, no cookie")
        << QByteArray("HEAD") << QByteArray() << QByteArray("ours") << 403;
    QTest::newRow("another host name")
        << QByteArray("GET") << QByteArray("ours") << QByteArray("evil.example:80") << 403;
    QTest::newRow("POST") << QByteArray("POST") << QByteArray("ours") << QByteArray("ours") << 405;
    QTest::newRow("PUT") << QByteArray("PUT") << QByteArray("ours") << QByteArray("ours") << 405;
    QTest::newRow("DELETE") << QByteArray("DELETE") << QByteArray("ours") << QByteArray("ours")
                            << 405;
    QTest::newRow("GET with it") << QByteArray("GET") << QByteArray("ours") << QByteArray("ours")
                                 << 200;
}

void TestPreviewServer::requestsWithoutTheCookieAreRefused() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, cookieSent);
    QFETCH(QByteArray, host);
    QFETCH(int, status);
    // "wrong" is sent under the server's real cookie name, so that the value is what gets refused
    // and not a missing cookie.
    const QByteArray sent = cookieSent == "ours"   ? cookie
                            : cookieSent.isEmpty() ? QByteArray()
                                                   : server->cookieName() + '=' + cookieSent;
    const QByteArray hostSent = host == "ours" ? "127.0.0.1:" + QByteArray::number(port) : host;
    // The request is put together by hand so that its Host line can name another host than the one
    // connected to.
    QByteArray request = method + ' ' + site->at("site/index.html") +
                         " HTTP/1.1\r\nHost: " + hostSent + "\r\nConnection: close\r\n";
    if (!sent.isEmpty())
        request += "Cookie: " + sent + "\r\n";
    const HttpAnswer a = rawRequest(port, request + "\r\n");
    QVERIFY(a.complete);
    QCOMPARE(a.status, status);
    if (status != 200)
        QVERIFY(!a.body.contains("<html>"));
    if (status == 405)
        QCOMPARE(a.header("allow"), QByteArray("GET, HEAD"));
}

void TestPreviewServer::onlyFilesInsideTheRootAreSent_data() {
    QTest::addColumn<QByteArray>("target"); // "~" stands for the home folder's address path
    QTest::addColumn<int>("status");
    QTest::newRow("the page") << QByteArray("~/site/index.html") << 200;
    QTest::newRow("style sheet above it") << QByteArray("~/css/style.css") << 200;
    QTest::newRow("Japanese name, encoded")
        << QByteArray("~/site/") + QUrl::toPercentEncoding("新しい ページ.html") << 200;
    QTest::newRow("a link that stays inside") << QByteArray("~/site/style.css") << 200;
    QTest::newRow("with a query") << QByteArray("~/site/index.html?v=2") << 200;
    QTest::newRow("missing") << QByteArray("~/site/none.html") << 404;
    // A folder that exists gives 403 while a missing file gives 404, so neither answer lists what
    // a folder holds.
    QTest::newRow("a folder is not listed") << QByteArray("~/site/") << 403;
    QTest::newRow("the home folder") << QByteArray("~") << 403;
    QTest::newRow("outside the home folder") << QByteArray("/etc/passwd") << 403;
    // The file meant here is the style sheet that is sent with 200 when asked for directly. Dot
    // segments are thus refused for their form, even where they would end inside the root, and the
    // encoded rows below must fare the same.
    QTest::newRow("dot-dot") << QByteArray("~/site/../css/style.css") << 403;
    QTest::newRow("dot-dot out of home") << QByteArray("~/../../etc/passwd") << 403;
    QTest::newRow("encoded dot-dot") << QByteArray("~/site/%2e%2e/css/style.css") << 403;
    QTest::newRow("encoded in capitals") << QByteArray("~/site/%2E%2E/css/style.css") << 403;
    QTest::newRow("encoded slash and dots") << QByteArray("~/site%2f%2e%2e%2fcss/style.css") << 403;
    QTest::newRow("dot segment") << QByteArray("~/site/./index.html") << 403;
    QTest::newRow("hidden file") << QByteArray("~/site/.draft.html") << 403;
    QTest::newRow("hidden folder") << QByteArray("~/.secret/key.txt") << 403;
    QTest::newRow("encoded hidden folder") << QByteArray("~/%2esecret/key.txt") << 403;
    // Unlike the link that stays inside, this one ends outside the root. What counts is the file a
    // link leads to, not the folder it lies in.
    QTest::newRow("a link out of home") << QByteArray("~/site/out.html") << 403;
    QTest::newRow("a link into a hidden folder") << QByteArray("~/site/key.txt") << 403;
    QTest::newRow("the reload channel without upgrade") << QByteArray("/.marlune/reload") << 403;
    // Once decoded, the name holds a zero byte. A C file call would stop reading there and open
    // index.html, although the name seems to end in .png.
    QTest::newRow("encoded zero byte") << QByteArray("~/site/index.html%00.png") << 403;
}

void TestPreviewServer::onlyFilesInsideTheRootAreSent() {
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    // Only the home folder goes through addressPath(); the rest of the target is appended
    // untouched, so "%2e%2e" and "%2f" are not encoded a second time. A lone "~" becomes the home
    // folder's own address.
    if (target.startsWith('~'))
        target = preview::addressPath(QDir(site->home.path()).canonicalPath()) + target.mid(1);
    const HttpAnswer a = fetch(port, target, cookie);
    QVERIFY(a.complete);
    QCOMPARE(a.status, status);
    // These words come from the files the refused rows aim at: "secret" is the text of key.txt,
    // "outside" is in x.html, and "root:" is usual in /etc/passwd. A refusal must not carry the
    // content along.
    if (status != 200)
        QVERIFY(!a.body.contains("secret") && !a.body.contains("outside") &&
                !a.body.contains("root:"));
}

// A page outside the home folder gets its own folder and nothing above it.
void TestPreviewServer::pageOutsideHomeHasItsFolderOnly() {
    const QString page = site->outside.path() + "/x.html";
    writeFile(site->outside.path() + "/sub/y.css", "p {}");
    // This folder is made next to the outside folder, in the same parent. It stands for what the
    // server must not open up when it adds the page's own folder.
    QTemporaryDir above(site->outside.path() + "/../above-XXXXXX");
    writeFile(above.path() + "/z.css", "p {}");
    const QByteArray traded = tradeKey(server->openAddress(page));
    QVERIFY(!traded.isEmpty());
    // The path of z.css contains "..", which would be refused for its form alone. Resolving it
    // first makes the 403 below depend on where the file lies. canonicalFilePath() gives an empty
    // string for a missing file, so the files are written beforehand.
    const auto at = [](const QString& path) {
        return preview::addressPath(QFileInfo(path).canonicalFilePath());
    };
    QCOMPARE(fetch(port, at(page), traded).status, 200);
    QCOMPARE(fetch(port, at(site->outside.path() + "/sub/y.css"), traded).status, 200);
    QCOMPARE(fetch(port, at(above.path() + "/z.css"), traded).status, 403);
    // The folder of the second page is added to the home folder and does not replace it.
    QCOMPARE(fetch(port, site->at("css/style.css"), traded).status, 200); // the first page's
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
    const HttpAnswer a = fetch(port, site->at(QString::fromLatin1(target)), cookie);
    QCOMPARE(a.status, 200);
    QCOMPARE(a.header("content-type"), type);
    QCOMPARE(a.header("x-content-type-options"), QByteArray("nosniff"));
    // For a page the length has to count the added script as well, or a browser would cut the page
    // short or wait for more.
    QCOMPARE(a.header("content-length").toLongLong(), a.body.size());
    // The script goes into both HTML rows, with and without a charset, and into nothing else; the
    // SVG drawing is markup too but must arrive unchanged.
    QCOMPARE(a.body.contains("/.marlune/reload"), type.startsWith("text/html"));
}

void TestPreviewServer::pageIsItsBytesWithTheScriptAndCharset() {
    const HttpAnswer a = fetch(port, site->at("site/index.html"), cookie);
    QCOMPARE(a.status, 200);
    const QByteArray script = preview::reloadScript();
    // The script is found, checked to occur once and to stand right before the body's end tag,
    // then cut out again. What is left must equal the file byte for byte, which shows that the
    // Shift_JIS text was not converted on the way.
    const qsizetype at = a.body.indexOf(script);
    QVERIFY(at > 0);
    QCOMPARE(a.body.indexOf(script, at + 1), -1); // once
    QVERIFY(a.body.mid(at + script.size()).startsWith("</body></html>"));
    QByteArray without = a.body;
    without.remove(at, script.size());
    QCOMPARE(without, sjisPage);
    // A page named otherwise is still the page, sent as HTML.
    const QString plain = site->home.path() + "/site/page.htm.txt";
    writeFile(plain, "<p>x</p>");
    // The function is replaced while the server is running, so the charset has to be asked for
    // when a page is sent, not remembered from the start.
    server->charsetFor = [plain](const QString& file) {
        return file == QFileInfo(plain).canonicalFilePath() ? QByteArray("EUC-JP") : QByteArray();
    };
    const HttpAnswer b = fetch(port, site->at("site/page.htm.txt"), cookie);
    QCOMPARE(b.header("content-type"), QByteArray("text/html; charset=EUC-JP"));
    QCOMPARE(b.body, "<p>x</p>" + script);
}

void TestPreviewServer::headSendsTheHeadersOnly() {
    // The page and the picture are both tried because the page grows by the script: HEAD must
    // report the length GET would send, not the size of the file on disk.
    for (const char* file : {"site/index.html", "site/pic.png"}) {
        const HttpAnswer get = fetch(port, site->at(QString::fromLatin1(file)), cookie);
        const HttpAnswer head = fetch(port, site->at(QString::fromLatin1(file)), cookie, "HEAD");
        QVERIFY(head.complete);
        QCOMPARE(head.status, 200);
        QCOMPARE(head.header("content-length"), get.header("content-length"));
        QCOMPARE(head.header("content-type"), get.header("content-type"));
        QVERIFY(head.body.isEmpty());
    }
}

void TestPreviewServer::largeFileArrivesWhole() {
    // 3 MiB and 17 bytes: too much for one small read or write, and not a multiple of a usual
    // block size, so the short last piece is covered too.
    QByteArray big(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + i / 4096);
    writeFile(site->home.path() + "/site/big.png", big);
    const HttpAnswer a = fetch(port, site->at("site/big.png"), cookie);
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
    const QByteArray out = preview::withReloadScript(page);
    // The tail is taken from the page itself, so the end tag must keep its own case and line ends.
    // Where "before" is the whole page, the tail is empty and the script comes last.
    QCOMPARE(out, before + preview::reloadScript() + page.mid(before.size()));
}

// A page with a UTF-16 byte-order mark gets the script in UTF-16, where its tag is.
void TestPreviewServer::scriptInAUtf16Page() {
    for (const bool little : {true, false}) {
        const auto utf16 = [little](const QString& text) {
            QByteArray out;
            for (const QChar c : text) {
                // Each byte is added with a length of 1, so zero bytes are kept. "<" is U+003C and
                // becomes 3C 00 in little-endian order and 00 3C in big-endian.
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
        QCOMPARE(preview::withReloadScript(page),
                 before + utf16(QString::fromLatin1(preview::reloadScript())) +
                     page.mid(before.size()));
    }
}

void TestPreviewServer::channelNeedsCookieAndOrigin_data() {
    QTest::addColumn<bool>("withCookie");
    QTest::addColumn<QByteArray>("originSent"); // "ours" for the server's own
    QTest::addColumn<bool>("opens");
    QTest::newRow("cookie and origin") << true << QByteArray("ours") << true;
    QTest::newRow("no cookie") << false << QByteArray("ours") << false;
    QTest::newRow("no origin") << true << QByteArray() << false;
    QTest::newRow("another site") << true << QByteArray("http://evil.example") << false;
    // The host is right and only the port differs, which still makes it another origin: a page
    // from some other local server must not open the channel.
    QTest::newRow("another port") << true << QByteArray("http://127.0.0.1:1") << false;
}

void TestPreviewServer::channelNeedsCookieAndOrigin() {
    QFETCH(bool, withCookie);
    QFETCH(QByteArray, originSent);
    QFETCH(bool, opens);
    ChannelTab tab;
    QCOMPARE(tab.open(port, site->at("site/index.html"), withCookie ? cookie : QByteArray(),
                      originSent == "ours" ? origin : originSent),
             opens);
    // A refused tab must leave no trace. It is not counted as showing the page, and fileWritten(),
    // which returns how many tabs it told to reload, finds none.
    QCOMPARE(server->tabsShowing(site->page), opens ? 1 : 0);
    QCOMPARE(server->fileWritten(site->page), opens ? 1 : 0);
    if (opens)
        QVERIFY(tab.waitForReloads(1));
}

void TestPreviewServer::writesReloadTheTabsThatShowOrLoadedTheFile() {
    const QByteArray pageAt = site->at("site/index.html");
    // The Referer header is how the server learns which page loaded a file. It is sent with the
    // style sheet and also with other.html, as a browser does when a link is followed.
    const QByteArray referer = origin + pageAt;
    QCOMPARE(fetch(port, pageAt, cookie).status, 200);
    QCOMPARE(fetch(port, site->at("css/style.css"), cookie, "GET", {{"Referer", referer}}).status,
             200);
    QCOMPARE(
        fetch(port, site->at("site/sub/other.html"), cookie, "GET", {{"Referer", referer}}).status,
        200);
    ChannelTab page, other;
    QVERIFY(page.open(port, pageAt, cookie, origin));
    QVERIFY(other.open(port, site->at("site/sub/other.html"), cookie, origin));

    // Its style sheet: the page reloads, not the page it linked to.
    QCOMPARE(server->fileWritten(site->home.path() + "/css/style.css"), 1);
    QVERIFY(page.waitForReloads(1));
    // A page that is shown but did not load the page written.
    QCOMPARE(server->fileWritten(site->home.path() + "/site/sub/other.html"), 1);
    QVERIFY(other.waitForReloads(1));
    QCOMPARE(page.reloads, 1);
    // A file no tab loaded.
    QCOMPARE(server->fileWritten(site->home.path() + "/site/pic.png"), 0);
}

void TestPreviewServer::changeByAnotherProgramReloads() {
    const QByteArray pageAt = site->at("site/index.html");
    QCOMPARE(fetch(port, pageAt, cookie).status, 200);
    QCOMPARE(fetch(port, site->at("css/style.css"), cookie, "GET", {{"Referer", origin + pageAt}})
                 .status,
             200);
    ChannelTab tab;
    QVERIFY(tab.open(port, pageAt, cookie, origin));
    // Nothing calls fileWritten() here, so the server has to notice the change on disk. The rename
    // puts a different file under the old name, and a watch tied to the old file would end with
    // it.
    replaceFile(site->home.path() + "/css/style.css", "p { color: blue }\n");
    QVERIFY(tab.waitForReloads(1));

    // The tab comes back, loads again; a second change to the replaced file reloads it again.
    tab.close();
    // The page and its style sheet are fetched again before the tab connects, in the order a
    // reloading browser would follow.
    QCOMPARE(fetch(port, pageAt, cookie).status, 200);
    QCOMPARE(fetch(port, site->at("css/style.css"), cookie, "GET", {{"Referer", origin + pageAt}})
                 .status,
             200);
    ChannelTab back;
    QVERIFY(back.open(port, pageAt, cookie, origin));
    // This time the file is rewritten in place. The message arrives only if the server went on
    // watching the name after the file behind it was replaced.
    writeFile(site->home.path() + "/css/style.css", "p { color: green }\n");
    QVERIFY(back.waitForReloads(1));
}

// Right after a save the told tab is on its way back: it still counts as showing the page.
void TestPreviewServer::tabToldToReloadCountsUntilItReturns() {
    const QByteArray pageAt = site->at("site/index.html");
    ChannelTab tab;
    QVERIFY(tab.open(port, pageAt, cookie, origin));
    QCOMPARE(server->fileWritten(site->page), 1);
    QVERIFY(tab.waitForReloads(1));
    tab.close();
    QTRY_COMPARE_WITH_TIMEOUT(server->tabsShowing(site->page), 1, 30000);
    // Told once only, however often the page is written before it is back.
    QCOMPARE(server->fileWritten(site->page), 0);
    ChannelTab back;
    QVERIFY(back.open(port, pageAt, cookie, origin));
    // The count is 1 and not 2: the tab that connects takes the place of the one that was expected
    // back.
    QCOMPARE(server->tabsShowing(site->page), 1);
}

// The guiless main creates a QCoreApplication, which gives the sockets an event loop without
// needing a display.
QTEST_GUILESS_MAIN(TestPreviewServer)
#include "tst_previewserver.moc"
