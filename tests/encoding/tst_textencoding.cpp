// Reading Japanese text in the encoding it came in, and writing it back the same way.
#include "encoding/CharsetDeclaration.h"
#include "encoding/CodePage.h"
#include "encoding/TextEncoding.h"
#include "encoding/TextLines.h"

#include <QtTest>
#include <utility>

using encodings::TextEncoding;

// Checks how bytes become text and text becomes bytes again: which encoding is found, whether an
// unchanged text gives back the same bytes, and when a write is refused. Reading yields a text
// together with an encoding, and that encoding is what the writing calls take, since it carries
// the mark and the character forms of the file besides the code page. Most tests take their rows
// from a _data slot, and the round trip borrows those of detection, so a row added there must hold
// for both. The system code page is passed in as an argument, so results do not depend on the
// machine's own.
class TestTextEncoding : public QObject {
    Q_OBJECT
private slots:
    void detects_data();
    void detects();
    void roundTripsByteForByte_data();
    void roundTripsByteForByte();
    void refusesWhatNothingReads();
    void refusesFilesWithNulsThatAreNoUtf16_data();
    void refusesFilesWithNulsThatAreNoUtf16();
    void writeThatWouldReadOtherwiseIsRefused_data();
    void writeThatWouldReadOtherwiseIsRefused();
    void typedJapaneseInAnUncertainPageIsRefused_data();
    void typedJapaneseInAnUncertainPageIsRefused();
    void lineFilesFollowTheSameDetection_data();
    void lineFilesFollowTheSameDetection();
    void metaCharset_data();
    void metaCharset();
    void unrepresentableCharacter();
    void realPages_data();
    void realPages();
    void controlCodesStayInAnAsciiPage();
    void errorOffsetCountsTheByteOrderMark_data();
    void errorOffsetCountsTheByteOrderMark();
    void formsTheFileUsedTravelWithTheEncoding();
    void pagesReadInTheEncodingTheyDeclare_data();
    void pagesReadInTheEncodingTheyDeclare();
    void declarationsAreFoundAndRewritten_data();
    void declarationsAreFoundAndRewritten();
};

namespace {

// One sentence as its characters and in each encoding's bytes.
const QString kSentence = QStringLiteral("これは日本語のページです。");
// Derived from kSentence, which must stay above it: constants in one file are initialised in the
// order they are written.
const QByteArray kSentenceUtf8 = kSentence.toUtf8();
// 13 characters of two bytes each. The second bytes of ペ, ー and ジ are 79, 5B and 57, which alone
// would be ASCII, so a reader cannot take every byte below 80 for a character of its own.
const QByteArray kSentenceSjis("\x82\xb1\x82\xea\x82\xcd\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83"
                               "\x79\x81\x5b\x83\x57\x82\xc5\x82\xb7\x81\x42",
                               26);
// The same 13 characters, here with both bytes of each above 7F.
const QByteArray kSentenceEuc("\xa4\xb3\xa4\xec\xa4\xcf\xc6\xfc\xcb\xdc\xb8\xec\xa4\xce\xa5"
                              "\xda\xa1\xbc\xa5\xb8\xa4\xc7\xa4\xb9\xa1\xa3",
                              26);
const QByteArray kUtf8Bom("\xef\xbb\xbf");

// ASCII parts of pages: charset declarations and a line of markup.
const QByteArray kEucMeta = "<meta charset=\"EUC-JP\">";
const QByteArray kSjisMeta = "<meta charset=\"shift_jis\">";
const QByteArray kSjisHttpEquiv =
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">";
// Holds no byte above 7F, so UTF-8, Shift_JIS and EUC-JP read it alike and its bytes tell nothing
// about the encoding.
const QByteArray kAsciiLine = "<p>hello</p>\r\n";

// A page of half-width katakana in EUC-JP, as pages for older mobile phones were written.
const QString kHalfWidthPage = QStringLiteral(
    "<html><head><title>ﾒﾆｭｰ</title></head>\r\n<body>\r\n<p>ﾄｯﾌﾟﾍﾟｰｼﾞ</p>\r\n"
    "<p>ｹﾞｰﾑ ｱﾌﾟﾘｹｰｼｮﾝ ﾀﾞｳﾝﾛｰﾄﾞ</p>\r\n<p>ﾒｰﾙ ﾊﾟｽﾜｰﾄﾞ ｻｰﾋﾞｽ</p>\r\n</body></html>\r\n");
// Made by the encoder itself, so this page tests detection and not the byte values; the short rows
// with their 8E pairs spelled out pin those down.
const QByteArray kHalfWidthPageEuc = encodings::encode(kHalfWidthPage, "EUC-JP").bytes;

// A page in UTF-16LE without a mark: its bytes and its text.
QByteArray utf16le(const QString& text) {
    // Copies the UTF-16 units as they lie in memory, which gives UTF-16LE on a little-endian
    // machine. size() counts units, not characters, hence two bytes for each.
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}
// Takes its argument by value, so the caller's bytes stay as they are. Turns UTF-16LE into
// UTF-16BE by swapping pairs: 61 00 becomes 00 61. An odd last byte would be left in place.
QByteArray swapped(QByteArray bytes) {
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}
// The text holds 一, U+4E00, whose low byte is NUL. In UTF-16LE that NUL falls at an even offset
// while those of the ASCII letters fall at odd ones, so detection cannot count on finding NULs on
// one side alone.
const QString kUtf16Text = QStringLiteral(
    "<html><head><title>日本語のページ</title></head>\r\n<body><p>一二三、これは UTF-16 です。"
    "</p></body></html>\r\n");
const std::pair<QByteArray, QString> kUtf16Page{utf16le(kUtf16Text), kUtf16Text};

// The system code pages the rows run under, with the name their rows carry.
struct SystemPage {
    QByteArray codePage;
    const char* name;
};
const SystemPage kUtf8System{"UTF-8", "UTF-8"};
const SystemPage kSjisSystem{"windows-31j", "Shift_JIS"};

// Writes one row of detects_data. The values must be streamed in the order its columns are added:
// bytes, system, codePage, bom, text. The system's name goes into the row name to keep the names
// of the two rounds apart.
void addRow(const SystemPage& system, const char* name, const QByteArray& bytes,
            const QByteArray& codePage, bool bom, const QString& text) {
    QTest::addRow("%s on %s", name, system.name)
        << bytes << system.codePage << codePage << bom << text;
}

} // namespace

