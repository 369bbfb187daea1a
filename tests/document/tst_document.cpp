// Document state, title, and the moves between the editor and its file.
#include "document/ExpandShortPath.h"
#include "document/LastChar.h"
#include "document/TextFile.h"
#include "platform/EditBox.h"
#include "support/MainWindowFixture.h"

#include <QtTest>

using platform::mb::AnswerNo;

class TestDocument : public QObject {
    Q_OBJECT
private slots:
    void lastChar_data();
    void lastChar();
    void title_data();
    void title();
    void joinLoadedLines_data();
    void joinLoadedLines();
    void textToWrite_data();
    void textToWrite();

    void typingMarksModified();
    void loadSetsStateAndText();
    void loadEqualTextStillClean();
    void loadFailureKeepsState_data();
    void loadFailureKeepsState();
    void loadSaveIsByteForByte_data();
    void loadSaveIsByteForByte();
    void saveAsAddsHtmlOnlyWithoutAnyDot_data();
    void saveAsAddsHtmlOnlyWithoutAnyDot();
    void emptyPathChangesNothing();
    void writeFailureKeepsOldFile();
    void unencodableCharacterFailsWrite();
    void pageKeepsItsEncoding_data();
    void pageKeepsItsEncoding();
    void characterTheEncodingCannotHold();
    void newDocumentUsesSystemCodePage();
    void startupArgument_data();
    void startupArgument();
    void startupUnreadableFileIsNotOverwritten();
    void relativeArgumentBecomesAbsolute();
};

void TestDocument::lastChar_data() {
    QTest::addColumn<QString>("letters");
    QTest::addColumn<QString>("ch");
    QTest::addColumn<int>("expected");
    QTest::newRow("last slash") << "/www/site/index.html"
                                << "/" << 10;
    QTest::newRow("absent") << "index.html"
                            << "/" << 0;
    QTest::newRow("empty letters") << ""
                                   << "/" << 0;
    QTest::newRow("overlapping") << "aaa"
                                 << "aa" << 2;
    QTest::newRow("at start") << "/x"
                              << "/" << 1;
    QTest::newRow("case matters") << "aAa"
                                  << "A" << 2;
}

void TestDocument::lastChar() {
    QFETCH(QString, letters);
    QFETCH(QString, ch);
    QFETCH(int, expected);
    QCOMPARE(LastChar(letters, ch), expected);
}

void TestDocument::title_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("title");
    QTest::newRow("new file") << "New File"
                              << " "
                              << " Marlune     New File";
    QTest::newRow("modified page") << "/www/index.html"
                                   << "*"
                                   << " Marlune  *  index.html";
    QTest::newRow("no folder") << "index.html"
                               << " "
                               << " Marlune     index.html";
    QTest::newRow("ends in slash") << "/www/"
                                   << "*"
                                   << " Marlune  *  ";
}

void TestDocument::title() {
    QFETCH(QString, name);
    QFETCH(QString, status);
    QFETCH(QString, title);
    MainWindowFixture f;
    Form1& w = f.start();
    w.TextFileName = name;
    w.Status = status;
    w.UpdateTitle();
    QCOMPARE(w.windowTitle(), title);
}

void TestDocument::joinLoadedLines_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("no final line end") << "abc"
                                       << "abc\r\n";
    QTest::newRow("CR LF lines") << "a\r\nb\r\n"
                                 << "a\r\nb\r\n";
    QTest::newRow("lone CR lines") << "a\rb\r"
                                   << "a\r\nb\r\n";
    QTest::newRow("LF stays inside the line") << "a\nb\n"
                                              << "a\nb\n\r\n";
    QTest::newRow("CR CR LF") << "a\r\r\n"
                              << "a\r\n\r\n";
    QTest::newRow("only a line end") << "\r\n"
                                     << "\r\n";
    QTest::newRow("NUL kept") << QString::fromLatin1("a\0b", 3)
                              << QString::fromLatin1("a\0b\r\n", 5);
}

void TestDocument::joinLoadedLines() {
    QFETCH(QString, content);
    QFETCH(QString, text);
    QCOMPARE(::joinLoadedLines(content), text);
}

void TestDocument::textToWrite_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");
    QTest::newRow("empty stays empty") << ""
                                       << "";
    QTest::newRow("gains one line end") << "abc"
                                        << "abc\r\n";
    QTest::newRow("keeps its line end") << "abc\r\n"
                                        << "abc\r\n";
    QTest::newRow("lone LF at end") << "abc\n"
                                    << "abc\n\r\n";
}

