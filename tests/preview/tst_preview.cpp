// The browser preview command, with a shell that records what it was told.
#include "editbox/EditBox.h"
#include "preview/PageScript.h"
#include "preview/PreviewServer.h"
#include "support/MainWindowFixture.h"
#include "support/PreviewClient.h"

#include <QtTest>

using platform::mb::AnswerNo;

class TestPreview : public QObject {
    Q_OBJECT
private slots:
    void onlyHtmPathsArePreviewed_data();
    void onlyHtmPathsArePreviewed();
    void kindFromProgramPath_data();
    void kindFromProgramPath();
    void kindIsKeptForTheRun();
    void failedActivationStillOpens_data();
    void failedActivationStillOpens();
    void failedAltVSkipsReloadOnly();
    void modifiedPageKeepsItsMark();
    void unwritablePageIsReportedAndStillOpened();
    void savesReloadTheTabAndPreviewOpensNothing();
    void confinedBrowserIsGivenAKeyThatWorksOnce();
    void theTabFollowsTheTyping();
    void followingTheCaretCanBeTurnedOff();
};

// A redirect file of the user's own that leads to the preview's address of the page.
static bool isAddressOf(const Form1& form, const QString& opened, const QString& page) {
    if (!form.previewServer)
        return false;
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/marlune");
    return QFileInfo(opened).absolutePath() == folder &&
           QUrl::fromEncoded(redirectTarget(opened)) == form.previewServer->pageAddress(page);
}

// Puts a page with the given text in the editor under the given path, as if typed.
static Form1& startWithPage(MainWindowFixture& f, const QString& path, const QString& text) {
    Form1& form = f.start();
    form.TextFileName = path;
    form.Text1->setText(text);
    return form;
}

void TestPreview::onlyHtmPathsArePreviewed_data() {
    QTest::addColumn<QString>("name"); // under the fixture's folder; "New File" as it is
    QTest::addColumn<bool>("previewed");
    QTest::newRow("capitals") << "INDEX.HTM" << true;
    QTest::newRow("html") << "index.html" << true;
    QTest::newRow("htm inside the name") << "page.htm.txt" << true;
    QTest::newRow("htm in a folder name") << "old.htm.d/page.txt" << true;
    // Names whose own type would pick another program: still shown by the browser.
    QTest::newRow("shell script") << "page.htm.sh" << true;
    QTest::newRow("desktop entry") << "x.htm.desktop" << true;
    QTest::newRow("plain text") << "notes.txt" << false;
    QTest::newRow("hta is not htm") << "page.hta" << false;
    QTest::newRow("unnamed") << "New File" << false;
}

void TestPreview::onlyHtmPathsArePreviewed() {
    QFETCH(QString, name);
    QFETCH(bool, previewed);
    MainWindowFixture f;
    if (name.contains(u'/'))
        QVERIFY(QDir(f.home.path()).mkpath(name.section(u'/', 0, 0)));
    const QString path = name == u"New File" ? name : f.path(name);
    f.shell.executable = QStringLiteral("/usr/bin/netscape");
    Form1& form = startWithPage(f, path, QStringLiteral("<p>a</p>"));

    form.m_browser_Click();

    if (previewed) {
        QCOMPARE(f.readFile(name), QByteArray("<p>a</p>\r\n"));
        QCOMPARE(f.shell.browserLookups, 1);
        QCOMPARE(f.shell.activated, QStringList{"Netscape"});
        QCOMPARE(f.shell.browserOpened.size(), 1);
        QVERIFY(isAddressOf(form, f.shell.browserOpened.first(), path));
    } else {
        QVERIFY(!QFile::exists(f.path(name)));
        QCOMPARE(f.shell.browserLookups, 0);
        QVERIFY(f.shell.activated.isEmpty());
        QVERIFY(f.shell.keysSent.isEmpty());
        QVERIFY(f.shell.browserOpened.isEmpty());
        QVERIFY(!form.previewServer);
        QCOMPARE(form.BrowserKind, QString());
    }
    QVERIFY(f.messages.asked.isEmpty());
}

void TestPreview::kindFromProgramPath_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("kind");
    QTest::newRow("net") << "/usr/lib/netscape/navigator"
                         << "Net";
    QTest::newRow("explo, any case") << "/opt/MSIE/IEXPLORE.EXE"
                                     << "IE";
    QTest::newRow("both gives Net") << "/opt/explorer/netview"
                                    << "Net";
    QTest::newRow("another browser") << "/usr/bin/firefox"
                                     << "";
    QTest::newRow("no association") << ""
                                    << "";
    QTest::newRow("text after a zero is not read")
        << QStringLiteral("/usr/bin/lynx") + QChar(0) + QStringLiteral("net") << "";
}

