/*
 * Checks the conversion between bytes and text in both directions: fixed pairs, a sweep over the
 * possible codes of many code pages, the exact place of errors, and empty and very large input.
 * Functions ending in _data fill a table, and Qt Test runs the slot of the same name once for each
 * row, fetching columns by name and type. Decoding also yields notes on the byte forms a document
 * used, and passing these notes to encode brings the same bytes back. Decoding errors are placed
 * in bytes, encoding errors in UTF-16 units.
 */
#include "encoding/CodePage.h"

#include <clocale>
#include <QSet>
#include <QTest>

using encodings::decode;
using encodings::encode;

namespace {

// fromHex skips characters that are not hex digits, so a mistyped digit shortens the bytes instead
// of failing. Write two digits for each byte.
QByteArray hex(const char* digits) {
    return QByteArray::fromHex(digits);
}

// The values are ints so that bytes above 0x7F can stand in braces without a narrowing error; the
// cast to char then keeps the low eight bits.
QByteArray bytesOf(std::initializer_list<int> values) {
    QByteArray bytes;
    for (const int v : values)
        bytes.append(char(v));
    return bytes;
}

// Every byte sequence of one to three bytes that could be a character: all single bytes, every
// lead and trail of Shift_JIS, and for EUC-JP the two-byte rows, 8E with one byte, 8F with two.
QList<QByteArray> possibleCodes(const QByteArray& codePage) {
    QList<QByteArray> codes;
    for (int a = 0; a < 0x100; ++a)
        codes << bytesOf({a});
    // Leads 0x80 to 0xFF with trails 0x40 to 0xFF give 128 x 192 = 24576 pairs. Many are no
    // character, or two single-byte ones side by side; the caller sorts these out by decoding
    // them.
    for (int a = 0x80; a < 0x100; ++a)
        for (int b = 0x40; b < 0x100; ++b)
            codes << bytesOf({a, b});
    // The three-byte codes add 94 x 94 = 8836 candidates. For the other code pages they are left
    // out, so a code of more than two bytes is not part of their counts.
    if (codePage == "EUC-JP")
        for (int a = 0xA1; a < 0xFF; ++a)
            for (int b = 0xA1; b < 0xFF; ++b)
                codes << bytesOf({0x8F, a, b});
    return codes;
}

} // namespace

class TestCodePage : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the slots in the order of declaration, so this one has to stay first: a
    // conversion test before it might already have fixed the system code page under another
    // locale.
    void systemCodePageOfCLocaleIsUtf8();

    void roundTrip_data();
    void roundTrip();
    void windows31jDuplicatesEncodeAsWindowsDoes_data();
    void windows31jDuplicatesEncodeAsWindowsDoes();
    void everyCodeComesBackAsItsBytes_data();
    void everyCodeComesBackAsItsBytes();
    void aDocumentKeepsTheFormsItUsed_data();
    void aDocumentKeepsTheFormsItUsed();
    void jisAndMicrosoftFormsStandInForEachOther_data();
    void jisAndMicrosoftFormsStandInForEachOther();

    void invalidBytes_data();
    void invalidBytes();
    void unencodable_data();
    void unencodable();

    void emptyInput_data();
    void emptyInput();
    void unknownCodePageFails_data();
    void unknownCodePageFails();

    void largeTextRoundTripsAndErrorsKeepExactPositions_data();
    void largeTextRoundTripsAndErrorsKeepExactPositions();
    void outputLongerThanInputIsComplete();
};

void TestCodePage::systemCodePageOfCLocaleIsUtf8() {
    // The result is computed once, so this must be the first call in the process.
    std::setlocale(LC_ALL, "C");
    // The C locale promises no more than ASCII, yet the expected answer is UTF-8, which reads
    // ASCII bytes the same way.
    QCOMPARE(encodings::systemCodePage(), QByteArray("UTF-8"));
}

