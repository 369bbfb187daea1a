// Reading Japanese text in the encoding it came in, and writing it back the same way.
#include "platform/TextEncoding.h"

#include <QtTest>

using platform::TextEncoding;

// Each _data slot fills the table for the slot that shares its name. The round trip has no cases
// of its own and takes over the detection rows, so a row added there is tested in both directions.
class TestTextEncoding : public QObject {
    Q_OBJECT
private slots:
    void detects_data();
    void detects();
    void roundTripsByteForByte_data();
    void roundTripsByteForByte();
    void refusesWhatNothingReads();
    void metaCharset_data();
    void metaCharset();
    void unrepresentableCharacter();
};

namespace {

// One sentence as its characters and in each encoding's bytes.
const QString kSentence = QStringLiteral("これは日本語のページです。");
// kSentence stands above this line because globals of one source file are initialised in order of
// definition; moved below, it would be converted before it holds its text.
const QByteArray kSentenceUtf8 = kSentence.toUtf8();
// Thirteen characters of two bytes each, hence the length of 26. Some second bytes fall in the
// ASCII range, such as 0x7b and 0x5b, so a reader must take the bytes in pairs.
const QByteArray kSentenceSjis("\x82\xb1\x82\xea\x82\xcd\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83"
                               "\x79\x81\x5b\x83\x57\x82\xc5\x82\xb7\x81\x42",
                               26);
// The same thirteen characters in 26 bytes, here with the high bit set in both bytes of each pair.
const QByteArray kSentenceEuc("\xa4\xb3\xa4\xec\xa4\xcf\xc6\xfc\xcb\xdc\xb8\xec\xa4\xce\xa5"
                              "\xda\xa1\xbc\xa5\xb8\xa4\xc7\xa4\xb9\xa1\xa3",
                              26);
const QByteArray kUtf8Bom("\xef\xbb\xbf");

// ASCII parts of pages: charset declarations and a line of markup.
const QByteArray kEucMeta = "<meta charset=\"EUC-JP\">";
const QByteArray kSjisMeta = "<meta charset=\"shift_jis\">";
const QByteArray kSjisHttpEquiv =
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">";
// The CR LF ending has to come through decoding and encoding unchanged, which the round trip
// compares byte for byte.
const QByteArray kAsciiLine = "<p>hello</p>\r\n";

// The system code pages the rows run under, with the name their rows carry.
struct SystemPage {
    QByteArray codePage;
    const char* name;
};
const SystemPage kUtf8System{"UTF-8", "UTF-8"};
const SystemPage kSjisSystem{"windows-31j", "Shift_JIS"};

// Puts the system code page in second place, as the columns are declared. The system's name goes
// into the row name, for example "utf-8 on UTF-8", which keeps the rows of the two passes apart.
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
    for (const SystemPage& system : {kUtf8System, kSjisSystem}) {
        addRow(system, "utf-8", kSentenceUtf8, "UTF-8", false, kSentence);
        addRow(system, "utf-8 bom", kUtf8Bom + kSentenceUtf8, "UTF-8", true, kSentence);
        addRow(system, "shift_jis", kSentenceSjis, "windows-31j", false, kSentence);
        addRow(system, "euc-jp", kSentenceEuc, "EUC-JP", false, kSentence);
        // The declaration is plain ASCII, which has the same bytes in the encodings used here, so
        // it can be joined to the sentence's bytes and read back with fromLatin1.
        addRow(system, "euc-jp meta", kEucMeta + kSentenceEuc, "EUC-JP", false,
               QString::fromLatin1(kEucMeta) + kSentence);
        addRow(system, "shift_jis http-equiv", kSjisHttpEquiv + kSentenceSjis, "windows-31j", false,
               QString::fromLatin1(kSjisHttpEquiv) + kSentence);
        // Pure ASCII reads the same in all the candidates, so the system page decides: UTF-8 in
        // one pass, windows-31j in the other.
        addRow(system, "ascii only", kAsciiLine, system.codePage, false,
               QString::fromLatin1(kAsciiLine));
        // A declaration outranks the system page when the bytes themselves give no hint.
        addRow(system, "ascii with sjis meta", kSjisMeta + "<p>hi</p>", "windows-31j", false,
               QString::fromLatin1(kSjisMeta + "<p>hi</p>"));
        // These four bytes also form two EUC-JP pairs, cc a7 and b2 d9; the reading as four
        // half-width kana must win on both systems.
        addRow(system, "half-width kana sjis", QByteArray("\xcc\xa7\xb2\xd9", 4), "windows-31j",
               false, halfWidthKana);
        addRow(system, "short sjis", QByteArray("\x82\xa0", 2), "windows-31j", false, hiragana);
        // The bytes of these two rows are valid Shift_JIS as well: a4 a2 a4 a4 would be four
        // half-width characters. The EUC-JP answer is therefore expected just where the system
        // page is not Shift_JIS.
        if (system.codePage == kUtf8System.codePage) {
            addRow(system, "short euc, kana decide", QByteArray("\xa4\xa2\xa4\xa4", 4), "EUC-JP",
                   false, QStringLiteral("あい"));
            addRow(system, "kana decide between sjis and euc",
                   QByteArray("\xa4\xd2\xa4\xe9\xa4\xac\xa4\xca\xa4\xc8\xa5\xab\xa5\xbf\xa5\xab"
                              "\xa5\xca",
                              18),
                   "EUC-JP", false, QStringLiteral("ひらがなとカタカナ"));
        }
        addRow(system, "meta lies, utf-8 wins", kSjisMeta + kSentenceUtf8, "UTF-8", false,
               QString::fromLatin1(kSjisMeta) + kSentence);
        // Empty input is a successful read with the system's code page and no byte order mark.
        addRow(system, "empty", QByteArray("", 0), system.codePage, false, QString::fromUtf8(""));
    }
}