// One use of the command: what is brought forward follows the kind, the page is opened, and a
// second use looks up again only while no kind is known.
void TestPreview::kindFromProgramPath() {
    QFETCH(QString, program);
    QFETCH(QString, kind);
    MainWindowFixture f;
    const QString page = f.path("index.html");
    f.shell.executable = program;
    Form1& form = startWithPage(f, page, QStringLiteral("x"));

    form.m_browser_Click();

    QCOMPARE(form.BrowserKind, kind);
    QCOMPARE(f.shell.browserLookups, 1);
    if (kind == u"Net") {
        QCOMPARE(f.shell.activated, QStringList{"Netscape"});
        QCOMPARE(f.shell.keysSent, (QStringList{"%V", "R"}));
    } else if (kind == u"IE") {
        QCOMPARE(f.shell.activated, QStringList{page});
        QVERIFY(f.shell.keysSent.isEmpty());
    } else {
        QVERIFY(f.shell.activated.isEmpty());
        QVERIFY(f.shell.keysSent.isEmpty());
    }
    QCOMPARE(f.shell.browserOpened.size(), 1);

    // No tab came: the address is opened again, with a key of its own.
    form.m_browser_Click();
    QCOMPARE(f.shell.browserLookups, kind.isEmpty() ? 2 : 1);
    QCOMPARE(f.shell.browserOpened.size(), 2);
    QVERIFY(isAddressOf(form, f.shell.browserOpened[1], page));
    QVERIFY(f.shell.browserOpened[0] != f.shell.browserOpened[1]);
}

void TestPreview::kindIsKeptForTheRun() {
    MainWindowFixture f;
    const QString page = f.path("INDEX.HTM");
    f.shell.executable = QStringLiteral("/usr/bin/firefox");
    Form1& form = startWithPage(f, page, QStringLiteral("x"));

    form.m_browser_Click(); // nothing found yet
    f.shell.executable = QStringLiteral("C:/Program Files/MSIE/iexplore.exe");
    form.m_browser_Click(); // found now
    f.shell.executable = QStringLiteral("/usr/bin/netscape");
    form.m_browser_Click(); // kept, though the association changed

    QCOMPARE(f.shell.browserLookups, 2);
    QCOMPARE(form.BrowserKind, QStringLiteral("IE"));
    QCOMPARE(f.shell.activated, (QStringList{page, page}));
    QCOMPARE(f.shell.browserOpened.size(), 3);
}

void TestPreview::failedActivationStillOpens_data() {
    QTest::addColumn<QString>("program");
    QTest::newRow("Net") << "/usr/bin/netscape";
    QTest::newRow("IE") << "/opt/iexplore";
}

void TestPreview::failedActivationStillOpens() {
    QFETCH(QString, program);
    MainWindowFixture f;
    const QString page = f.path("index.htm");
    f.shell.executable = program;
    f.shell.activateSucceeds = false;
    Form1& form = startWithPage(f, page, QStringLiteral("x"));

    form.m_browser_Click();

    QCOMPARE(f.shell.activated.size(), 1);
    QVERIFY(f.shell.keysSent.isEmpty());
    QCOMPARE(f.shell.browserOpened.size(), 1);
    QVERIFY(f.messages.asked.isEmpty());
}

// Netscape is brought forward but takes no keys: "R" is not sent after a failed "%V", and the
// page is still opened.
void TestPreview::failedAltVSkipsReloadOnly() {
    MainWindowFixture f;
    const QString page = f.path("index.htm");
    f.shell.executable = QStringLiteral("/usr/bin/netscape");
    f.shell.sendKeysSucceeds = false;
    Form1& form = startWithPage(f, page, QStringLiteral("x"));

    form.m_browser_Click();

    QCOMPARE(f.shell.activated, QStringList{"Netscape"});
    QCOMPARE(f.shell.keysSent, QStringList{"%V"});
    QCOMPARE(f.shell.browserOpened.size(), 1);
    QVERIFY(f.messages.asked.isEmpty());
}

