// Document state, title, and the moves between the editor and its file.
#include "document/ExpandShortPath.h"
#include "document/LastChar.h"
#include "document/TextFile.h"
#include "editbox/EditBox.h"
#include "support/MainWindowFixture.h"

#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

using platform::mb::AnswerNo;

// QtTest carries column values in a QVariant, so LineEnds must be a registered metatype before
// addColumn<LineEnds>() and QFETCH can use it. The macro has to stand at global scope and ahead of
// the first use.
Q_DECLARE_METATYPE(LineEnds)

class TestDocument : public QObject {
    Q_OBJECT
private slots:
    // QtTest finds these slots by name and runs them in the order declared here. A slot ending in
    // _data fills the table for the slot of the same name, which then runs once for each row;
    // renaming one without the other breaks the pair.
    void lastChar_data();
    void lastChar();
    void title_data();
    void title();
    void lineEndsOf_data();
    void lineEndsOf();
    void joinLoadedLines_data();
    void joinLoadedLines();
    void textToWrite_data();
    void textToWrite();

    // From here on the tests drive a whole window. Each run builds its own MainWindowFixture, so
    // files, queued answers and recorded messages do not pass from one row to the next.
    void typingMarksModified();
    void loadSetsStateAndText();
    void loadEqualTextStillClean();
    void loadFailureKeepsState_data();
    void loadFailureKeepsState();
    void loadSaveIsByteForByte_data();
    void loadSaveIsByteForByte();
    void editedPageKeepsItsLineEnds_data();
    void editedPageKeepsItsLineEnds();
    void lineEndsAreDocumentState();
    void onlyRegularFilesOfBoundedSizeAreRead_data();
    void onlyRegularFilesOfBoundedSizeAreRead();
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
    void unrepresentablePathIsRefused_data();
    void unrepresentablePathIsRefused();
    void relativeArgumentBecomesAbsolute();
};

// The expected value is a position counted from 1, with 0 for "not found". In
// "/www/site/index.html" the last slash has index 9, hence 10.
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
    // Matches may overlap: "aa" occurs in "aaa" at positions 1 and 2, and the later one counts. A
    // search that stepped over each whole match would stop at 1.
    QTest::newRow("overlapping") << "aaa"
                                 << "aa" << 2;
    QTest::newRow("at start") << "/x"
                              << "/" << 1;
    // A search that ignored case would answer 3 here, the final "a".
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
    // The title is built as a space, the program's name, two spaces, the status, two spaces and
    // the file's name. With the clean status, itself a space, five spaces stand between the two
    // names.
    QTest::newRow("new file") << "New File"
                              << " "
                              << " Marlune     New File";
    QTest::newRow("modified page") << "/www/index.html"
                                   << "*"
                                   << " Marlune  *  index.html";
    QTest::newRow("no folder") << "index.html"
                               << " "
                               << " Marlune     index.html";
    // Only what follows the last slash is shown, so a name ending in a slash leaves that part
    // empty and the title ends with the two separating spaces.
    QTest::newRow("ends in slash") << "/www/"
                                   << "*"
                                   << " Marlune  *  ";
}

// Name and status are set directly and UpdateTitle() is called by hand, so the title is checked
// without any loading or typing. The window belongs to the fixture and is used through a
// reference, so f must outlive w.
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

// A page counts as LF only when it has at least one LF and no CR at all. Content without a line
// end, empty content included, falls back to CR LF.
void TestDocument::lineEndsOf_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<LineEnds>("lineEnds");
    QTest::newRow("empty") << "" << LineEnds::CrLf;
    QTest::newRow("no line end") << "abc" << LineEnds::CrLf;
    QTest::newRow("LF only") << "a\nb\n" << LineEnds::Lf;
    QTest::newRow("one LF") << "\n" << LineEnds::Lf;
    QTest::newRow("CR LF") << "a\r\nb\r\n" << LineEnds::CrLf;
    // One CR LF among LFs is enough to make the page CrLf. Were it taken as Lf, writing it back
    // would turn that CR LF into a plain LF.
    QTest::newRow("LF and one CR LF") << "a\nb\nc\r\n" << LineEnds::CrLf;
    QTest::newRow("LF and a lone CR") << "a\nb\rc\n" << LineEnds::CrLf;
}

