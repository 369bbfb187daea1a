// The encodings and line ends the file dialogs offer, saving in another encoding with the page's
// declaration rewritten, reading in a chosen encoding, and characters the encoding cannot hold
// written as references when the user agrees.
#include "document/FileDialogs.h"
#include "document/JournalKeeper.h"
#include "editbox/EditBox.h"
#include "encoding/CodePage.h"
#include "platform/JournalFile.h"
#include "support/MainWindowFixture.h"

#include <QtTest>

using platform::mb::AnswerNo;
using platform::mb::AnswerYes;

namespace {

QByteArray hex(const char* digits) {
    return QByteArray::fromHex(digits);
}

// Every character of Shift_JIS (every code its table reads, but CR and NUL), in lines of 64.
QByteArray everyShiftJisCode() {
    // Candidates first, table second: every single byte and every pair in the lead and trail
    // ranges is listed, and the decoder below decides which of them are characters. No list of
    // valid codes has to be kept here.
    QList<QByteArray> codes;
    for (int a = 1; a < 0x100; ++a)
        codes << QByteArray(1, char(a));
    // The lead range takes in the half-width katakana bytes A1 to DF, which are whole characters
    // alone. A pair such as A1 41 therefore reads as two characters and is dropped by the size
    // check below.
    for (int a = 0x81; a <= 0xFC; ++a)
        for (int b = 0x40; b <= 0xFC; ++b)
            codes << QByteArray(1, char(a)) + char(b);
    QByteArray bytes;
    int onLine = 0;
    for (const QByteArray& code : codes) {
        // Only the line ends added below may stand in the result. A lone LF would be saved as LF
        // and come back as CR LF, and the texts compared after the round trip would differ.
        if (code == "\r" || code == "\n")
            continue;
        const encodings::Decoded d = encodings::decode(code, "windows-31j");
        // The size counts UTF-16 units, so a code is kept when it reads as exactly one unit. Lead
        // bytes on their own fail to read and go out here as well.
        if (!d.ok || d.text.size() != 1)
            continue;
        bytes += code;
        if (++onLine == 64) {
            bytes += "\r\n";
            onLine = 0;
        }
    }
    // Closes the last line, which is usually shorter than 64. A page without a final line end
    // would gain one when saved.
    return bytes + "\r\n";
}

} // namespace

// Each test builds its own MainWindowFixture, so no page, queue or recorded question passes from
// one to the next. Answers to dialogs and messages are queued before the click that uses them;
// afterwards the test checks what was asked, the editor's text and the bytes on disk.
class TestSaveFormats : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row,
    // so the two names must stay in step.
    void saveDialogOffersThePagesOwn_data();
    void saveDialogOffersThePagesOwn();
    void openDialogReadsInTheChosenEncoding_data();
    void openDialogReadsInTheChosenEncoding();
    void shiftJisToUtf8AndBackKeepsEveryCharacter();
    void declarationIsRewrittenOnConversion_data();
    void declarationIsRewrittenOnConversion();
    void charactersTheEncodingCannotHold_data();
    void charactersTheEncodingCannotHold();
    void oldContentComesBackInTheChosenEncoding();
};

void TestSaveFormats::saveDialogOffersThePagesOwn_data() {
    QTest::addColumn<QByteArray>("bytes"); // "" for a new page
    QTest::addColumn<QString>("encoding"); // the item selected
    QTest::addColumn<QString>("lineEnds");
    QTest::newRow("new page") << QByteArray() << "UTF-8"
                              << "CR LF";
    QTest::newRow("UTF-8, LF") << hex("e697a50a") << "UTF-8"
                               << "LF";
    QTest::newRow("UTF-8 with a mark") << hex("efbbbfe697a50d0a") << "UTF-8 (BOM 付き)"
                                       << "CR LF";
    QTest::newRow("Shift_JIS") << hex("93fa967b0d0a") << "Shift_JIS"
                               << "CR LF";
    QTest::newRow("EUC-JP") << hex("c6fccbdc0a") << "EUC-JP"
                            << "LF";
    QTest::newRow("UTF-16LE without a mark") << hex("610062000d000a00") << "UTF-16 LE"
                                             << "CR LF";
    // The label latin1 is read as windows-1252, which is not among the six encodings always
    // listed. The page's own encoding is then added as a seventh item, so that it can still be the
    // one selected.
    QTest::newRow("windows-1252: listed last")
        << QByteArray("<meta charset=\"latin1\"><p>caf\xe9</p>\r\n") << "windows-1252 (ISO-8859-1)"
        << "CR LF";
}