void TestPreview::modifiedPageKeepsItsMark() {
    MainWindowFixture f;
    const QString page = f.path("index.html");
    f.writeFile("index.html", "old\r\n");
    Form1& form = f.start(page);
    QCOMPARE(form.Status, QStringLiteral(" "));
    form.Text1->setText(QStringLiteral("new"));
    const QString title = form.windowTitle();
    QCOMPARE(form.Status, QStringLiteral("*"));

    form.m_browser_Click();

    QCOMPARE(f.readFile("index.html"), QByteArray("new\r\n"));
    QCOMPARE(form.Status, QStringLiteral("*"));
    QCOMPARE(form.windowTitle(), title);
    f.messages.answers.enqueue(AnswerNo);
    QVERIFY(f.close());
    QCOMPARE(f.messages.asked.size(), 1);
    QCOMPARE(f.messages.asked.first().title, QStringLiteral("確認"));
}

// A page that cannot be written is reported; the browser is still looked up, brought forward
// and given the page, by its path as the server cannot serve a folder that is not there.
void TestPreview::unwritablePageIsReportedAndStillOpened() {
    MainWindowFixture f;
    const QString page = f.path("gone/index.html");
    f.shell.executable = QStringLiteral("/usr/bin/netscape");
    Form1& form = startWithPage(f, page, QStringLiteral("x"));

    form.m_browser_Click();

    QCOMPARE(f.messages.asked.size(), 1);
    QVERIFY(f.messages.asked.first().text.contains(page));
    QVERIFY(!QFile::exists(page));
    QCOMPARE(f.shell.browserLookups, 1);
    QCOMPARE(form.BrowserKind, QStringLiteral("Net"));
    QCOMPARE(f.shell.activated, QStringList{"Netscape"});
    QCOMPARE(f.shell.keysSent, (QStringList{"%V", "R"}));
    QCOMPARE(f.shell.browserOpened, QStringList{page});
}

// The page is opened once by its address; then every save reloads its tab, a preview while the
// tab is there reloads it, brings its window forward and opens nothing, and 名前をつけて保存
// takes the tab to the new name. Once the tab has gone the address is opened again.
void TestPreview::savesReloadTheTabAndPreviewOpensNothing() {
    MainWindowFixture f;
    // "日本" in Shift_JIS: the page is read, served and named in that charset.
    f.writeFile("index.html",
                QByteArray("<body><p>") + QByteArray::fromHex("93fa967b") + "</p></body>\r\n");
    const QString page = f.path("index.html");
    Form1& form = f.start(page);
    QCOMPARE(form.DocumentEncoding.codePage, QByteArray("windows-31j"));

    form.m_browser_Click();
    QCOMPARE(f.shell.browserOpened.size(), 1);
    preview::PreviewServer* const server = form.previewServer;
    QVERIFY(server);
    QVERIFY(isAddressOf(form, f.shell.browserOpened.first(), page));
    const QUrl address = QUrl::fromEncoded(redirectTarget(f.shell.browserOpened.first()));
    const quint16 port = quint16(address.port());
    const QByteArray path = address.path(QUrl::FullyEncoded).toLatin1();
    const HttpAnswer shown = fetch(port, path);
    QCOMPARE(shown.header("content-type"), QByteArray("text/html; charset=Shift_JIS"));
    QCOMPARE(shown.body, QByteArray("<body><p>") + QByteArray::fromHex("93fa967b") + "</p>" +
                             preview::pageScript(servedVersion(shown.body)) + "</body>\r\n");
    // The browser came: the redirect file has gone.
    QVERIFY(!QFile::exists(f.shell.browserOpened.first()));
    const QByteArray origin = "http://127.0.0.1:" + QByteArray::number(port);
    auto tab = std::make_unique<ChannelTab>();
    QVERIFY(tab->open(port, path, origin));
    tab->sendTitle(QStringLiteral("日本 - Browser"));
    QTRY_VERIFY_WITH_TIMEOUT(!server->tabTitle(page).isEmpty(), 30000);

    int reloads = 0;
    const auto comesBack = [&](const QByteArray& at) {
        // The tab reloads: it goes, fetches the page again and connects again.
        tab = std::make_unique<ChannelTab>();
        return fetch(port, at).status == 200 && tab->open(port, at, origin);
    };
    form.Text1->setText(QStringLiteral("<p>saved</p>"));
    form.m_save_Click();
    QVERIFY(tab->waitForReloads(1));
    ++reloads;
    QVERIFY(comesBack(path));
    tab->sendTitle(QStringLiteral("saved - Browser"));
    QTRY_COMPARE_WITH_TIMEOUT(server->tabTitle(page), QStringLiteral("saved - Browser"), 30000);

    f.shell.activated.clear();
    form.m_browser_Click(); // written and reloaded, its window brought forward, nothing opened
    QVERIFY(tab->waitForReloads(1));
    ++reloads;
    QCOMPARE(f.shell.browserOpened.size(), 1);
    QCOMPARE(f.shell.activated, QStringList{"saved - Browser"});
    QVERIFY(comesBack(path));

    f.dialogs.answers.enqueue(page); // 名前をつけて保存 onto the page itself
    QVERIFY(form.m_name_Click());
    QVERIFY(tab->waitForReloads(1));
    ++reloads;
    QVERIFY(comesBack(path));
    QCOMPARE(reloads, 3);
    QCOMPARE(tab->reloads, 0);

    // Under a new name, in a folder of its own: the tab goes there, and a preview of the page
    // by that name reloads it and opens nothing.
    QVERIFY(QDir(f.home.path()).mkpath("elsewhere"));
    const QString renamed = f.path("elsewhere/new.html");
    f.dialogs.answers.enqueue(renamed);
    QVERIFY(form.m_name_Click());
    QVERIFY(tab->waitForGoes(1));
    const QByteArray moved = tab->goes.first().toLatin1();
    QCOMPARE(moved, server->pageAddress(renamed).path(QUrl::FullyEncoded).toLatin1());
    const QByteArray movedBody = fetch(port, moved).body;
    QCOMPARE(movedBody, "<p>saved</p>\r\n" + preview::pageScript(servedVersion(movedBody)));
    QVERIFY(comesBack(moved));
    form.m_browser_Click();
    QVERIFY(tab->waitForReloads(1));
    QCOMPARE(f.shell.browserOpened.size(), 1);

    // The tab is closed: the next preview opens the address again.
    tab->close();
    QTRY_COMPARE_WITH_TIMEOUT(server->tabsShowing(renamed), 0, 30000);
    form.m_browser_Click();
    QCOMPARE(f.shell.browserOpened.size(), 2);
    QVERIFY(isAddressOf(form, f.shell.browserOpened[1], renamed));
    QVERIFY(f.messages.asked.isEmpty());
}