void TestCodePage::roundTrip_data() {
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    // The NUL is added as a QChar and the byte array gets its length of 3, because a constructor
    // that looks for the end of the string would stop after the a.
    const QString withNul = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b");
    const QByteArray nulBytes("a\0b", 3);

    QTest::newRow("utf-8 ascii with CR LF")
        << QByteArray("UTF-8") << QStringLiteral("<p>\r\nx\n") << QByteArray("<p>\r\nx\n");
    QTest::newRow("utf-8 NUL") << QByteArray("UTF-8") << withNul << nulBytes;
    QTest::newRow("utf-8 kanji and kana") << QByteArray("UTF-8") << QStringLiteral("日本語かな")
                                          << hex("e697a5e69cace8aa9ee3818be381aa");
    QTest::newRow("utf-8 half-width katakana")
        << QByteArray("UTF-8") << QStringLiteral("ﾌｧｲﾙ") << hex("efbe8cefbda7efbdb2efbe99");
    QTest::newRow("utf-8 no-break space")
        << QByteArray("UTF-8") << QStringLiteral("a\u00A0b") << hex("61c2a062");
    // Many decoders drop a leading byte order mark. Here it has to stay in the text as U+FEFF, so
    // that encoding the text writes EF BB BF again.
    QTest::newRow("utf-8 byte order mark is kept")
        << QByteArray("UTF-8") << QStringLiteral("\uFEFFa") << hex("efbbbf61");
    QTest::newRow("utf-8 outside the BMP")
        << QByteArray("UTF-8") << QStringLiteral("x\U0001F600") << hex("78f09f9880");

    // Some Shift_JIS tables read 5C as a yen sign and 7E as an overline. Here both are the ASCII
    // characters, in both directions.
    QTest::newRow("windows-31j ascii with CR LF")
        << QByteArray("windows-31j") << QStringLiteral("a\\b~\r\n") << QByteArray("a\\b~\r\n");
    QTest::newRow("windows-31j NUL") << QByteArray("windows-31j") << withNul << nulBytes;
    QTest::newRow("windows-31j kanji and kana")
        << QByteArray("windows-31j") << QStringLiteral("日本語かなテキスト")
        << hex("93fa967b8cea82a982c88365834c83588367");
    // The second byte of the first character is 5C, the code of a backslash. A converter that
    // looked at single bytes would split the character there.
    QTest::newRow("windows-31j trail byte 0x5C")
        << QByteArray("windows-31j") << QStringLiteral("表示") << hex("955c8ea6");
    QTest::newRow("windows-31j half-width katakana")
        << QByteArray("windows-31j") << QStringLiteral("ﾌｧｲﾙ") << hex("cca7b2d9");
    QTest::newRow("windows-31j NEC special row")
        << QByteArray("windows-31j") << QStringLiteral("①Ⅰ") << hex("87408754");
    // These codes read as the full-width forms U+FF5E and U+FFE5. The wave dash U+301C is also
    // written as 8160 but does not come back from it, so it cannot be a row of this table.
    QTest::newRow("windows-31j full-width tilde and yen")
        << QByteArray("windows-31j") << QStringLiteral("～￥") << hex("8160818f");
    // The single bytes Shift_JIS leaves unassigned, as Windows reads and writes them.
    QTest::newRow("windows-31j unassigned single bytes")
        << QByteArray("windows-31j") << QStringLiteral("a\u0080\uF8F0b\uF8F1\uF8F2\uF8F3")
        << hex("6180a062fdfeff");

    QTest::newRow("euc-jp ascii with CR LF")
        << QByteArray("EUC-JP") << QStringLiteral("a\\b~\r\n") << QByteArray("a\\b~\r\n");
    QTest::newRow("euc-jp NUL") << QByteArray("EUC-JP") << withNul << nulBytes;
    QTest::newRow("euc-jp kanji and kana")
        << QByteArray("EUC-JP") << QStringLiteral("日本語かな") << hex("c6fccbdcb8eca4aba4ca");
    // EUC-JP puts 8E before each half-width katakana, so four characters take eight bytes, where
    // windows-31j needs four.
    QTest::newRow("euc-jp half-width katakana")
        << QByteArray("EUC-JP") << QStringLiteral("ﾌｧｲﾙ") << hex("8ecc8ea78eb28ed9");
    QTest::newRow("euc-jp JIS X 0212")
        << QByteArray("EUC-JP") << QStringLiteral("丂") << hex("8fb0a1");
    QTest::newRow("euc-jp full-width tilde")
        << QByteArray("EUC-JP") << QStringLiteral("～") << hex("a1c1");
}