void TestTextEncoding::detects_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("system");
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<bool>("bom");
    QTest::addColumn<QString>("text");
    const QString halfWidthKana = QStringLiteral("ﾌｧｲﾙ");
    const QString hiragana = QStringLiteral("あ");
    // Both rounds expect the same code page for the same bytes, except for the ASCII-only and the
    // empty file, where nothing in the bytes decides and the system's is taken.
    for (const SystemPage& system : {kUtf8System, kSjisSystem}) {
        addRow(system, "utf-8", kSentenceUtf8, "UTF-8", false, kSentence);
        // The mark shows up in the bom flag and not in the text; the round trip then has to put it
        // back.
        addRow(system, "utf-8 bom", kUtf8Bom + kSentenceUtf8, "UTF-8", true, kSentence);
        addRow(system, "shift_jis", kSentenceSjis, "windows-31j", false, kSentence);
        addRow(system, "euc-jp", kSentenceEuc, "EUC-JP", false, kSentence);
        addRow(system, "euc-jp meta", kEucMeta + kSentenceEuc, "EUC-JP", false,
               QString::fromLatin1(kEucMeta) + kSentence);
        addRow(system, "shift_jis http-equiv", kSjisHttpEquiv + kSentenceSjis, "windows-31j", false,
               QString::fromLatin1(kSjisHttpEquiv) + kSentence);
        addRow(system, "ascii only", kAsciiLine, system.codePage, false,
               QString::fromLatin1(kAsciiLine));
        // ASCII alone fits every candidate, so here the meta decides, against the system's code
        // page too.
        addRow(system, "ascii with sjis meta", kSjisMeta + "<p>hi</p>", "windows-31j", false,
               QString::fromLatin1(kSjisMeta + "<p>hi</p>"));
        // In Shift_JIS these are four single-byte katakana, while EUC-JP would pair the same bytes
        // into two characters.
        addRow(system, "half-width kana sjis", QByteArray("\xcc\xa7\xb2\xd9", 4), "windows-31j",
               false, halfWidthKana);
        addRow(system, "short sjis", QByteArray("\x82\xa0", 2), "windows-31j", false, hiragana);
        // A4 A2 A4 A4 is あい in EUC-JP but also ､｢､､ in Shift_JIS, where each of these bytes is a
        // half-width character. EUC-JP is therefore expected only under the UTF-8 system, and
        // nothing is stated for the Shift_JIS one.
        if (system.codePage == kUtf8System.codePage) {
            addRow(system, "short euc, kana decide", QByteArray("\xa4\xa2\xa4\xa4", 4), "EUC-JP",
                   false, QStringLiteral("あい"));
            addRow(system, "kana decide between sjis and euc",
                   QByteArray("\xa4\xd2\xa4\xe9\xa4\xac\xa4\xca\xa4\xc8\xa5\xab\xa5\xbf\xa5\xab"
                              "\xa5\xca",
                              18),
                   "EUC-JP", false, QStringLiteral("ひらがなとカタカナ"));
        }
        // Shift_JIS's unassigned single bytes, as Windows reads them, where a meta names it.
        addRow(system, "shift_jis meta, unassigned single bytes",
               kSjisMeta + "\x82\xa0\x80\xa0\xfd\xfe\xff", "windows-31j", false,
               QString::fromLatin1(kSjisMeta) + QStringLiteral("あ\u0080\uF8F0\uF8F1\uF8F2\uF8F3"));
        // Read as Shift_JIS these rare kanji would end in FD, read as U+F8F1, and score no worse.
        addRow(system, "euc-jp whose shift_jis reading holds an unassigned byte",
               QByteArray("\xd0\xb3\xd0\xb3\x8f\xf3\xfd"), "EUC-JP", false,
               QStringLiteral("亞亞Ⅰ"));
        // EUC-JP half-width katakana are 8E and a byte A1-DF, which Shift_JIS reads as a run of
        // the same 63 kanji (叱実芝...): such a run counts against Shift_JIS.
        addRow(system, "euc-jp half-width katakana alone, short", QByteArray("\x8e\xb6\x8e\xc0"),
               "EUC-JP", false, QStringLiteral("ｶﾀ"));
        addRow(system, "euc-jp half-width katakana in markup",
               QByteArray("<p>\x8e\xb6\x8e\xc0\x8e\xb6\x8e\xc5</p>"), "EUC-JP", false,
               QStringLiteral("<p>ｶﾀｶﾅ</p>"));
        addRow(system, "euc-jp half-width katakana, long page", kHalfWidthPageEuc, "EUC-JP", false,
               kHalfWidthPage);
        // Read as Shift_JIS, the first four bytes would be the half-width ｽｪﾎｻ and the rest a run
        // of four kanji.
        addRow(system, "euc-jp half-width katakana beside kanji",
               QByteArray("\xbd\xaa\xce\xbb\x8e\xba\x8e\xb0\x8e\xc4\x8e\xde"), "EUC-JP", false,
               QStringLiteral("終了ｺｰﾄﾞ"));
        // True Shift_JIS of those kanji: one at a time, or beside kana, they stay Shift_JIS.
        addRow(system, "shift_jis kanji that half-width katakana spell, alone",
               QByteArray("<title>\x8e\xc0</title>"), "windows-31j", false,
               QStringLiteral("<title>実</title>"));
        // Markup stands between the two kanji, so they make no run and do not count as EUC-JP
        // katakana.
        addRow(system, "shift_jis kanji that half-width katakana spell, apart",
               QByteArray("<p>\x8e\xc0</p><p>\x8e\xb6</p>"), "windows-31j", false,
               QStringLiteral("<p>実</p><p>叱</p>"));
        // Here two such kanji do stand together, but the kana after them begin with 82, which
        // starts no EUC-JP character.
        addRow(system, "shift_jis kanji that half-width katakana spell, with kana",
               QByteArray("\x8e\xc0\x8e\xbf\x82\xc5\x82\xb7"), "windows-31j", false,
               QStringLiteral("実質です"));
        // UTF-16 without a mark, known by its NULs, and written back without one.
        addRow(system, "utf-16le without bom", QByteArray("a\0b\0\r\0\n\0", 8), "UTF-16LE", false,
               QStringLiteral("ab\r\n"));
        addRow(system, "utf-16be without bom", QByteArray("\0a\0b\0\r\0\n", 8), "UTF-16BE", false,
               QStringLiteral("ab\r\n"));
        addRow(system, "utf-16le page without bom", kUtf16Page.first, "UTF-16LE", false,
               kUtf16Page.second);
        addRow(system, "utf-16be page without bom", swapped(kUtf16Page.first), "UTF-16BE", false,
               kUtf16Page.second);
        // Non-ASCII bytes that are valid UTF-8 outweigh the declaration, unlike the ASCII page
        // above, which follows its meta.
        addRow(system, "meta lies, utf-8 wins", kSjisMeta + kSentenceUtf8, "UTF-8", false,
               QString::fromLatin1(kSjisMeta) + kSentence);
        // With no bytes to judge by, the file still reads successfully, as an empty text in the
        // system's code page.
        addRow(system, "empty", QByteArray("", 0), system.codePage, false, QString::fromUtf8(""));
    }
    // eucJP-ms rows, read as EUC-JP with or without a meta, even where Shift_JIS is the system's.
    addRow(kSjisSystem, "eucJP-ms IBM row with meta", kEucMeta + "\x8f\xf4\xfb\xa4\xa2", "EUC-JP",
           false, QString::fromLatin1(kEucMeta) + QStringLiteral("髙あ"));
    addRow(kSjisSystem, "eucJP-ms IBM row, no meta", QByteArray("\x8f\xf4\xfb\xa4\xa2"), "EUC-JP",
           false, QStringLiteral("髙あ"));
    // The opposite direction of the Shift_JIS meta rows: the declaration turns an ASCII page away
    // from a Shift_JIS system.
    addRow(kSjisSystem, "meta utf-8, ascii only", QByteArray("<meta charset=utf-8>"), "UTF-8",
           false, QStringLiteral("<meta charset=utf-8>"));
}