// A browser that cannot read the program's private files (a Snap or Flatpak package) is given
// the address with a key on its command line; the key leads to the page once.
void TestPreview::confinedBrowserIsGivenAKeyThatWorksOnce() {
    MainWindowFixture f;
    f.writeFile("index.html", "<p>x</p>\r\n");
    const QString page = f.path("index.html");
    f.shell.confined = true;
    Form1& form = f.start(page);
    form.m_browser_Click();
    QCOMPARE(f.shell.browserOpened.size(), 1);
    const QUrl opened(f.shell.browserOpened.first());
    QCOMPARE(opened.path(), QStringLiteral("/"));
    QVERIFY(opened.query().startsWith(u"marlune-key="));
    const QByteArray to = form.previewServer->pageAddress(page).path(QUrl::FullyEncoded).toLatin1();
    QVERIFY(!opened.toEncoded().contains(secretOf(to)));
    QCOMPARE(followKey(opened), to);
    QVERIFY(followKey(opened).isEmpty());
    QVERIFY(QDir(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/marlune")
                .entryList({"preview-*"}, QDir::Files)
                .isEmpty());
}

// A tab that follows the text (it said which version it was served) gets the unsaved text a
// short pause after a burst of keys, numbered, in one update; nothing while a tag is half typed;
// nothing on a save; the element at the caret as the caret moves. A reload gets the unsaved
// text, in the page's encoding.
void TestPreview::theTabFollowsTheTyping() {
    MainWindowFixture f;
    // A title of "日本" in Shift_JIS: the page is read, and served, in Shift_JIS.
    f.writeFile("index.html", "<html><head><title>" + QByteArray::fromHex("93fa967b") +
                                  "</title></head>\r\n<body><p>a</p><div><p>b</p></div></body>"
                                  "</html>\r\n");
    const QString page = f.path("index.html");
    Form1& form = f.start(page);
    form.m_browser_Click();
    preview::PreviewServer* const server = form.previewServer;
    QVERIFY(server);
    const QUrl address = QUrl::fromEncoded(redirectTarget(f.shell.browserOpened.first()));
    const quint16 port = quint16(address.port());
    const QByteArray path = address.path(QUrl::FullyEncoded).toLatin1();
    const QByteArray origin = "http://127.0.0.1:" + QByteArray::number(port);
    const HttpAnswer shown = fetch(port, path);
    QCOMPARE(shown.status, 200);
    ChannelTab tab;
    QVERIFY(tab.open(port, path, origin));
    tab.hello(servedVersion(shown.body));
    QVERIFY(tab.waitForTexts(1));
    QCOMPARE(tab.texts[0].kind, QStringLiteral("base"));
    QVERIFY(tab.texts[0].html.contains(u"<p data-ml-n=\"7\">b</p>"));

    // A burst of keys at the end of the first paragraph: one update, once typing pauses.
    form.Text1->setSelStart(int(form.Text1->text().indexOf(u"a</p>")) + 1);
    QTest::keyClicks(form.Text1, QStringLiteral("xyz"));
    QVERIFY(tab.waitForTexts(2));
    QCOMPARE(tab.texts[1].kind, QStringLiteral("morph"));
    QVERIFY(tab.texts[1].html.contains(u"<p data-ml-n=\"5\">axyz</p>"));
    QVERIFY(spinUntil([&] { return !server->live().isWaiting(); }));
    QCOMPARE(tab.texts.size(), 2);
    // It came with the element at the caret.
    QCOMPARE(tab.texts[1].caret, 5);

    // Half typed: nothing; whole again: the text.
    QTest::keyClicks(form.Text1, QStringLiteral("<b"));
    QVERIFY(spinUntil([&] { return !server->live().isWaiting(); }));
    QCOMPARE(tab.texts.size(), 2);
    QTest::keyClicks(form.Text1, QStringLiteral(">"));
    QVERIFY(tab.waitForTexts(3));
    QVERIFY(tab.texts[2].html.contains(u"axyz<b data-ml-n=\"6\">"));

    // A reload gets the unsaved text, as a save would write it; Japanese in Shift_JIS.
    form.Text1->setSelText(QStringLiteral("日本"));
    QVERIFY(tab.waitForTexts(4));
    const HttpAnswer unsaved = fetch(port, path);
    QVERIFY(unsaved.body.contains("axyz<b>" + QByteArray::fromHex("93fa967b")));
    QVERIFY(!f.readFile("index.html").contains("xyz"));

    // A save changes nothing in the tab: it shows the text already.
    form.m_save_Click();
    QVERIFY(f.readFile("index.html").contains("axyz<b>"));
    QVERIFY(spinUntil([&] { return !server->live().isWaiting(); }));
    QCOMPARE(tab.reloads, 0);
    QCOMPARE(tab.texts.size(), 4);

    // A character Shift_JIS lacks: the page cannot be saved so, and goes in UTF-8, named so.
    form.Text1->setSelText(QStringLiteral("😀"));
    QVERIFY(tab.waitForTexts(5));
    const HttpAnswer utf8 = fetch(port, path);
    QCOMPARE(utf8.header("content-type"), QByteArray("text/html; charset=UTF-8"));
    QVERIFY(utf8.body.contains("axyz<b>日本😀"));
    QTest::keyClick(form.Text1, Qt::Key_Backspace);
    QVERIFY(tab.waitForTexts(6));

    // The caret moves into the second paragraph.
    form.Text1->setSelStart(int(form.Text1->text().indexOf(u"b</p>")));
    QTest::keyClick(form.Text1, Qt::Key_Right);
    QVERIFY(spinUntil([&] { return !tab.carets.isEmpty(); }));
    QCOMPARE(tab.carets.last(), 8);
    QVERIFY(f.messages.asked.isEmpty());
}

void TestPreview::followingTheCaretCanBeTurnedOff() {
    MainWindowFixture f;
    f.writeFile("Data.ini", "[Data]\r\npreviewfollow=0\r\n");
    f.writeFile("index.html", "<p>a</p><div><p>b</p></div>\r\n");
    const QString page = f.path("index.html");
    Form1& form = f.start(page);
    QVERIFY(!form.previewFollowsCaret);
    form.m_browser_Click();
    const QUrl address = QUrl::fromEncoded(redirectTarget(f.shell.browserOpened.first()));
    const quint16 port = quint16(address.port());
    const QByteArray path = address.path(QUrl::FullyEncoded).toLatin1();
    ChannelTab tab;
    QVERIFY(tab.open(port, path, "http://127.0.0.1:" + QByteArray::number(port)));
    tab.hello(servedVersion(fetch(port, path).body));
    QVERIFY(tab.waitForTexts(1));
    form.Text1->setSelStart(int(form.Text1->text().indexOf(u"b</p>")));
    QTest::keyClicks(form.Text1, QStringLiteral("x"));
    QVERIFY(tab.waitForTexts(2));
    QCOMPARE(tab.texts[1].caret, 0);
    QTest::keyClick(form.Text1, Qt::Key_Left);
    QTest::keyClick(form.Text1, Qt::Key_Left);
    QVERIFY(spinUntil([&] { return !form.previewServer->live().isWaiting(); }));
    QCoreApplication::processEvents();
    QVERIFY(tab.carets.isEmpty());
}

QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