// The same row is checked in both directions. The text is encoded without any noted forms, so the
// bytes of a row must be the ones written by default; codes with a twin belong in the tests
// further down.
void TestCodePage::roundTrip() {
    QFETCH(QByteArray, codePage);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    const encodings::Decoded decoded = decode(bytes, codePage);
    QVERIFY(decoded.ok);
    QCOMPARE(decoded.text, text);

    const encodings::Encoded encoded = encode(text, codePage);
    QVERIFY(encoded.ok);
    QCOMPARE(encoded.bytes, bytes);
}

// Each row holds a code whose character also has another code. Without notes, encoding picks that
// other one: ed40 and fa5c both read as the same kanji, and fa5c is written.
void TestCodePage::windows31jDuplicatesEncodeAsWindowsDoes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("preferredBytes");

    QTest::newRow("NEC-selected IBM extension")
        << hex("ed40") << QStringLiteral("纊") << hex("fa5c");
    QTest::newRow("NEC row 13 duplicate of JIS X 0208")
        << hex("8790") << QStringLiteral("≒") << hex("81e0");
    QTest::newRow("IBM extension duplicate of JIS X 0208")
        << hex("fa5b") << QStringLiteral("∵") << hex("81e6");
}

void TestCodePage::windows31jDuplicatesEncodeAsWindowsDoes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QByteArray, preferredBytes);

    const encodings::Decoded decoded = decode(bytes, "windows-31j");
    QVERIFY(decoded.ok);
    QCOMPARE(decoded.text, text);
    const encodings::Encoded encoded = encode(text, "windows-31j");
    QVERIFY(encoded.ok);
    QCOMPARE(encoded.bytes, preferredBytes);
}