void TestSaveFormats::saveDialogOffersThePagesOwn() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QFETCH(QString, lineEnds);
    MainWindowFixture f;
    // Empty bytes mean no file at all: the window then starts with an empty path, as for a new
    // page.
    if (!bytes.isEmpty())
        f.writeFile("p.html", bytes);
    Form1& w = f.start(bytes.isEmpty() ? QString() : f.path("p.html"));
    // No answer is queued for the dialog, which makes it a cancel. The choices it was opened with
    // are recorded all the same, and they are all this test needs.
    w.m_name_Click(); // cancelled
    QCOMPARE(f.dialogs.asked.size(), 1);
    const QList<platform::FileDialogChoice>& choices = f.dialogs.asked[0].choices;
    QCOMPARE(choices.size(), 2);
    QCOMPARE(choices[0].label, QStringLiteral("文字コード(&E)"));
    const QStringList written{"UTF-8",  "UTF-8 (BOM 付き)", "Shift_JIS",
                              "EUC-JP", "UTF-16 LE",        "UTF-16 BE"};
    QCOMPARE(choices[0].items.mid(0, 6), written);
    // Six items when the page's encoding is one of the fixed ones, seven when it had to be added.
    QCOMPARE(choices[0].items.size(), written.contains(encoding) ? 6 : 7);
    // value() gives an empty string for an index out of range, so a wrong selection fails the
    // comparison instead of stopping the program.
    QCOMPARE(choices[0].items.value(choices[0].selected), encoding);
    QCOMPARE(choices[1].label, QStringLiteral("改行コード(&L)"));
    QCOMPARE(choices[1].items, QStringList({"CR LF", "LF"}));
    QCOMPARE(choices[1].items.value(choices[1].selected), lineEnds);
    // The file types stay as they were.
    QCOMPARE(f.dialogs.asked[0].filters.first().description,
             QStringLiteral("HTMLﾌｧｲﾙ(*.htm *.html)"));
}

void TestSaveFormats::openDialogReadsInTheChosenEncoding_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("text");    // "" when it does not read
    QTest::addColumn<QString>("message"); // the failure's reason
    // The seventh byte is E9: "<p>caf" takes six, and the space after E9 cannot continue a
    // character in UTF-8, Shift_JIS or EUC-JP.
    QTest::newRow("automatic: nothing reads it")
        << "自動判別" << QString()
        << QStringLiteral("7 バイト目が UTF-8、Shift_JIS、EUC-"
                          "JP のどれとしても読めません");
    // Byte 81 has no printable character in windows-1252 and reads as the control character
    // U+0081. It is kept in the text so that the save can write the same byte back.
    QTest::newRow("windows-1252") << "windows-1252 (ISO-8859-1)"
                                  << QStringLiteral("<p>café \x81</p>\r\n") << QString();
    QTest::newRow("EUC-JP does not fit")
        << "EUC-JP" << QString() << QStringLiteral("7 バイト目が EUC-JP として読めません");
}