void TestTextEncoding::detects() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, system);
    QFETCH(QByteArray, codePage);
    QFETCH(bool, bom);
    QFETCH(QString, text);
    const encodings::DetectedText d = encodings::decodeDetected(bytes, system);
    // Checked first because a failed check ends the test function, so the values below are
    // compared only after a successful read.
    QVERIFY(d.ok);
    QCOMPARE(d.encoding.codePage, codePage);
    QCOMPARE(d.encoding.bom, bom);
    QCOMPARE(d.text, text);
}

// Uses the detection rows as they are. The round trip fetches just the bytes and the system, and
// leaves the expected values alone.
void TestTextEncoding::roundTripsByteForByte_data() {
    detects_data();
}

void TestTextEncoding::roundTripsByteForByte() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, system);
    const encodings::DetectedText d = encodings::decodeDetected(bytes, system);
    QVERIFY(d.ok);
    // Passes the whole encoding that was found, not just its code page: the row with a mark gets
    // its EF BB BF back only through the bom flag.
    const encodings::Encoded e = encodings::encodeAs(d.text, d.encoding);
    QVERIFY(e.ok);
    QCOMPARE(e.bytes, bytes);
}

void TestTextEncoding::refusesWhatNothingReads() {
    // 0x80 is invalid in UTF-8 and EUC-JP, and Shift_JIS reads it only where a meta names
    // Shift_JIS, whatever the system's code page: a broken UTF-8 file is not taken for it.
    const encodings::DetectedText d =
        encodings::decodeDetected(QByteArray("ab\x80\xff", 4), "UTF-8");
    QVERIFY(!d.ok);
    // The two ASCII letters read in any of the candidates, so the failure is reported at the 80
    // that follows them.
    QCOMPARE(d.errorOffset, 2);
    const encodings::DetectedText s =
        encodings::decodeDetected(QByteArray("\x82\xa0\xfd\x82\xa0"), "windows-31j");
    // 82 A0 is あ, then FD at offset 2 is unassigned. A Shift_JIS system is not enough to let it
    // through, whereas the detection row with a Shift_JIS meta reads the same byte as U+F8F1.
    QVERIFY(!s.ok);
    QCOMPARE(s.errorOffset, 2);
}