void TestCodePage::everyCodeComesBackAsItsBytes_data() {
    QTest::addColumn<QByteArray>("codePage");
    // The number of candidate codes that decode to exactly one character.
    QTest::addColumn<int>("characters");
    // The number of those codes whose decoding leaves notes, because the character is otherwise
    // written with another code.
    QTest::addColumn<int>("heldInOtherForms");
    QTest::addColumn<QList<QByteArray>>("mustRead");
    // The counts are those of the tables (glibc CP932, with Windows' five unassigned single
    // bytes, and EUC-JP-MS); the codes named are ones other converters lose: NEC-selected IBM
    // extensions, NEC row 13, IBM extensions, the single bytes 80, A0 and FD-FF, the eucJP-ms
    // rows, JIS X 0212 and the control codes some tables move.
    QTest::newRow("windows-31j") << QByteArray("windows-31j") << 9800 << 398
                                 << QList<QByteArray>{hex("ed40"), hex("eefc"), hex("eee0"),
                                                      hex("8790"), hex("879c"), hex("fa4a"),
                                                      hex("fa5b"), hex("fa55"), hex("f040"),
                                                      hex("80"),   hex("a0"),   hex("fd"),
                                                      hex("fe"),   hex("ff"),   hex("1a"),
                                                      hex("1c"),   hex("7f")};
    QTest::newRow("euc-jp") << QByteArray("EUC-JP") << 15206 << 24
                            << QList<QByteArray>{hex("8ff4fb"), hex("8fb0a9"), hex("8fa2c3"),
                                                 hex("8fa2b7"), hex("adf0"),   hex("ada1"),
                                                 hex("8edf"),   hex("f5a1"),   hex("8ff5a1"),
                                                 hex("1a"),     hex("7f")};
    // The other code pages, through ICU's exact converters (ISO-8859-16 through our table):
    // every byte of the single-byte ones that the encoding assigns (windows-1252's five
    // unassigned bytes as C1 controls, as browsers read them), and of the double-byte ones every
    // code of one or two bytes; Big5 alone has codes that other codes' characters are written
    // as by default.
    const QList<QByteArray> c1{hex("80"), hex("81"), hex("8d"), hex("9f")};
    QTest::newRow("windows-1252") << QByteArray("windows-1252") << 256 << 0 << c1;
    QTest::newRow("ISO-8859-2") << QByteArray("ISO-8859-2") << 256 << 0 << QList{hex("b3")};
    // 249 of the 256 bytes are assigned, so seven must fail to decode. A converter that mapped
    // them to something anyway would raise the count.
    QTest::newRow("ISO-8859-3") << QByteArray("ISO-8859-3") << 249 << 0 << QList{hex("b1")};
    QTest::newRow("ISO-8859-4") << QByteArray("ISO-8859-4") << 256 << 0 << QList{hex("a1")};
    QTest::newRow("ISO-8859-5") << QByteArray("ISO-8859-5") << 256 << 0 << QList{hex("f0")};
    QTest::newRow("ISO-8859-6") << QByteArray("ISO-8859-6") << 211 << 0 << QList{hex("c7")};
    QTest::newRow("ISO-8859-7") << QByteArray("ISO-8859-7") << 253 << 0 << QList{hex("a4")};
    QTest::newRow("ISO-8859-8") << QByteArray("ISO-8859-8") << 220 << 0 << QList{hex("e0")};
    QTest::newRow("windows-1254") << QByteArray("windows-1254") << 256 << 0 << QList{hex("fd")};
    QTest::newRow("ISO-8859-10") << QByteArray("ISO-8859-10") << 256 << 0 << QList{hex("bd")};
    QTest::newRow("windows-874") << QByteArray("windows-874") << 256 << 0 << QList{hex("db")};
    QTest::newRow("ISO-8859-13") << QByteArray("ISO-8859-13") << 256 << 0 << QList{hex("ff")};
    QTest::newRow("ISO-8859-14") << QByteArray("ISO-8859-14") << 256 << 0 << QList{hex("a1")};
    QTest::newRow("ISO-8859-15") << QByteArray("ISO-8859-15") << 256 << 0 << QList{hex("a4")};
    QTest::newRow("ISO-8859-16") << QByteArray("ISO-8859-16") << 256 << 0 << QList{hex("aa")};
    // The count is 128 ASCII bytes plus the two-byte codes: 126 leads, 81 to FE, times 190 trails,
    // 40 to 7E and 80 to FE, make 23940, and 128 more make 24068. The four-byte codes are not
    // among the candidates.
    QTest::newRow("GB18030") << QByteArray("GB18030") << 24068 << 0
                             << QList{hex("a3a0"), hex("a6d9"), hex("fe59"), hex("a1a1")};
    QTest::newRow("Big5") << QByteArray("Big5") << 19225 << 10
                          << QList{hex("a2cc"), hex("a451"), hex("a2a4"),
                                   hex("f9f9"), hex("f9fd"), hex("8840")};
    QTest::newRow("EUC-KR") << QByteArray("EUC-KR") << 17366 << 0
                            << QList{hex("8141"), hex("b0a1"), hex("c9a1"), hex("fea1")};
}

// Decodes each candidate alone, keeps those that are one character, and encodes that character
// again with the notes from its own decoding. What does not return to the same bytes is collected
// in a list, so one run gathers all the failures of a code page.
void TestCodePage::everyCodeComesBackAsItsBytes() {
    QFETCH(QByteArray, codePage);
    QFETCH(int, characters);
    QFETCH(int, heldInOtherForms);
    QFETCH(QList<QByteArray>, mustRead);

    int read = 0;
    int noted = 0;
    QList<QByteArray> lost;
    QSet<QByteArray> readCodes;
    for (const QByteArray& code : possibleCodes(codePage)) {
        const encodings::Decoded d = decode(code, codePage);
        // One character is one UTF-16 unit or a surrogate pair. In windows-31j the bytes a6 a7
        // decode well but give two katakana, so the size is 2 without a high surrogate and the
        // candidate is skipped.
        const bool oneCharacter =
            d.text.size() == 1 || (d.text.size() == 2 && d.text.at(0).isHighSurrogate());
        if (!d.ok || !oneCharacter)
            continue;
        ++read;
        readCodes.insert(code);
        // The cast to uchar matters where char is signed: bytes from 80 up would be negative there
        // and pass as ASCII.
        if (code.size() == 1 && uchar(code.at(0)) < 0x80 && d.text.at(0) != QChar(code.at(0)))
            lost << code; // ASCII, the control codes included, reads as itself
        if (!d.preferred.isEmpty())
            ++noted;
        // Without the notes, ed40 would come back as fa5c and be listed as lost.
        const encodings::Encoded e = encode(d.text, codePage, d.preferred);
        if (!e.ok || e.bytes != code)
            lost << code;
    }
    QCOMPARE(lost, QList<QByteArray>());
    // A code that stops decoding is skipped above and never reaches the list, so an empty list
    // alone proves little. The count shows such a loss.
    QCOMPARE(read, characters);
    QCOMPARE(noted, heldInOtherForms);
    // Equal totals could still hide one code lost and another gained, so the codes that matter
    // most are looked up by name.
    for (const QByteArray& code : mustRead)
        QVERIFY2(readCodes.contains(code), code.toHex().constData());
}