void TestSaveFormats::openDialogReadsInTheChosenEncoding() {
    QFETCH(QString, chosen);
    QFETCH(QString, text);
    QFETCH(QString, message);
    MainWindowFixture f;
    const QByteArray bytes("<p>caf\xe9 \x81</p>\r\n");
    f.writeFile("p.html", bytes);
    Form1& w = f.start();
    f.dialogs.answers.enqueue(f.path("p.html"));
    f.dialogs.chosen.enqueue({chosen});
    w.m_open_Click();
    const QList<platform::FileDialogChoice>& choices = f.dialogs.asked[0].choices;
    QCOMPARE(choices.size(), 1);
    QCOMPARE(choices[0].label, QStringLiteral("文字コード(&E)"));
    // The automatic choice comes first and is preselected; the user has to pick an encoding to
    // override detection.
    QCOMPARE(choices[0].selected, 0);
    QCOMPARE(choices[0].items.mid(0, 6),
             QStringList({"自動判別", "UTF-8", "Shift_JIS", "EUC-JP", "UTF-16 LE", "UTF-16 BE"}));
    QVERIFY(choices[0].items.contains("ISO-8859-16"));
    QVERIFY(choices[0].items.contains("Big5"));
    if (text.isEmpty()) {
        // A page that cannot be read gives one message and leaves the window on its new page, with
        // no file name taken over.
        QCOMPARE(f.messages.asked.size(), 1);
        QVERIFY2(f.messages.asked[0].text.endsWith(message), qPrintable(f.messages.asked[0].text));
        QCOMPARE(w.TextFileName, QStringLiteral("New File"));
        return;
    }
    QCOMPARE(w.Text1->text(), text);
    QCOMPARE(w.DocumentEncoding.codePage, QByteArray("windows-1252"));
    // Written back as read, and what is typed in the chosen encoding, though no detection
    // would read the page so.
    w.Text1->setText(text + QStringLiteral("ü"));
    w.m_save_Click();
    QVERIFY(f.messages.asked.isEmpty());
    // The text set above ends in ü without a line end, and the save adds the CR LF: ü gives FC,
    // then 0D 0A.
    QCOMPARE(f.readFile("p.html"), bytes + "\xfc\r\n");
}

// A Shift_JIS page saved as UTF-8 (LF), then that one as Shift_JIS (CR LF): every character
// comes through both, and the meta follows each time.
void TestSaveFormats::shiftJisToUtf8AndBackKeepsEveryCharacter() {
    MainWindowFixture f;
    const QByteArray bytes = "<meta charset=\"Shift_JIS\">\r\n" + everyShiftJisCode();
    f.writeFile("sjis.html", bytes);
    Form1& w = f.start(f.path("sjis.html"));
    const QString text = w.Text1->text();
    QCOMPARE(w.DocumentEncoding.codePage, QByteArray("windows-31j"));
    // Guards the test itself: if the decoder read only a few codes, the comparisons below would
    // pass on almost nothing.
    QVERIFY(text.size() > 9000);

    f.dialogs.answers.enqueue(f.path("utf8.html"));
    f.dialogs.chosen.enqueue({"UTF-8", "LF"});
    f.messages.answers.enqueue(AnswerYes);
    QVERIFY(w.m_name_Click());
    QCOMPARE(f.messages.asked.size(), 1);
    QCOMPARE(f.messages.asked[0].text,
             QStringLiteral("ページの文字コードの宣言を UTF-8 に書き換えますか？"));
    // The rewritten declaration shows in the editor too, not just in the file. The line ends
    // differ there: the editor's text keeps CR LF, and LF is put in only as the file is written.
    QString asUtf8 = text;
    asUtf8.replace(QStringLiteral("charset=\"Shift_JIS\""), QStringLiteral("charset=\"UTF-8\""));
    QCOMPARE(w.Text1->text(), asUtf8);
    QCOMPARE(f.readFile("utf8.html"), QString(asUtf8).replace("\r\n", "\n").toUtf8());
    QCOMPARE(w.DocumentEncoding.codePage, QByteArray("UTF-8"));
    QCOMPARE(w.DocumentLineEnds, LineEnds::Lf);
    QCOMPARE(w.TextFileName, f.path("utf8.html"));
    QCOMPARE(w.Status, QStringLiteral(" "));

    f.dialogs.answers.enqueue(f.path("back.html"));
    f.dialogs.chosen.enqueue({"Shift_JIS", "CR LF"});
    f.messages.answers.enqueue(AnswerYes);
    QVERIFY(w.m_name_Click());
    // The fixture keeps every question asked, so the second conversion's is number two, at index
    // 1.
    QCOMPARE(f.messages.asked.size(), 2);
    QCOMPARE(f.messages.asked[1].text,
             QStringLiteral("ページの文字コードの宣言を Shift_JIS に書き換えますか？"));
    // Compared as text, not as bytes: windows-31j has more than one code for some characters, such
    // as 81E0 and 8790 for ≒, and only one of them can be written back. The declaration matches as
    // well, since the second rewrite restores the name it had.
    const encodings::Decoded back = encodings::decode(f.readFile("back.html"), "windows-31j");
    QVERIFY(back.ok);
    QCOMPARE(back.text, text);
}

