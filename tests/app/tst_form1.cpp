// The main window: start-up, resize, close and colours, on the offscreen platform.
#include "document/JournalKeeper.h"
#include "editbox/EditBox.h"
#include "editing/PopupMenu.h"
#include "platform/JournalFile.h"
#include "platform/ScreenUnits.h"
#include "support/MainWindowFixture.h"
#include "support/MessageChecks.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QtTest>

using platform::mb::AnswerNo;
using platform::mb::AnswerYes;
using platform::mb::IconWarning;
using platform::mb::Ok;
using platform::mb::YesNo;

namespace {

// Separators come out as "-", so a single list comparison checks the captions, their order and
// where the dividing lines stand.
QStringList menuCaptions(const QList<QAction*>& items) {
    QStringList out;
    for (const QAction* a : items)
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

QStringList menuCaptions(const QMenu* menu) {
    return menuCaptions(menu->actions());
}

// PopupMenu gives out its entries through items() where QMenu has actions(), so it needs an
// overload of its own.
QStringList menuCaptions(const PopupMenu* menu) {
    return menuCaptions(menu->items());
}

// The keys of Data.ini in file order, as "section/key".
QStringList keysInOrder(const QByteArray& ini) {
    QStringList out;
    QString section;
    for (const QByteArray& raw : ini.split('\n')) {
        // Splitting at \n leaves the \r of a CRLF file at the end of the line; trimming takes it
        // off, so both kinds of line end give the same keys.
        const QString line = QString::fromUtf8(raw).trimmed();
        // For "[Data]" the bracket is found at index 5, so mid(1, 4) gives "Data". Headers are
        // tested first, so one that holds an equals sign is not taken for a key.
        if (line.startsWith(u'['))
            section = line.mid(1, line.indexOf(u']') - 1);
        else if (line.contains(u'='))
            out << section + u'/' + line.left(line.indexOf(u'='));
    }
    return out;
}

// Placement is whole pixels: a stored value comes back within one pixel.
bool nearTwips(double actual, double expected) {
    // At 96 dpi a pixel is 15 twips (1440 / 96). A width of 8000 is 533.3 pixels; held as 533 it
    // reads back as 7995, off by 5. The extra half twip leaves room for rounding in the
    // conversion.
    return qAbs(actual - expected) < 15.5;
}

// The value of a key in Data.ini's text.
QString valueOf(const QByteArray& ini, const QByteArray& key) {
    // The match is case-sensitive, ignores sections and takes the first hit. The equals sign
    // belongs to the prefix, so a key does not match a longer one that merely begins with it.
    for (const QByteArray& raw : ini.split('\n'))
        if (raw.startsWith(key + '='))
            return QString::fromUtf8(raw.mid(key.size() + 1)).trimmed();
    // A marker other than the empty string, so that a missing key can be told from one stored
    // without a value.
    return QStringLiteral("(absent)");
}

// Makes a journal look left by a process that has ended.
void rewriteJournalProcess(const QString& file) {
    // QVERIFY marks the test as failed and returns from the function it stands in, which is why
    // this helper returns void. Everything but the process id is written back as it was read.
    std::optional<platform::Journal> j = platform::readJournal(file);
    QVERIFY(j);
    // Linux gives out process ids no higher than 4194304, far below this 2147483646, so it cannot
    // belong to a running process.
    j->processId = 0x7ffffffe;
    QVERIFY(platform::writeJournal(file, *j));
}

} // namespace

// Qt Test runs each private slot as a test of its own, and a slot ending in _data fills the table
// for the slot it is named after. The class has no fields: every test builds its own
// MainWindowFixture, so no window, file or queued answer passes from one test to the next. Within
// a test the order matters: files go in before start(), which reads them, and answers are queued
// before the call that will ask.
class TestForm1 : public QObject {
    Q_OBJECT
private slots:
    void startsWithDefaultsWithoutSettings();
    void appliesStoredSettings();
    void storedWindowState_data();
    void storedWindowState();
    void badSettingsFileIsSurvived_data();
    void badSettingsFileIsSurvived();
    void hostileSettingsFileIsLeftAlone_data();
    void hostileSettingsFileIsLeftAlone();
    void menuTree();
    void windowIconHasEverySize();
    void emptiesClipboardAtStart();
    void resizeLeavesStripBelowEditor();
    void tinyWindowGivesEditorNoHeight();
    void changeColor_data();
    void changeColor();
    void closeWritesNineSettingsBeforeQuestion();
    void closeAsksOnlyForModifiedDocument();
    void closeYesWritesNamedDocument();
    void closeKeepsWindowWhenWriteFails();
    void closeYesUnnamedCancelledKeepsWindow();
    void closeNoDiscards();
    void absurdSettingsAreClamped_data();
    void absurdSettingsAreClamped();
    void closeWritesOnlyWhatChanged();
    void settingsFileSpellings_data();
    void settingsFileSpellings();
    void twoCopiesKeepEachOthersFavorites();
    void settingsWriteFailureIsToldOnce();
    void textIsRescuedWhenNothingCanBeAsked();
    void journalQuestion_data();
    void journalQuestion();
    void journalOfRunningCopyIsLeftAlone();
};

void TestForm1::startsWithDefaultsWithoutSettings() {
    MainWindowFixture f;
    Form1& w = f.start();
    // The title puts the status between two pairs of spaces. With the status " " that makes five
    // spaces in a row; with "*" it reads "  *  ", as journalQuestion checks.
    QCOMPARE(w.windowTitle(), QStringLiteral(" Marlune     New File"));
    QCOMPARE(w.TextFileName, QStringLiteral("New File"));
    QCOMPARE(w.Status, QStringLiteral(" "));
    QCOMPARE(w.Text1->text(), QString());
    QCOMPARE(w.Text1->fontName(), QStringLiteral("ＭＳ ゴシック"));
    QCOMPARE(w.Text1->fontSize(), 11.0);
    QCOMPARE(w.Black, 0);
    QCOMPARE(w.windowStateCode(), 0);
    // With no favourites stored the list holds two empty strings and is not empty.
    // closeWritesNineSettingsBeforeQuestion sees the same state saved as a lone comma.
    QCOMPARE(w.UseFiles, QStringList({QString(), QString()}));
    QVERIFY2(nearTwips(w.Width(), 8000), qPrintable(QString::number(w.Width())));
    QVERIFY2(nearTwips(w.Height(), 6000), qPrintable(QString::number(w.Height())));
    QVERIFY2(nearTwips(w.Top(), 0), qPrintable(QString::number(w.Top())));
    QVERIFY2(nearTwips(w.Left(), 0), qPrintable(QString::number(w.Left())));
}

void TestForm1::appliesStoredSettings() {
    MainWindowFixture f;
    // Written by hand: other case, spaces, a fractional size rounding to even.
    f.writeFile("data.ini", "[DATA]\r\nTOP = 1500\r\nleft=3000\r\nWidth=9000\r\nheight=7500\r\n"
                            "fontname=IPAGothic\r\nfontsize=10.5\r\nusefile=/a.htm,/b.htm,\r\n"
                            "windowstate=0\r\n[Check]\r\nblack=1\r\n");
    Form1& w = f.start();
    // The stored values are whole pixels at 15 twips each: top 100, left 200, width 600, height
    // 500.
    QVERIFY2(nearTwips(w.Top(), 1500), qPrintable(QString::number(w.Top())));
    QVERIFY2(nearTwips(w.Left(), 3000), qPrintable(QString::number(w.Left())));
    QVERIFY2(nearTwips(w.Width(), 9000), qPrintable(QString::number(w.Width())));
    QVERIFY2(nearTwips(w.Height(), 7500), qPrintable(QString::number(w.Height())));
    QCOMPARE(w.Text1->fontName(), QStringLiteral("IPAGothic"));
    // 10.5 lies midway between 10 and 11, and the even neighbour wins; rounding halves up would
    // give 11.
    QCOMPARE(w.Text1->fontSize(), 10.0);
    QCOMPARE(w.Black, 1);
    // The test does not call ChangeColor itself, so start-up has to apply the stored scheme as
    // well as read it.
    QCOMPARE(w.Text1->palette().color(QPalette::Base), QColor(Qt::black));
    // Element 0 is empty and the stored paths follow from index 1. The comma after the last path
    // adds no further element.
    QCOMPARE(w.UseFiles, QStringList({QString(), "/a.htm", "/b.htm"}));
}

void TestForm1::storedWindowState_data() {
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<int>("expected");
    QTest::newRow("maximised") << QByteArray("2") << 2;
    QTest::newRow("minimised") << QByteArray("1") << 1;
    // A code outside 0 to 2 has to fall back to 0, the normal window.
    QTest::newRow("not a state") << QByteArray("7") << 0;
}

void TestForm1::storedWindowState() {
    QFETCH(QByteArray, state);
    QFETCH(int, expected);
    MainWindowFixture f;
    f.writeFile("Data.ini", "[Data]\r\ntop=1500\r\nleft=1500\r\nwidth=9000\r\nheight=9000\r\n"
                            "windowstate=" +
                                state + "\r\n");
    Form1& w = f.start();
    QCOMPARE(w.windowStateCode(), expected);
    // A maximised or minimised window must not sit at the stored 9000 by 9000. One differing side
    // is enough, since the screen may happen to match the other.
    if (expected != 0)
        QVERIFY(!nearTwips(w.Width(), 9000) || !nearTwips(w.Height(), 9000));
}

void TestForm1::badSettingsFileIsSurvived_data() {
    QTest::addColumn<QByteArray>("content");
    QByteArray binary;
    // 37 is odd, so i * 37 modulo 256 runs through all 256 byte values, NUL and line breaks among
    // them, before it repeats. 4096 bytes hold that cycle 16 times.
    for (int i = 0; i < 4096; ++i)
        binary += char((i * 37) & 0xFF);
    QTest::newRow("binary") << binary;
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("megabyte line") << "[Data]\nfontname=" + QByteArray(1 << 20, 'x') + "\n";
    // The width does not fit a 32-bit int, the height is one below the smallest such int, and
    // 1e400 is beyond the largest double, about 1.8e308.
    QTest::newRow("out of range") << QByteArray(
        "[Data]\nwidth=99999999999\nheight=-2147483649\nfontsize=1e400\n");
    QTest::newRow("negative and zero")
        << QByteArray("[Data]\nwidth=-500\nheight=0\nfontsize=-3\ntop=-100\n");
}

void TestForm1::badSettingsFileIsSurvived() {
    QFETCH(QByteArray, content);
    MainWindowFixture f;
    f.writeFile("Data.ini", content);
    Form1& w = f.start();
    QCOMPARE(w.TextFileName, QStringLiteral("New File"));
    // Rows that store -500, 0 or an unreadable number must still end in a window with a real size.
    QVERIFY(w.Width() > 0 && w.Height() > 0);
    QVERIFY(w.Text1->fontSize() > 0);
    QVERIFY(f.close());
}

void TestForm1::hostileSettingsFileIsLeftAlone_data() {
    QTest::addColumn<bool>("device");   // else a file larger than a settings file can be
    QTest::addColumn<bool>("bySystem"); // the run ends at the system's request (a signal)
    QTest::newRow("link to /dev/zero") << true << false;
    QTest::newRow("huge") << false << false;
    QTest::newRow("link to /dev/zero, ended by a signal") << true << true;
    QTest::newRow("huge, ended by a signal") << false << true;
}

// Data.ini as a link to an endless device, or of a hundred megabytes: the window starts with
// the defaults, the close says once that the settings cannot be written, and the file stays.
// When the system ends the run, nobody may be there to answer a message: the error output
// says it, and the window closes.
void TestForm1::hostileSettingsFileIsLeftAlone() {
    QFETCH(bool, device);
    QFETCH(bool, bySystem);
    MainWindowFixture f;
    QByteArray huge;
    if (device) {
        // The link makes Data.ini a file without an end: code that reads until end of file would
        // not come back from start().
        QVERIFY(QFile::link("/dev/zero", f.path("Data.ini")));
    } else {
        // A well-formed header and key come first, then 8388608 semicolons (8 << 20) on one line.
        // The bytes stay in memory so that the file can be compared with them after the close.
        huge = "[Data]\r\nwidth=9000\r\n" + QByteArray(8 << 20, ';');
        f.writeFile("Data.ini", huge);
    }
    Form1& w = f.start();
    QVERIFY(w.Width() > 0 && w.Height() > 0);
    if (bySystem) {
        // The expectation has to be set before the close that prints the warning, and Qt Test
        // fails the test if the warning does not come. The path is escaped because its dots would
        // otherwise match any character. The final ": ." asks for at least one character of reason
        // after the path.
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("^marlune: ファイルを保存できませんでした: ") +
                               QRegularExpression::escape(f.path("Data.ini")) +
                               QStringLiteral(": .")));
        QVERIFY(w.closeAtSystemRequest());
        QVERIFY(f.messages.asked.isEmpty());
    } else {
        // The close must succeed although the settings could not be written: that failure is
        // reported but does not hold the window open.
        QVERIFY(f.close());
        QCOMPARE(f.messages.asked.size(), 1);
        QVERIFY2(
            f.messages.asked[0].text.startsWith(QStringLiteral("ファイルを保存できませんでした")),
            qPrintable(f.messages.asked[0].text));
    }
    // Had the close replaced the link with a regular file, symLinkTarget would return an empty
    // string.
    if (device)
        QCOMPARE(QFile::symLinkTarget(f.path("Data.ini")), QStringLiteral("/dev/zero"));
    else
        QVERIFY(f.readFile("Data.ini") == huge);
}

