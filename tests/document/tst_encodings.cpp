// Pages in each encoding through the real load and save: unchanged text comes back byte for
// byte, and what is typed is saved in the page's encoding.
#include "document/TextFile.h"
#include "encoding/CodePage.h"
#include "encoding/EncodingLabels.h"
#include "encoding/TextEncoding.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray hex(const char* digits) {
    return QByteArray::fromHex(digits);
}

QByteArray page(const char* charset, const QByteArray& body) {
    return QByteArray("<html><head><meta charset=\"") + charset + "\"></head>\r\n<body>" + body +
           "</body></html>\r\n";
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A page written to a folder of its own and opened through the real load; saved through the
// real write with the encoding and line ends it was read with.
struct OpenedPage {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("page.html"));
    ReadDocument read;

    bool open(const QByteArray& bytes) {
        return writeFile(path, bytes) && readDocument(path, read).ok;
    }
    platform::IoResult save(const QString& text) const {
        return writeDocument(path, text, read.encoding, read.lineEnds);
    }
};

} // namespace

class TestEncodings : public QObject {
    Q_OBJECT
private slots:
    void savedUnchangedIsTheSameFile_data();
    void savedUnchangedIsTheSameFile();
    void typedTextKeepsThePageForms_data();
    void typedTextKeepsThePageForms();
    void characterWithoutFormFailsAndWritesNothing_data();
    void characterWithoutFormFailsAndWritesNothing();
    void editInsideAPageOfMixedFormsKeepsTheRest();
    void saveThatWouldReadInAnotherEncodingWritesNothing();
    void fileWithNulsThatIsNoUtf16IsRefused();
    void japaneseTypedIntoAnUncertainPageWritesNothing();
    void everyEncodingComesBackByteForByte_data();
    void everyEncodingComesBackByteForByte();
    void aChosenEncodingReadsWhatFitsAndWritesWhatReadsBack();
    void referencesOnlyWhereHtmlReadsThem_data();
    void referencesOnlyWhereHtmlReadsThem();
};

void TestEncodings::savedUnchangedIsTheSameFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("Shift_JIS, NEC-selected IBM extensions 髙﨑德")
        << page("Shift_JIS", hex("eee0ed95ed9e"));
    QTest::newRow("Shift_JIS, NEC row 13 and IBM duplicates")
        << page("Shift_JIS", hex("8790879bfa4afa5bfa54"));
    QTest::newRow("Shift_JIS, ∵ in three forms") << page("Shift_JIS", hex("879afa5b81e6879a"));
    QTest::newRow("Shift_JIS, 纊 in both forms") << page("Shift_JIS", hex("fa5ced40fa5c"));
    QTest::newRow("EUC-JP, ～ in both forms") << page("EUC-JP", hex("a1c18fa2b7a1c1"));
    QTest::newRow("Shift_JIS, control codes") << page("Shift_JIS", hex("1a1c7f"));
    QTest::newRow("Shift_JIS, unassigned single bytes") << page("Shift_JIS", hex("80a0fdfeff82a0"));
    QTest::newRow("Shift_JIS, no meta") << hex("82b182ea82cd8ee88e8682c582b7814281600d0a");
    QTest::newRow("EUC-JP, eucJP-ms IBM row 髙") << page("EUC-JP", hex("8ff4fba4a2"));
    QTest::newRow("EUC-JP, row 13 duplicate and JIS X 0212 tilde")
        << page("EUC-JP", hex("adf08fa2b78fa2c38fb0a9"));
    QTest::newRow("EUC-JP, kanji only, no meta")
        << hex("3c7469746c653ec2e7b3d83c2f7469746c653e0d0a");
    QTest::newRow("EUC-JP, half-width kana") << page("EUC-JP", hex("8eba8edd8ecb8edf"));
    QTest::newRow("UTF-8 with a byte-order mark") << hex("efbbbfe697a5e69cac0d0a");
    QTest::newRow("UTF-16LE without a byte-order mark") << hex("610062000d000a00");
    QTest::newRow("UTF-16BE without a byte-order mark") << hex("00610062000d000a");
    QTest::newRow("EUC-JP, half-width kana, no meta") << hex("3c703e8eb68ec08eb68ec53c2f703e0d0a");
}

