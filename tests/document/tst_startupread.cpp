// The page named on the command line, read on a thread of its own while the window is made, and
// its hand-over to the window's start.
#include "document/ExpandShortPath.h"
#include "document/StartupRead.h"
#include "document/TextFile.h"
#include "editbox/EditBox.h"
#include "support/MainWindowFixture.h"

#include <QtTest>

#include <cstdio>

namespace {

// A page in UTF-8 that the one-pass reader reads, and one in UTF-16 that it leaves to the
// whole-file reader.
const QByteArray kUtf8Page = "<p>\xe6\x97\xa5\xe6\x9c\xac</p>\r\n<p>two</p>\r\n";
QByteArray utf16Page() {
    const QString text = QStringLiteral("<p>日本</p>\r\n");
    QByteArray bytes("\xff\xfe");
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return bytes;
}

// Changes the file at `path` after it was read, as another program might: "rewritten" with
// more bytes, "replaced" by a new file of the same bytes moved over it, "removed", "folder" (a
// folder in its place), "too large" (grown past the largest page), or "none". (A rewrite of the
// same size within the clock's tick leaves the stamp as it was, as it does for every check of
// the stamp.)
bool change(const QString& path, const QString& how) {
    if (how == "none")
        return true;
    if (how == "rewritten") {
        QFile f(path);
        return f.open(QIODevice::Append) && f.write("<p>added</p>\r\n") == 14;
    }
    if (how == "replaced") {
        QFile old(path);
        if (!old.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = old.readAll();
        QFile fresh(path + ".new");
        if (!fresh.open(QIODevice::WriteOnly) || fresh.write(bytes) != bytes.size())
            return false;
        fresh.close();
        return ::rename(QFile::encodeName(fresh.fileName()).constData(),
                        QFile::encodeName(path).constData()) == 0;
    }
    if (how == "removed")
        return QFile::remove(path);
    if (how == "folder")
        return QFile::remove(path) && QDir().mkdir(path);
    if (how == "too large")
        return QFile(path).resize(kLargestDocument + 1); // sparse: takes no room
    return false;
}

// What a start left the window with, the folder of its page written as "HOME".
struct StartOutcome {
    QString name;
    QString text;
    QString status;
    encodings::TextEncoding encoding;
    LineEnds lineEnds = LineEnds::CrLf;
    QStringList messages;
};

StartOutcome outcomeOf(const MainWindowFixture& f, const Form1& w) {
    StartOutcome o;
    const QString home = f.home.path();
    o.name = QString(w.TextFileName).replace(home, "HOME");
    o.text = w.Text1->text();
    o.status = w.Status;
    o.encoding = w.DocumentEncoding;
    o.lineEnds = w.DocumentLineEnds;
    for (const AskedMessage& m : f.messages.asked)
        o.messages.append(QString(m.text).replace(home, "HOME"));
    return o;
}

} // namespace

class TestStartupRead : public QObject {
    Q_OBJECT
private slots:
    void takeOnlyWhatIsStillTheFile_data();
    void takeOnlyWhatIsStillTheFile();
    void startWithTheReadEndsAsWithout_data();
    void startWithTheReadEndsAsWithout();
};

void TestStartupRead::takeOnlyWhatIsStillTheFile_data() {
    QTest::addColumn<QByteArray>("bytes"); // "FOLDER": a folder; "MISSING": nothing there
    QTest::addColumn<QString>("how");      // the change after the read (see change())
    QTest::addColumn<QString>("asked");    // "page", "another page", or "page twice"
    QTest::addColumn<bool>("taken");
    QTest::newRow("unchanged") << kUtf8Page << "none"
                               << "page" << true;
    QTest::newRow("unchanged, read whole (UTF-16)") << utf16Page() << "none"
                                                    << "page" << true;
    QTest::newRow("unchanged, LF lines") << QByteArray("<p>\n<p>\n") << "none"
                                         << "page" << true;
    QTest::newRow("empty page") << QByteArray() << "none"
                                << "page" << true;
    QTest::newRow("asked for another page") << kUtf8Page << "none"
                                            << "another page" << false;
    QTest::newRow("asked twice") << kUtf8Page << "none"
                                 << "page twice" << false;
    QTest::newRow("rewritten") << kUtf8Page << "rewritten"
                               << "page" << false;
    QTest::newRow("replaced") << kUtf8Page << "replaced"
                              << "page" << false;
    QTest::newRow("removed") << kUtf8Page << "removed"
                             << "page" << false;
    QTest::newRow("a folder in its place") << kUtf8Page << "folder"
                                           << "page" << false;
    QTest::newRow("read failed: a folder") << QByteArray("FOLDER") << "none"
                                           << "page" << false;
    QTest::newRow("read failed: nothing there") << QByteArray("MISSING") << "none"
                                                << "page" << false;
    QTest::newRow("read failed: no encoding reads it") << QByteArray("\x80\x80\xff") << "none"
                                                       << "page" << false;
}

void TestStartupRead::takeOnlyWhatIsStillTheFile() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, how);
    QFETCH(QString, asked);
    QFETCH(bool, taken);
    QTemporaryDir dir;
    const QString path = dir.filePath("page.html");
    if (bytes == "FOLDER") {
        QVERIFY(QDir().mkdir(path));
    } else if (bytes != "MISSING") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    StartupRead read(path);
    read.wait();
    QVERIFY(change(path, how));
    std::optional<ReadDocument> got = read.take(asked == "another page" ? path + "x" : path);
    if (asked == "page twice")
        got = read.take(path);
    QCOMPARE(got.has_value(), taken);
    if (!taken)
        return;
    // What the window takes is what reading the file now gives.
    ReadDocument now;
    QVERIFY(readDocument(path, now));
    QCOMPARE(got->editorText, now.editorText);
    QCOMPARE(got->breaksKnown, now.breaksKnown);
    QCOMPARE(got->breaks, now.breaks);
    QCOMPARE(got->encoding, now.encoding);
    QCOMPARE(got->lineEnds, now.lineEnds);
    QCOMPARE(got->stamp, now.stamp);
}