void TestDocument::textToWrite() {
    QFETCH(QString, text);
    QFETCH(QString, written);
    QCOMPARE(::textToWrite(text), written);
}

void TestDocument::typingMarksModified() {
    MainWindowFixture f;
    Form1& w = f.start();
    QTest::keyClicks(w.Text1, "a");
    QCOMPARE(w.Status, QStringLiteral("*"));
    QCOMPARE(w.windowTitle(), QStringLiteral(" Marlune  *  New File"));
    QTest::keyClicks(w.Text1, "bc");
    QCOMPARE(w.Status, QStringLiteral("*"));
}

void TestDocument::loadSetsStateAndText() {
    MainWindowFixture f;
    f.writeFile("p.htm", "<p>\xc3\xa9\xc2\xa0</p>");
    Form1& w = f.start();
    QVERIFY(w.LoadDocument(f.path("p.htm")));
    QCOMPARE(w.Text1->text(), QStringLiteral("<p>é\u00a0</p>\r\n"));
    QCOMPARE(w.TextFileName, f.path("p.htm"));
    QCOMPARE(w.Status, QStringLiteral(" "));
    QCOMPARE(w.windowTitle(), QStringLiteral(" Marlune     p.htm"));
}

void TestDocument::loadEqualTextStillClean() {
    MainWindowFixture f;
    f.writeFile("p.htm", "same\r\n");
    Form1& w = f.start();
    w.Text1->setText(QStringLiteral("same\r\n"));
    QCOMPARE(w.Status, QStringLiteral("*"));
    QVERIFY(w.LoadDocument(f.path("p.htm")));
    QCOMPARE(w.Status, QStringLiteral(" "));
}

void TestDocument::loadFailureKeepsState_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // empty: nothing is created
    QTest::newRow("missing") << "missing.htm" << QByteArray();
    QTest::newRow("folder") << "folder" << QByteArray();
    QTest::newRow("invalid bytes") << "bad.htm" << QByteArray("ok\x82\xff\r\n");
    // U+FDD2: a noncharacter the editor keeps for itself, which a save would turn into an LF.
    QTest::newRow("reserved noncharacter") << "nc.htm" << QByteArray("a\xef\xb7\x92\x62\r\n");
}

void TestDocument::loadFailureKeepsState() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    MainWindowFixture f;
    QDir(f.home.path()).mkdir("folder");
    if (!content.isEmpty())
        f.writeFile(name, content);
    Form1& w = f.start();
    w.Text1->setText(QStringLiteral("mine"));
    const platform::IoResult r = w.LoadDocument(f.path(name));
    QVERIFY(!r);
    QVERIFY(!r.reason.isEmpty());
    QCOMPARE(w.Text1->text(), QStringLiteral("mine"));
    QCOMPARE(w.TextFileName, QStringLiteral("New File"));
    QCOMPARE(w.Status, QStringLiteral("*"));
}

void TestDocument::loadSaveIsByteForByte_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("CR LF lines") << QByteArray("<p>\r\n</p>\r\n") << QByteArray("<p>\r\n</p>\r\n");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("no final line end gains one") << QByteArray("abc") << QByteArray("abc\r\n");
    QTest::newRow("lone LF and CR") << QByteArray("a\nb\rc\r\n") << QByteArray("a\nb\r\nc\r\n");
    QTest::newRow("NUL and no-break space")
        << QByteArray("a\0b\xc2\xa0\r\n", 7) << QByteArray("a\0b\xc2\xa0\r\n", 7);
    QTest::newRow("noncharacters and separators")
        << QByteArray("\xef\xb7\x90\xe2\x80\xa8\xe2\x80\xa9\r\n")
        << QByteArray("\xef\xb7\x90\xe2\x80\xa8\xe2\x80\xa9\r\n");
}

void TestDocument::loadSaveIsByteForByte() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, saved);
    MainWindowFixture f;
    f.writeFile("p.html", content);
    Form1& w = f.start();
    QVERIFY(w.LoadDocument(f.path("p.html")));
    QVERIFY(w.WriteEditorText(f.path("p.html")));
    QCOMPARE(f.readFile("p.html"), saved);
    // A second cycle changes nothing more.
    QVERIFY(w.LoadDocument(f.path("p.html")));
    QVERIFY(w.WriteEditorText(f.path("p.html")));
    QCOMPARE(f.readFile("p.html"), saved);
}

