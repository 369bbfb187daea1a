// The page script in a real browser (headless Chromium): a page served by the preview's server
// for an editor whose text the test sets, then changed as it is typed, a style sheet changed on
// disk, or the caret moved. What the page's own script set, the scroll position, focus, form
// fields and open <details> stay where the body changes in place; a change of the head or of a
// script reloads, keeping the scroll position; a half-typed tag changes nothing.
#include "preview/LiveEditor.h"
#include "preview/PreviewServer.h"
#include "support/HeadlessChromium.h"
#include "support/PreviewClient.h"
#include "support/PrivateEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// An editor holding a page whose text the test sets.
class TypedPage final : public preview::LiveEditor {
public:
    QString path;
    QString typed;
    quint64 version = 1;
    qsizetype at = 0;

    QString page() const override { return path; }
    QString text() const override { return typed; }
    quint64 revision() const override { return version; }
    qsizetype caret() const override { return at; }
    std::optional<QByteArray> bytesOf(const QString& text) const override { return text.toUtf8(); }
};

// A tall page with a script of its own that keeps a paragraph and a number, a field, a details
// element, a table, a style sheet, and a paragraph far down.
const QString kPage =
    QStringLiteral("<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>t</title>\r\n"
                   "<link rel=\"stylesheet\" href=\"s.css\"></head>\r\n<body>\r\n"
                   "<p class=\"target\">old</p>\r\n<input id=\"field\">\r\n"
                   "<details id=\"d\"><summary>s</summary><p>inside</p></details>\r\n"
                   "<table><tr><td>a</td><td id=\"cell\">CELL</td></tr></table>\r\n<img id=\"pic\" "
                   "src=\"a.png\">\r\n"
                   "<div style=\"height:3000px\">tall</div>\r\n<p id=\"far\">FAR</p>\r\n"
                   "<script>window.state = 7; window.kept = document.querySelector('.target');"
                   " window.kept.dataset.touched = '1';</script>\r\n</body></html>\r\n");

// A picture of one pixel.
const QByteArray kPicture = QByteArray::fromHex(
    "89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d49444154789c6360"
    "000002000100ffff03000006000557bfabd40000000049454e44ae426082");

} // namespace

class TestPageScript : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void theTabFollowsTheText_data();
    void theTabFollowsTheText();
    void aPageWhoseScriptsAreForbiddenGetsNoUpdates();

private:
    // Serves the page with the text and opens it in the tab.
    bool show(const QString& text);
    bool upToDate();

    std::unique_ptr<testsupport::PrivateEnvironment> environment;
    std::unique_ptr<HeadlessChromium> browser;
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<preview::PreviewServer> server;
    TypedPage editor;
};

void TestPageScript::initTestCase() {
    environment = std::make_unique<testsupport::PrivateEnvironment>();
    QVERIFY(environment->isValid());
    browser = std::make_unique<HeadlessChromium>();
    QVERIFY2(browser->start(), qPrintable(browser->problem()));
}

void TestPageScript::cleanupTestCase() {
    browser.reset();
    server.reset();
    environment.reset();
}

bool TestPageScript::show(const QString& text) {
    server.reset();
    home = std::make_unique<QTemporaryDir>();
    writeFile(home->path() + "/site/index.html", text.toUtf8());
    writeFile(home->path() + "/site/s.css", "p { color: rgb(1, 2, 3) }\n");
    writeFile(home->path() + "/site/a.png", kPicture);
    editor.path = QFileInfo(home->path() + "/site/index.html").canonicalFilePath();
    editor.typed = text;
    editor.version = 1;
    server = std::make_unique<preview::PreviewServer>(home->path());
    server->setEditor(&editor);
    if (!server->start())
        return false;
    const QUrl address = server->pageAddress(editor.path);
    return browser->open(address.toString()) && upToDate();
}

// The tab follows the text and has applied the last one sent.
bool TestPageScript::upToDate() {
    return spinUntil([&] {
        return !server->live().isWaiting() && server->channel().tabsUpToDate(editor.path) == 1;
    });
}