// A start that took the page read ahead ends as one that read it itself, whatever happened to
// the file in between: the same text, name, encoding and line ends, and the same messages.
void TestStartupRead::startWithTheReadEndsAsWithout_data() {
    QTest::addColumn<QString>("argument"); // "HOME" stands for the page's folder
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("how");
    const QByteArray sjis = "<meta charset=\"Shift_JIS\">\r\n<p>\x93\xfa\x96\x7b</p>\r\n";
    QTest::newRow("UTF-8") << "HOME/page.html" << kUtf8Page << "none";
    QTest::newRow("Shift_JIS, declared") << "HOME/page.html" << sjis << "none";
    QTest::newRow("UTF-16, read whole") << "HOME/page.html" << utf16Page() << "none";
    QTest::newRow("LF lines") << "HOME/page.html" << QByteArray("<p>\n<p>\n") << "none";
    QTest::newRow("file address") << "file://HOME/page.html" << kUtf8Page << "none";
    QTest::newRow("quoted") << "\"HOME/page.html\"" << kUtf8Page << "none";
    QTest::newRow("no encoding reads it")
        << "HOME/page.html" << QByteArray("\x80\x80\xff") << "none";
    QTest::newRow("rewritten after the read") << "HOME/page.html" << kUtf8Page << "rewritten";
    QTest::newRow("replaced after the read") << "HOME/page.html" << kUtf8Page << "replaced";
    QTest::newRow("removed after the read") << "HOME/page.html" << kUtf8Page << "removed";
    QTest::newRow("a folder after the read") << "HOME/page.html" << kUtf8Page << "folder";
    QTest::newRow("too large after the read") << "HOME/page.html" << kUtf8Page << "too large";
    QTest::newRow("a device") << "/dev/zero" << QByteArray() << "none";
    QTest::newRow("nothing there") << "HOME/none.html" << QByteArray() << "none";
}

void TestStartupRead::startWithTheReadEndsAsWithout() {
    QFETCH(QString, argument);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, how);
    StartOutcome outcome[2];
    for (const bool ahead : {true, false}) {
        MainWindowFixture f;
        f.writeFile("page.html", bytes);
        const QString given = QString(argument).replace("HOME", f.home.path());
        // As main() starts it.
        QString path;
        QString named;
        if (!startupDocumentPath(given, path, named))
            path.clear();
        StartupRead read(ahead ? path : QString());
        read.wait();
        QVERIFY(change(f.path("page.html"), how));
        const Form1& w = f.start(given, &read);
        outcome[ahead] = outcomeOf(f, w);
        f.form->setStartupRead(nullptr);
        // The window names the page by the path that was read ahead, so it is what it takes.
        if (ahead && w.TextFileName != QStringLiteral("New File"))
            QCOMPARE(w.TextFileName, path);
    }
    QCOMPARE(outcome[1].name, outcome[0].name);
    QCOMPARE(outcome[1].text, outcome[0].text);
    QCOMPARE(outcome[1].status, outcome[0].status);
    QCOMPARE(outcome[1].encoding, outcome[0].encoding);
    QCOMPARE(outcome[1].lineEnds, outcome[0].lineEnds);
    QCOMPARE(outcome[1].messages, outcome[0].messages);
}

QTEST_MAIN(TestStartupRead)
#include "tst_startupread.moc"