void TestEncodings::savedUnchangedIsTheSameFile() {
    QFETCH(QByteArray, bytes);
    OpenedPage opened;
    QVERIFY(opened.open(bytes));
    const QString& text = opened.read.editorText;
    QVERIFY(opened.save(text));
    QCOMPARE(fileBytes(opened.path).toHex(), bytes.toHex());
}

void TestEncodings::typedTextKeepsThePageForms_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("typedBytes");
    // 髙 typed again takes the page's form; 〜 as Linux input methods give it is saved as the
    // page's wave dash.
    QTest::newRow("Shift_JIS") << page("Shift_JIS", hex("eee0")) << QStringLiteral("あ髙〜−")
                               << hex("82a0eee08160817c");
    QTest::newRow("EUC-JP") << page("EUC-JP", hex("8ff4fb")) << QStringLiteral("あ髙〜¢")
                            << hex("a4a28ff4fba1c1a1f1");
    // Where the page holds a character in two forms, typing keeps every byte before it; what is
    // typed takes the first form.
    QTest::newRow("Shift_JIS, 纊 in both forms")
        << page("Shift_JIS", hex("ed40fa5c")) << QStringLiteral("纊") << hex("ed40");
}

void TestEncodings::typedTextKeepsThePageForms() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, typed);
    QFETCH(QByteArray, typedBytes);
    OpenedPage opened;
    QVERIFY(opened.open(bytes));
    const QString& text = opened.read.editorText;
    QVERIFY(opened.save(text + typed));
    QCOMPARE(fileBytes(opened.path).toHex(), (bytes + typedBytes + "\r\n").toHex());
}

void TestEncodings::characterWithoutFormFailsAndWritesNothing_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("named"); // how the message names it
    QTest::newRow("hangul") << QStringLiteral("한") << QStringLiteral("「한」(U+D55C)");
    QTest::newRow("letter with a hex digit")
        << QStringLiteral("ä") << QStringLiteral("「ä」(U+00E4)");
    QTest::newRow("beyond the BMP") << QStringLiteral("😀") << QStringLiteral("「😀」(U+1F600)");
}

void TestEncodings::characterWithoutFormFailsAndWritesNothing() {
    QFETCH(QString, typed);
    QFETCH(QString, named);
    OpenedPage opened;
    const QByteArray bytes = page("Shift_JIS", hex("82a0"));
    QVERIFY(opened.open(bytes));
    const QString& text = opened.read.editorText;
    const platform::IoResult r = opened.save(text + typed);
    QVERIFY(!r);
    QVERIFY2(r.reason.contains(named), qPrintable(r.reason));
    QVERIFY(r.reason.contains(QStringLiteral("この文字は Shift_JIS で保存できません")));
    QCOMPARE(fileBytes(opened.path), bytes);
}

void TestEncodings::editInsideAPageOfMixedFormsKeepsTheRest() {
    OpenedPage opened;
    // 纊 as ED40, then as FA5C, either side of "あ".
    const QByteArray bytes = page("Shift_JIS", hex("ed4082a0fa5c"));
    QVERIFY(opened.open(bytes));
    const QString& text = opened.read.editorText;
    const qsizetype at = text.indexOf(u'あ');
    QVERIFY(at > 0);
    QVERIFY(opened.save(text.left(at) + QStringLiteral("い〜") + text.mid(at + 1)));
    QCOMPARE(fileBytes(opened.path).toHex(), page("Shift_JIS", hex("ed4082a28160fa5c")).toHex());
    // A character that cannot be saved is named where it stands in the whole text.
    const encodings::Encoded e = encodings::encodeAs(
        text.left(at) + QStringLiteral("한") + text.mid(at + 1), opened.read.encoding);
    QVERIFY(!e.ok);
    QCOMPARE(e.errorIndex, at);
}

void TestEncodings::saveThatWouldReadInAnotherEncodingWritesNothing() {
    // 実 alone reads as Shift_JIS; 実質 would read as EUC-JP ﾀｿ, the rest with it.
    OpenedPage opened;
    const QByteArray bytes = hex("3c703e8ec00d0a");
    QVERIFY(opened.open(bytes));
    QCOMPARE(opened.read.encoding.codePage, QByteArray("windows-31j"));
    const QString& text = opened.read.editorText;
    const platform::IoResult r = opened.save(text.left(4) + QStringLiteral("質") + text.mid(4));
    QVERIFY(!r);
    QVERIFY2(r.reason.contains(QStringLiteral("Shift_JIS ではなく EUC-JP として読まれ")),
             qPrintable(r.reason));
    QCOMPARE(fileBytes(opened.path), bytes);
    // Declared, the page takes it.
    const QString declared = QStringLiteral("<meta charset=\"Shift_JIS\">") + text;
    QVERIFY(opened.save(declared.left(30) + QStringLiteral("質") + declared.mid(30)));
}