void TestDocument::lineEndsOf() {
    QFETCH(QString, content);
    QFETCH(LineEnds, lineEnds);
    // The leading :: is required: inside the class the plain name means the test slot, which hides
    // the global function. The same holds for joinLoadedLines and textToWrite below.
    QCOMPARE(::lineEndsOf(content), lineEnds);
}

// The result is the editor's form of a page: every line closed by CR LF, whatever the file used.
// The second column decides what ends a line in the content. For CrLf that is CR LF or a lone CR,
// while an LF alone is an ordinary character; for Lf it is the LF.
void TestDocument::joinLoadedLines_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<LineEnds>("lineEnds");
    QTest::addColumn<QString>("text");
    const LineEnds crlf = LineEnds::CrLf;
    const LineEnds lf = LineEnds::Lf;
    QTest::newRow("empty") << "" << crlf << "";
    QTest::newRow("no final line end") << "abc" << crlf << "abc\r\n";
    QTest::newRow("CR LF lines") << "a\r\nb\r\n" << crlf << "a\r\nb\r\n";
    QTest::newRow("lone CR lines") << "a\rb\r" << crlf << "a\r\nb\r\n";
    // Under CrLf the two LFs are part of one line, "a\nb\n", which has no end of its own and so
    // gains CR LF. The same content under Lf, in the "LF page" row, gives two lines.
    QTest::newRow("LF stays inside the line") << "a\nb\n" << crlf << "a\nb\n\r\n";
    // The first CR is a lone one and ends "a"; the CR LF after it then ends an empty line. Hence
    // two line ends come out, not one.
    QTest::newRow("CR CR LF") << "a\r\r\n" << crlf << "a\r\n\r\n";
    QTest::newRow("only a line end") << "\r\n" << crlf << "\r\n";
    // The lengths are passed because fromLatin1 would otherwise stop at the NUL and the row would
    // test just "a".
    QTest::newRow("NUL kept") << QString::fromLatin1("a\0b", 3) << crlf
                              << QString::fromLatin1("a\0b\r\n", 5);
    QTest::newRow("LF page") << "a\nb\n" << lf << "a\r\nb\r\n";
    QTest::newRow("LF page, no final line end") << "a\nb" << lf << "a\r\nb\r\n";
    // Empty lines must survive one for one: four LFs go in and four CR LFs come out.
    QTest::newRow("LF page, empty lines") << "\n\na\n\n" << lf << "\r\n\r\na\r\n\r\n";
    QTest::newRow("LF page, only a line end") << "\n" << lf << "\r\n";
}

void TestDocument::joinLoadedLines() {
    QFETCH(QString, content);
    QFETCH(LineEnds, lineEnds);
    QFETCH(QString, text);
    QCOMPARE(::joinLoadedLines(content, lineEnds), text);
}

// This is the way back from the editor's text to the file's. A text that is not empty always
// leaves with a final line end, in the document's own style, and an empty text stays empty, so
// that an empty file does not grow when saved.
void TestDocument::textToWrite_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<LineEnds>("lineEnds");
    QTest::addColumn<QString>("written");
    const LineEnds crlf = LineEnds::CrLf;
    const LineEnds lf = LineEnds::Lf;
    QTest::newRow("empty stays empty") << "" << crlf << "";
    QTest::newRow("gains one line end") << "abc" << crlf << "abc\r\n";
    QTest::newRow("keeps its line end") << "abc\r\n" << crlf << "abc\r\n";
    // In a CrLf document an LF alone does not end a line, so the text still lacks its last line
    // end and gets a CR LF after the LF.
    QTest::newRow("lone LF at end") << "abc\n" << crlf << "abc\n\r\n";
    QTest::newRow("LF page") << "a\r\nb\r\n" << lf << "a\nb\n";
    // Two things happen in this row: the CR LF inside becomes LF, and the missing last line end is
    // added as LF too. Adding CR LF instead would leave a mixed page, which the next load would
    // take for CrLf.
    QTest::newRow("LF page gains an LF") << "a\r\nb" << lf << "a\nb\n";
    QTest::newRow("LF page, empty stays empty") << "" << lf << "";
    QTest::newRow("LF page, empty lines") << "\r\n\r\n" << lf << "\n\n";
}