void TestCodePage::aDocumentKeepsTheFormsItUsed_data() {
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // What the same text becomes when no notes are passed. In these rows it differs from the
    // original bytes.
    QTest::addColumn<QByteArray>("usualBytes");
    QTest::newRow("髙﨑德 as NEC-selected IBM extensions")
        << QByteArray("windows-31j") << hex("eee0ed95ed9e") << QStringLiteral("髙﨑德")
        << hex("fbfcfab1faba");
    // All three symbols exist twice: 8790 is otherwise written 81e0, fa4a becomes 8754, and fa5b
    // becomes 81e6.
    QTest::newRow("NEC row 13 and IBM symbols")
        << QByteArray("windows-31j") << hex("8790fa4afa5b") << QStringLiteral("≒\u2160∵")
        << hex("81e0875481e6");
    QTest::newRow("eucJP-ms row 13 and JIS X 0212 tilde")
        << QByteArray("EUC-JP") << hex("adf08fa2b7") << QStringLiteral("≒～") << hex("a2e2a1c1");
    // The first form a character comes in is the one it is written in.
    QTest::newRow("both forms of 纊: the first one wins")
        << QByteArray("windows-31j") << hex("ed40fa5c") << QStringLiteral("纊纊")
        << hex("fa5cfa5c");
}

void TestCodePage::aDocumentKeepsTheFormsItUsed() {
    QFETCH(QByteArray, codePage);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QByteArray, usualBytes);

    const encodings::Decoded d = decode(bytes, codePage);
    QVERIFY(d.ok);
    QCOMPARE(d.text, text);
    // Shows that the row really tests the notes: without them the bytes change to the usual forms.
    QCOMPARE(encode(d.text, codePage).bytes, usualBytes);
    const encodings::Encoded again = encode(d.text, codePage, d.preferred);
    QVERIFY(again.ok);
    // The first character alone, encoded with the notes, shows which form was kept for it.
    const QByteArray firstForms = encode(text.left(1), codePage, d.preferred).bytes;
    // One text cannot keep two forms of the same character, so this row does not return to its
    // bytes: ed40 fa5c becomes ed40 ed40. The row is recognised by its name, which has to be
    // changed here and in the table together.
    if (QTest::currentDataTag() == QByteArray("both forms of 纊: the first one wins"))
        QCOMPARE(again.bytes, firstForms + firstForms);
    else
        QCOMPARE(again.bytes, bytes);
    // Text typed afterwards keeps the noted forms too.
    const encodings::Encoded edited = encode(u'あ' + d.text, codePage, d.preferred);
    QVERIFY(edited.ok);
    // Compares just the end, since the added kana comes first and has its own bytes. The rest must
    // be the same as without the edit.
    QVERIFY(edited.bytes.endsWith(again.bytes));
}