void TestSaveFormats::declarationIsRewrittenOnConversion_data() {
    QTest::addColumn<QString>("head");    // of a UTF-8 page saved as Shift_JIS
    QTest::addColumn<int>("answer");      // to the question; 0: none is asked
    QTest::addColumn<QString>("written"); // the head saved
    QTest::newRow("meta charset") << "<meta charset=\"utf-8\">" << AnswerYes
                                  << "<meta charset=\"Shift_JIS\">";
    // Only the encoding's name is replaced; the case of the tag and its attributes, the quotes and
    // the rest of the content stay as typed.
    QTest::newRow("meta http-equiv")
        << "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">" << AnswerYes
        << "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=Shift_JIS\">";
    QTest::newRow("XML declaration") << "<?xml version=\"1.0\" encoding='utf-8'?>" << AnswerYes
                                     << "<?xml version=\"1.0\" encoding='Shift_JIS'?>";
    // One question covers both declarations, and a Yes rewrites both.
    QTest::newRow("XML declaration and meta")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><meta charset=utf-8>" << AnswerYes
        << "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><meta charset=Shift_JIS>";
    // No refuses the rewriting, not the save: the text still goes out in Shift_JIS, under the old
    // declaration.
    QTest::newRow("No keeps it") << "<meta charset=\"utf-8\">" << AnswerNo
                                 << "<meta charset=\"utf-8\">";
    QTest::newRow("no declaration") << "<title>t</title>" << 0 << "<title>t</title>";
    // x-sjis is another label for Shift_JIS, so the declaration is already right and nothing is
    // asked.
    QTest::newRow("one that names Shift_JIS already")
        << "<meta charset=\"x-sjis\">" << 0 << "<meta charset=\"x-sjis\">";
}

void TestSaveFormats::declarationIsRewrittenOnConversion() {
    QFETCH(QString, head);
    QFETCH(int, answer);
    QFETCH(QString, written);
    MainWindowFixture f;
    f.writeFile("p.html", (head + QStringLiteral("\r\n<p>日本語</p>\r\n")).toUtf8());
    Form1& w = f.start(f.path("p.html"));
    QCOMPARE(w.DocumentEncoding.codePage, QByteArray("UTF-8"));
    // Selects 日本語: five characters past the head are CR LF and "<p>". Changing utf-8 to Shift_JIS
    // makes the head four characters longer, so the selection must move along to stay on the same
    // text.
    w.Text1->setSelStart(int(head.size()) + 5);
    w.Text1->setSelLength(3);
    f.dialogs.answers.enqueue(f.path("s.html"));
    // Only the encoding is chosen; the line ends stay the page's own CR LF, as the bytes compared
    // below show.
    f.dialogs.chosen.enqueue({"Shift_JIS"});
    if (answer)
        f.messages.answers.enqueue(answer);
    QVERIFY(w.m_name_Click());
    QCOMPARE(f.messages.asked.size(), answer ? 1 : 0);
    if (answer)
        QCOMPARE(f.messages.asked[0].text,
                 QStringLiteral("ページの文字コードの宣言を Shift_JIS に書き換えますか？"));
    QCOMPARE(f.readFile("s.html"),
             written.toLatin1() + "\r\n<p>" + hex("93fa967b8cea") + "</p>\r\n");
    // The selection stays on the text it was on.
    QCOMPARE(w.Text1->selText(), QStringLiteral("日本語"));
}

void TestSaveFormats::charactersTheEncodingCannotHold_data() {
    QTest::addColumn<QString>("typed");      // after the page's text
    QTest::addColumn<int>("answer");         // to the question; 0: none is asked
    QTest::addColumn<QByteArray>("written"); // after the page's bytes; "" when nothing is
    // 〜 has a code in Shift_JIS and is written as 81 60. The other three characters become
    // references, inside the attribute value as well as in the text.
    QTest::newRow("Yes: references") << QStringLiteral("<p title=\"😀\">〜𠮷😀</p>\r\n") << AnswerYes
                                     << QByteArray("<p title=\"&#x1F600;\">\x81\x60&#x20BB7;"
                                                   "&#x1F600;</p>\r\n");
    QTest::newRow("No: nothing") << QStringLiteral("<p>😀</p>\r\n") << AnswerNo << QByteArray();
    // A script's content is not read for character references, so replacing 𠮷 there would change
    // the program. The save is refused without offering a choice, even though the 😀 before it
    // could have been replaced.
    QTest::newRow("in a script: refused")
        << QStringLiteral("<p>😀</p><script>alert('𠮷')</script>\r\n") << 0 << QByteArray();
}