void TestDocument::textToWrite() {
    QFETCH(QString, text);
    QFETCH(LineEnds, lineEnds);
    QFETCH(QString, written);
    QCOMPARE(::textToWrite(text, lineEnds), written);
}

// The first key turns the status to "*" and the title follows at once, without a call to
// UpdateTitle() from the test. Further keys leave the mark as it is; it does not toggle.
void TestDocument::typingMarksModified() {
    MainWindowFixture f;
    Form1& w = f.start();
    QTest::keyClicks(w.Text1, "a");
    QCOMPARE(w.Status, QStringLiteral("*"));
    QCOMPARE(w.windowTitle(), QStringLiteral(" Marlune  *  New File"));
    QTest::keyClicks(w.Text1, "bc");
    QCOMPARE(w.Status, QStringLiteral("*"));
}

// The file holds UTF-8, C3 A9 for é and C2 A0 for the no-break space, and has no final line end.
// The editor's text gains a CR LF, yet the document must count as clean: text put in by a load is
// no edit.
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

// The load brings exactly the text the editor already holds, so it may not rely on the text
// changing to reset the status. It has to clear the "*" itself.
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
    // The pair 82 FF is valid neither as UTF-8 nor as Shift_JIS. The load must refuse such a page
    // rather than show replacement characters, which a later save would write over the real bytes.
    QTest::newRow("invalid bytes") << "bad.htm" << QByteArray("ok\x82\xff\r\n");
    // A NUL outside UTF-16: written back, it would not be what it was.
    QTest::newRow("NUL, no UTF-16") << "nul.htm" << QByteArray("a\0b\xc2\xa0\r\n", 7);
}

// A failed load must leave text, name and status exactly as they were, so it may touch the window
// only once the whole file has been read and decoded. The editor is given unsaved text first, to
// make any loss visible.
void TestDocument::loadFailureKeepsState() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    MainWindowFixture f;
    QDir(f.home.path()).mkdir("folder");
    // Rows without content write no file, so "missing.htm" really is missing and "folder" remains
    // a folder.
    if (!content.isEmpty())
        f.writeFile(name, content);
    Form1& w = f.start();
    w.Text1->setText(QStringLiteral("mine"));
    const platform::IoResult r = w.LoadDocument(f.path(name));
    QVERIFY(!r);
    // The reason must not be empty, since it is what the message to the user is built from.
    QVERIFY(!r.reason.isEmpty());
    QCOMPARE(w.Text1->text(), QStringLiteral("mine"));
    QCOMPARE(w.TextFileName, QStringLiteral("New File"));
    QCOMPARE(w.Status, QStringLiteral("*"));
}

// Where the two columns differ, the save has changed the page on purpose: a missing last line end
// is added, and a lone CR becomes CR LF. In the remaining rows the bytes must come back as they
// were.
void TestDocument::loadSaveIsByteForByte_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("CR LF lines") << QByteArray("<p>\r\n</p>\r\n") << QByteArray("<p>\r\n</p>\r\n");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("no final line end gains one") << QByteArray("abc") << QByteArray("abc\r\n");
    // The CRs make this a CrLf page. The LF is then a character inside the first line and is
    // written back alone, while the lone CR after "b" is a line end and comes out as CR LF.
    QTest::newRow("lone LF and CR") << QByteArray("a\nb\rc\r\n") << QByteArray("a\nb\r\nc\r\n");
    // A NUL is text only in UTF-16 (in any other file it is refused, as below).
    const QString nulPage = QStringLiteral("<p>a\u0000b\u00a0</p>\r\n");
    // The size is given in bytes, two for each UTF-16 unit, since a constructor without it would
    // stop at the first zero byte. The units are in the machine's own byte order.
    const QByteArray nulPageBytes(reinterpret_cast<const char*>(nulPage.utf16()),
                                  nulPage.size() * 2);
    QTest::newRow("NUL and no-break space, UTF-16 without a mark") << nulPageBytes << nulPageBytes;
    // These are U+FDD0, U+2028 and U+2029. Qt's text documents give all three a meaning of their
    // own, as frame, line and paragraph marks, so an editor built on them can easily turn them
    // into line breaks.
    QTest::newRow("noncharacters and separators")
        << QByteArray("\xef\xb7\x90\xe2\x80\xa8\xe2\x80\xa9\r\n")
        << QByteArray("\xef\xb7\x90\xe2\x80\xa8\xe2\x80\xa9\r\n");
    // The literal is split before "b" because a hex escape takes every hex digit that follows:
    // "\x96b" would be read as one escape, not as the byte 96 and a letter.
    QTest::newRow("noncharacters U+FDD2 to U+FDD6")
        << QByteArray("a\xef\xb7\x92\xef\xb7\x93\xef\xb7\x94\xef\xb7\x95\xef\xb7\x96"
                      "b\r\n")
        << QByteArray("a\xef\xb7\x92\xef\xb7\x93\xef\xb7\x94\xef\xb7\x95\xef\xb7\x96"
                      "b\r\n");
    QTest::newRow("LF page") << QByteArray("<p>\n\n</p>\n") << QByteArray("<p>\n\n</p>\n");
    QTest::newRow("LF page without a last line end gains an LF")
        << QByteArray("a\nb") << QByteArray("a\nb\n");
    // Encoding and line ends are kept independently: the page must come back both in Shift_JIS and
    // with LF.
    QTest::newRow("LF page in Shift_JIS")
        << QByteArray("\x93\xfa\x96\x7b\n\x8c\xea\n") << QByteArray("\x93\xfa\x96\x7b\n\x8c\xea\n");
}