void TestCodePage::jisAndMicrosoftFormsStandInForEachOther_data() {
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // The two strings pair up by position: U+301C with U+FF5E, U+2016 with U+2225, and so on
    // through eight pairs. Both members of a pair are written as the same code, 8160 for the first
    // pair in windows-31j, so a change to one string needs the same change in the other.
    const QString jis = QStringLiteral("\u301C\u2016\u2212\u00A2\u00A3\u00AC\u2014\u00A6");
    const QString microsoft = QStringLiteral("\uFF5E\u2225\uFF0D\uFFE0\uFFE1\uFFE2\u2015\uFFE4");
    QTest::newRow("windows-31j, JIS forms")
        << QByteArray("windows-31j") << jis << hex("81608161817c8191819281ca815cfa55");
    QTest::newRow("windows-31j, Microsoft forms")
        << QByteArray("windows-31j") << microsoft << hex("81608161817c8191819281ca815cfa55");
    QTest::newRow("euc-jp, JIS forms")
        << QByteArray("EUC-JP") << jis << hex("a1c1a1c2a1dda1f1a1f2a2cca1bd8fa2c3");
    QTest::newRow("euc-jp, Microsoft forms")
        << QByteArray("EUC-JP") << microsoft << hex("a1c1a1c2a1dda1f1a1f2a2cca1bd8fa2c3");
}

void TestCodePage::jisAndMicrosoftFormsStandInForEachOther() {
    QFETCH(QByteArray, codePage);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    const encodings::Encoded e = encode(text, codePage);
    QVERIFY(e.ok);
    // Compared as hex so that a failure prints readable digits instead of raw bytes.
    QCOMPARE(e.bytes.toHex(), bytes.toHex());
}

void TestCodePage::invalidBytes_data() {
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QByteArray>("bytes");
    // Where the broken sequence begins, in bytes: its lead byte, not the byte at which the decoder
    // noticed the fault.
    QTest::addColumn<qsizetype>("offset");

    QTest::newRow("utf-8 0xFF") << QByteArray("UTF-8") << hex("6162ff63") << qsizetype(2);
    QTest::newRow("utf-8 offset counts bytes, not characters")
        << QByteArray("UTF-8") << hex("e697a5e69cacff") << qsizetype(6);
    QTest::newRow("utf-8 truncated at the end")
        << QByteArray("UTF-8") << hex("6162e381") << qsizetype(2);
    // The sequence e3 81 lacks its third byte, and the 41 after it is an ordinary A. The error
    // belongs to the e3 at offset 2, not to the A at 4.
    QTest::newRow("utf-8 truncated before ascii")
        << QByteArray("UTF-8") << hex("6162e38141") << qsizetype(2);
    QTest::newRow("utf-8 stray continuation byte")
        << QByteArray("UTF-8") << hex("618162") << qsizetype(1);
    QTest::newRow("utf-8 overlong NUL") << QByteArray("UTF-8") << hex("61c080") << qsizetype(1);
    // ed a0 80 would be U+D800, a surrogate, which UTF-8 does not allow even though the bit
    // pattern is well formed.
    QTest::newRow("utf-8 encoded surrogate")
        << QByteArray("UTF-8") << hex("61eda080") << qsizetype(1);
    // f4 90 80 80 works out to U+110000, one past the last code point.
    QTest::newRow("utf-8 beyond U+10FFFF")
        << QByteArray("UTF-8") << hex("61f4908080") << qsizetype(1);

    QTest::newRow("windows-31j lone lead byte at the end")
        << QByteArray("windows-31j") << hex("93fa8cea82") << qsizetype(4);
    // 82 is a lead byte, but 20 is below the lowest trail, 40. The error is at the lead byte,
    // offset 2.
    QTest::newRow("windows-31j lead byte before a space")
        << QByteArray("windows-31j") << hex("616282206364") << qsizetype(2);
    QTest::newRow("windows-31j unassigned double byte")
        << QByteArray("windows-31j") << hex("6162854063") << qsizetype(2);

    QTest::newRow("euc-jp truncated at the end")
        << QByteArray("EUC-JP") << hex("c6fca4") << qsizetype(2);
    QTest::newRow("euc-jp bad second byte")
        << QByteArray("EUC-JP") << hex("61a44162") << qsizetype(1);
    QTest::newRow("euc-jp truncated JIS X 0212")
        << QByteArray("EUC-JP") << hex("618fb0") << qsizetype(1);
    QTest::newRow("euc-jp unassigned") << QByteArray("EUC-JP") << hex("61a9a162") << qsizetype(1);
    // Bytes that Shift_JIS reads alone are no characters of EUC-JP.
    QTest::newRow("euc-jp 0x80") << QByteArray("EUC-JP") << hex("618062") << qsizetype(1);
    // The valid pair a1 a1 follows directly. The a0 must be reported at offset 1 and not be taken
    // for a lead byte.
    QTest::newRow("euc-jp 0xA0") << QByteArray("EUC-JP") << hex("61a0a1a162") << qsizetype(1);
    QTest::newRow("euc-jp 0xFF") << QByteArray("EUC-JP") << hex("61ff62") << qsizetype(1);
    QTest::newRow("euc-jp 0xFD before ascii")
        << QByteArray("EUC-JP") << hex("61fd62") << qsizetype(1);
}