void TestTextEncoding::refusesFilesWithNulsThatAreNoUtf16_data() {
    QTest::addColumn<QByteArray>("bytes");
    // Where the bytes do not pass for UTF-16 this is the first NUL; where they do, it is the place
    // at which the UTF-16 breaks.
    QTest::addColumn<qsizetype>("offset");
    // The first NUL is at 8. The 89 at offset 0 is not valid UTF-8 either, but the NUL is what
    // gets reported.
    QTest::newRow("png header") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0", 20)
                                << qsizetype(8);
    // The literal is split after \x7f because the E that follows is a hex digit and would be read
    // into the escape.
    QTest::newRow("elf header") << QByteArray("\x7f"
                                              "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0",
                                              20)
                                << qsizetype(7);
    // Taken as UTF-16LE this would be a, U+0000, b, U+0000 and so on, so the NULs are no sign of
    // UTF-16 text here.
    QTest::newRow("utf-32le") << QByteArray("a\0\0\0b\0\0\0\r\0\0\0\n\0\0\0", 16) << qsizetype(1);
    QTest::newRow("one NUL in ascii") << QByteArray("<p>a\0b</p>\r\n", 11) << qsizetype(4);
    QTest::newRow("NUL in shift_jis") << QByteArray("\x82\xa0\0\x82\xa2", 5) << qsizetype(2);
    // Two whole units, then half of one: the offset is 4, where the incomplete character starts,
    // and not the first NUL at 1.
    QTest::newRow("utf-16le cut in the middle of a character")
        << QByteArray("a\0b\0c", 5) << qsizetype(4);
    // 01 D8 is the unit D801, the first half of a surrogate pair, and the c after it is no second
    // half. The offset is that of the unit itself.
    QTest::newRow("utf-16le with a lone surrogate") << QByteArray("a\0b\0\x01\xd8"
                                                                  "c\0d\0",
                                                                  10)
                                                    << qsizetype(4);
}

void TestTextEncoding::refusesFilesWithNulsThatAreNoUtf16() {
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, offset);
    // The refusal and its offset must be the same under each system: a system code page does not
    // make a file with stray NULs readable.
    for (const QByteArray system : {"UTF-8", "windows-31j", "EUC-JP"}) {
        const encodings::DetectedText d = encodings::decodeDetected(bytes, system);
        QVERIFY(!d.ok);
        QCOMPARE(d.errorOffset, offset);
    }
}

// A whole file's bytes are written only when they read back as what was written: typed text
// must not tip a guessed reading over to another encoding, which would read the old text and
// the new as other characters.
void TestTextEncoding::writeThatWouldReadOtherwiseIsRefused_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("system");
    QTest::addColumn<QString>("typed");
    // Null and empty differ here: a null value expects the write to go through, any other value
    // expects a refusal and gives the encoding reported with it.
    QTest::addColumn<QByteArray>("readsAs");                   // null: written
    const QByteArray sjisKanji("<p>\x8e\xc0");                 // 実, Shift_JIS by a guess
    QTest::newRow("guessed shift_jis, typed kanji make a run") // 実質 reads as EUC-JP ﾀｿ
        << sjisKanji << QByteArray("UTF-8") << QStringLiteral("質") << QByteArray("EUC-JP");
    // です adds 82 C5 82 B7, which EUC-JP cannot read, so the run of kanji no longer tips the page
    // over.
    QTest::newRow("guessed shift_jis, typed kana decide")
        << sjisKanji << QByteArray("UTF-8") << QStringLiteral("質です") << QByteArray();
    // The same run of kanji as in the first row, but the meta settles the encoding, so nothing is
    // left to guess.
    QTest::newRow("shift_jis by its meta")
        << kSjisMeta + sjisKanji << QByteArray("UTF-8") << QStringLiteral("質") << QByteArray();
    // The page has no Japanese of its own; it gets Shift_JIS from the system. The typed text
    // becomes 8E C0 8E BF, which reads back as half-width katakana in EUC-JP.
    QTest::newRow("ascii page on a shift_jis system")
        << QByteArray("<p>") << QByteArray("windows-31j") << QStringLiteral("実質")
        << QByteArray("EUC-JP");
    // The page would now read as EUC-JP instead of UTF-8, but it is ASCII throughout and its text
    // comes out the same. What has to match is the text, not the code page.
    QTest::newRow("ascii page, a meta typed that names another charset")
        << QByteArray("<p>") << QByteArray("UTF-8") << QStringLiteral("<meta charset=euc-jp>")
        << QByteArray();
    // The expected value is not null, so the write is refused: with a NUL and no mark, the page
    // would no longer be read as UTF-8.
    QTest::newRow("NUL typed into a utf-8 page")
        << kSentenceUtf8 << QByteArray("UTF-8") << QStringLiteral("\u0000") << QByteArray("");
    // The typed characters add two more 8E pairs, so the page still reads as EUC-JP.
    QTest::newRow("euc-jp half-width katakana, more typed")
        << QByteArray("\x8e\xb6\x8e\xc0") << QByteArray("UTF-8") << QStringLiteral("ｶﾅ")
        << QByteArray();
}

void TestTextEncoding::writeThatWouldReadOtherwiseIsRefused() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, system);
    QFETCH(QString, typed);
    QFETCH(QByteArray, readsAs);
    const encodings::DetectedText d = encodings::decodeDetected(bytes, system);
    QVERIFY(d.ok);
    // The unedited text goes first: a file that could be read must be writable again, byte for
    // byte, before typing is judged.
    const encodings::Encoded unchanged = encodings::encodeFile(d.text, d.encoding, system);
    QVERIFY(unchanged.ok);
    QCOMPARE(unchanged.bytes, bytes);
    const encodings::Encoded e = encodings::encodeFile(d.text + typed, d.encoding, system);
    // A refusal must also carry its reason in readsOtherwise, so failing for another cause, such
    // as a character the encoding lacks, does not pass.
    QCOMPARE(e.ok, readsAs.isNull());
    QCOMPARE(e.readsOtherwise, !readsAs.isNull());
    if (readsAs.isNull()) {
        // Reads the written bytes independently of encodeFile's own check, under the same system,
        // and compares the whole text.
        const encodings::DetectedText again = encodings::decodeDetected(e.bytes, system);
        QVERIFY(again.ok);
        QCOMPARE(again.text, d.text + typed);
    } else {
        QCOMPARE(e.readsAs, readsAs);
    }
}