void TestDocument::saveAsAddsHtmlOnlyWithoutAnyDot_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("saved");
    QTest::newRow("no dot anywhere") << "page"
                                     << "page.html";
    QTest::newRow("dot in name") << "page.htm"
                                 << "page.htm";
    QTest::newRow("dot only in folder") << "d.x/page"
                                        << "d.x/page";
}

void TestDocument::saveAsAddsHtmlOnlyWithoutAnyDot() {
    QFETCH(QString, given);
    QFETCH(QString, saved);
    MainWindowFixture f;
    QDir(f.home.path()).mkdir("d.x");
    Form1& w = f.start();
    w.Text1->setText(QStringLiteral("x"));
    // The temporary folder's own name may hold a dot: work relative to it.
    const QString before = QDir::currentPath();
    QDir::setCurrent(f.home.path());
    QVERIFY(w.SaveDocumentAs(given));
    QDir::setCurrent(before);
    QCOMPARE(w.TextFileName, saved);
    QCOMPARE(w.Status, QStringLiteral(" "));
    QCOMPARE(f.readFile(saved), QByteArray("x\r\n"));
    QVERIFY(w.windowTitle().endsWith(saved.mid(saved.lastIndexOf('/') + 1)));
}

void TestDocument::emptyPathChangesNothing() {
    MainWindowFixture f;
    Form1& w = f.start();
    w.Text1->setText(QStringLiteral("mine"));
    QVERIFY(w.LoadDocument(QString()));
    QVERIFY(w.SaveDocumentAs(QString()));
    QCOMPARE(w.TextFileName, QStringLiteral("New File"));
    QCOMPARE(w.Status, QStringLiteral("*"));
    QCOMPARE(w.Text1->text(), QStringLiteral("mine"));
}

void TestDocument::writeFailureKeepsOldFile() {
    MainWindowFixture f;
    f.writeFile("ro.html", "old\r\n");
    QFile::setPermissions(f.path("ro.html"), QFileDevice::ReadOwner);
    Form1& w = f.start(f.path("ro.html"));
    w.Text1->setText(QStringLiteral("new"));
    QVERIFY(!w.WriteEditorText(f.path("ro.html")));
    QCOMPARE(f.readFile("ro.html"), QByteArray("old\r\n"));
}

void TestDocument::unencodableCharacterFailsWrite() {
    MainWindowFixture f;
    Form1& w = f.start();
    // A lone surrogate has no form in any code page.
    w.Text1->setText(QStringLiteral("line one\r\nbad ") + QChar(0xD800) + QStringLiteral("\r\n"));
    const platform::IoResult r = w.SaveDocumentAs(f.path("s.html"));
    QVERIFY(!r);
    QVERIFY2(r.reason.contains(QStringLiteral("2 行目")), qPrintable(r.reason));
    QVERIFY(!QFile::exists(f.path("s.html")));
    QCOMPARE(w.TextFileName, QStringLiteral("New File"));
}

void TestDocument::pageKeepsItsEncoding_data() {
    QTest::addColumn<QByteArray>("bytes");
    // "日本語のページ" in each encoding a Japanese page comes in.
    QTest::newRow("Shift_JIS") << QByteArray(
        "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x79\x81\x5b\x83\x57\r\n");
    QTest::newRow("EUC-JP") << QByteArray(
        "\xc6\xfc\xcb\xdc\xb8\xec\xa4\xce\xa5\xda\xa1\xbc\xa5\xb8\r\n");
    QTest::newRow("UTF-8 with BOM")
        << QByteArray("\xef\xbb\xbf\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x9a\xe3"
                      "\x83\xbc\xe3\x82\xb8\r\n");
}

void TestDocument::pageKeepsItsEncoding() {
    QFETCH(QByteArray, bytes);
    MainWindowFixture f;
    f.writeFile("p.html", bytes);
    Form1& w = f.start(f.path("p.html"));
    QCOMPARE(w.Text1->text(), QStringLiteral("日本語のページ\r\n"));
    w.m_save_Click();
    QCOMPARE(f.readFile("p.html"), bytes);
    QVERIFY(f.messages.asked.isEmpty());
}