void TestPageScript::theTabFollowsTheText_data() {
    QTest::addColumn<QString>("setup");  // in the page, once it is shown
    QTest::addColumn<QString>("action"); // "text", "css", "picture", "caret"
    QTest::addColumn<QString>("from");   // the text replaced (text), the caret's mark (caret)
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("check"); // true in the page once it is done
    QTest::addColumn<int>("reloads");
    // Scrolled down, with what is in view noted: it stays in view where it was (scroll
    // anchoring moves the page by what is added or removed above).
    const QString scroll =
        QStringLiteral("scrollTo(0, 600); window.inView = "
                       "document.getElementById('far').getBoundingClientRect().top");
    const QString inView = QStringLiteral(
        "Math.abs(document.getElementById('far').getBoundingClientRect().top - window.inView) < 1");
    const QString stays =
        "window.state === 7 && " + inView + " && document.querySelector('.target') === window.kept";
    QTest::newRow("a text change in a paragraph")
        << scroll << "text"
        << ">old<"
        << ">new<" << stays + " && window.kept.textContent === 'new'" << 0;
    QTest::newRow("a new element")
        << scroll << "text"
        << "<input id="
        << "<p class=\"added\">n</p><input id="
        << stays + " && document.querySelector('.added').textContent === 'n'" << 0;
    QTest::newRow("a removed element")
        << scroll << "text"
        << "<p class=\"target\">old</p>"
        << ""
        << "window.state === 7 && " + inView +
               " && !window.kept.isConnected && !document.querySelector('.target')"
        << 0;
    QTest::newRow("a section before the paragraph a script changed")
        << scroll << "text"
        << "<p class=\"target\">"
        << "<section>new</section><p class=\"target\">"
        << stays + " && window.kept.dataset.touched === '1' && "
                   "window.kept.previousElementSibling.nodeName === 'SECTION'"
        << 0;
    QTest::newRow("a field keeps its text and the focus")
        << "document.getElementById('field').focus(); document.getElementById('field').value = "
           "'typed'"
        << "text"
        << ">old<"
        << ">new<"
        << "window.kept.textContent === 'new' && document.getElementById('field').value === "
           "'typed' && document.activeElement === document.getElementById('field')"
        << 0;
    QTest::newRow("a new element before the field keeps its focus")
        << "document.getElementById('field').focus(); document.getElementById('field').value = "
           "'typed'"
        << "text"
        << "<input id="
        << "<p class=\"added\">n</p><input id="
        << "!!document.querySelector('.added') && document.getElementById('field').value === "
           "'typed' && document.activeElement === document.getElementById('field')"
        << 0;
    QTest::newRow("open details stay open")
        << "document.getElementById('d').open = true; window.d = document.getElementById('d')"
        << "text"
        << "<p>inside</p>"
        << "<p>inside, changed</p>"
        << "window.d.open && document.getElementById('d') === window.d && "
           "window.d.textContent.indexOf('changed') > 0"
        << 0;
    QTest::newRow("the title, in place")
        << scroll << "text"
        << "<title>t</title>"
        << "<title>u</title>" << stays + " && document.title === 'u'" << 0;
    QTest::newRow("a change in the head reloads, keeping the scroll")
        << scroll << "text"
        << "<title>t</title>"
        << "<title>t</title><link rel=\"stylesheet\" href=\"t.css\">"
        << "scrollY === 600 && !!document.querySelector('link[href=\"t.css\"]')" << 1;
    QTest::newRow("a new script reloads") << scroll << "text"
                                          << "</body>"
                                          << "<script>window.state = 8</script></body>"
                                          << "window.state === 8 && scrollY === 600" << 1;
    QTest::newRow("a half-typed tag changes nothing")
        << scroll << "text"
        << ">old<"
        << ">ol<b d<" << stays + " && window.kept.textContent === 'old'" << 0;
    QTest::newRow("an open quote changes nothing")
        << scroll << "text"
        << "<input id=\"field\">"
        << "<input id=\"field\" value=\"x>" << stays + " && !document.getElementById('field').value"
        << 0;
    QTest::newRow("a style sheet changed on disk is swapped in")
        << scroll << "css"
        << ""
        << "p { color: rgb(4, 5, 6) }"
        << stays + " && getComputedStyle(window.kept).color === 'rgb(4, 5, 6)' && "
                   "document.querySelectorAll('link[rel=stylesheet]').length === 1"
        << 0;
    QTest::newRow("a picture changed on disk is swapped in")
        << scroll << "picture"
        << ""
        << ""
        << stays + " && document.getElementById('pic').src.indexOf('marlune=') > 0 && "
                   "document.getElementById('pic').complete"
        << 0;
    QTest::newRow("the caret in an element far down")
        << "scrollTo(0, 0)"
        << "caret"
        << "FAR"
        << ""
        << "(function () { var r = document.getElementById('far').getBoundingClientRect();"
           " return r.top >= 0 && r.bottom <= innerHeight && window.state === 7 &&"
           " !!document.querySelector('[data-marlune-outline]'); })()"
        << 0;
    // The browser adds a tbody the text does not have: the cell is still the caret's.
    QTest::newRow("the caret in a cell of a table")
        << "scrollTo(0, 0)"
        << "caret"
        << "CELL"
        << ""
        << "(function () { var r = document.getElementById('cell').getBoundingClientRect(),"
           " o = document.querySelector('[data-marlune-outline]');"
           " return !!o && Math.abs(parseFloat(o.style.left) - (r.left - 3)) < 1 &&"
           " Math.abs(parseFloat(o.style.width) - (r.width + 6)) < 1; })()"
        << 0;
}