// The page goes through the editor's text and back without an edit. A fault in decoding, in the
// editor's own handling of characters or in encoding would each show up as a difference in the
// bytes.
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

// Each page is opened, edited at the start of a line and saved: only that edit shows in its
// bytes, with the line ends the page came with.
void TestDocument::editedPageKeepsItsLineEnds_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("line"); // where "X" is typed, at the line's start
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("LF page") << QByteArray("a\nb\n") << 2 << QByteArray("a\nXb\n");
    QTest::newRow("CR LF page") << QByteArray("a\r\nb\r\n") << 2 << QByteArray("a\r\nXb\r\n");
    QTest::newRow("mixed page: the LF stays inside its line")
        << QByteArray("a\r\nb\nc\r\n") << 2 << QByteArray("a\r\nXb\nc\r\n");
    QTest::newRow("LF page without a last line end")
        << QByteArray("a\nb") << 2 << QByteArray("a\nXb\n");
    QTest::newRow("lone CR page") << QByteArray("a\rb\r") << 2 << QByteArray("a\r\nXb\r\n");
    QTest::newRow("empty file") << QByteArray() << 1 << QByteArray("X\r\n");
}

void TestDocument::editedPageKeepsItsLineEnds() {
    QFETCH(QByteArray, content);
    QFETCH(int, line);
    QFETCH(QByteArray, saved);
    MainWindowFixture f;
    f.writeFile("p.html", content);
    Form1& w = f.start(f.path("p.html"));
    const QString text = w.Text1->text();
    qsizetype at = 0;
    for (int i = 1; i < line; ++i)
        at = text.indexOf(QStringLiteral("\r\n"), at) + 2;
    w.Text1->setSelStart(int(at));
    // Typing is used instead of setText() so that the rest of the text stays as the load left it,
    // and a stray change elsewhere would show in the saved bytes.
    QTest::keyClicks(w.Text1, "X");
    w.m_save_Click();
    // Saving under a known name in the page's own encoding must ask nothing.
    QVERIFY(f.messages.asked.isEmpty());
    QCOMPARE(f.readFile("p.html"), saved);
    QCOMPARE(w.Status, QStringLiteral(" "));
}