void TestCodePage::invalidBytes() {
    QFETCH(QByteArray, codePage);
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, offset);

    const encodings::Decoded decoded = decode(bytes, codePage);
    QVERIFY(!decoded.ok);
    QCOMPARE(decoded.errorOffset, offset);
    // The bytes before the offset are themselves valid.
    QVERIFY(decode(bytes.left(offset), codePage).ok);
}

void TestCodePage::unencodable_data() {
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QString>("text");
    // The index of the first character that cannot be written, in UTF-16 units; for a surrogate
    // pair it is that of the high surrogate.
    QTest::addColumn<qsizetype>("index");

    QTest::newRow("windows-31j emoji")
        << QByteArray("windows-31j") << QStringLiteral("あい\U0001F600う") << qsizetype(2);
    QTest::newRow("windows-31j hangul")
        << QByteArray("windows-31j") << QStringLiteral("ab한") << qsizetype(2);
    // Writing the yen sign as 5C would turn it into a backslash when the file is read again, so
    // encoding has to fail instead.
    QTest::newRow("windows-31j latin-1 yen is not mapped to backslash")
        << QByteArray("windows-31j") << QStringLiteral("x\u00A5") << qsizetype(1);
    QTest::newRow("windows-31j double wave dash has no twin")
        << QByteArray("windows-31j") << QStringLiteral("x\u3030") << qsizetype(1);
    // The byte a0 is no way out for this character: in windows-31j it reads as U+F8F0, as the
    // round trip rows show.
    QTest::newRow("windows-31j no-break space")
        << QByteArray("windows-31j") << QStringLiteral("x\u00A0") << qsizetype(1);
    QTest::newRow("euc-jp emoji") << QByteArray("EUC-JP") << QStringLiteral("ab\U0001F600")
                                  << qsizetype(2);

    const QChar high(char16_t(0xD800));
    const QChar low(char16_t(0xDC00));
    QTest::newRow("utf-8 lone high surrogate")
        << QByteArray("UTF-8") << QStringLiteral("ab") + high + QStringLiteral("c") << qsizetype(2);
    QTest::newRow("utf-8 lone high surrogate at the end")
        << QByteArray("UTF-8") << QStringLiteral("ab") + high << qsizetype(2);
    QTest::newRow("utf-8 lone low surrogate")
        << QByteArray("UTF-8") << QStringLiteral("a") + low + QStringLiteral("b") << qsizetype(1);
    // The emoji takes units 0 and 1 as a complete pair, so the low surrogate after it stands alone
    // at index 2.
    QTest::newRow("utf-8 index counts UTF-16 units")
        << QByteArray("UTF-8") << QStringLiteral("\U0001F600") + low << qsizetype(2);
    QTest::newRow("windows-31j lone surrogate")
        << QByteArray("windows-31j") << QStringLiteral("a") + high << qsizetype(1);
}

void TestCodePage::unencodable() {
    QFETCH(QByteArray, codePage);
    QFETCH(QString, text);
    QFETCH(qsizetype, index);

    const encodings::Encoded encoded = encode(text, codePage);
    QVERIFY(!encoded.ok);
    QCOMPARE(encoded.errorIndex, index);
    // The text before the index must encode on its own, which shows that the reported character is
    // the first that fails.
    QVERIFY(encode(text.left(index), codePage).ok);
}