void TestSaveFormats::charactersTheEncodingCannotHold() {
    QFETCH(QString, typed);
    QFETCH(int, answer);
    QFETCH(QByteArray, written);
    MainWindowFixture f;
    const QByteArray bytes = "<meta charset=\"Shift_JIS\">\r\n" + hex("93fa967b") + "\r\n";
    f.writeFile("p.html", bytes);
    Form1& w = f.start(f.path("p.html"));
    const QString text = w.Text1->text() + typed;
    w.Text1->setText(text);
    if (answer)
        f.messages.answers.enqueue(answer);
    w.m_save_Click();
    // One message in every row: the question, or the refusal when there is no answer to give.
    QCOMPARE(f.messages.asked.size(), 1);
    const QString asked = f.messages.asked[0].text;
    if (answer) {
        // Only the first row contains 〜, so it picks the wording with the count of 3. Each
        // occurrence counts: 😀 twice and 𠮷 once. The example named is the first one in the text.
        const QString question =
            typed.contains(u'〜')
                ? QStringLiteral("3 行目の「😀」など 3 文字は Shift_JIS で保存できません。"
                                 "数値文字参照 (&#x1F600;) に置き換えて保存しますか？")
                : QStringLiteral("3 行目の「😀」など 1 文字は Shift_JIS で保存できません。"
                                 "数値文字参照 (&#x1F600;) に置き換えて保存しますか？");
        QCOMPARE(asked, question);
    } else {
        // The refusal names the character inside the script, 𠮷, and not the 😀 that comes first on
        // the same line.
        QVERIFY2(asked.contains(QStringLiteral("3 行目の「𠮷」(U+20BB7)")), qPrintable(asked));
        QVERIFY2(asked.contains(QStringLiteral("この文字は Shift_JIS で保存できません")),
                 qPrintable(asked));
    }
    // With nothing written, this checks that the file still has exactly its old bytes.
    QCOMPARE(f.readFile("p.html"), bytes + written);
    // The editor keeps the characters themselves.
    QCOMPARE(w.Text1->text(), text);
    // The star marks unsaved changes: it stays after a No or a refusal and goes once the page is
    // saved.
    QCOMPARE(w.Status, written.isEmpty() ? QStringLiteral("*") : QStringLiteral(" "));
}

// A page read in an encoding the user chose, whose old content a write in place left behind: the
// next start offers it back read in that encoding, though detection reads it in none.
void TestSaveFormats::oldContentComesBackInTheChosenEncoding() {
    MainWindowFixture f;
    const QByteArray old("<p>caf\xe9 \x81</p>\r\n");
    f.writeFile("p.html", "<p>damaged");
    platform::Journal j;
    j.pagePath = f.path("p.html");
    j.processId = 1;
    j.processStart = 1; // no running process started at tick 1
    j.codePage = "windows-1252";
    // The body holds the page's raw bytes, not text, so the code page recorded above is what tells
    // the next start how to read them.
    j.content = platform::Journal::Content::Bytes;
    j.body = old;
    // The journal must be in its folder before the window starts, since it is the start that looks
    // for it. The 1 in its path is the process id set above.
    QVERIFY(platform::writeJournal(platform::journalPath(journalFolder(), j.pagePath, 1), j));
    f.messages.answers.enqueue(AnswerYes);
    Form1& w = f.start(f.path("p.html"));
    QCOMPARE(f.messages.asked.size(), 1);
    QCOMPARE(w.Text1->text(), QStringLiteral("<p>café \x81</p>\r\n"));
    QCOMPARE(w.DocumentEncoding.codePage, QByteArray("windows-1252"));
    w.m_save_Click();
    // The old bytes come back exactly, E9 and 81 included, which shows the recorded encoding was
    // used for writing as well as for reading.
    QCOMPARE(f.readFile("p.html"), old);
}

QTEST_MAIN(TestSaveFormats)
#include "tst_saveformats.moc"