// The line ends are set by loading, kept by every write of the document, reset by New.
void TestDocument::lineEndsAreDocumentState() {
    MainWindowFixture f;
    f.writeFile("lf.html", "a\nb\n");
    f.writeFile("crlf.html", "c\r\n");
    Form1& w = f.start(f.path("lf.html"));
    QCOMPARE(w.Text1->text(), QStringLiteral("a\r\nb\r\n"));
    QCOMPARE(w.DocumentLineEnds, LineEnds::Lf);
    // Answers are queued before the click because the click runs its dialogs to the end before it
    // returns. The copy is then checked for LF, which shows that saving under another name does
    // not reset the line ends.
    f.dialogs.answers.enqueue(f.path("copy.html"));
    QVERIFY(w.m_name_Click());
    QCOMPARE(f.readFile("copy.html"), QByteArray("a\nb\n"));
    // The preview writes the page too.
    w.Text1->setText(QStringLiteral("a\r\nb\r\nc"));
    w.m_browser_Click();
    QCOMPARE(f.readFile("copy.html"), QByteArray("a\nb\nc\n"));

    f.messages.answers.enqueue(AnswerNo);
    w.m_new_Click();
    // New must put the default back. Otherwise the page typed next would be saved with the LF of
    // the document before it.
    QCOMPARE(w.DocumentLineEnds, LineEnds::CrLf);
    QTest::keyClicks(w.Text1, "x");
    f.dialogs.answers.enqueue(f.path("new.html"));
    QVERIFY(w.m_name_Click());
    QCOMPARE(f.readFile("new.html"), QByteArray("x\r\n"));

    // The LF page is loaded first so that the state is Lf when the second load comes. Without it
    // the state would be CrLf already and the last check would prove nothing.
    QVERIFY(w.LoadDocument(f.path("lf.html")));
    QVERIFY(w.LoadDocument(f.path("crlf.html")));
    QCOMPARE(w.DocumentLineEnds, LineEnds::CrLf);
}

// A device is never read (it has no end), nor a file too large to hold, whichever way it comes.
void TestDocument::onlyRegularFilesOfBoundedSizeAreRead_data() {
    QTest::addColumn<bool>("byArgument"); // else through "開く"
    QTest::addColumn<QString>("path");    // "HOME" stands for the application folder
    QTest::addColumn<QString>("reason");
    const QString device = QStringLiteral("通常のファイルではありません");
    const QString large = QStringLiteral("ファイルが大きすぎます");
    QTest::newRow("argument /dev/zero") << true << "/dev/zero" << device;
    QTest::newRow("argument /dev/urandom") << true << "/dev/urandom" << device;
    QTest::newRow("open /dev/zero") << false << "/dev/zero" << device;
    QTest::newRow("open /dev/urandom") << false << "/dev/urandom" << device;
    QTest::newRow("argument, too large") << true << "HOME/big.html" << large;
    QTest::newRow("open, too large") << false << "HOME/big.html" << large;
}

void TestDocument::onlyRegularFilesOfBoundedSizeAreRead() {
    QFETCH(bool, byArgument);
    QFETCH(QString, path);
    QFETCH(QString, reason);
    MainWindowFixture f;
    {
        // The file is one byte over the limit, the smallest size that must be refused. The block
        // closes it before the window starts and tries to read it.
        QFile big(f.path("big.html")); // sparse: takes no room
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(kLargestDocument + 1));
    }
    path.replace("HOME", f.home.path());
    Form1& w = f.start(byArgument ? path : QString());
    if (!byArgument) {
        QTest::keyClicks(w.Text1, "mine");
        // The typed text makes the document modified, so No is queued for the question about it,
        // and the path for the dialog that follows.
        f.messages.answers.enqueue(AnswerNo);
        f.dialogs.answers.enqueue(path);
        w.m_open_Click();
    }
    // This check also guards last() below, which must not be called on an empty list.
    QVERIFY(!f.messages.asked.isEmpty());
    const QString text = f.messages.asked.last().text;
    QVERIFY2(text.startsWith(QStringLiteral("ファイルを開けませんでした\r\n") + path + "\r\n"),
             qPrintable(text));
    QVERIFY2(text.contains(reason), qPrintable(text));
    QCOMPARE(w.TextFileName, QStringLiteral("New File"));
    // Even after No, the typed text must still be there, because the open failed. The old page may
    // be dropped only once the new one has been read.
    QCOMPARE(w.Text1->text(), byArgument ? QString() : QStringLiteral("mine"));
}

// The dot is looked for in the whole path, not just in the file's name. "d.x/page" therefore gets
// no ending, although the name itself has none.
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
    // The path is kept as given, relative, with only the ending added. The document takes this
    // name and becomes clean after the write has succeeded.
    QCOMPARE(w.TextFileName, saved);
    QCOMPARE(w.Status, QStringLiteral(" "));
    QCOMPARE(f.readFile(saved), QByteArray("x\r\n"));
    // For a name without a slash lastIndexOf() gives -1, so mid() starts at 0 and the whole name
    // is compared.
    QVERIFY(w.windowTitle().endsWith(saved.mid(saved.lastIndexOf('/') + 1)));
}