void TestCodePage::emptyInput_data() {
    QTest::addColumn<QByteArray>("codePage");
    QTest::newRow("utf-8") << QByteArray("UTF-8");
    QTest::newRow("windows-31j") << QByteArray("windows-31j");
    QTest::newRow("euc-jp") << QByteArray("EUC-JP");
}

// Nothing to convert counts as success with an empty result, provided the code page is known.
void TestCodePage::emptyInput() {
    QFETCH(QByteArray, codePage);

    const encodings::Decoded decoded = decode(QByteArray(), codePage);
    QVERIFY(decoded.ok);
    QVERIFY(decoded.text.isEmpty());
    const encodings::Encoded encoded = encode(QString(), codePage);
    QVERIFY(encoded.ok);
    QVERIFY(encoded.bytes.isEmpty());
}

void TestCodePage::unknownCodePageFails_data() {
    QTest::addColumn<QByteArray>("codePage");
    QTest::newRow("unknown name") << QByteArray("no-such-code-page");
    // ICU would open its default converter for an empty name.
    QTest::newRow("empty name") << QByteArray();
}

void TestCodePage::unknownCodePageFails() {
    QFETCH(QByteArray, codePage);

    QVERIFY(!decode("abc", codePage).ok);
    // An unknown code page must be reported even when there are no bytes, so an empty input may
    // not return early before the name is checked.
    QVERIFY(!decode(QByteArray(), codePage).ok);
    QVERIFY(!encode(QStringLiteral("abc"), codePage).ok);
}

void TestCodePage::largeTextRoundTripsAndErrorsKeepExactPositions_data() {
    QTest::addColumn<QByteArray>("codePage");
    // Bytes that are invalid at the end of the data: ff does not occur in UTF-8, while 82 and a4
    // are lead bytes without a trail.
    QTest::addColumn<QByteArray>("badBytes");
    QTest::newRow("utf-8") << QByteArray("UTF-8") << hex("ff");
    QTest::newRow("windows-31j") << QByteArray("windows-31j") << hex("82");
    QTest::newRow("euc-jp") << QByteArray("EUC-JP") << hex("a4");
}

void TestCodePage::largeTextRoundTripsAndErrorsKeepExactPositions() {
    QFETCH(QByteArray, codePage);
    QFETCH(QByteArray, badBytes);

    // A line is 28 UTF-16 units, so the text has 2.8 million. In windows-31j a line takes 36
    // bytes, in UTF-8 52, so positions in text and bytes drift far apart and an offset counted per
    // chunk would show.
    const QString text = QStringLiteral("<p>日本語のﾌｧｲﾙ ascii テキスト</p>\r\n").repeated(100000);
    const encodings::Encoded encoded = encode(text, codePage);
    QVERIFY(encoded.ok);
    const encodings::Decoded decoded = decode(encoded.bytes, codePage);
    QVERIFY(decoded.ok);
    // QVERIFY reports just the condition on failure, with no attempt to show texts of this size.
    QVERIFY(decoded.text == text);

    const encodings::Decoded broken = decode(encoded.bytes + badBytes, codePage);
    QVERIFY(!broken.ok);
    // The valid bytes end where the bad one starts, so the offset equals their full length.
    QCOMPARE(broken.errorOffset, encoded.bytes.size());

    const encodings::Encoded unencodable = encode(text + QStringLiteral("한"), codePage);
    // UTF-8 can write the added hangul, so the failure is expected just for the two Japanese code
    // pages, at the index right after the long text.
    if (codePage != "UTF-8") {
        QVERIFY(!unencodable.ok);
        QCOMPARE(unencodable.errorIndex, text.size());
    }
}

void TestCodePage::outputLongerThanInputIsComplete() {
    // SCSU turns each byte of a window above the BMP into a surrogate pair: the text comes
    // out twice as long as the bytes.
    const QByteArray bytes = hex("0b01ec") + QByteArray(5000, '\x80');
    const encodings::Decoded decoded = decode(bytes, "SCSU");
    QVERIFY(decoded.ok);
    QCOMPARE(decoded.text, QStringLiteral("\U0001F600").repeated(5000));
}

QTEST_APPLESS_MAIN(TestCodePage)

#include "tst_codepage.moc"