// Bytes that Shift_JIS and EUC-JP read equally well (ｶﾀｶﾅ, or two level-1 kanji) are read by a
// guess: Japanese typed into them would, if the guess was wrong, sit in one encoding beside text
// in the other. It is written only once a meta declares the encoding; ASCII always is.
void TestTextEncoding::typedJapaneseInAnUncertainPageIsRefused_data() {
    QTest::addColumn<QString>("typed");
    // The opposite of the readsAs column in the test before: here a value means that the write
    // goes through, and names the encoding the result reads in.
    QTest::addColumn<QByteArray>("readsAs"); // null: refused
    // あ is written as 82 A0, which EUC-JP cannot read, so the page would read back as the same
    // text. It is refused all the same, because the page's own characters were only guessed.
    QTest::newRow("japanese") << QStringLiteral("あ") << QByteArray();
    QTest::newRow("half-width katakana") << QStringLiteral("ｱ") << QByteArray();
    // ASCII has the same bytes in both encodings, so it cannot end up beside text in another one.
    QTest::newRow("ascii") << QStringLiteral("<b>") << QByteArray("windows-31j");
    // The meta and the Japanese text arrive in the same edit; the declaration counts at once and
    // the text need not wait for a second write.
    QTest::newRow("japanese with a meta naming the encoding")
        << QStringLiteral("<meta charset=shift_jis>あ") << QByteArray("windows-31j");
    // The bytes beyond ASCII are all the file's own: read as EUC-JP, as the meta says.
    QTest::newRow("a meta naming the other encoding")
        << QStringLiteral("<meta charset=euc-jp>") << QByteArray("EUC-JP");
}

void TestTextEncoding::typedJapaneseInAnUncertainPageIsRefused() {
    QFETCH(QString, typed);
    QFETCH(QByteArray, readsAs);
    // Four single-byte katakana in Shift_JIS or two double-byte characters in EUC-JP. Without the
    // 8E prefix of EUC-JP's own half-width katakana, there is no run that would decide.
    const QByteArray bytes("<p>\xb6\xc0\xb6\xc5</p>");
    const encodings::DetectedText d = encodings::decodeDetected(bytes, "UTF-8");
    QVERIFY(d.ok);
    QCOMPARE(d.text, QStringLiteral("<p>ｶﾀｶﾅ</p>"));
    QVERIFY(d.encoding.uncertain);
    const encodings::Encoded unchanged = encodings::encodeFile(d.text, d.encoding, "UTF-8");
    QVERIFY(unchanged.ok);
    QCOMPARE(unchanged.bytes, bytes);
    // The typed text goes in front, so a typed meta precedes the page's own characters and those
    // remain at the end of the bytes.
    const encodings::Encoded e = encodings::encodeFile(typed + d.text, d.encoding, "UTF-8");
    QCOMPARE(e.ok, !readsAs.isNull());
    QCOMPARE(e.uncertain, readsAs.isNull());
    if (e.ok) {
        // The file's own bytes must survive unconverted. With the EUC-JP meta, encoding ｶﾀｶﾅ
        // afresh would give 8E B6 8E C0 8E B6 8E C5 and fail here; the bytes stay B6 C0 B6 C5 and
        // now read as other characters.
        QVERIFY(e.bytes.endsWith(bytes));
        QCOMPARE(encodings::decodeDetected(e.bytes, "UTF-8").encoding.codePage, readsAs);
    }
}

// The settings file and the tag list are read in the encoding detection finds; a line that
// encoding cannot read shows as it reads in the other Japanese encoding, else as Latin-1.
void TestTextEncoding::lineFilesFollowTheSameDetection_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QStringList>("lines");
    // Ten units of two bytes, with あ as 42 30. Line ends take four bytes here, so lines cannot be
    // cut by looking for the bytes 0D 0A.
    QTest::newRow("utf-16le without bom")
        << QByteArray("[\0a\0]\0\r\0\n\0k\0=\0\x42\x30\r\0\n\0", 20) << QByteArray("UTF-16LE")
        << QStringList{QStringLiteral("[a]"), QStringLiteral("k=あ")};
    QTest::newRow("euc-jp half-width katakana")
        << QByteArray("[a]\r\nk=\x8e\xb6\x8e\xc0\r\n") << QByteArray("EUC-JP")
        << QStringList{QStringLiteral("[a]"), QStringLiteral("k=ｶﾀ")};
    // The third line is not valid UTF-8, so the file as a whole is not either; the other two lines
    // still settle it as UTF-8. The 5C in 表 is written as an escaped backslash.
    QTest::newRow("utf-8 with one shift_jis line")
        << QByteArray("<\xe8\xa1\xa8>\r\n<\xe8\xa6\x8b>\r\n\x95\\\x8e\xa6\r\n")
        << QByteArray("UTF-8")
        << QStringList{QStringLiteral("<表>"), QStringLiteral("<見>"), QStringLiteral("表示")};
    // In Shift_JIS the third line fails at its second byte, FE, which is unassigned, so it is
    // shown as EUC-JP.
    QTest::newRow("shift_jis with one euc-jp line")
        << QByteArray("<\x95\\>\r\n<\x8c\xa9>\r\n\xc6\xfe\xce\xcf\r\n") << QByteArray("windows-31j")
        << QStringList{QStringLiteral("<表>"), QStringLiteral("<見>"), QStringLiteral("入力")};
    QTest::newRow("euc-jp with one shift_jis line")
        << QByteArray("\xc6\xfe\xce\xcf\r\n\xa4\xa2\r\n\x82\xa0\r\n") << QByteArray("EUC-JP")
        << QStringList{QStringLiteral("入力"), QStringLiteral("あ"), QStringLiteral("あ")};
    // FF FE is a UTF-16 mark only at the start of a file. Here it opens the second line, fits
    // neither Japanese encoding and is shown as Latin-1.
    QTest::newRow("a line nothing reads")
        << QByteArray("<p>\r\n\xff\xfe\r\n") << QByteArray("UTF-8")
        << QStringList{QStringLiteral("<p>"), QStringLiteral("ÿþ")};
}