// The icon's pictures are decoded beside the window's making; the window has each of them.
void TestForm1::windowIconHasEverySize() {
    MainWindowFixture f;
    const Form1& w = f.start();
    QCOMPARE(w.windowIcon().availableSizes(),
             QList<QSize>({{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
    // The middle pixel of the 48-pixel picture must be fully opaque, which a size registered with
    // a blank picture would not give.
    QCOMPARE(w.windowIcon().pixmap(48).toImage().pixelColor(24, 24).alpha(), 255);
}

void TestForm1::menuTree() {
    MainWindowFixture f;
    Form1& w = f.start();
    QStringList bar;
    for (const QAction* a : w.menuBar()->actions())
        bar << a->text();
    QCOMPARE(bar, QStringList({"ファイル(&F)", "編集(&E)", "機能(&K)", "表示(&V)"}));
    QCOMPARE(menuCaptions(w.m_file), QStringList({"新規作成", "開く(&O)", "上書き保存(&S)",
                                                  "名前をつけて保存(A&)", "-", "終了"}));
    QCOMPARE(menuCaptions(w.m_hensyu), QStringList({"元に戻す", "-", "切り取り(&T)", "コピー(&C)",
                                                    "張り付け(&P)", "削除(&D)"}));
    QCOMPARE(menuCaptions(w.m_func),
             QStringList({"設定一般(&S)", "タグの設定(&T)", "-", "ファイルをブラウザで開く"}));
    QCOMPARE(menuCaptions(w.m_hyoji), QStringList({"ヘルプ(&H)", "バージョン(&V)"}));
    QCOMPARE(w.m_new->shortcut(), QKeySequence("Ctrl+N"));
    QCOMPARE(w.m_open->shortcut(), QKeySequence("Ctrl+O"));
    QCOMPARE(w.m_save->shortcut(), QKeySequence("Ctrl+S"));
    QVERIFY(w.m_name->shortcut().isEmpty());
    QCOMPARE(w.m_quit->shortcut(), QKeySequence("Ctrl+Q"));
    QCOMPARE(w.m_moto->shortcut(), QKeySequence("Ctrl+U"));
    QCOMPARE(w.m_browser->shortcut(), QKeySequence("Ctrl+B"));
    // Straight after start-up the four File entries and SameFile still carry these plain captions.
    // Captions are compared character by character, so the mixed quotation marks in the second one
    // have to stay as they are.
    QCOMPARE(menuCaptions(w.RightClick1),
             QStringList({"\"よく使うファイル\"に加える", "”よく使うファイル\"から消す", "-",
                          "File", "File", "File", "File", "-", "SameFile", "-", "張り付け(&P)"}));
    QCOMPARE(menuCaptions(w.RightClick2), QStringList({"切り取り(&T)", "コピー(&C)", "張り付け(&P)",
                                                       "削除(&D)", "-", "HTMLタグに登録"}));
    QCOMPARE(w.RightClick1->title(), QStringLiteral("右クリック1"));
    // The digit here is the full-width ２, while the title above has an ASCII 1; the two are not
    // interchangeable in the comparison.
    QCOMPARE(w.RightClick2->title(), QStringLiteral("右クリック２"));
}

void TestForm1::emptiesClipboardAtStart() {
    MainWindowFixture f;
    // The text has to be there before start(), because start-up is what must clear it.
    f.clipboard.content = QStringLiteral("left over");
    f.start();
    QCOMPARE(f.clipboard.text(), QString());
}

void TestForm1::resizeLeavesStripBelowEditor() {
    MainWindowFixture f;
    Form1& w = f.start();
    w.resize(600, 400);
    // Lets pending resize and layout events reach the window before the editor is measured.
    QCoreApplication::processEvents();
    // 100 twips are 6.7 pixels at 96 dpi. Converting them for this window keeps the expected strip
    // right at other resolutions.
    const int strip = platform::twipsToPixelsY(&w, 100);
    QCOMPARE(w.Text1->geometry(),
             QRect(0, 0, w.centralWidget()->width(), w.centralWidget()->height() - strip));
}

void TestForm1::tinyWindowGivesEditorNoHeight() {
    MainWindowFixture f;
    Form1& w = f.start();
    // Three pixels less a strip of 6 or 7 would be a negative height; the editor must get 0. The
    // central widget is resized directly, so the window's own size limits do not come into it.
    w.centralWidget()->resize(300, 3); // less than the strip
    QCOMPARE(w.Text1->height(), 0);
}

void TestForm1::changeColor_data() {
    QTest::addColumn<int>("black");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("text");
    QTest::newRow("1 is white on black") << 1 << QColor(Qt::black) << QColor(Qt::white);
    QTest::newRow("0 is black on white") << 0 << QColor(Qt::white) << QColor(Qt::black);
    // Dark is chosen by the value 1 alone. This row and the next keep a test for "not zero" from
    // passing.
    QTest::newRow("2 is black on white") << 2 << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("-1 is black on white") << -1 << QColor(Qt::white) << QColor(Qt::black);
}

void TestForm1::changeColor() {
    QFETCH(int, black);
    QFETCH(QColor, background);
    QFETCH(QColor, text);
    MainWindowFixture f;
    Form1& w = f.start();
    // In the rows for 0 and 1 this sets 1 and 0, so the second ChangeColor call has to reverse
    // both colours that the first one set.
    w.Black = 1 - black; // start from the other scheme
    w.ChangeColor();
    w.Black = black;
    w.ChangeColor();
    QCOMPARE(w.Text1->palette().color(QPalette::Base), background);
    QCOMPARE(w.Text1->palette().color(QPalette::Text), text);
}

void TestForm1::closeWritesNineSettingsBeforeQuestion() {
    MainWindowFixture f;
    Form1& w = f.start();
    w.Text1->setText(QStringLiteral("typed"));
    QByteArray atQuestion;
    // The callback runs while the message is being shown, so it captures Data.ini as it stands at
    // that moment. Reading the file after the close could not show that the settings were written
    // before the question.
    f.messages.onShow = [&] { atQuestion = f.readFile("Data.ini"); };
    f.messages.answers.enqueue(AnswerNo);
    QVERIFY(f.close());
    // Eight keys belong to Data and one to check. Order and letter case are both part of the
    // comparison.
    QCOMPARE(keysInOrder(atQuestion),
             QStringList({"Data/top", "Data/left", "Data/width", "Data/height", "Data/fontname",
                          "Data/fontsize", "Data/usefile", "Data/windowstate", "check/black"}));
    // The size goes back as whole pixels, so 8000 may return as 7995.
    QVERIFY(nearTwips(valueOf(atQuestion, "width").toDouble(), 8000));
    QVERIFY(nearTwips(valueOf(atQuestion, "height").toDouble(), 6000));
    QVERIFY(atQuestion.contains("fontsize=11\r\n"));
    // The two empty entries of the default favourites list, joined by one comma.
    QVERIFY(atQuestion.contains("usefile=,\r\n"));
    QVERIFY(atQuestion.contains("black=0\r\n"));
}

void TestForm1::closeAsksOnlyForModifiedDocument() {
    MainWindowFixture f;
    f.start();
    QVERIFY(f.close());
    // A message shown without need would be recorded here, so an empty list proves that an
    // untouched document closes without a question.
    QVERIFY(f.messages.asked.isEmpty());

    MainWindowFixture g;
    Form1& w = g.start();
    // Real key events are used instead of setText, so the change arrives the way typing does and
    // must set the status to "*" by itself.
    QTest::keyClicks(w.Text1, "x");
    QCOMPARE(w.Status, QStringLiteral("*"));
    g.messages.answers.enqueue(AnswerNo);
    QVERIFY(g.close());
    QCOMPARE(g.messages.asked.size(), 1);
    VERIFY_MESSAGE(g.messages.asked[0],
                   QStringLiteral("テキストが変更されています\r\nセーブしますか？"),
                   QStringLiteral("確認"), IconWarning + YesNo);
}

void TestForm1::closeYesWritesNamedDocument() {
    MainWindowFixture f;
    f.writeFile("page.html", "<p>\r\n");
    Form1& w = f.start(f.path("page.html"));
    w.Text1->setText(QStringLiteral("<p>changed</p>\r\n"));
    // The page already has a name, so Yes has to write to it directly; no answer for a save dialog
    // is queued.
    f.messages.answers.enqueue(AnswerYes);
    QVERIFY(f.close());
    QCOMPARE(f.readFile("page.html"), QByteArray("<p>changed</p>\r\n"));
}

void TestForm1::closeKeepsWindowWhenWriteFails() {
    MainWindowFixture f;
    f.writeFile("page.html", "old\r\n");
    Form1& w = f.start(f.path("page.html"));
    w.Text1->setText(QStringLiteral("new"));
    // The document's folder is gone: the write cannot succeed.
    QDir(f.path("gone")).mkpath(".");
    // The name is changed behind the window's back, so the save goes to a folder that is removed
    // before the close. A missing folder makes the write fail whatever rights the test runs with.
    w.TextFileName = f.path("gone/page.html");
    QDir(f.path("gone")).removeRecursively();
    f.messages.answers.enqueue(AnswerYes);
    QVERIFY(!f.close());
    // The first message is the save question, the second the report that the write failed.
    QCOMPARE(f.messages.asked.size(), 2);
    QVERIFY(f.messages.asked[1].text.startsWith(
        QStringLiteral("ファイルを保存できませんでした\r\n") + f.path("gone/page.html")));
    QCOMPARE(f.messages.asked[1].title, QStringLiteral("Marlune"));
    QCOMPARE(f.messages.asked[1].flags, IconWarning + Ok);
    // A failed save must cost nothing: the text is still in the editor and the window is still
    // open for another try.
    QCOMPARE(w.Text1->text(), QStringLiteral("new"));
    QVERIFY(w.isVisible());
}

void TestForm1::closeYesUnnamedCancelledKeepsWindow() {
    MainWindowFixture f;
    Form1& w = f.start();
    w.Text1->setText(QStringLiteral("draft"));
    // Yes on a page without a name leads to the save dialog. Cancelling that dialog must call off
    // the close too, or the draft would be lost.
    f.messages.answers.enqueue(AnswerYes);
    f.dialogs.answers.enqueue(QString()); // the save dialog is cancelled
    QVERIFY(!f.close());
    QCOMPARE(f.dialogs.asked.size(), 1);
    QVERIFY(f.dialogs.asked[0].save);
    QCOMPARE(w.Text1->text(), QStringLiteral("draft"));
    // The settings were written all the same.
    QVERIFY(QFile::exists(f.path("Data.ini")));
}

void TestForm1::closeNoDiscards() {
    MainWindowFixture f;
    f.writeFile("page.html", "old\r\n");
    Form1& w = f.start(f.path("page.html"));
    w.Text1->setText(QStringLiteral("new"));
    f.messages.answers.enqueue(AnswerNo);
    QVERIFY(f.close());
    // No closes the window without touching the page: the old bytes are still on disk.
    QCOMPARE(f.readFile("page.html"), QByteArray("old\r\n"));
}

void TestForm1::absurdSettingsAreClamped_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("fontSize");
    QTest::newRow("largest int width, 1e9 points")
        << QByteArray("width=2147483647\r\nheight=2147483647\r\nfontsize=1e9\r\n") << 400;
    // 401 is one above the upper limit of 400, so this row checks the edge of the range as well as
    // the far-off position.
    QTest::newRow("far off the screen")
        << QByteArray("top=2000000000\r\nleft=-2000000000\r\nfontsize=401\r\n") << 400;
    // A negative font size is not raised to some smallest size; it gives the default of 11.
    QTest::newRow("negative everything")
        << QByteArray("top=-5\r\nleft=-5\r\nwidth=-9000\r\nheight=-1\r\nfontsize=-12\r\n") << 11;
    QTest::newRow("as a hostile file left it")
        << QByteArray("width=251658200\r\nheight=251658200\r\nfontsize=1000000000\r\n") << 400;
}

void TestForm1::absurdSettingsAreClamped() {
    QFETCH(QByteArray, content);
    QFETCH(int, fontSize);
    MainWindowFixture f;
    f.writeFile("Data.ini", "[Data]\r\nwindowstate=0\r\n" + content);
    Form1& w = f.start();
    // The whole window lies on the screen's available area.
    const QRect area = w.screen()->availableGeometry();
    // frameGeometry includes the title bar and borders, and availableGeometry leaves out panels
    // and docks, so the whole frame has to be within reach.
    QVERIFY2(area.contains(w.frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                              .arg(w.frameGeometry().x())
                                                              .arg(w.frameGeometry().y())
                                                              .arg(w.frameGeometry().width())
                                                              .arg(w.frameGeometry().height())));
    QCOMPARE(w.Text1->fontSize(), double(fontSize));

    // Nothing absurd is written back.
    QVERIFY(f.close());
    const QByteArray ini = f.readFile("Data.ini");
    // The file holds twips, so the area is converted before comparing: 800 pixels, for instance,
    // are 12000 twips at 96 dpi.
    const double twipsWide = platform::pixelsToTwipsX(&w, area.width());
    const double twipsHigh = platform::pixelsToTwipsY(&w, area.height());
    for (const char* key : {"top", "left"}) {
        const double v = valueOf(ini, key).toDouble();
        QVERIFY2(v >= 0 && v < twipsWide, key);
    }
    // The 15 twips allow for one pixel of rounding.
    QVERIFY(valueOf(ini, "width").toDouble() <= twipsWide + 15);
    QVERIFY(valueOf(ini, "height").toDouble() <= twipsHigh + 15);
    // The limited value is what gets saved: 1e9 in the file is 400 after one run, so the absurd
    // number does not return at the next start.
    QCOMPARE(valueOf(ini, "fontsize"), QString::number(fontSize));
}

void TestForm1::closeWritesOnlyWhatChanged() {
    MainWindowFixture f;
    const QByteArray before = "[Data]\r\ntop=0\r\nleft=0\r\nwidth=8000\r\nheight=6000\r\n"
                              "fontname=IPAGothic\r\nfontsize=12\r\nusefile=,\r\n"
                              "windowstate=0\r\n[check]\r\nblack=0\r\n";
    f.writeFile("Data.ini", before);
    Form1& w = f.start();
    // The file gave 12 at start, so the font size is the one setting this test changes in the
    // window.
    w.Text1->setFontSize(20);
    // Another copy writes its font name and colours after this one has read the file.
    f.writeFile("Data.ini", QByteArray(before)
                                .replace("fontname=IPAGothic", "fontname=Mine")
                                .replace("black=0", "black=1"));
    // The close must merge into the file as it is now, not write back what it read at start. The
    // size goes from 12 to 20, while the name and the colour, unchanged in this window, keep the
    // values the other copy wrote.
    QVERIFY(f.close());
    const QByteArray ini = f.readFile("Data.ini");
    QCOMPARE(valueOf(ini, "fontsize"), QStringLiteral("20"));   // this copy's change
    QCOMPARE(valueOf(ini, "fontname"), QStringLiteral("Mine")); // the other's, kept
    QCOMPARE(valueOf(ini, "black"), QStringLiteral("1"));
}

void TestForm1::settingsFileSpellings_data() {
    QTest::addColumn<QStringList>("files"); // each holds its own name as the font name
    QTest::addColumn<QString>("used");      // the one read at start and written at close
    QTest::newRow("Data.ini") << QStringList{"Data.ini"} << "Data.ini";
    QTest::newRow("data.ini") << QStringList{"data.ini"} << "data.ini";
    QTest::newRow("DATA.INI") << QStringList{"DATA.INI"} << "DATA.INI";
    // The exact spelling Data.ini wins over any other, even over DATA.INI, which sorts ahead of it
    // because "A" (0x41) comes before "a" (0x61). The rows with two files need a file system that
    // tells case apart.
    QTest::newRow("Data.ini beside data.ini") << QStringList{"data.ini", "Data.ini"} << "Data.ini";
    QTest::newRow("Data.ini beside DATA.INI") << QStringList{"DATA.INI", "Data.ini"} << "Data.ini";
    // Without an exact Data.ini the byte order of the names decides: "D" (0x44) comes before "d"
    // (0x64).
    QTest::newRow("DATA.INI beside data.ini: first in order")
        << QStringList{"data.ini", "DATA.INI"} << "DATA.INI";
}

// Both spellings of the name mean one file: the one start-up reads is the one the close writes.
void TestForm1::settingsFileSpellings() {
    QFETCH(QStringList, files);
    QFETCH(QString, used);
    MainWindowFixture f;
    for (const QString& name : files)
        f.writeFile(name, "[Data]\r\nfontname=" + name.toLatin1() + "\r\nfontsize=12\r\n");
    Form1& w = f.start();
    QCOMPARE(w.Text1->fontName(), used);
    w.Text1->setFontSize(20);
    QVERIFY(f.close());
    // The used file gets the new size of 20. The one passed over must keep its 12, and each keeps
    // its own name as the font, so nothing was copied from one to the other.
    for (const QString& name : files) {
        const QByteArray ini = f.readFile(name);
        QCOMPARE(valueOf(ini, "fontname"), name);
        QCOMPARE(valueOf(ini, "fontsize"),
                 name == used ? QStringLiteral("20") : QStringLiteral("12"));
    }
}

void TestForm1::twoCopiesKeepEachOthersFavorites() {
    MainWindowFixture f;
    f.writeFile("Data.ini", "[Data]\r\nusefile=/old.htm,/gone.htm,\r\n");
    f.writeFile("a.html", "a\r\n");
    f.writeFile("b.html", "b\r\n");
    Form1& a = f.start(f.path("a.html"));
    // A second window on the same services, built by hand, so Form_Load has to be called here too.
    // Both windows have then read the same list, /old.htm and /gone.htm, before either changes it.
    Form1 b(Services{f.messages, f.clipboard, f.dialogs, f.shell}, f.path("b.html"));
    b.Form_Load();
    a.m_addusefile_click();
    b.m_addusefile_click();
    b.RemoveFavorite(QStringLiteral("/gone.htm"));
    QVERIFY(f.close());
    QVERIFY(b.close());
    const QString usefile = valueOf(f.readFile("Data.ini"), "usefile");
    QCOMPARE(usefile, "/old.htm," + f.path("a.html") + u',' + f.path("b.html") + u',');
}

void TestForm1::settingsWriteFailureIsToldOnce() {
    MainWindowFixture f;
    // A folder of that name cannot be opened as a file, not even by root, whom mere file
    // permissions would not stop.
    QVERIFY(QDir(f.home.path()).mkdir("Data.ini")); // a folder where the file should be
    Form1& w = f.start();
    w.Text1->setText(QStringLiteral("typed"));
    // The answers are used in the order they are queued: Ok for the failure report, then Yes for
    // the save question.
    f.messages.answers.enqueue(platform::mb::AnswerOk);
    f.messages.answers.enqueue(AnswerYes);
    f.dialogs.answers.enqueue(QString()); // the save is cancelled: the window stays
    QVERIFY(!f.close());
    QCOMPARE(f.messages.asked.size(), 2);
    QVERIFY(f.messages.asked[0].text.startsWith(
        QStringLiteral("ファイルを保存できませんでした\r\n") + f.path("Data.ini")));
    QCOMPARE(f.messages.asked[0].flags, 48);
    QCOMPARE(f.messages.asked[1].title, QStringLiteral("確認"));
    // A second close asks the question again, not about the settings.
    f.messages.answers.enqueue(AnswerNo);
    QVERIFY(f.close());
    // Two messages came from the first close and one from this one. A repeated report about the
    // settings would make it four.
    QCOMPARE(f.messages.asked.size(), 3);
    QCOMPARE(f.messages.asked[2].title, QStringLiteral("確認"));
}

void TestForm1::textIsRescuedWhenNothingCanBeAsked() {
    MainWindowFixture f;
    f.writeFile("page.html", "old\r\n");
    Form1& w = f.start(f.path("page.html"));
    w.Text1->setText(QStringLiteral("unsaved\r\n"));
    // Stands for an end at which no question is possible: it must show no message, leave the page
    // alone, and put the settings in Data.ini and the text in a journal.
    w.rescueWithoutAsking();
    QVERIFY(f.messages.asked.isEmpty());
    QCOMPARE(f.readFile("page.html"), QByteArray("old\r\n")); // never over the page
    QVERIFY(QFile::exists(f.path("Data.ini")));
    // The path is copied now because f.form.reset() below destroys the window that w refers to.
    const QString journal = w.journal().currentPath();
    QVERIFY(QFile::exists(journal));

    // The next run is another process: the journal is offered back when the page opens.
    rewriteJournalProcess(journal);
    f.form.reset();
    QVERIFY(QFile::exists(journal)); // the window's end does not take it away
    f.messages.answers.enqueue(AnswerYes);
    Form1& again = f.start(f.path("page.html"));
    QCOMPARE(f.messages.asked.size(), 1);
    VERIFY_MESSAGE(f.messages.asked[0],
                   QStringLiteral("前回保存されなかった変更が残っています。復元しますか？\r\n") +
                       f.path("page.html"),
                   QStringLiteral("確認"), IconWarning | YesNo);
    // Restored text has not been saved to the page, so the status must show it as modified.
    QCOMPARE(again.Text1->text(), QStringLiteral("unsaved\r\n"));
    QCOMPARE(again.Status, QStringLiteral("*"));
}

void TestForm1::journalQuestion_data() {
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<int>("answer");
    QTest::newRow("page, yes") << true << int(AnswerYes);
    QTest::newRow("page, no") << true << int(AnswerNo);
    QTest::newRow("new file, yes") << false << int(AnswerYes);
    QTest::newRow("new file, no") << false << int(AnswerNo);
}

void TestForm1::journalQuestion() {
    QFETCH(bool, withFile);
    QFETCH(int, answer);
    MainWindowFixture f;
    f.writeFile("page.html", "on disk\n");
    const QString page = withFile ? f.path("page.html") : QString();
    // Left by a run that has ended (no process has id 0... nor this start time).
    platform::Journal left;
    // An empty path marks the journal of a page that has no name yet.
    left.pagePath = page;
    left.processId = 0x7ffffffe;
    left.processStart = 1;
    left.codePage = "EUC-JP";
    // The line ends and the code page describe the page on disk. The body does not follow them: it
    // is UTF-8 with CRLF, the form the editor's text has. The flag has to come back as
    // LineEnds::Lf while the text keeps its \r\n.
    left.lfLineEnds = true;
    left.body = QStringLiteral("復元\r\n").toUtf8();
    const QString folder = f.path("state/marlune/");
    // The location follows from the folder, the page and the process id, so the file must be
    // placed by the same function for start-up to find it.
    const QString file = platform::journalPath(folder, page, left.processId);
    QVERIFY(platform::writeJournal(file, left));

    // Queued before start() because the question comes up while the page is being opened.
    f.messages.answers.enqueue(answer);
    Form1& w = f.start(page);
    QCOMPARE(f.messages.asked.size(), 1);
    QCOMPARE(f.messages.asked[0].title, QStringLiteral("確認"));
    // A page without a name is called New File in the question, as in the title.
    QVERIFY(f.messages.asked[0].text.endsWith(withFile ? page : QStringLiteral("New File")));
    if (answer == AnswerYes) {
        QCOMPARE(w.Text1->text(), QStringLiteral("復元\r\n"));
        QCOMPARE(w.Status, QStringLiteral("*"));
        QCOMPARE(w.windowTitle(),
                 QStringLiteral(" Marlune  *  ") +
                     (withFile ? QStringLiteral("page.html") : QStringLiteral("New File")));
        QCOMPARE(w.DocumentEncoding.codePage, QByteArray("EUC-JP"));
        QVERIFY(w.DocumentLineEnds == LineEnds::Lf);
        // Taken over by this run: the journal stays until the page is saved or given up.
        w.journal().waitForWrites();
        QVERIFY(!QFile::exists(file));
        QVERIFY(QFile::exists(w.journal().currentPath()));
        // The journal that replaced the old one belongs to this live process, so it must not count
        // as an orphan that another copy could claim.
        QVERIFY(platform::orphanJournals(folder, page).isEmpty());
        f.messages.answers.enqueue(AnswerNo);
        QVERIFY(f.close());
        // Giving the page up also removes its journal; this waits for that before the folder is
        // checked. w is still valid here, since close() does not destroy the window.
        w.journal().waitForWrites();
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
    } else {
        // No discards the journal: the editor shows the page as read from disk, with \n turned
        // into \r\n, or nothing for a new file. The old journal is deleted, so the question does
        // not come back at the next start.
        QCOMPARE(w.Status, QStringLiteral(" "));
        QCOMPARE(w.Text1->text(), withFile ? QStringLiteral("on disk\r\n") : QString());
        QVERIFY(!QFile::exists(file));
    }
}

void TestForm1::journalOfRunningCopyIsLeftAlone() {
    MainWindowFixture f;
    f.writeFile("page.html", "on disk\n");
    platform::Journal other;
    other.pagePath = f.path("page.html");
    // The test's own id and start time certainly describe a running process. Both are needed,
    // since the system may give an id out again after a process has ended.
    const platform::ProcessIdentity me = platform::currentProcess();
    other.processId = me.id;
    other.processStart = me.start;
    other.body = "theirs\r\n";
    const QString file = platform::journalPath(f.path("state/marlune/"), other.pagePath, me.id, 99);
    QVERIFY(platform::writeJournal(file, other));
    f.start(f.path("page.html"));
    // No question and an untouched file: offering the text here would take it from a copy that is
    // still being edited.
    QVERIFY(f.messages.asked.isEmpty());
    QVERIFY(QFile::exists(file));
}

// Supplies main() with a QApplication and runs the slots. The .moc include after it is needed
// because the Q_OBJECT class is defined in a .cpp file and not in a header.
QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