void TestEncodings::fileWithNulsThatIsNoUtf16IsRefused() {
    OpenedPage opened;
    QVERIFY(!opened.open(hex("3c703e00820d0a")));
    QVERIFY(writeFile(opened.path, hex("3c703e00820d0a")));
    const platform::IoResult r = readDocument(opened.path, opened.read);
    QVERIFY(!r);
    QCOMPARE(r.reason,
             QStringLiteral("4 バイト目が UTF-8、Shift_JIS、EUC-JP のどれとしても読めません"));
}

void TestEncodings::japaneseTypedIntoAnUncertainPageWritesNothing() {
    // ｶﾀｶﾅ in Shift_JIS reads as well as two EUC-JP kanji.
    OpenedPage opened;
    const QByteArray bytes = hex("3c703eb6c0b6c50d0a");
    QVERIFY(opened.open(bytes));
    const QString& text = opened.read.editorText;
    const platform::IoResult r = opened.save(QStringLiteral("あ") + text);
    QVERIFY(!r);
    QVERIFY2(r.reason.contains(QStringLiteral("<meta charset=\"Shift_JIS\">")),
             qPrintable(r.reason));
    QCOMPARE(fileBytes(opened.path), bytes);
    QVERIFY(opened.save(QStringLiteral("<b>") + text));
    QCOMPARE(fileBytes(opened.path), "<b>" + bytes);
}

namespace {

// Every byte from 01 to FF that the single-byte code page assigns, but CR and the printable ASCII
// ones, which the page around them holds.
QByteArray assignedBytes(const QByteArray& codePage) {
    QByteArray bytes;
    for (int b = 1; b < 0x100; ++b)
        if (b != '\r' && (b < 0x20 || b > 0x7e) &&
            encodings::decode(QByteArray(1, char(b)), codePage).ok)
            bytes += char(b);
    return bytes;
}

// The ASCII of a page in UTF-16.
QByteArray wide(const QByteArray& ascii, bool bigEndian) {
    QByteArray out;
    for (const char c : ascii)
        out += bigEndian ? QByteArray(1, '\0') + c : QByteArray(1, c) + '\0';
    return out;
}

} // namespace