void TestTextEncoding::lineFilesFollowTheSameDetection() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, codePage);
    QFETCH(QStringList, lines);
    // The encoding is found once for the whole file, then used to cut it into lines. Each line is
    // turned into text separately, so one unreadable line does not spoil the others.
    const TextEncoding encoding = encodings::lineFileEncoding(bytes, "UTF-8");
    QCOMPARE(encoding.codePage, codePage);
    QStringList shown;
    for (const encodings::ByteLine& line : encodings::byteLines(bytes, encoding))
        shown << encodings::lineTextShown(bytes, line, encoding, "UTF-8");
    // Comparing whole lists also checks that the final line end does not produce an extra empty
    // line.
    QCOMPARE(shown, lines);
}

void TestTextEncoding::metaCharset_data() {
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QByteArray>("codePage");
    // Tag and attribute names are matched without regard to case, and the label comes back as the
    // code page name used elsewhere, windows-31j.
    QTest::newRow("charset") << QByteArray("<META CHARSET=shift_jis>") << QByteArray("windows-31j");
    QTest::newRow("quoted, spaces")
        << QByteArray("<meta charset = 'euc-jp' />") << QByteArray("EUC-JP");
    QTest::newRow("http-equiv")
        << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html;charset=x-sjis\">")
        << QByteArray("windows-31j");
    // An empty result covers both a label that is not reported here and a page that declares
    // nothing.
    QTest::newRow("other charset") << QByteArray("<meta charset=\"iso-8859-1\">") << QByteArray();
    // The words stand in the page's text and not in a meta tag, so they declare nothing.
    QTest::newRow("none") << QByteArray("<p>charset=shift_jis</p>") << QByteArray();
    // The 5000 spaces push the meta past the first 4096 bytes, where it is no longer looked for.
    QTest::newRow("beyond 4 KB") << QByteArray(5000, ' ') + "<meta charset=euc-jp>" << QByteArray();
}

void TestTextEncoding::metaCharset() {
    QFETCH(QByteArray, html);
    QFETCH(QByteArray, codePage);
    QCOMPARE(encodings::metaCharset(html), codePage);
}

void TestTextEncoding::unrepresentableCharacter() {
    const QString text = QStringLiteral("日本語 한국어");
    const encodings::Encoded e = encodings::encodeAs(text, TextEncoding{"windows-31j", false});
    QVERIFY(!e.ok);
    // Counts characters of the text, not bytes: 日本語 takes 0 to 2, the space is 3, and the first
    // Hangul is at 4.
    QCOMPARE(e.errorIndex, 4);
    // The same text goes through in UTF-8, so the refusal above comes from the target encoding and
    // not from the text.
    QVERIFY(encodings::encodeAs(text, TextEncoding{"UTF-8", true}).ok);
}

void TestTextEncoding::realPages_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("system");
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QString>("text");

    struct Content {
        const char* name;
        QString text;
    };
    // The Japanese samples are short on purpose for the test's reach: 大学 leaves detection two
    // kanji to go by. A new entry must be either ASCII throughout or begin with a character beyond
    // ASCII, because the rows below judge it by its first character.
    const Content contents[] = {
        {"kana", QStringLiteral("これは日本語のページです。")},
        {"kanji only", QStringLiteral("大学")},
        {"half-width kana", QStringLiteral("ｺﾝﾋﾟｭｰﾀ")},
        {"ascii only", QStringLiteral("Hello")},
    };
    // charset is the label written into the page and codePage the name the library uses; for
    // Shift_JIS they differ.
    struct Page {
        const char* name;
        QByteArray codePage;
        const char* charset;
    };
    const Page pages[] = {{"UTF-8", "UTF-8", "UTF-8"},
                          {"Shift_JIS", "windows-31j", "Shift_JIS"},
                          {"EUC-JP", "EUC-JP", "EUC-JP"}};
    // Every combination gets a row: 2 systems, 3 encodings, with and without a meta, 4 contents,
    // 48 in all.
    for (const QByteArray& system : {QByteArray("UTF-8"), QByteArray("windows-31j")}) {
        for (const Page& page : pages) {
            for (const bool withMeta : {false, true}) {
                for (const Content& content : contents) {
                    const QString meta =
                        withMeta ? QStringLiteral("<meta charset=\"%1\">").arg(page.charset)
                                 : QString();
                    const QString html = QStringLiteral("<html><head>") + meta +
                                         QStringLiteral("<title>") + content.text +
                                         QStringLiteral("</title></head></html>\r\n");
                    const encodings::Encoded bytes = encodings::encode(html, page.codePage);
                    QVERIFY(bytes.ok);
                    // Looks at the first character only, which is enough for the four contents
                    // above.
                    const bool ascii = QStringView(content.text).front().unicode() < 0x80;
                    QByteArray expected = page.codePage;
                    // An EUC-JP page with just "Hello" and no meta has the same bytes as a UTF-8
                    // one, so on a windows-31j system windows-31j is the expected answer.
                    if (ascii && !withMeta)
                        expected = system; // nothing tells: the system's
                    QTest::addRow("%s page, %s, %s, %s system", page.name,
                                  withMeta ? "meta" : "no meta", content.name, system.constData())
                        << bytes.bytes << system << expected
                        << (expected == page.codePage ? html : QString());
                }
            }
        }
    }
}