void TestDocument::characterTheEncodingCannotHold() {
    MainWindowFixture f;
    const QByteArray sjis("\x93\xfa\x96\x7b\r\n");
    f.writeFile("p.html", sjis);
    Form1& w = f.start(f.path("p.html"));
    w.Text1->setText(QStringLiteral("日本\r\n한국\r\n"));
    w.m_save_Click();
    QCOMPARE(f.messages.asked.size(), 1);
    const QString text = f.messages.asked[0].text;
    QVERIFY2(text.contains(QStringLiteral("2 行目の「한」")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("この文字は Shift_JIS で保存できません")),
             qPrintable(text));
    QCOMPARE(f.readFile("p.html"), sjis);
    QCOMPARE(w.Status, QStringLiteral("*"));
}

void TestDocument::newDocumentUsesSystemCodePage() {
    MainWindowFixture f;
    f.writeFile("p.html", "\x93\xfa\x96\x7b\r\n");
    Form1& w = f.start(f.path("p.html"));
    QCOMPARE(w.DocumentEncoding.codePage, QByteArray("windows-31j"));
    w.m_new_Click();
    QCOMPARE(w.DocumentEncoding, platform::TextEncoding({platform::systemCodePage(), false}));
}

void TestDocument::startupArgument_data() {
    QTest::addColumn<QString>("argument"); // "HOME" stands for the application folder
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << ""
                          << "New File"
                          << "";
    QTest::newRow("page") << "HOME/My Page.html"
                          << "HOME/My Page.html"
                          << "<p>\r\n";
    QTest::newRow("quoted") << "\"HOME/My Page.html\""
                            << "HOME/My Page.html"
                            << "<p>\r\n";
    QTest::newRow("short form") << "HOME/SUBFOL~1/MYPAGE~1.HTM"
                                << "HOME/Sub Folder/my page.htm"
                                << "sub\r\n";
    QTest::newRow("missing stays as given") << "HOME/NOPE~1.HTM"
                                            << "HOME/NOPE~1.HTM"
                                            << "";
}

void TestDocument::startupArgument() {
    QFETCH(QString, argument);
    QFETCH(QString, name);
    QFETCH(QString, text);
    MainWindowFixture f;
    f.writeFile("My Page.html", "<p>\r\n");
    QDir(f.home.path()).mkdir("Sub Folder");
    f.writeFile("Sub Folder/my page.htm", "sub\r\n");
    Form1& w = f.start(QString(argument).replace("HOME", f.home.path()));
    QCOMPARE(w.TextFileName, QString(name).replace("HOME", f.home.path()));
    QCOMPARE(w.Text1->text(), text);
    QCOMPARE(w.Status, QStringLiteral(" "));
    QVERIFY(f.messages.asked.isEmpty());
}

void TestDocument::startupUnreadableFileIsNotOverwritten() {
    MainWindowFixture f;
    f.writeFile("bad.html", "\x80\x80\xff");
    Form1& w = f.start(f.path("bad.html"));
    QCOMPARE(f.messages.asked.size(), 1);
    QVERIFY(f.messages.asked[0].text.startsWith(QStringLiteral("ファイルを開けませんでした\r\n")));
    QCOMPARE(w.TextFileName, QStringLiteral("New File"));
    w.Text1->setText(QStringLiteral("typed"));
    f.messages.answers.enqueue(AnswerNo);
    QVERIFY(f.close());
    QCOMPARE(f.readFile("bad.html"), QByteArray("\x80\x80\xff"));
}

// A relative argument names the file in the directory the program started in, even after a
// file dialog has moved the current directory.
void TestDocument::relativeArgumentBecomesAbsolute() {
    MainWindowFixture f;
    f.writeFile("page.html", "<p>\r\n");
    QDir(f.home.path()).mkdir("sub");
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(f.path("sub")));
    Form1& w = f.start(QStringLiteral("../page.html"));
    QDir::setCurrent(before);
    QCOMPARE(w.TextFileName, QDir::cleanPath(f.path("page.html")));
    QCOMPARE(w.Text1->text(), QStringLiteral("<p>\r\n"));
    QTest::keyClicks(w.Text1, "x");
    w.m_save_Click();
    QCOMPARE(f.readFile("page.html"), QByteArray("x<p>\r\n"));
}

QTEST_MAIN(TestDocument)
#include "tst_document.moc"