void TestEncodings::everyEncodingComesBackByteForByte_data() {
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QByteArray>("label"); // "" : the page declares nothing and the user chooses
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("typedBytes");
    struct Row {
        const char* codePage;
        const char* label;
        QByteArray before;
        QByteArray after;
        QString typed;
        QByteArray typedBytes;
    };
    const QList<Row> rows = {
        {"UTF-8", "utf-8", hex("e697a5"), hex("f09f9880"), QStringLiteral("é"), hex("c3a9")},
        // 髙 as a NEC-selected IBM code, 纊 in both of its forms, ～.
        {"windows-31j", "shift_jis", hex("eee0ed40"), hex("fa5c8160"), QStringLiteral("あ"),
         hex("82a0")},
        {"EUC-JP", "euc-jp", hex("8ff4fb"), hex("a1c18fa2b7"), QStringLiteral("あ"), hex("a4a2")},
        // ISO-8859-1 and ASCII are windows-1252, 81 8D 8F 90 9D included.
        {"windows-1252",
         "iso-8859-1",
         assignedBytes("windows-1252"),
         {},
         QStringLiteral("€"),
         hex("80")},
        {"ISO-8859-2", "latin2", assignedBytes("ISO-8859-2"), {}, QStringLiteral("ł"), hex("b3")},
        {"ISO-8859-3",
         "iso-8859-3",
         assignedBytes("ISO-8859-3"),
         {},
         QStringLiteral("ħ"),
         hex("b1")},
        {"ISO-8859-4",
         "iso-8859-4",
         assignedBytes("ISO-8859-4"),
         {},
         QStringLiteral("ĸ"),
         hex("a2")},
        {"ISO-8859-5", "cyrillic", assignedBytes("ISO-8859-5"), {}, QStringLiteral("Ж"), hex("b6")},
        {"ISO-8859-6",
         "iso-8859-6",
         assignedBytes("ISO-8859-6"),
         {},
         QStringLiteral("ش"),
         hex("d4")},
        {"ISO-8859-7", "greek", assignedBytes("ISO-8859-7"), {}, QStringLiteral("Ω"), hex("d9")},
        {"ISO-8859-8",
         "iso-8859-8-i",
         assignedBytes("ISO-8859-8"),
         {},
         QStringLiteral("א"),
         hex("e0")},
        {"windows-1254",
         "iso-8859-9",
         assignedBytes("windows-1254"),
         {},
         QStringLiteral("ğ"),
         hex("f0")},
        {"ISO-8859-10", "latin6", assignedBytes("ISO-8859-10"), {}, QStringLiteral("ŋ"), hex("bf")},
        {"windows-874",
         "iso-8859-11",
         assignedBytes("windows-874"),
         {},
         QStringLiteral("ก"),
         hex("a1")},
        {"ISO-8859-13",
         "iso-8859-13",
         assignedBytes("ISO-8859-13"),
         {},
         QStringLiteral("ž"),
         hex("fe")},
        {"ISO-8859-14",
         "iso-8859-14",
         assignedBytes("ISO-8859-14"),
         {},
         QStringLiteral("ŵ"),
         hex("f0")},
        {"ISO-8859-15", "l9", assignedBytes("ISO-8859-15"), {}, QStringLiteral("€"), hex("a4")},
        {"ISO-8859-16",
         "iso-8859-16",
         assignedBytes("ISO-8859-16"),
         {},
         QStringLiteral("ș"),
         hex("ba")},
        // GB2312 and GBK pages are GB18030; its private-use, 2022 and four-byte codes.
        {"GB18030", "gb2312", hex("a3a0a6d9fe59"), hex("81308130e3329a35d6d0"),
         QStringLiteral("中😀"), hex("d6d09439fc36")},
        // 十 in both of its codes either side of the edit, ═ in the code ICU does not write.
        {"Big5", "big5-hkscs", hex("a2cca2a4"), hex("a451a4a48840"), QStringLiteral("中あ"),
         hex("a4a4c6e8")},
        // The Hangul that only the Windows form of EUC-KR holds.
        {"EUC-KR", "ks_c_5601-1987", hex("8141b0a1"), hex("c9a1"), QStringLiteral("한똠"),
         hex("c7d18c63")},
    };
    for (const Row& r : rows) {
        for (const bool declared : {true, false})
            QTest::addRow("%s, %s", r.codePage, declared ? r.label : "chosen")
                << QByteArray(r.codePage) << QByteArray(declared ? r.label : "") << r.before
                << r.after << r.typed << r.typedBytes;
    }
    QTest::newRow("UTF-16LE, chosen") << QByteArray("UTF-16LE") << QByteArray() << hex("e5652c67")
                                      << hex("3dd800de") << QStringLiteral("é") << hex("e900");
    QTest::newRow("UTF-16BE, chosen") << QByteArray("UTF-16BE") << QByteArray() << hex("65e5672c")
                                      << hex("d83dde00") << QStringLiteral("é") << hex("00e9");
}

// A page in each encoding, declared or chosen, is written back as read, and with one character
// typed into it (between the body's two halves, where "@" stands) differs by that character's
// bytes alone.
void TestEncodings::everyEncodingComesBackByteForByte() {
    QFETCH(QByteArray, codePage);
    QFETCH(QByteArray, label);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QString, typed);
    QFETCH(QByteArray, typedBytes);
    const bool utf16 = codePage.startsWith("UTF-16");
    const auto pageWith = [&](const QByteArray& middle) {
        const QByteArray head =
            label.isEmpty() ? QByteArray("<html><head></head>\r\n<body>")
                            : "<html><head><meta charset=\"" + label + "\"></head>\r\n<body>";
        const QByteArray tail = "</body></html>\r\n";
        if (utf16)
            return wide(head, codePage == "UTF-16BE") + before + middle + after +
                   wide(tail, codePage == "UTF-16BE");
        return head + before + middle + after + tail;
    };
    const QByteArray bytes = pageWith(utf16 ? wide("@", codePage == "UTF-16BE") : "@");
    OpenedPage opened;
    QVERIFY(writeFile(opened.path, bytes));
    QVERIFY(readDocument(opened.path, opened.read, label.isEmpty() ? codePage : QByteArray()));
    QCOMPARE(opened.read.encoding.codePage, codePage);
    const QString& text = opened.read.editorText;
    QVERIFY(opened.save(text));
    QCOMPARE(fileBytes(opened.path).toHex(), bytes.toHex());
    QCOMPARE(text.count(u'@'), 1);
    QString edited = text;
    edited.replace(u'@', typed);
    QVERIFY(opened.save(edited));
    QCOMPARE(fileBytes(opened.path).toHex(), pageWith(typedBytes).toHex());
}

