// The browser preview command, with a shell that records what it was told.
#include "editbox/EditBox.h"
#include "support/MainWindowFixture.h"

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
};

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
        QCOMPARE(f.shell.lookedUp, QStringList{"text/html"});
        QCOMPARE(f.shell.activated, QStringList{"Netscape"});
        QCOMPARE(f.shell.opened, QStringList{path});
        QCOMPARE(f.shell.openedTypes, QStringList{"text/html"});
    } else {
        QVERIFY(!QFile::exists(f.path(name)));
        QVERIFY(f.shell.lookedUp.isEmpty());
        QVERIFY(f.shell.activated.isEmpty());
        QVERIFY(f.shell.keysSent.isEmpty());
        QVERIFY(f.shell.opened.isEmpty());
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
    QCOMPARE(f.shell.lookedUp, QStringList{"text/html"});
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
    QCOMPARE(f.shell.opened, QStringList{page});

    form.m_browser_Click();
    QCOMPARE(f.shell.lookedUp.size(), kind.isEmpty() ? 2 : 1);
    QCOMPARE(f.shell.opened, (QStringList{page, page}));
    QCOMPARE(f.shell.openedTypes, (QStringList{"text/html", "text/html"}));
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

    QCOMPARE(f.shell.lookedUp.size(), 2);
    QCOMPARE(form.BrowserKind, QStringLiteral("IE"));
    QCOMPARE(f.shell.activated, (QStringList{page, page}));
    QCOMPARE(f.shell.opened.size(), 3);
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
    QCOMPARE(f.shell.opened, QStringList{page});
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
    QCOMPARE(f.shell.opened, QStringList{page});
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
// and given the page (it shows what is on disk, here nothing).
void TestPreview::unwritablePageIsReportedAndStillOpened() {
    MainWindowFixture f;
    const QString page = f.path("gone/index.html");
    f.shell.executable = QStringLiteral("/usr/bin/netscape");
    Form1& form = startWithPage(f, page, QStringLiteral("x"));

    form.m_browser_Click();

    QCOMPARE(f.messages.asked.size(), 1);
    QVERIFY(f.messages.asked.first().text.contains(page));
    QVERIFY(!QFile::exists(page));
    QCOMPARE(f.shell.lookedUp, QStringList{"text/html"});
    QCOMPARE(form.BrowserKind, QStringLiteral("Net"));
    QCOMPARE(f.shell.activated, QStringList{"Netscape"});
    QCOMPARE(f.shell.keysSent, (QStringList{"%V", "R"}));
    QCOMPARE(f.shell.opened, QStringList{page});
}

QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