void TestTextEncoding::realPages() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, system);
    QFETCH(QByteArray, codePage);
    QFETCH(QString, text);
    const encodings::DetectedText d = encodings::decodeDetected(bytes, system);
    QVERIFY(d.ok);
    QCOMPARE(d.encoding.codePage, codePage);
    // The row leaves the text empty where the system's encoding is expected instead of the page's
    // own. The code page and the bytes written back are still checked then.
    if (!text.isEmpty())
        QCOMPARE(d.text, text);
    const encodings::Encoded again = encodings::encodeAs(d.text, d.encoding);
    QVERIFY(again.ok);
    QCOMPARE(again.bytes, bytes);
}

void TestTextEncoding::controlCodesStayInAnAsciiPage() {
    // Some Shift_JIS tables swap 1A, 1C and 7F; typed Japanese must not move them either.
    const QByteArray bytes("<meta charset=\"Shift_JIS\">\x1a\x1c\x7f", 29);
    // The page is ASCII throughout, so the Shift_JIS asserted below comes from its meta and not
    // from the UTF-8 system.
    const encodings::DetectedText d = encodings::decodeDetected(bytes, "UTF-8");
    QVERIFY(d.ok);
    QCOMPARE(d.encoding.codePage, QByteArray("windows-31j"));
    QCOMPARE(d.text.right(3), QString::fromLatin1("\x1a\x1c\x7f"));
    // The added あ takes the text beyond ASCII, so the control codes now pass through the Shift_JIS
    // conversion itself.
    const encodings::Encoded e = encodings::encodeAs(d.text + QStringLiteral("あ"), d.encoding);
    QVERIFY(e.ok);
    // Expects the old bytes untouched and 82 A0 after them; a table that swaps the codes would
    // change the three bytes before it.
    QCOMPARE(e.bytes, bytes + "\x82\xa0");
}

void TestTextEncoding::errorOffsetCountsTheByteOrderMark_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("offset");
    // Three bytes of mark and two letters come before the FF, hence 5. Counted from the text after
    // the mark it would be 2.
    QTest::newRow("UTF-8") << QByteArray("\xef\xbb\xbf"
                                         "ab\xff")
                           << qsizetype(5);
    // 00 DC is the unit DC00, the second half of a surrogate pair with no first half. It starts at
    // 4, after two bytes of mark and two for the a.
    QTest::newRow("UTF-16LE, lone surrogate") << QByteArray("\xff\xfe"
                                                            "a\0\x00\xdc",
                                                            6)
                                              << qsizetype(4);
}

void TestTextEncoding::errorOffsetCountsTheByteOrderMark() {
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, offset);
    const encodings::DetectedText d = encodings::decodeDetected(bytes, "UTF-8");
    QVERIFY(!d.ok);
    QCOMPARE(d.errorOffset, offset);
}

void TestTextEncoding::formsTheFileUsedTravelWithTheEncoding() {
    // 髙﨑德 as NEC-selected IBM extensions, as many Windows tools write them.
    const QByteArray bytes("<meta charset=\"Shift_JIS\">\xee\xe0\xed\x95\xed\x9e", 32);
    // These characters have a second Shift_JIS code each, among the IBM extensions in rows FA to
    // FC. The text alone cannot tell which one the file used, so the encoding that is returned has
    // to remember it.
    const encodings::DetectedText d = encodings::decodeDetected(bytes, "UTF-8");
    QVERIFY(d.ok);
    QCOMPARE(d.text.right(3), QStringLiteral("髙﨑德"));
    QCOMPARE(encodings::encodeAs(d.text, d.encoding).bytes, bytes);
    // Writes through a copy, with the characters in another order and without the rest of the
    // page: the forms must belong to the characters, not to their places in the file, and must
    // survive copying.
    const TextEncoding copy = d.encoding;
    QCOMPARE(encodings::encodeAs(QStringLiteral("德髙"), copy).bytes,
             QByteArray("\xed\x9e\xee\xe0"));
}

void TestTextEncoding::pagesReadInTheEncodingTheyDeclare_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("codePage"); // read in
    QTest::addColumn<QString>("text");
    // The label is matched despite its spaces and capital letter. The 80 shows that windows-1252
    // is really used, as it is € there but a control code in ISO 8859-1.
    QTest::newRow("latin1 label: windows-1252")
        << QByteArray("<meta charset=\" Latin1 \"><p>caf\xe9 \x80</p>")
        << QByteArray("windows-1252") << QStringLiteral("<meta charset=\" Latin1 \"><p>café €</p>");
    // GBK pages are read as GB18030, which extends it, so the code page reported differs from the
    // label.
    QTest::newRow("http-equiv, GBK label: GB18030")
        << QByteArray("<meta http-equiv=Content-Type content='text/html; charset=gbk'>\xd6\xd0")
        << QByteArray("GB18030")
        << QStringLiteral("<meta http-equiv=Content-Type content='text/html; charset=gbk'>中");
    QTest::newRow("XML declaration: Shift_JIS")
        << QByteArray("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\x93\xfa\x96\x7b")
        << QByteArray("windows-31j")
        << QStringLiteral("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>日本");
    // A4 A4 is 中 in Big5 and い in EUC-JP. Both declarations fit the bytes, so the text shows which
    // one was followed.
    QTest::newRow("a meta over the XML declaration")
        << QByteArray("<?xml version='1.0' encoding='euc-jp'?><meta charset=big5>\xa4\xa4")
        << QByteArray("Big5")
        << QStringLiteral("<?xml version='1.0' encoding='euc-jp'?><meta charset=big5>中");
    QTest::newRow("ASCII alone takes the declaration")
        << QByteArray("<meta charset=euc-kr><p>a</p>") << QByteArray("EUC-KR")
        << QStringLiteral("<meta charset=euc-kr><p>a</p>");
    // C5 82 could be read as ISO 8859-2 too, since single-byte encodings accept nearly anything;
    // valid UTF-8 beyond ASCII therefore comes before the declaration.
    QTest::newRow("UTF-8 beyond ASCII stays UTF-8")
        << QByteArray("<meta charset=iso-8859-2>\xc5\x82") << QByteArray("UTF-8")
        << QStringLiteral("<meta charset=iso-8859-2>ł");
    // The label could be found only because the page is written in single bytes, so it cannot be
    // true.
    QTest::newRow("a UTF-16 label on bytes: UTF-8")
        << QByteArray("<meta charset=utf-16><p>a</p>") << QByteArray("UTF-8")
        << QStringLiteral("<meta charset=utf-16><p>a</p>");
    // FA is unassigned in ISO 8859-6, so the declared encoding fails and the page is judged by its
    // bytes, as if it declared nothing.
    QTest::newRow("a declaration the bytes do not fit: detection")
        << QByteArray("<meta charset=iso-8859-6>\x93\xfa\x96\x7b") << QByteArray("windows-31j")
        << QStringLiteral("<meta charset=iso-8859-6>日本");
    QTest::newRow("an unknown label: detection")
        << QByteArray("<meta charset=koi8-r>\xa4\xa2\xa4\xa4") << QByteArray("EUC-JP")
        << QStringLiteral("<meta charset=koi8-r>あい");
}