// An empty path is not a failure: both calls report success and do nothing. Callers can therefore
// pass it on without a special case, but must not take success as proof that a file was read or
// written.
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

// The file can be read but not written. The failed write has to be reported and the old content
// must remain whole, neither emptied nor cut short.
void TestDocument::writeFailureKeepsOldFile() {
    MainWindowFixture f;
    f.writeFile("ro.html", "old\r\n");
    QFile::setPermissions(f.path("ro.html"), QFileDevice::ReadOwner);
    Form1& w = f.start(f.path("ro.html"));
    w.Text1->setText(QStringLiteral("new"));
    QVERIFY(!w.WriteEditorText(f.path("ro.html")));
    QCOMPARE(f.readFile("ro.html"), QByteArray("old\r\n"));
}

// The reason names the line of the character, here the second, so that the user can find it.
// Encoding has to fail before anything is created: no file appears, and the document does not take
// the new name.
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

// The editor must show the same seven characters for every row, without the byte order mark as a
// character of the text. The save then has to restore the original bytes, the mark included, so
// the encoding and the mark are remembered beside the text.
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
    // Asked whether to write them as references; No writes nothing and tells nothing more.
    w.m_save_Click();
    QCOMPARE(f.messages.asked.size(), 1);
    const QString text = f.messages.asked[0].text;
    QVERIFY2(
        text.contains(QStringLiteral("2 行目の「한」など 2 文字は Shift_JIS で保存できません")),
        qPrintable(text));
    // After No the file is untouched and the document stays modified, so the user can still change
    // the text and save again.
    QCOMPARE(f.readFile("p.html"), sjis);
    QCOMPARE(w.Status, QStringLiteral("*"));
}

void TestDocument::newDocumentUsesSystemCodePage() {
    MainWindowFixture f;
    f.writeFile("p.html", "\x93\xfa\x96\x7b\r\n");
    Form1& w = f.start(f.path("p.html"));
    // Confirms that the page's own encoding is in force before New is clicked; otherwise the check
    // after it could pass without New doing anything.
    QCOMPARE(w.DocumentEncoding.codePage, QByteArray("windows-31j"));
    w.m_new_Click();
    QCOMPARE(w.DocumentEncoding, encodings::TextEncoding({encodings::systemCodePage(), false}));
}