void TestPageScript::theTabFollowsTheText() {
    QFETCH(QString, setup);
    QFETCH(QString, action);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, check);
    QFETCH(int, reloads);
    QVERIFY(show(kPage));
    bool ok = false;
    browser->evaluate(setup, &ok);
    QVERIFY(ok);
    const int loads = browser->loads();
    if (action == u"text") {
        QVERIFY(editor.typed.contains(from));
        editor.typed.replace(from, to);
        ++editor.version;
        server->live().textChanged();
    } else if (action == u"css") {
        writeFile(home->path() + "/site/s.css", to.toUtf8());
    } else if (action == u"picture") {
        writeFile(home->path() + "/site/a.png", kPicture);
    } else if (action == u"caret") {
        editor.at = editor.typed.indexOf(from) + 1;
        server->live().caretMoved();
    }
    QVERIFY(spinUntil([&] { return browser->loads() >= loads + reloads; }));
    QVERIFY2(browser->waitFor(check), qPrintable(check));
    if (reloads == 0) {
        QVERIFY(upToDate());
        QVERIFY2(browser->evaluate(check).toBool(), qPrintable(check));
    }
    QCOMPARE(browser->loads(), loads + reloads);
}

// A page whose Content-Security-Policy forbids inline scripts shows as it is: its tab never
// connects, nothing is sent, and nothing fails.
void TestPageScript::aPageWhoseScriptsAreForbiddenGetsNoUpdates() {
    QString page = kPage;
    page.replace(QStringLiteral("<meta charset=\"utf-8\">"),
                 QStringLiteral("<meta charset=\"utf-8\"><meta http-equiv="
                                "\"Content-Security-Policy\" content=\"script-src 'none'\">"));
    server.reset();
    home = std::make_unique<QTemporaryDir>();
    writeFile(home->path() + "/site/index.html", page.toUtf8());
    writeFile(home->path() + "/site/s.css", "p {}\n");
    editor.path = QFileInfo(home->path() + "/site/index.html").canonicalFilePath();
    editor.typed = page;
    server = std::make_unique<preview::PreviewServer>(home->path());
    server->setEditor(&editor);
    QVERIFY(server->start());
    QVERIFY(browser->open(server->pageAddress(editor.path).toString()));
    QVERIFY(browser->waitFor("document.querySelector('.target').textContent === 'old'"));
    editor.typed.replace(">old<", ">new<");
    ++editor.version;
    server->live().textChanged();
    QVERIFY(spinUntil([&] { return !server->live().isWaiting(); }));
    QCOMPARE(server->tabsShowing(editor.path), 0);
    QVERIFY(browser->evaluate("document.querySelector('.target').textContent").toString() ==
            u"old");
    QVERIFY(browser->evaluate("window.state === undefined").toBool());
}

QTEST_GUILESS_MAIN(TestPageScript)
#include "tst_pagescript.moc"