void TestTextEncoding::pagesReadInTheEncodingTheyDeclare() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, codePage);
    QFETCH(QString, text);
    // Reads through decodePage, which follows a wider set of declarations than metaCharset: the
    // Latin-1 label that gives nothing there is followed here.
    const encodings::DetectedText d = encodings::decodePage(bytes, "UTF-8");
    QVERIFY(d.ok);
    QCOMPARE(d.encoding.codePage, codePage);
    QCOMPARE(d.text, text);
    // Written back as read, and the write is let through: it reads back so.
    const encodings::Encoded e = encodings::encodeFile(d.text, d.encoding, "UTF-8");
    QVERIFY(e.ok);
    QCOMPARE(e.bytes, bytes);
}

void TestTextEncoding::declarationsAreFoundAndRewritten_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("rewritten"); // for EUC-JP; the page itself when none is stale
    // Just the label changes; the quotes and the closing slash around it stay as typed.
    QTest::newRow("meta charset") << QStringLiteral("<head><meta charset=\"UTF-8\"/>")
                                  << QStringLiteral("<head><meta charset=\"EUC-JP\"/>");
    // The label sits inside the content value, with spaces around its equals sign, and those
    // spaces must be kept.
    QTest::newRow("meta http-equiv")
        << QStringLiteral("<meta http-equiv=\"content-type\" content=\"text/html;charset = sjis\">")
        << QStringLiteral(
               "<meta http-equiv=\"content-type\" content=\"text/html;charset = EUC-JP\">");
    QTest::newRow("XML declaration") << QStringLiteral("<?xml version='1.0' encoding='UTF-8'?>")
                                     << QStringLiteral("<?xml version='1.0' encoding='EUC-JP'?>");
    // The matching meta lies between two stale declarations. It is not in the list but falls
    // within the rewritten stretch, so it must come through as it is, in its own lower case.
    QTest::newRow("every stale one, not the one that matches")
        << QStringLiteral("<?xml version='1.0' encoding='utf-8'?><meta charset=euc-jp>"
                          "<meta http-equiv=Content-Type content='text/html; charset=utf-8'>")
        << QStringLiteral("<?xml version='1.0' encoding='EUC-JP'?><meta charset=euc-jp>"
                          "<meta http-equiv=Content-Type content='text/html; charset=EUC-JP'>");
    // Neither the word charset as a content value nor the text after the paragraph tag is a
    // declaration.
    QTest::newRow("none")
        << QStringLiteral("<meta name=description content=charset><p>charset=utf-8")
        << QStringLiteral("<meta name=description content=charset><p>charset=utf-8");
    // One space before it is enough: an XML declaration counts only at the very start of the page.
    QTest::newRow("an XML declaration not at the start")
        << QStringLiteral(" <?xml version='1.0' encoding='UTF-8'?>")
        << QStringLiteral(" <?xml version='1.0' encoding='UTF-8'?>");
    // 4100 spaces put the meta past the first 4096 characters, so it is left alone even though its
    // label is stale.
    QTest::newRow("a meta beyond the first 4 KB")
        << QString(4100, u' ') + QStringLiteral("<meta charset=utf-8>")
        << QString(4100, u' ') + QStringLiteral("<meta charset=utf-8>");
}

void TestTextEncoding::declarationsAreFoundAndRewritten() {
    QFETCH(QString, page);
    QFETCH(QString, rewritten);
    const QList<encodings::CharsetDeclaration> stale = encodings::staleDeclarations(page, "EUC-JP");
    QCOMPARE(stale.isEmpty(), page == rewritten);
    // Returns before first() and last() below, which must not be called on an empty list.
    if (stale.isEmpty())
        return;
    const qsizetype from = stale.first().start;
    // The stretch runs from the start of the first stale declaration to the end of the last, which
    // relies on the list being in page order.
    const qsizetype to = stale.last().start + stale.last().length;
    const QString label = encodings::declarationLabelFor("EUC-JP");
    // withDeclarations returns just the stretch from from to to, with the label put in. The page
    // before and after it is added here, so the comparison also shows that nothing at the edges is
    // lost or doubled.
    QCOMPARE(page.left(from) + encodings::withDeclarations(page, from, to, stale, label) +
                 page.mid(to),
             rewritten);
}

QTEST_APPLESS_MAIN(TestTextEncoding)
#include "tst_textencoding.moc"