// An argument can be a plain path, a quoted one, a short 8.3 name or a file address. Quotes come
// off first, then an address is decoded, then short parts are expanded; two rows combine these
// steps to hold that order.
void TestDocument::startupArgument_data() {
    QTest::addColumn<QString>("argument"); // "HOME" stands for the application folder
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal"); // a reason in the read-failure message; "" for none
    QTest::newRow("none") << ""
                          << "New File"
                          << ""
                          << "";
    QTest::newRow("page") << "HOME/My Page.html"
                          << "HOME/My Page.html"
                          << "<p>\r\n"
                          << "";
    QTest::newRow("quoted") << "\"HOME/My Page.html\""
                            << "HOME/My Page.html"
                            << "<p>\r\n"
                            << "";
    // A short name takes the first six letters of the long one without spaces, in upper case, then
    // "~" and a number, with the ending cut to three letters. "Sub Folder" thus becomes SUBFOL~1
    // and "my page.htm" becomes MYPAGE~1.HTM.
    QTest::newRow("short form") << "HOME/SUBFOL~1/MYPAGE~1.HTM"
                                << "HOME/Sub Folder/my page.htm"
                                << "sub\r\n"
                                << "";
    // "my page.htm" and "my pages.htm" share the same six letters, so the number alone tells them
    // apart.
    QTest::newRow("short form numbered 2") << "HOME/SUBFOL~1/MYPAGE~2.HTM"
                                           << "HOME/Sub Folder/my pages.htm"
                                           << "subs\r\n"
                                           << "";
    // Just two files fit MYPAGE, so number 3 matches none. The path is kept as given, even the
    // folder part that could have been expanded.
    QTest::newRow("short form numbered 3: none") << "HOME/SUBFOL~1/MYPAGE~3.HTM"
                                                 << "HOME/SUBFOL~1/MYPAGE~3.HTM"
                                                 << ""
                                                 << "";
    // A missing file is no error at startup: the window opens empty and clean under the given
    // name, and no message is shown.
    QTest::newRow("missing stays as given") << "HOME/NOPE~1.HTM"
                                            << "HOME/NOPE~1.HTM"
                                            << ""
                                            << "";
    QTest::newRow("file address, %20") << "file://HOME/My%20Page.html"
                                       << "HOME/My Page.html"
                                       << "<p>\r\n"
                                       << "";
    QTest::newRow("file address, %E3%81%82") << "file://HOME/%E3%81%82.html"
                                             << "HOME/あ.html"
                                             << "kana\r\n"
                                             << "";
    QTest::newRow("quoted file address") << "\"file://HOME/My%20Page.html\""
                                         << "HOME/My Page.html"
                                         << "<p>\r\n"
                                         << "";
    QTest::newRow("quoted file address, then the short form")
        << "\"file://HOME/SUBFOL~1/MYPAGE~2.HTM\""
        << "HOME/Sub Folder/my pages.htm"
        << "subs\r\n"
        << "";
    QTest::newRow("quoted address of another scheme") << "\"https://example.com/a.html\""
                                                      << "New File"
                                                      << ""
                                                      << "file://";
    // The scheme is matched without regard to case, and localhost means this computer. As the
    // folder's path brings its own slash, the address holds two after the host, and the name must
    // come out with one.
    QTest::newRow("file address, localhost") << "FILE://localhost/HOME/My%20Page.html"
                                             << "HOME/My Page.html"
                                             << "<p>\r\n"
                                             << "";
    QTest::newRow("file address, then the short form") << "file://HOME/SUBFOL~1/MYPAGE~1.HTM"
                                                       << "HOME/Sub Folder/my page.htm"
                                                       << "sub\r\n"
                                                       << "";
    QTest::newRow("file address, fragment") << "file://HOME/My%20Page.html#top"
                                            << "HOME/My Page.html"
                                            << "<p>\r\n"
                                            << "";
    // A host other than localhost must not be dropped: the rest would then be taken as a local
    // path and could open a different file.
    QTest::newRow("file address of another computer") << "file://server/HOME/My%20Page.html"
                                                      << "New File"
                                                      << ""
                                                      << "他のコンピュータ (server)";
    QTest::newRow("other scheme") << "https://example.com/My%20Page.html"
                                  << "New File"
                                  << ""
                                  << "file://";
    // Leaving the missing folder out would open the page one folder higher.
    QTest::newRow("missing folder stays as given") << "HOME/GONE~1/My Page.html"
                                                   << "HOME/GONE~1/My Page.html"
                                                   << ""
                                                   << "";
}

void TestDocument::startupArgument() {
    QFETCH(QString, argument);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    MainWindowFixture f;
    f.writeFile("My Page.html", "<p>\r\n");
    f.writeFile("あ.html", "kana\r\n");
    QDir(f.home.path()).mkdir("Sub Folder");
    f.writeFile("Sub Folder/my page.htm", "sub\r\n");
    f.writeFile("Sub Folder/my pages.htm", "subs\r\n"); // MYPAGE~2.HTM beside it
    // In an address the folder is a path beginning with "/", so "file://HOME" has three.
    argument.replace("HOME", f.home.path());
    Form1& w = f.start(argument);
    // The expected name holds the same HOME mark as the argument and needs the same replacement
    // before the two can be compared.
    QCOMPARE(w.TextFileName, QString(name).replace("HOME", f.home.path()));
    QCOMPARE(w.Text1->text(), text);
    QCOMPARE(w.Status, QStringLiteral(" "));
    // An empty refusal means that no message at all may appear. Otherwise there must be exactly
    // one, showing the argument as it was given, with its quotes and escapes, followed at some
    // point by the reason.
    if (refusal.isEmpty()) {
        QVERIFY(f.messages.asked.isEmpty());
    } else {
        QCOMPARE(f.messages.asked.size(), 1);
        const QString shown = f.messages.asked[0].text;
        QVERIFY2(shown.startsWith(QStringLiteral("ファイルを開けませんでした\r\n") + argument),
                 qPrintable(shown));
        QVERIFY2(shown.contains(refusal), qPrintable(shown));
    }
}

// If the window kept the name of a page it could not read, the next save would replace that page
// with whatever had been typed. The document therefore goes back to "New File", and closing with
// No must leave the bytes alone.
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