void TestEncodings::aChosenEncodingReadsWhatFitsAndWritesWhatReadsBack() {
    OpenedPage opened;
    QVERIFY(writeFile(opened.path, "<p>caf\xe9</p>\r\n"));
    const platform::IoResult r = readDocument(opened.path, opened.read, "EUC-JP");
    QVERIFY(!r);
    QCOMPARE(r.reason, QStringLiteral("7 バイト目が EUC-JP として読めません"));
    QVERIFY(readDocument(opened.path, opened.read, "windows-1252"));
    QCOMPARE(opened.read.editorText, QStringLiteral("<p>café</p>\r\n"));
    // A NUL would make a file that reads in none of them.
    const platform::IoResult nul = opened.save(opened.read.editorText + QChar(u'\0'));
    QVERIFY(!nul);
    QVERIFY2(nul.reason.contains(QStringLiteral("どの文字コードとしても読めない")),
             qPrintable(nul.reason));
    QCOMPARE(fileBytes(opened.path), QByteArray("<p>caf\xe9</p>\r\n"));
}

void TestEncodings::referencesOnlyWhereHtmlReadsThem_data() {
    QTest::addColumn<QString>("text");    // in a windows-1252 page; 〜 and 😀 it cannot hold
    QTest::addColumn<QString>("written"); // what the file holds; "" when nothing is written
    QTest::addColumn<QString>("named");   // the refusal names it
    QTest::newRow("text") << QStringLiteral("<p>a〜b😀</p>")
                          << QStringLiteral("<p>a&#x301C;b&#x1F600;</p>") << QString();
    QTest::newRow("title and attribute values")
        << QStringLiteral("<title>〜</title><a title=\"〜\" alt='😀' x=〜>")
        << QStringLiteral("<title>&#x301C;</title><a title=\"&#x301C;\" alt='&#x1F600;' "
                          "x=&#x301C;>")
        << QString();
    QTest::newRow("script") << QStringLiteral("<p>〜</p><script>s = \"😀\";</script>") << QString()
                            << QStringLiteral("「😀」(U+1F600)");
    QTest::newRow("style") << QStringLiteral("<style>p::after { content: \"〜\" }</style>")
                           << QString() << QStringLiteral("「〜」(U+301C)");
    QTest::newRow("comment") << QStringLiteral("<!-- 〜 -->") << QString()
                             << QStringLiteral("「〜」(U+301C)");
    QTest::newRow("tag name") << QStringLiteral("<p〜>") << QString()
                              << QStringLiteral("「〜」(U+301C)");
}

// Yes to the question writes each character the encoding cannot hold as a reference where
// HTML reads one; where it does not, the save is refused before anything is asked.
void TestEncodings::referencesOnlyWhereHtmlReadsThem() {
    QFETCH(QString, text);
    QFETCH(QString, written);
    QFETCH(QString, named);
    OpenedPage opened;
    const QByteArray bytes("<meta charset=\"windows-1252\">\r\n");
    QVERIFY(opened.open(bytes));
    QStringList asked;
    const auto yes = [&asked](const QString& question) {
        asked << question;
        return true;
    };
    const platform::IoResult r = writeDocument(opened.path, opened.read.editorText + text,
                                               opened.read.encoding, opened.read.lineEnds, yes);
    if (written.isEmpty()) {
        QVERIFY(!r);
        QVERIFY(asked.isEmpty());
        QVERIFY2(r.reason.contains(named), qPrintable(r.reason));
        QCOMPARE(fileBytes(opened.path), bytes);
    } else {
        QVERIFY2(r, qPrintable(r.reason));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(fileBytes(opened.path), bytes + written.toLatin1() + "\r\n");
    }
}

QTEST_GUILESS_MAIN(TestEncodings)
#include "tst_encodings.moc"