void TestTextEncoding::detects() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, system);
    QFETCH(QByteArray, codePage);
    QFETCH(bool, bom);
    QFETCH(QString, text);
    const platform::DetectedText d = platform::decodeDetected(bytes, system);
    QVERIFY(d.ok);
    QCOMPARE(d.encoding.codePage, codePage);
    QCOMPARE(d.encoding.bom, bom);
    QCOMPARE(d.text, text);
}

void TestTextEncoding::roundTripsByteForByte_data() {
    detects_data();
}

// The expected columns are not fetched, since the input bytes are the expectation. In the BOM row
// the decoded text holds no mark, so encodeAs can restore the three bytes only from the bom flag
// in d.encoding.
void TestTextEncoding::roundTripsByteForByte() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, system);
    const platform::DetectedText d = platform::decodeDetected(bytes, system);
    QVERIFY(d.ok);
    const platform::Encoded e = platform::encodeAs(d.text, d.encoding);
    QVERIFY(e.ok);
    QCOMPARE(e.bytes, bytes);
}

void TestTextEncoding::refusesWhatNothingReads() {
    // 0x80 alone is invalid in UTF-8, Shift_JIS and EUC-JP alike.
    const platform::DetectedText d = platform::decodeDetected(QByteArray("ab\x80\xff", 4), "UTF-8");
    QVERIFY(!d.ok);
    // The offset counts bytes from zero: 'a' and 'b' are 0 and 1, so the first unreadable byte is
    // 2.
    QCOMPARE(d.errorOffset, 2);
}

void TestTextEncoding::metaCharset_data() {
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QByteArray>("codePage");
    QTest::newRow("charset") << QByteArray("<META CHARSET=shift_jis>") << QByteArray("windows-31j");
    QTest::newRow("quoted, spaces")
        << QByteArray("<meta charset = 'euc-jp' />") << QByteArray("EUC-JP");
    QTest::newRow("http-equiv")
        << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html;charset=x-sjis\">")
        << QByteArray("windows-31j");
    QTest::newRow("other charset") << QByteArray("<meta charset=\"iso-8859-1\">") << QByteArray();
    QTest::newRow("none") << QByteArray("<p>charset=shift_jis</p>") << QByteArray();
    // 5000 spaces push the declaration past the first 4096 bytes, where it no longer counts.
    QTest::newRow("beyond 4 KB") << QByteArray(5000, ' ') + "<meta charset=euc-jp>" << QByteArray();
}

void TestTextEncoding::metaCharset() {
    QFETCH(QByteArray, html);
    QFETCH(QByteArray, codePage);
    QCOMPARE(platform::metaCharset(html), codePage);
}

void TestTextEncoding::unrepresentableCharacter() {
    const QString text = QStringLiteral("日本語 한국어");
    const platform::Encoded e = platform::encodeAs(text, TextEncoding{"windows-31j", false});
    QVERIFY(!e.ok);
    // The index counts characters of the text, not output bytes: three kanji and a space take 0 to
    // 3, and the first Hangul syllable is 4.
    QCOMPARE(e.errorIndex, 4);
    QVERIFY(platform::encodeAs(text, TextEncoding{"UTF-8", true}).ok);
}

QTEST_APPLESS_MAIN(TestTextEncoding)
#include "tst_textencoding.moc"