// A name the system cannot be given is refused wherever it comes from, and no file is created
// under another name in its place.
void TestDocument::unrepresentablePathIsRefused_data() {
    QTest::addColumn<QString>("via"); // "argument", "open" or "save as"
    QTest::addColumn<QString>("name");
    // A file whose name holds a byte that is not UTF-8: Qt shows it as U+FFFD.
    const QString invalid = QFile::decodeName("bad\xff.html");
    // The name is 305 characters long, over the 255 bytes that common file systems allow for one
    // name.
    const QString tooLong = QString(300, QLatin1Char('x')) + QStringLiteral(".html");
    QTest::newRow("argument, invalid byte") << "argument" << invalid;
    QTest::newRow("argument, too long") << "argument" << tooLong;
    QTest::newRow("open, invalid byte") << "open" << invalid;
    QTest::newRow("save as, invalid byte") << "save as" << invalid;
    QTest::newRow("save as, too long") << "save as" << tooLong;
}

void TestDocument::unrepresentablePathIsRefused() {
    QFETCH(QString, via);
    QFETCH(QString, name);
    MainWindowFixture f;
    {
        // The file is made with the system's own calls because a QString cannot carry the byte FF
        // through to the file name. It really exists, so the refusal cannot be explained by a
        // missing file.
        const QByteArray raw = QFile::encodeName(f.home.path()) + "/bad\xff.html";
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "old\r\n", 5), ssize_t(5));
        ::close(fd);
    }
    // Taken before the window starts and compared at the end. Any file created under a substitute
    // name would make the second list longer.
    const QStringList before = QDir(f.home.path()).entryList(QDir::AllEntries | QDir::Hidden);
    const QString path = f.path(name);
    Form1& w = f.start(via == "argument" ? path : QString());
    QTest::keyClicks(w.Text1, "typed");
    if (via == "open") {
        f.messages.answers.enqueue(AnswerNo);
        f.dialogs.answers.enqueue(path);
        w.m_open_Click();
    } else if (via == "save as") {
        f.dialogs.answers.enqueue(path);
        // Saving under another name returns false when the write was refused, so a caller can tell
        // that the text has not been stored.
        QVERIFY(!w.m_name_Click());
    }
    QVERIFY(!f.messages.asked.isEmpty());
    const QString text = f.messages.asked.last().text;
    const QString heading = via == "save as" ? QStringLiteral("ファイルを保存できませんでした")
                                             : QStringLiteral("ファイルを開けませんでした");
    QVERIFY2(text.startsWith(heading + "\r\n" + path + "\r\n"), qPrintable(text));
    // The refused path must not become the document's name in any of the three ways; otherwise the
    // save below would try to write to it.
    QCOMPARE(w.TextFileName, QStringLiteral("New File"));
    // A save now asks for a name; cancelled, it writes nothing.
    w.m_save_Click();
    QCOMPARE(QDir(f.home.path()).entryList(QDir::AllEntries | QDir::Hidden), before);
}

// A relative argument names the file in the directory the program started in, even after a
// file dialog has moved the current directory.
void TestDocument::relativeArgumentBecomesAbsolute() {
    MainWindowFixture f;
    f.writeFile("page.html", "<p>\r\n");
    QDir(f.home.path()).mkdir("sub");
    const QString before = QDir::currentPath();
    // The program is started from "sub", so "../page.html" leads to the page in the folder above.
    // From any other directory the same argument would name a different file.
    QVERIFY(QDir::setCurrent(f.path("sub")));
    Form1& w = f.start(QStringLiteral("../page.html"));
    QDir::setCurrent(before);
    // The stored name has to be absolute and free of "..". The current directory has been moved
    // back by now, so a name kept relative would make the save further down go elsewhere.
    QCOMPARE(w.TextFileName, QDir::cleanPath(f.path("page.html")));
    QCOMPARE(w.Text1->text(), QStringLiteral("<p>\r\n"));
    QTest::keyClicks(w.Text1, "x");
    w.m_save_Click();
    // The "x" lands before the page's text because the caret is at the start after a load.
    QCOMPARE(f.readFile("page.html"), QByteArray("x<p>\r\n"));
}

// Supplies main() with the application object that the widgets need. The .moc file has to be
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestDocument)
#include "tst_document.moc"
